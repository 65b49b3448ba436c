// How much one flame document may hold, checked on its text before libxml2 parses it: the
// parser's check for repeated attributes takes time quadratic in an element's attributes,
// and each flame costs memory, so a file of tens of thousands of either would hang or
// swamp the reader. Counts start tags and their attributes only; comments, CDATA,
// declarations and quoted values are passed over. Does not check that the text is XML.
#include <cstring>
#include <string>

#include "scene/scene_internal.h"

namespace {

// Position just past the first `end` from at (or length).
size_t pastNext(const char* text, size_t length, size_t at, const char* end) {
  const size_t endLength = std::strlen(end);
  for (; at + endLength <= length; ++at)
    if (std::memcmp(text + at, end, endLength) == 0) return at + endLength;
  return length;
}

bool startsWith(const char* text, size_t length, size_t at, const char* prefix) {
  const size_t prefixLength = std::strlen(prefix);
  return at + prefixLength <= length && std::memcmp(text + at, prefix, prefixLength) == 0;
}

bool isNameEnd(char c) { return std::strchr(" \t\r\n/>", c) != nullptr; }

int lineAt(const char* text, size_t at) {
  int line = 1;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

}  // namespace

bool checkDocumentLimits(const char* text, size_t length, std::string& error) {
  size_t flames = 0;
  for (size_t at = 0; at < length;) {
    if (text[at] != '<') {
      ++at;
      continue;
    }
    const size_t start = at;
    if (startsWith(text, length, at, "<!--")) {
      at = pastNext(text, length, at + 4, "-->");
    } else if (startsWith(text, length, at, "<![CDATA[")) {
      at = pastNext(text, length, at + 9, "]]>");
    } else if (startsWith(text, length, at, "<?")) {
      at = pastNext(text, length, at + 2, "?>");
    } else if (startsWith(text, length, at, "<!") || startsWith(text, length, at, "</")) {
      at = pastNext(text, length, at + 2, ">");
    } else {
      ++at;
      const size_t nameStart = at;
      while (at < length && !isNameEnd(text[at])) ++at;
      if (at - nameStart == 5 && std::memcmp(text + nameStart, "flame", 5) == 0 &&
          ++flames > largestFlameCount) {
        error = "more than " + std::to_string(largestFlameCount) + " flames";
        return false;
      }
      size_t attributes = 0;
      while (at < length && text[at] != '>') {
        const char c = text[at++];
        if (c == '"' || c == '\'') {
          while (at < length && text[at] != c) ++at;
          ++at;
        } else if (c == '=' && ++attributes > largestAttributeCount) {
          error = "an element (line " + std::to_string(lineAt(text, start)) + ") has more than " +
                  std::to_string(largestAttributeCount) + " attributes";
          return false;
        }
      }
    }
  }
  return true;
}
