// A flame's palette from its elements, as the field builds it: <color> (rgb, or rgba / a with
// the colour premultiplied by its alpha), the older <colors>, <palette> as hex (RGB, or RGBA
// with the alpha kept apart) or as a blend of two library palettes (the oldest form); later
// elements overwrite earlier entries; entries never set are filled in between their nearest set
// neighbours around the circle; the palette attribute's library palette, its hue turned, takes
// the place of them all. Pure data: the reader hands over each element's attributes and text.
#include <algorithm>
#include <cmath>

#include "scene/scene_internal.h"

namespace {

constexpr double opaque = 255;

bool readChannels(const std::string& text, size_t count, double* out, std::string& error) {
  if (!parseNumberList(text, count, out, error)) return false;
  for (size_t c = 0; c < count; ++c)
    if (out[c] < 0 || out[c] > 255) {
      error = "'" + text + "' is not " + std::to_string(count) + " numbers from 0 to 255";
      return false;
    }
  return true;
}

void setEntry(PaletteEntries& entries, size_t index, const double rgba[4]) {
  std::copy(rgba, rgba + 4, entries.colours[index].begin());
  entries.set[index] = true;
}

// Entries 0 to count - 1 from hex colours of bytesPerColour bytes: a leading byte that the
// colour skips (the 00 of 00RRGGBB) or a trailing alpha.
bool setHexEntries(const std::string& hex, size_t count, size_t bytesPerColour, bool leadingByte,
                   PaletteEntries& entries, std::string& error) {
  std::vector<unsigned char> bytes;
  if (!parseHexColours(hex, count, bytesPerColour, bytes, error)) return false;
  for (size_t entry = 0; entry < count; ++entry) {
    const unsigned char* colour = &bytes[entry * bytesPerColour + (leadingByte ? 1 : 0)];
    const bool alpha = bytesPerColour == 4 && !leadingByte;
    const double rgba[4] = {double(colour[0]), double(colour[1]), double(colour[2]),
                            alpha ? double(colour[3]) : opaque};
    setEntry(entries, entry, rgba);
  }
  return true;
}

bool readCount(const std::string& text, long& count, std::string& error) {
  if (parseWhole(text, 1, 256, count, error)) return true;
  error = "count " + text + ": a palette has 1 to 256 entries";
  return false;
}

// The library palette's entries (0 to 1) with the hue turned.
bool libraryColours(long number, double hue, std::array<std::array<double, 3>, 256>& out,
                    std::string& error) {
  std::array<unsigned char, 768> bytes{};
  if (!libraryPalette(number, bytes, error)) return false;
  for (size_t entry = 0; entry < 256; ++entry) {
    for (size_t c = 0; c < 3; ++c) out[entry][c] = bytes[entry * 3 + c] / 255.0;
    turnHue(out[entry].data(), std::fmod(hue, 1.0));
  }
  return true;
}

// <palette index0 index1 hue0 hue1 blend>: the two library palettes mixed in HSV, the hue the
// short way round.
bool readLibraryBlend(const ElementAttributes& attributes, PaletteEntries& entries,
                      std::string& warning, std::string& error) {
  long index[2] = {-1, -1};
  double hue[2] = {0, 0}, blend = 0.5;
  for (const auto& [name, text] : attributes) {
    bool ok = true;
    if (name == "index0" || name == "index1")
      ok = parseWhole(text, 0, 1 << 30, index[name[5] - '0'], error);
    if (name == "hue0" || name == "hue1") ok = parseNumber(text, hue[name[3] - '0'], error);
    if (name == "blend") ok = parseNumber(text, blend, error);
    if (!ok) {
      error = name + ": " + error;
      return false;
    }
  }
  if (index[0] < 0 || index[1] < 0) {
    error = "a blend of library palettes needs index0 and index1";
    return false;
  }
  std::array<std::array<double, 3>, 256> first{}, second{};
  std::string why;
  if (!libraryColours(index[0], hue[0], first, why) ||
      !libraryColours(index[1], hue[1], second, why)) {
    warning = "the palette blend is not available: " + why;
    return true;
  }
  for (size_t entry = 0; entry < 256; ++entry) {
    double a[3], b[3], mixed[3], rgb[3];
    rgbToHsv(first[entry].data(), a);
    rgbToHsv(second[entry].data(), b);
    double turn = b[0] - a[0];
    if (turn > 3) turn -= 6;
    if (turn < -3) turn += 6;
    mixed[0] = a[0] + blend * turn;
    for (int c = 1; c < 3; ++c) mixed[c] = (1 - blend) * a[c] + blend * b[c];
    hsvToRgb(mixed, rgb);
    const double rgba[4] = {rgb[0] * 255, rgb[1] * 255, rgb[2] * 255, opaque};
    setEntry(entries, entry, rgba);
  }
  return true;
}

unsigned char byteOf(double value) {
  return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// Every entry set: the unset ones lie on the straight line between their nearest set
// neighbours, the entries taken as a circle.
std::array<std::array<double, 4>, 256> filledGaps(const PaletteEntries& entries) {
  std::array<std::array<double, 4>, 256> colours = entries.colours;
  for (int entry = 0; entry < 256; ++entry) {
    if (entries.set[entry]) continue;
    int before = 1, after = 1;
    while (!entries.set[(entry - before + 256) % 256]) ++before;
    while (!entries.set[(entry + after) % 256]) ++after;
    const double t = static_cast<double>(before) / (before + after);
    const auto& from = entries.colours[(entry - before + 256) % 256];
    const auto& to = entries.colours[(entry + after) % 256];
    for (int c = 0; c < 4; ++c) colours[entry][c] = (1 - t) * from[c] + t * to[c];
  }
  return colours;
}

}  // namespace

bool readColorElement(const ElementAttributes& attributes, PaletteEntries& entries,
                      std::string& error) {
  long index = -1;
  double rgba[4] = {0, 0, 0, opaque};
  bool hasIndex = false, hasRgb = false;
  for (const auto& [name, text] : attributes) {
    bool ok = true, alphaHere = false;
    if (name == "index") {
      ok = parseWhole(text, 0, 255, index, error);
      hasIndex = true;
    } else if (name == "rgb") {
      ok = readChannels(text, 3, rgba, error);
      hasRgb = true;
    } else if (name == "rgba") {
      ok = readChannels(text, 4, rgba, error);
      hasRgb = alphaHere = true;
    } else if (name == "a") {
      ok = readChannels(text, 1, rgba + 3, error);
      alphaHere = true;
    }
    if (!ok) {
      error = name + ": " + error;
      return false;
    }
    // NOTE: as the field does, an alpha holds only from the element's last attribute; any
    // attribute after it makes the colour opaque again.
    if (!alphaHere) rgba[3] = opaque;
  }
  if (!hasIndex || !hasRgb) {
    error = "needs both index and rgb";
    return false;
  }
  for (int c = 0; c < 3; ++c) rgba[c] *= rgba[3] / opaque;
  setEntry(entries, static_cast<size_t>(index), rgba);
  return true;
}

bool readColorsElement(const ElementAttributes& attributes, PaletteEntries& entries,
                       std::string& error) {
  long count = 0;
  for (const auto& [name, text] : attributes) {
    if (name == "count" && !readCount(text, count, error)) return false;
    if (name != "data") continue;
    if (count == 0) {
      error = "count must come before data";
      return false;
    }
    return setHexEntries(text, static_cast<size_t>(count), 4, true, entries, error);
  }
  error = "needs count and data";
  return false;
}

bool readPaletteElement(const ElementAttributes& attributes, const std::string& content,
                        PaletteEntries& entries, std::string& warning, std::string& error) {
  long count = 0;
  size_t bytesPerColour = 0;
  for (const auto& [name, text] : attributes) {
    if (name == "index0" || name == "index1")
      return readLibraryBlend(attributes, entries, warning, error);
    if (name == "count" && !readCount(text, count, error)) return false;
    if (name == "format") {
      bytesPerColour = text == "RGB" ? 3 : text == "RGBA" ? 4 : 0;
      if (bytesPerColour == 0) {
        error = "format '" + text + "' is not read (RGB or RGBA)";
        return false;
      }
    }
  }
  if (count == 0 || bytesPerColour == 0) {
    error = "needs count and format";
    return false;
  }
  return setHexEntries(content, static_cast<size_t>(count), bytesPerColour, false, entries, error);
}

void finishPalette(const PaletteEntries& entries, long number, double hue, Flame& flame,
                   std::string& warning) {
  const bool anySet = std::find(entries.set.begin(), entries.set.end(), true) != entries.set.end();
  if (number != -1) {
    std::array<std::array<double, 3>, 256> colours{};
    std::string why;
    if (libraryColours(number, hue, colours, why)) {
      std::array<unsigned char, 768> palette{};
      for (size_t entry = 0; entry < 256; ++entry)
        for (size_t c = 0; c < 3; ++c) palette[entry * 3 + c] = byteOf(colours[entry][c] * 255);
      flame.palette = palette;
      flame.paletteAlpha.reset();
      return;
    }
    warning = "palette " + std::to_string(number) + " is not available: " + why +
              (anySet ? "; the file's own colours are used" : "; the viewer's palette is used");
  }
  if (!anySet) return;
  const std::array<std::array<double, 4>, 256> colours = filledGaps(entries);
  std::array<unsigned char, 768> palette{};
  std::array<unsigned char, 256> alpha{};
  bool translucent = false;
  for (size_t entry = 0; entry < 256; ++entry) {
    for (size_t c = 0; c < 3; ++c) palette[entry * 3 + c] = byteOf(colours[entry][c]);
    alpha[entry] = byteOf(colours[entry][3]);
    translucent |= alpha[entry] != 255;
  }
  flame.palette = palette;
  if (translucent) flame.paletteAlpha = alpha;
}
