// Inside scene/: the number and list readers shared by the flame reader's
// parts, the palette forms and library, and the field's rules that need a
// whole flame. Every reader returns false with a short reason in error (no
// file name).
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "scene/scene.h"

// Exactly count numbers separated by white space; each finite and within
// largestSceneNumber.
bool parseNumberList(const std::string& text, size_t count, double* out, std::string& error);
// Any count of such numbers, at most maxCount.
bool parseNumberVector(const std::string& text, size_t maxCount, std::vector<double>& out,
                       std::string& error);
// Keeps libxml2 from printing anything itself in this thread: its errors reach us through
// xmlGetLastError alone, and we say them in our own one line. Called before each parse.
void quietXmlMessages();
// A whole number from low to high.
bool parseWhole(const std::string& text, long low, long high, long& out, std::string& error);

// Readers of attribute values by attribute name (viewer ones after
// "emberlace_"), or nullptr when the name is not one of them; each returns
// false with the reason in error.
using FlameAttributeReader = bool (*)(const std::string& text, Flame& flame, std::string& error);
using ViewerAttributeReader = bool (*)(const std::string& text, ViewerState& viewer,
                                       std::string& error);
using TransformAttributeReader = bool (*)(const std::string& text, SceneTransform& transform,
                                          std::string& error);
FlameAttributeReader findFlameAttribute(const std::string& name);
ViewerAttributeReader findViewerAttribute(const std::string& name);
TransformAttributeReader findTransformAttribute(const std::string& name);
// Transform attributes of other tools that are neither ours nor variations.
bool isIgnoredTransformAttribute(const std::string& name);

// Variation attributes of <xform> and <finalxform> (scene_variations.cpp). Reads name as a
// variation weight or a parameter of ours (or another tool's spelling of one) into transform;
// false when it is neither. ok is false, with the reason in error, for a bad number.
bool readVariationAttribute(const std::string& name, const std::string& text,
                            SceneTransform& transform, bool& ok, std::string& error);
// The variations to warn about among the numeric attributes of an element that are none of
// ours: each unknown name except another tool's non-variation attributes and the parameters
// of a variation on the same element ("name_..." of a variation named there).
std::vector<std::string> missingVariations(const std::vector<std::string>& unknown,
                                           const std::vector<std::string>& variationsThere);
// The parameter attributes to write for a transform: every parameter of its variations, set
// or at its default, and any other it holds.
std::map<std::string, double> parametersToWrite(const SceneTransform& transform);
// The parameters a fraction t of the way from a to b; one missing on a side is its default.
std::map<std::string, double> mixParameters(const std::map<std::string, double>& a,
                                            const std::map<std::string, double>& b, double t);
// count colours of bytesPerColour bytes, two hex digits each, white space anywhere.
bool parseHexColours(const std::string& text, size_t count, size_t bytesPerColour,
                     std::vector<unsigned char>& bytes, std::string& error);
// The most flames one document may hold, and attributes one element.
constexpr size_t largestFlameCount = 10000;
constexpr size_t largestAttributeCount = 4096;
// Refuses a document past those counts, before it is parsed.
bool checkDocumentLimits(const char* text, size_t length, std::string& error);
// Shortest text that reads back as the same float (or double).
std::string formatFloat(float value);
std::string formatDouble(double value);

// An element's attributes as read, in document order: name and text.
using ElementAttributes = std::vector<std::pair<std::string, std::string>>;

// The palette entries that a flame's elements set, RGBA from 0 to 255 (colours premultiplied
// where the field premultiplies them), before the gaps are filled.
struct PaletteEntries {
  std::array<std::array<double, 4>, 256> colours{};
  std::array<bool, 256> set{};
};
// <color index rgb|rgba [a]>, <colors count data>, and <palette count format> with its hex
// text or <palette index0 index1 [hue0 hue1 blend]/>; warning is set when the library palettes
// of a blend are not available (the entries are then left as they are).
bool readColorElement(const ElementAttributes& attributes, PaletteEntries& entries,
                      std::string& error);
bool readColorsElement(const ElementAttributes& attributes, PaletteEntries& entries,
                       std::string& error);
bool readPaletteElement(const ElementAttributes& attributes, const std::string& content,
                        PaletteEntries& entries, std::string& warning, std::string& error);
// The flame's palette: library palette `number` with its hue turned by `hue` turns (number -1:
// none), else the entries with their gaps filled, else none. warning is set when the library
// palette is not available.
void finishPalette(const PaletteEntries& entries, long number, double hue, Flame& flame,
                   std::string& warning);

// The palette library's file, and palette `number` of it (256 RGB, 0 to 255).
std::string paletteLibraryPath();
bool libraryPalette(long number, std::array<unsigned char, 768>& colours, std::string& error);
// Hexcone HSV with the hue in sixths of a turn, [0, 6); channels from 0 to 1.
void rgbToHsv(const double rgb[3], double hsv[3]);
void hsvToRgb(const double hsv[3], double rgb[3]);
void turnHue(double rgb[3], double turns);

// Where a transform came from, for the defaults of a file that another tool wrote.
struct TransformOrigin {
  bool hasWeight = true, hasColor = true;
  int place = 0;  // transforms made before it in the document (ordinary, final, symmetry)
};
// The transforms that <symmetry kind="K"/> adds; warning set for kind 0 (a random symmetry),
// which adds none.
bool symmetryTransforms(const std::string& kindText, std::vector<SceneTransform>& added,
                        std::string& warning, std::string& error);
// Another tool's defaults: a transform without weight is never chosen, one without colour
// takes 0 or 1 by its place, one without variation has none; the flame is tone-mapped as the
// field does.
void applyOtherToolDefaults(Flame& flame, const std::vector<TransformOrigin>& ordinary,
                            const TransformOrigin& final);
// Only ordinary transform `solo` is drawn (the others iterate with opacity 0).
void applySoloTransform(Flame& flame, long solo);
// The checks that need the whole flame: some transform can be chosen, xaos rows fit and leave
// a choice, density estimation's radii are in order.
bool checkWholeFlame(const Flame& flame, std::string& error);
