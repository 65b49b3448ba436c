// Reading fractal-flame XML: any root element holding <flame> elements (or one
// <flame> as the root), each flame's attributes, its <xform>s and optional
// <finalxform>, and its palette as 256 <color> elements or one hex <palette>.
// libxml2 parses; this file walks the tree and reads attributes through the
// tables of scene_attributes.cpp. Unknown attributes are ignored; a variation
// we lack is dropped with a warning. Refuses documents with a document type
// declaration (no entities are expanded), and anything deeper than libxml2's
// default depth limit.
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
    if (TransformAttributeReader read = findTransformAttribute(name)) {
      if (!read(text, transform, why)) {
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
  // A parameter of a dropped variation ("name_param") goes without its own
  // warning.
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

bool readFlameAttributes(ReadContext& context, xmlNodePtr node, Flame& flame, std::string& error) {
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    const std::string name = reinterpret_cast<const char*>(attribute->name);
    const std::string text = attributeText(context.doc, attribute);
    std::string why;
    bool ok = true;
    if (FlameAttributeReader read = findFlameAttribute(name)) {
      ok = read(text, flame, why);
    } else if (name.rfind("emberlace_", 0) == 0) {
      if (ViewerAttributeReader read = findViewerAttribute(name.substr(10)))
        ok = read(text, flame.viewer, why);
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
      error = where(node) + ": the palette has " + std::to_string(present) + " of 256 colours";
      return false;
    }
    flame.palette = colors;
  }
  if (flame.transforms.empty()) {
    error = where(node) + " has no xform";
    return false;
  }
  if (flame.transforms.size() > static_cast<size_t>(maxTransformCount)) {
    error = where(node) + " has " + std::to_string(flame.transforms.size()) + " xforms; at most " +
            std::to_string(maxTransformCount) + " are shown";
    return false;
  }
  return true;
}

std::string lastXmlError() {
  const xmlError* last = xmlGetLastError();
  if (!last || !last->message) return "not well-formed XML";
  std::string message = last->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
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
  if (!checkDocumentLimits(text, length, error)) return false;
  xmlResetLastError();
  // NOTE: no XML_PARSE_NOENT (entities stay unexpanded), no XML_PARSE_HUGE
  // (libxml2's depth and size limits hold), no network.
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
