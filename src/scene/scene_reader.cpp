// Reading fractal-flame XML: any root element holding <flame> elements (or one <flame> as the
// root), each flame's attributes, its <xform>s and optional <finalxform>, and its palette as
// 256 <color> elements or one hex <palette>. libxml2 parses; this file walks the tree with
// tables of attributes. Unknown attributes are ignored; a variation we lack is dropped with a
// warning. Refuses documents with a document type declaration (no entities are expanded), and
// anything deeper than libxml2's default depth limit.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "ifs/flame_state.h"
#include "scene/scene_internal.h"

namespace {

std::string attributeText(xmlDocPtr doc, xmlAttrPtr attribute) {
  xmlChar* value = xmlNodeListGetString(doc, attribute->children, 1);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

std::string nodeName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

bool isElement(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(nodeName(node).c_str(), name) == 0;
}

bool readFloats(const std::string& text, size_t count, float* out, std::string& error) {
  std::vector<double> values(count);
  if (!parseNumberList(text, count, values.data(), error)) return false;
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(values[i]);
  return true;
}

bool readUnit(const std::string& text, double& out, std::string& error) {
  if (!parseNumber(text, out, error)) return false;
  out = std::clamp(out, 0.0, 1.0);
  return true;
}

template <size_t N>
bool readFloatArray(const std::string& text, std::optional<std::array<float, N>>& out,
                    std::string& error) {
  std::array<float, N> values{};
  if (!readFloats(text, N, values.data(), error)) return false;
  out = values;
  return true;
}

template <size_t N>
bool readDoubleArray(const std::string& text, std::array<double, N>& out, std::string& error) {
  return parseNumberList(text, N, out.data(), error);
}

// Attributes of <flame>.
struct FlameAttribute {
  const char* name;
  bool (*read)(const std::string& text, Flame& flame, std::string& error);
};

const FlameAttribute flameAttributes[] = {
    {"name", [](const std::string& t, Flame& f, std::string&) { f.name = t; return true; }},
    {"size",
     [](const std::string& t, Flame& f, std::string& e) {
       std::array<double, 2> size{};
       if (!readDoubleArray(t, size, e)) return false;
       for (int i = 0; i < 2; ++i) {
         if (size[i] < 1 || size[i] > 65536 || size[i] != static_cast<int>(size[i])) {
           e = "'" + t + "' is not two whole numbers from 1 to 65536";
           return false;
         }
         f.size[i] = static_cast<int>(size[i]);
       }
       return true;
     }},
    {"center", [](const std::string& t, Flame& f, std::string& e) {
       return readDoubleArray(t, f.center, e);
     }},
    {"scale",
     [](const std::string& t, Flame& f, std::string& e) {
       if (!parseNumber(t, f.scale, e)) return false;
       if (f.scale > 0) return true;
       e = "must be above 0";
       return false;
     }},
    {"rotate", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.rotate, e);
     }},
    {"brightness", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.brightness, e);
     }},
    {"gamma", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.gamma, e);
     }},
    {"vibrancy", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.vibrancy, e);
     }},
    {"highlight_power", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.highlightPower, e);
     }},
    {"background",
     [](const std::string& t, Flame& f, std::string& e) {
       if (!readDoubleArray(t, f.background, e)) return false;
       for (double& channel : f.background) channel = std::clamp(channel, 0.0, 1.0);
       return true;
     }},
    {"quality", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.quality, e);
     }},
    {"time", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.time, e);
     }},
    {"cam_yaw", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.camYaw, e);
     }},
    {"cam_pitch", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.camPitch, e);
     }},
    {"cam_zpos", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.camZpos, e);
     }},
    {"cam_persp", [](const std::string& t, Flame& f, std::string& e) {
       return parseNumber(t, f.camPersp, e);
     }},
};

bool readFlag(const std::string& t, std::optional<bool>& out, std::string& e) {
  long value = 0;
  if (!parseWhole(t, 0, 1, value, e)) return false;
  out = value != 0;
  return true;
}

// Our own attributes of <flame>, after the prefix "emberlace_".
struct ViewerAttribute {
  const char* name;
  bool (*read)(const std::string& text, ViewerState& viewer, std::string& error);
};

const ViewerAttribute viewerAttributes[] = {
    {"variation",
     [](const std::string& t, ViewerState& v, std::string& e) {
       if (variationIndexByName(t) < 0) {
         e = "unknown variation '" + t + "'";
         return false;
       }
       v.variation = t;
       return true;
     }},
    {"palette", [](const std::string& t, ViewerState& v, std::string&) {
       v.paletteName = t;
       return true;
     }},
    {"camera", [](const std::string& t, ViewerState& v, std::string& e) {
       return readFloatArray(t, v.camera, e);
     }},
    {"sliders",
     [](const std::string& t, ViewerState& v, std::string& e) {
       std::vector<double> values;
       if (!parseNumberVector(t, 1024, values, e)) return false;
       v.sliders = std::vector<float>(values.begin(), values.end());
       return true;
     }},
    {"toggles",
     [](const std::string& t, ViewerState& v, std::string& e) {
       std::vector<double> values;
       if (!parseNumberVector(t, 256, values, e)) return false;
       std::vector<int> keys;
       for (double value : values) {
         if (value < 0 || value > 255 || value != static_cast<int>(value)) {
           e = "a key code is not a whole number from 0 to 255";
           return false;
         }
         keys.push_back(static_cast<int>(value));
       }
       v.toggles = keys;
       return true;
     }},
    {"render_mode",
     [](const std::string& t, ViewerState& v, std::string& e) {
       long value = 0;
       if (!parseWhole(t, 0, 3, value, e)) return false;
       v.renderMode = static_cast<int>(value);
       return true;
     }},
    {"transforms",
     [](const std::string& t, ViewerState& v, std::string& e) {
       long value = 0;
       if (!parseWhole(t, 1, 64, value, e)) return false;
       v.transformCount = static_cast<int>(value);
       return true;
     }},
    {"grid",
     [](const std::string& t, ViewerState& v, std::string& e) {
       std::array<double, 2> grid{};
       if (!readDoubleArray(t, grid, e)) return false;
       for (double side : grid)
         if (side < 1 || side > 4096 || side != static_cast<int>(side)) {
           e = "'" + t + "' is not two whole numbers from 1 to 4096";
           return false;
         }
       v.grid = std::array<int, 2>{static_cast<int>(grid[0]), static_cast<int>(grid[1])};
       return true;
     }},
    {"high_quality", [](const std::string& t, ViewerState& v, std::string& e) {
       return readFlag(t, v.highQuality, e);
     }},
    {"float_rendering", [](const std::string& t, ViewerState& v, std::string& e) {
       return readFlag(t, v.floatRendering, e);
     }},
    {"point_size",
     [](const std::string& t, ViewerState& v, std::string& e) {
       double value = 0;
       if (!parseNumber(t, value, e)) return false;
       v.pointSize = static_cast<float>(value);
       return true;
     }},
};

// Attributes of <xform> and <finalxform> other than variations.
struct TransformAttribute {
  const char* name;
  bool (*read)(const std::string& text, SceneTransform& transform, std::string& error);
};

const TransformAttribute transformAttributes[] = {
    {"coefs", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readDoubleArray(t, x.coefs, e);
     }},
    {"post",
     [](const std::string& t, SceneTransform& x, std::string& e) {
       std::array<double, 6> post{};
       if (!readDoubleArray(t, post, e)) return false;
       x.post = post;
       return true;
     }},
    {"weight", [](const std::string& t, SceneTransform& x, std::string& e) {
       return parseNumber(t, x.weight, e);
     }},
    {"color", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readUnit(t, x.color, e);
     }},
    {"color_speed", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readUnit(t, x.colorSpeed, e);
     }},
    {"opacity", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readUnit(t, x.opacity, e);
     }},
    {"emberlace_affine", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readFloatArray(t, x.affine, e);
     }},
    {"emberlace_post", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readFloatArray(t, x.post3d, e);
     }},
    {"emberlace_menu_variation",
     [](const std::string& t, SceneTransform& x, std::string& e) {
       std::optional<bool> flag;
       if (!readFlag(t, flag, e)) return false;
       x.menuVariation = *flag;
       return true;
     }},
    {"emberlace_values", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readFloatArray(t, x.values, e);
     }},
    {"emberlace_start", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readFloatArray(t, x.startValues, e);
     }},
    {"emberlace_goal", [](const std::string& t, SceneTransform& x, std::string& e) {
       return readFloatArray(t, x.goalValues, e);
     }},
    {"emberlace_default_color",
     [](const std::string& t, SceneTransform& x, std::string& e) {
       std::optional<bool> flag;
       if (!readFlag(t, flag, e)) return false;
       x.defaultColor = *flag;
       return true;
     }},
};

// Transform attributes of other tools that are not variations; ignored without a word.
const char* const ignoredTransformAttributes[] = {
    "animate", "symmetry", "chaos", "name", "plotmode", "var_color", "motion_frequency",
    "motion_function", "motion_offset", "flatten",
};

template <typename Table, size_t N>
const Table* findAttribute(const Table (&table)[N], const std::string& name) {
  for (const Table& entry : table)
    if (name == entry.name) return &entry;
  return nullptr;
}

bool isIgnoredTransformAttribute(const std::string& name) {
  for (const char* ignored : ignoredTransformAttributes)
    if (name == ignored) return true;
  return false;
}

struct ReadContext {
  xmlDocPtr doc;
  std::set<std::string> droppedVariations;
};

std::string where(const xmlNode* node) {
  return nodeName(node) + " (line " + std::to_string(xmlGetLineNo(node)) + ")";
}

bool readTransform(ReadContext& context, xmlNodePtr node, bool isFinal, SceneTransform& transform,
                   std::string& error) {
  bool hasCoefs = false;
  std::vector<std::string> unknown;  // numeric attributes of no known name
  std::set<std::string> names;
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    const std::string name = reinterpret_cast<const char*>(attribute->name);
    const std::string text = attributeText(context.doc, attribute);
    names.insert(name);
    std::string why;
    if (const TransformAttribute* known = findAttribute(transformAttributes, name)) {
      if (!known->read(text, transform, why)) {
        error = where(node) + ": " + name + ": " + why;
        return false;
      }
      hasCoefs |= name == "coefs";
      continue;
    }
    if (variationIndexByName(name) >= 0) {
      double weight = 0;
      if (!parseNumber(text, weight, why)) {
        error = where(node) + ": " + name + ": " + why;
        return false;
      }
      if (weight != 0) transform.variations.push_back({name, weight});
      continue;
    }
    double ignored = 0;
    if (!isIgnoredTransformAttribute(name) && name.rfind("emberlace_", 0) != 0 &&
        parseNumber(text, ignored, why))
      unknown.push_back(name);
  }
  if (!hasCoefs) {
    error = where(node) + " has no coefs";
    return false;
  }
  if (!isFinal && transform.weight <= 0) {
    error = where(node) + ": weight " + formatDouble(transform.weight) + " is not above 0";
    return false;
  }
  // A parameter of a dropped variation ("name_param") goes without its own warning.
  for (const std::string& name : unknown) {
    size_t underscore = name.rfind('_');
    if (underscore != std::string::npos && names.count(name.substr(0, underscore))) continue;
    context.droppedVariations.insert(name);
  }
  return true;
}

bool readColorElement(ReadContext& context, xmlNodePtr node,
                      std::array<unsigned char, 768>& palette, std::vector<bool>& seen,
                      std::string& error) {
  long index = -1;
  double rgb[3] = {0, 0, 0};
  bool hasIndex = false, hasRgb = false;
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    const std::string name = reinterpret_cast<const char*>(attribute->name);
    const std::string text = attributeText(context.doc, attribute);
    std::string why;
    bool ok = true;
    if (name == "index") {
      ok = parseWhole(text, 0, 255, index, why);
      hasIndex = true;
    } else if (name == "rgb") {
      ok = parseNumberList(text, 3, rgb, why);
      for (double channel : rgb)
        if (ok && (channel < 0 || channel > 255)) {
          ok = false;
          why = "'" + text + "' is not three numbers from 0 to 255";
        }
      hasRgb = true;
    }
    if (!ok) {
      error = where(node) + ": " + name + ": " + why;
      return false;
    }
  }
  if (!hasIndex || !hasRgb) {
    error = where(node) + " needs both index and rgb";
    return false;
  }
  for (int c = 0; c < 3; ++c)
    palette[static_cast<size_t>(index) * 3 + c] = static_cast<unsigned char>(rgb[c] + 0.5);
  seen[static_cast<size_t>(index)] = true;
  return true;
}

bool readPaletteElement(ReadContext& context, xmlNodePtr node,
                        std::array<unsigned char, 768>& palette, std::string& error) {
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    const std::string name = reinterpret_cast<const char*>(attribute->name);
    const std::string text = attributeText(context.doc, attribute);
    std::string why;
    long count = 0;
    if (name == "count" && (!parseWhole(text, 0, 1 << 20, count, why) || count != 256)) {
      error = where(node) + ": count " + text + ": a palette has 256 entries";
      return false;
    }
    if (name == "format" && text != "RGB") {
      error = where(node) + ": format '" + text + "' is not read (only RGB)";
      return false;
    }
  }
  xmlChar* content = xmlNodeGetContent(node);
  std::string hex = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  std::string why;
  if (!parseHexPalette(hex, palette, why)) {
    error = where(node) + ": " + why;
    return false;
  }
  return true;
}

bool readFlameAttributes(ReadContext& context, xmlNodePtr node, Flame& flame,
                         std::string& error) {
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    const std::string name = reinterpret_cast<const char*>(attribute->name);
    const std::string text = attributeText(context.doc, attribute);
    std::string why;
    bool ok = true;
    if (const FlameAttribute* known = findAttribute(flameAttributes, name)) {
      ok = known->read(text, flame, why);
    } else if (name.rfind("emberlace_", 0) == 0) {
      if (const ViewerAttribute* ours = findAttribute(viewerAttributes, name.substr(10)))
        ok = ours->read(text, flame.viewer, why);
    }
    if (!ok) {
      error = where(node) + ": " + name + ": " + why;
      return false;
    }
  }
  return true;
}

bool readFlame(ReadContext& context, xmlNodePtr node, Flame& flame, std::string& error) {
  if (!readFlameAttributes(context, node, flame, error)) return false;
  std::array<unsigned char, 768> colors{};
  std::vector<bool> seen(256, false);
  bool hasColors = false;
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (isElement(child, "xform")) {
      flame.transforms.emplace_back();
      if (!readTransform(context, child, false, flame.transforms.back(), error)) return false;
    } else if (isElement(child, "finalxform")) {
      if (flame.finalTransform) {
        error = where(child) + ": a flame has one finalxform at most";
        return false;
      }
      SceneTransform final;
      if (!readTransform(context, child, true, final, error)) return false;
      flame.finalTransform = final;
    } else if (isElement(child, "color")) {
      if (!readColorElement(context, child, colors, seen, error)) return false;
      hasColors = true;
    } else if (isElement(child, "palette")) {
      std::array<unsigned char, 768> palette{};
      if (!readPaletteElement(context, child, palette, error)) return false;
      flame.palette = palette;
    }
  }
  if (hasColors) {
    long present = std::count(seen.begin(), seen.end(), true);
    if (present != 256) {
      error = where(node) + ": the palette has " + std::to_string(present) +
              " of 256 colours";
      return false;
    }
    flame.palette = colors;
  }
  if (flame.transforms.empty()) {
    error = where(node) + " has no xform";
    return false;
  }
  if (flame.transforms.size() > static_cast<size_t>(maxTransformCount)) {
    error = where(node) + " has " + std::to_string(flame.transforms.size()) +
            " xforms; at most " + std::to_string(maxTransformCount) + " are shown";
    return false;
  }
  return true;
}

std::string lastXmlError() {
  const xmlError* last = xmlGetLastError();
  if (!last || !last->message) return "not well-formed XML";
  std::string message = last->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  // libxml2 names its own option as the remedy; say what is wrong instead.
  if (message.rfind("Excessive depth", 0) == 0) message = "elements nested too deeply";
  return "not XML: line " + std::to_string(last->line) + ": " + message;
}

bool onlySpace(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!std::strchr(" \t\r\n", text[i])) return false;
  return true;
}

}  // namespace

bool parseFlames(const char* text, size_t length, std::vector<Flame>& flames,
                 std::vector<std::string>& warnings, std::string& error) {
  flames.clear();
  if (length > largestSceneFile) {
    error = "larger than " + std::to_string(largestSceneFile >> 20) + " MB";
    return false;
  }
  if (onlySpace(text, length)) {
    error = "the file is empty";
    return false;
  }
  xmlResetLastError();
  // NOTE: no XML_PARSE_NOENT (entities stay unexpanded), no XML_PARSE_HUGE (libxml2's depth
  // and size limits hold), no network.
  xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(length), "flame", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    error = lastXmlError();
    return false;
  }
  bool ok = true;
  ReadContext context{doc, {}};
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (doc->intSubset || doc->extSubset) {
    error = "a document type declaration is not accepted";
    ok = false;
  } else if (!root) {
    error = "no <flame> element";
    ok = false;
  } else if (isElement(root, "flame")) {
    flames.emplace_back();
    ok = readFlame(context, root, flames.back(), error);
  } else {
    for (xmlNodePtr child = root->children; ok && child; child = child->next) {
      if (!isElement(child, "flame")) continue;
      flames.emplace_back();
      ok = readFlame(context, child, flames.back(), error);
    }
    if (ok && flames.empty()) {
      error = "no <flame> element under <" + nodeName(root) + ">";
      ok = false;
    }
  }
  xmlFreeDoc(doc);
  if (!ok) {
    flames.clear();
    return false;
  }
  for (const std::string& name : context.droppedVariations)
    warnings.push_back("variation '" + name + "' is not available here; dropped");
  return true;
}
