// The text of a message line as it may reach a terminal: names and values from files and the
// command line can hold control characters (an escape sequence, a carriage return, a line
// break), which are shown as \xNN instead of acted upon. Bytes from 0x80 up pass, so UTF-8
// names stay readable.
#include <cstdio>
#include <string>

#include "app/app_internal.h"

std::string printableText(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    shown += escaped;
  }
  return shown;
}
