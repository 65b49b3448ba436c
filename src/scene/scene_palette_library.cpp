// The field's palette library, read as data: the XML file of numbered 256-colour palettes that
// the Debian package flam3-palette installs (another file where the environment variable
// flam3_palettes names one, as the field's renderer allows), read once per path and kept. Also
// the hexcone HSV conversion that hue turns and palette blends use. Reads with the flame
// reader's safety settings: no network, no document type, no entities. Ships no palettes.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "scene/scene_internal.h"

namespace {

const char* const installedLibrary = "/usr/share/flam3/flam3-palettes.xml";

using LibraryColours = std::array<unsigned char, 768>;

struct Library {
  bool read = false;
  std::string error;  // why it could not be read
  std::map<long, LibraryColours> palettes;
};

std::string propertyText(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Each <palette number data> under the root; entries that do not read are left out.
void readLibrary(const std::string& path, Library& library) {
  library.read = true;
  quietXmlMessages();
  xmlResetLastError();
  xmlDocPtr doc =
      xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    library.error = "the palette library " + path + " cannot be read";
    if (path == installedLibrary) library.error += " (the Debian package flam3-palette has it)";
    return;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (doc->intSubset || doc->extSubset || !root) {
    library.error = "the palette library " + path + " is not one";
    xmlFreeDoc(doc);
    return;
  }
  for (xmlNodePtr node = root->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE ||
        std::strcmp(reinterpret_cast<const char*>(node->name), "palette") != 0)
      continue;
    long number = 0;
    std::vector<unsigned char> bytes;
    std::string why;
    if (!parseWhole(propertyText(node, "number"), 0, 1 << 30, number, why) ||
        !parseHexColours(propertyText(node, "data"), 256, 4, bytes, why))
      continue;
    LibraryColours& colours = library.palettes[number];
    for (size_t entry = 0; entry < 256; ++entry)
      for (size_t c = 0; c < 3; ++c) colours[entry * 3 + c] = bytes[entry * 4 + 1 + c];
  }
  xmlFreeDoc(doc);
}

}  // namespace

std::string paletteLibraryPath() {
  const char* chosen = std::getenv("flam3_palettes");
  return chosen && *chosen ? chosen : installedLibrary;
}

bool libraryPalette(long number, std::array<unsigned char, 768>& colours, std::string& error) {
  static std::mutex guard;
  static std::map<std::string, Library> libraries;
  const std::string path = paletteLibraryPath();
  std::lock_guard<std::mutex> lock(guard);
  Library& library = libraries[path];
  if (!library.read) readLibrary(path, library);
  if (!library.error.empty()) {
    error = library.error;
    return false;
  }
  auto found = library.palettes.find(number);
  if (found == library.palettes.end()) {
    error = "the palette library " + path + " has no palette " + std::to_string(number);
    return false;
  }
  colours = found->second;
  return true;
}

void rgbToHsv(const double rgb[3], double hsv[3]) {
  const double high = std::fmax(rgb[0], std::fmax(rgb[1], rgb[2]));
  const double low = std::fmin(rgb[0], std::fmin(rgb[1], rgb[2]));
  const double range = high - low;
  double hue = 0;
  if (range > 0) {
    if (rgb[0] == high)
      hue = (rgb[1] - rgb[2]) / range;
    else if (rgb[1] == high)
      hue = 2 + (rgb[2] - rgb[0]) / range;
    else
      hue = 4 + (rgb[0] - rgb[1]) / range;
  }
  if (hue < 0) hue += 6;
  hsv[0] = hue;
  hsv[1] = high > 0 ? range / high : 0;
  hsv[2] = high;
}

void hsvToRgb(const double hsv[3], double rgb[3]) {
  double hue = std::fmod(hsv[0], 6.0);
  if (hue < 0) hue += 6;
  const double s = hsv[1], v = hsv[2];
  const int sector = static_cast<int>(std::floor(hue)) % 6;
  const double f = hue - std::floor(hue);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  for (int c = 0; c < 3; ++c) rgb[c] = table[sector][c];
}

void turnHue(double rgb[3], double turns) {
  if (turns == 0) return;
  double hsv[3];
  rgbToHsv(rgb, hsv);
  hsv[0] += 6 * turns;
  hsvToRgb(hsv, rgb);
}
