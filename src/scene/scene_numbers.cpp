// Numbers as flame files write them: decimal text with a point whatever the
// process's locale, refused when not finite or past largestSceneNumber, and
// written back so that they read back exactly; what is written is always
// within what is read. Does not accept hexadecimal floats, "nan" or "inf".
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "scene/scene_internal.h"

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One decimal number from text at position; advances past it.
bool readOne(const std::string& text, size_t& position, double& value, std::string& error) {
  const char* start = text.c_str() + position;
  const char* end = start;
  // Only digits, signs, the point and an exponent: no "nan", "inf" or "0x".
  while (*end && (std::isdigit(static_cast<unsigned char>(*end)) || std::strchr("+-.eE", *end)))
    ++end;
  std::string token(start, end);
  bool whole = false, tooLarge = false;
  if (!token.empty()) {
    // from_chars takes no leading '+'.
    const char* first = token.c_str() + (token[0] == '+' && token.size() > 1 ? 1 : 0);
    const char* last = token.c_str() + token.size();
    const std::from_chars_result parsed = std::from_chars(first, last, value);
    whole = parsed.ptr == last && (first == token.c_str() || (*first != '-' && *first != '+'));
    if (parsed.ec == std::errc::result_out_of_range) {
      // Too small to hold is 0; too large is refused below.
      const bool underflow =
          token.find("e-") != std::string::npos || token.find("E-") != std::string::npos;
      value = 0;
      tooLarge = !underflow;
    } else if (parsed.ec != std::errc()) {
      whole = false;
    }
  }
  if (!whole || (*end && !isSpace(*end))) {
    size_t length = 0;
    while (start[length] && !isSpace(start[length]) && length < 20) ++length;
    error = "'" + std::string(start, length) + "' is not a number";
    return false;
  }
  if (tooLarge || !std::isfinite(value) || std::fabs(value) > largestSceneNumber) {
    error = "the number " + token + " is out of range";
    return false;
  }
  position = static_cast<size_t>(end - text.c_str());
  return true;
}

void skipSpace(const std::string& text, size_t& position) {
  while (position < text.size() && isSpace(text[position])) ++position;
}

}  // namespace

bool parseNumberVector(const std::string& text, size_t maxCount, std::vector<double>& out,
                       std::string& error) {
  out.clear();
  size_t position = 0;
  skipSpace(text, position);
  while (position < text.size()) {
    if (out.size() == maxCount) {
      error = "more than " + std::to_string(maxCount) + " numbers";
      return false;
    }
    double value = 0;
    if (!readOne(text, position, value, error)) return false;
    out.push_back(value);
    skipSpace(text, position);
  }
  return true;
}

bool parseNumberList(const std::string& text, size_t count, double* out, std::string& error) {
  std::vector<double> values;
  if (!parseNumberVector(text, count, values, error)) {
    if (error.rfind("more than", 0) == 0)
      error = "needs " + std::to_string(count) + " numbers, has more";
    return false;
  }
  if (values.size() != count) {
    error = "needs " + std::to_string(count) + " numbers, has " + std::to_string(values.size());
    return false;
  }
  for (size_t i = 0; i < count; ++i) out[i] = values[i];
  return true;
}

bool parseNumber(const std::string& text, double& out, std::string& error) {
  return parseNumberList(text, 1, &out, error);
}

bool parseWhole(const std::string& text, long low, long high, long& out, std::string& error) {
  double value = 0;
  if (!parseNumber(text, value, error)) return false;
  if (value != std::floor(value) || value < static_cast<double>(low) ||
      value > static_cast<double>(high)) {
    error = "'" + text + "' is not a whole number from " + std::to_string(low) + " to " +
            std::to_string(high);
    return false;
  }
  out = static_cast<long>(value);
  return true;
}

bool parseHexColours(const std::string& text, size_t count, size_t bytesPerColour,
                     std::vector<unsigned char>& bytes, std::string& error) {
  bytes.assign(count * bytesPerColour, 0);
  const size_t digitsPerColour = bytesPerColour * 2;
  size_t digits = 0;
  for (char c : text) {
    if (isSpace(c)) continue;
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    if (nibble < 0) {
      error = std::string("bad hex digit '") + c + "' in the palette";
      return false;
    }
    if (digits == bytes.size() * 2) {
      error = "the palette has more than " + std::to_string(count) + " entries";
      return false;
    }
    unsigned char& byte = bytes[digits / 2];
    byte = static_cast<unsigned char>(digits % 2 == 0 ? nibble << 4 : byte | nibble);
    ++digits;
  }
  if (digits != bytes.size() * 2) {
    error = "the palette has " + std::to_string(digits / digitsPerColour) + " entries" +
            (digits % digitsPerColour ? " and a part" : "") + ", not " + std::to_string(count);
    return false;
  }
  return true;
}

namespace {

// As printf's "%.*g" in the C locale.
std::string general(double value, int precision) {
  char text[40];
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
  return std::string(text, written.ptr);
}

// NOTE: a number the reader would refuse is written as the nearest one it takes, so that
// every file we write opens again.
double readable(double value) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, -largestSceneNumber, largestSceneNumber);
}

}  // namespace

std::string formatFloat(float value) {
  return general(static_cast<double>(static_cast<float>(readable(value))), 9);
}

std::string formatDouble(double value) {
  value = readable(value);
  // The shortest form that reads back the same.
  for (int precision = 6; precision < 17; ++precision) {
    const std::string shorter = general(value, precision);
    double back = 0;
    std::from_chars(shorter.data(), shorter.data() + shorter.size(), back);
    if (back == value) return shorter;
  }
  return general(value, 17);
}
