// Writing fractal-flame XML with libxml2's tree: the attributes other flame
// tools read (the field's settings only where they differ from its defaults),
// the palette as hex, and our own emberlace_ attributes, each
// number written so that it reads back exactly. Writes nothing to disk
// (scene_files.cpp does).
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstdio>
#include <type_traits>

#include "scene/scene_internal.h"

namespace {

// Setting the same name twice on a node keeps only the later value. Values go in as plain text,
// because libxml2 escapes markup characters when the tree is dumped, so callers must not escape
// them first.
void setAttribute(xmlNodePtr node, const char* name, const std::string& value) {
  xmlSetProp(node, reinterpret_cast<const xmlChar*>(name),
             reinterpret_cast<const xmlChar*>(value.c_str()));
}

// Puts one space between numbers and none at either end, and gives an empty string for a count of
// 0. Integers take the double branch too.
template <typename Number>
std::string joined(const Number* values, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    // Floats have their own formatter because widening exposes digits that the float never meant:
    // 0.1f as a double is about 0.10000000149, which an exact double formatter would have to spell
    // out.
    if constexpr (std::is_same_v<Number, float>)
      text += formatFloat(values[i]);
    else
      text += formatDouble(static_cast<double>(values[i]));
  }
  return text;
}

// Takes containers with contiguous storage, such as std::array and std::vector; the element type
// then picks the formatter in the overload above.
template <typename Container>
std::string joined(const Container& values) {
  return joined(values.data(), values.size());
}

// The child is appended after its existing siblings, so the order of calls is the order in the
// document. The parent's tree owns the returned node; callers only fill it in.
xmlNodePtr addChild(xmlNodePtr parent, const char* name) {
  return xmlNewChild(parent, nullptr, reinterpret_cast<const xmlChar*>(name), nullptr);
}

// A final transform gets its own element name and no weight. Optional fields become attributes
// only when they are set, so a reader can tell an absent value from a zero one.
void writeTransform(xmlNodePtr parent, const SceneTransform& transform, bool isFinal) {
  xmlNodePtr node = addChild(parent, isFinal ? "finalxform" : "xform");
  if (!isFinal) setAttribute(node, "weight", formatDouble(transform.weight));
  setAttribute(node, "color", formatDouble(transform.color));
  setAttribute(node, "color_speed", formatDouble(transform.colorSpeed));
  setAttribute(node, "opacity", formatDouble(transform.opacity));
  setAttribute(node, "coefs", joined(transform.coefs));
  if (transform.post) setAttribute(node, "post", joined(*transform.post));
  if (!transform.chaos.empty()) setAttribute(node, "chaos", joined(transform.chaos));
  // The variation's name is itself the attribute name, and a weight of 0 is written as well.
  for (const VariationWeight& variation : transform.variations)
    setAttribute(node, variation.name.c_str(), formatDouble(variation.weight));
  // Besides the stored parameters, this includes the default of each parameter that belongs to a
  // named variation. A stored value wins over the default, so the file spells out the parameters
  // even where nobody set them.
  for (const auto& [name, value] : parametersToWrite(transform))
    setAttribute(node, name.c_str(), formatDouble(value));
  // Naming none means linear to us; other tools read it as no variation at all.
  if (transform.variations.empty()) setAttribute(node, "linear", "1");
  // The six numbers of coefs and post describe only the XY plane. These twelve-number forms keep
  // the z row and column too, and stateTransform prefers affine and post3d over the planar ones
  // when they are present.
  if (transform.affine) setAttribute(node, "emberlace_affine", joined(*transform.affine));
  if (transform.values) setAttribute(node, "emberlace_values", joined(*transform.values));
  if (transform.startValues) setAttribute(node, "emberlace_start", joined(*transform.startValues));
  if (transform.goalValues) setAttribute(node, "emberlace_goal", joined(*transform.goalValues));
  if (transform.post3d) setAttribute(node, "emberlace_post", joined(*transform.post3d));
  // The color attribute above is written regardless; this flag marks it as derived from the
  // transform's place, so stateTransform leaves the colour unset. The next flag likewise makes
  // stateTransform ignore the variations listed.
  if (transform.defaultColor) setAttribute(node, "emberlace_default_color", "1");
  if (transform.menuVariation) setAttribute(node, "emberlace_menu_variation", "1");
}

// The transforms' rows, then the parameters in table order, each by its own attribute.
void writeViewer(xmlNodePtr node, const ViewerState& viewer) {
  if (!viewer.transformRows.empty())
    setAttribute(node, "emberlace_transform_rows", joined(viewer.transformRows));
  // The table fixes the order of the attributes, and a parameter for which the viewer holds no
  // value is left out.
  for (const SceneParameter& parameter : sceneParameters())
    if (const ParameterValue* value = viewer.find(parameter.name))
      setAttribute(node, parameter.attribute, formatParameterValue(parameter, *value));
  if (viewer.paletteName) setAttribute(node, "emberlace_palette", *viewer.paletteName);
  if (viewer.camera) setAttribute(node, "emberlace_camera", joined(*viewer.camera));
  if (viewer.transformCount)
    setAttribute(node, "emberlace_transforms", std::to_string(*viewer.transformCount));
  if (viewer.grid) setAttribute(node, "emberlace_grid", joined(*viewer.grid));
}

// Eight entries (48 hex digits, 64 with alpha) a line.
std::string hexPalette(const std::array<unsigned char, 768>& palette,
                       const std::optional<std::array<unsigned char, 256>>& alpha) {
  // The line breaks and indents are part of the palette's text: 256 entries make 32 lines of six
  // spaces each, and the closing four spaces put the end tag at the depth of a palette inside
  // flames and flame.
  std::string text = "\n";
  for (size_t entry = 0; entry < 256; ++entry) {
    // Holds at most eight digits and the terminator.
    char digits[12];
    std::snprintf(digits, sizeof digits, "%02X%02X%02X", palette[entry * 3], palette[entry * 3 + 1],
                  palette[entry * 3 + 2]);
    // Alpha starts at offset 6, over the first terminator: red 255, green 128, blue 0 and alpha
    // 255 give FF8000, then FF8000FF.
    if (alpha) std::snprintf(digits + 6, sizeof digits - 6, "%02X", (*alpha)[entry]);
    // Entries 0, 8, 16 and so on open a line, and entries 7, 15, 23 and so on end one.
    text += entry % 8 == 0 ? "      " : "";
    text += digits;
    text += entry % 8 == 7 ? "\n" : "";
  }
  return text + "    ";
}

// Must test the same fields that writeTransform turns into emberlace_ attributes. A field added
// there but not here could make writeFieldSettings take the flame for one without any.
bool carriesOurAttributes(const SceneTransform& t) {
  return t.affine || t.post3d || t.values || t.startValues || t.goalValues || t.defaultColor ||
         t.menuVariation;
}

// Whether the flame is written with an emberlace_ attribute, which makes it ours to the reader.
bool carriesOurAttributes(const Flame& flame) {
  if (!flame.viewer.empty()) return true;
  if (flame.finalTransform && carriesOurAttributes(*flame.finalTransform)) return true;
  for (const SceneTransform& transform : flame.transforms)
    if (carriesOurAttributes(transform)) return true;
  return false;
}

// The field's sampling and tone settings, where they differ from its defaults.
void writeFieldSettings(xmlNodePtr node, const Flame& flame) {
  // An omitted attribute stands for the default, so the constants compared here have to stay equal
  // to the defaults a reader fills in; if they drift apart, a setting changes on its way through a
  // file.
  if (!flame.filterShape.empty()) setAttribute(node, "filter_shape", flame.filterShape);
  if (flame.supersample != 1) setAttribute(node, "supersample", std::to_string(flame.supersample));
  if (flame.passes != 1) setAttribute(node, "passes", std::to_string(flame.passes));
  if (flame.gammaThreshold != 0.01)
    setAttribute(node, "gamma_threshold", formatDouble(flame.gammaThreshold));
  // Being optional, the radius is written whenever it is set, even if it is 0.
  if (flame.estimatorRadius)
    setAttribute(node, "estimator_radius", formatDouble(*flame.estimatorRadius));
  if (flame.estimatorMinimum != 0)
    setAttribute(node, "estimator_minimum", formatDouble(flame.estimatorMinimum));
  if (flame.estimatorCurve != 0.4)
    setAttribute(node, "estimator_curve", formatDouble(flame.estimatorCurve));
  if (!flame.paletteMode.empty()) setAttribute(node, "palette_mode", flame.paletteMode);
  // NOTE: a flame with nothing of ours to write says that it is ours, so that it reads back
  // with our defaults.
  if (flame.fieldTone || !carriesOurAttributes(flame))
    setAttribute(node, "emberlace_field_tone", flame.fieldTone ? "1" : "0");
}

// Returns a node that belongs to no document yet; the caller has to attach it to one, which then
// frees it. Attributes are set first, then come the transforms in list order, the final transform
// and the palette.
xmlNodePtr flameNode(const Flame& flame) {
  xmlNodePtr node = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("flame"));
  if (!flame.name.empty()) setAttribute(node, "name", flame.name);
  setAttribute(node, "size", joined(flame.size));
  setAttribute(node, "center", joined(flame.center));
  setAttribute(node, "scale", formatDouble(flame.scale));
  setAttribute(node, "rotate", formatDouble(flame.rotate));
  if (flame.zoom != 0) setAttribute(node, "zoom", formatDouble(flame.zoom));
  setAttribute(node, "brightness", formatDouble(flame.brightness));
  setAttribute(node, "gamma", formatDouble(flame.gamma));
  setAttribute(node, "vibrancy", formatDouble(flame.vibrancy));
  setAttribute(node, "highlight_power", formatDouble(flame.highlightPower));
  setAttribute(node, "background", joined(flame.background));
  if (flame.filter) setAttribute(node, "filter", formatDouble(*flame.filter));
  writeFieldSettings(node, flame);
  setAttribute(node, "quality", formatDouble(flame.quality));
  setAttribute(node, "time", formatDouble(flame.time));
  setAttribute(node, "cam_yaw", formatDouble(flame.camYaw));
  setAttribute(node, "cam_pitch", formatDouble(flame.camPitch));
  setAttribute(node, "cam_zpos", formatDouble(flame.camZpos));
  setAttribute(node, "cam_persp", formatDouble(flame.camPersp));
  writeViewer(node, flame.viewer);
  for (const SceneTransform& transform : flame.transforms) writeTransform(node, transform, false);
  if (flame.finalTransform) writeTransform(node, *flame.finalTransform, true);
  if (flame.palette) {
    xmlNodePtr palette = addChild(node, "palette");
    // The count is fixed because hexPalette walks exactly 256 entries; the format has to agree
    // with whether alpha is passed to it, since that decides between six and eight digits an
    // entry.
    setAttribute(palette, "count", "256");
    setAttribute(palette, "format", flame.paletteAlpha ? "RGBA" : "RGB");
    std::string hex = hexPalette(*flame.palette, flame.paletteAlpha);
    xmlNodeAddContent(palette, reinterpret_cast<const xmlChar*>(hex.c_str()));
  }
  return node;
}

}  // namespace

// A bare flame element is possible only for exactly one flame, as an XML document has a single
// root. With none or several, the flames wrapper is used whatever bareFlame says.
std::string formatFlames(const std::vector<Flame>& flames, bool bareFlame) {
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (bareFlame && flames.size() == 1) {
    xmlDocSetRootElement(doc, flameNode(flames[0]));
  } else {
    xmlNodePtr root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("flames"));
    xmlDocSetRootElement(doc, root);
    for (const Flame& flame : flames) xmlAddChild(root, flameNode(flame));
  }
  xmlChar* buffer = nullptr;
  int size = 0;
  // The last argument asks for indented output. libxml2 allocates the buffer and reports its size
  // in bytes, so the text is copied out before xmlFree releases it.
  xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
  std::string text(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
  xmlFree(buffer);
  // Frees the attached flame nodes along with the document.
  xmlFreeDoc(doc);
  return text;
}
