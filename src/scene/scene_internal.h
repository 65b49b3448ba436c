// Inside scene/: the number and list readers shared by the flame reader's
// parts, and the palette forms. Every reader returns false with a short reason
// in error (no file name).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "scene/scene.h"

// Exactly count numbers separated by white space; each finite and within
// largestSceneNumber.
bool parseNumberList(const std::string& text, size_t count, double* out, std::string& error);
// Any count of such numbers, at most maxCount.
bool parseNumberVector(const std::string& text, size_t maxCount, std::vector<double>& out,
                       std::string& error);
bool parseNumber(const std::string& text, double& out, std::string& error);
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

// The most flames one document may hold, and attributes one element.
constexpr size_t largestFlameCount = 10000;
constexpr size_t largestAttributeCount = 4096;
// Refuses a document past those counts, before it is parsed.
bool checkDocumentLimits(const char* text, size_t length, std::string& error);

// 256 entries of 6 hex digits, white space anywhere.
bool parseHexPalette(const std::string& text, std::array<unsigned char, 768>& palette,
                     std::string& error);
// Shortest text that reads back as the same float (or double).
std::string formatFloat(float value);
std::string formatDouble(double value);
