// FP1.0 fragment programs translated into "!!ARBfp1.0". Pure text work, no GL call.
// Understands what the blur generator writes and little more: ADD, MUL, MAD, MOV (with or
// without the R or H precision suffix) and TEX on 2D or RECT targets; temporaries R0-R31 and
// H0-H63; sources f[TEXn], f[COL0], f[COL1], f[WPOS], constant vectors {a, b, ...}, each
// with an optional minus and swizzle; the colour output o[COLR] or o[COLH] with a write mask;
// "#" comments. Anything else stops the translation at the byte where it appears.
// NOTE: every H register is computed in full precision, and H and R registers are separate
// temporaries (the H pairs do not alias the R registers as they would natively); programs of
// the subset never depend on either.
// NOTE: the output writes only what the program's mask names; alpha is set to 1 first, so a
// program that writes o[COLH].xyz leaves a defined, opaque alpha.
#include "platform/platform_internal.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace platform {

namespace {

struct Opcode {
  const char* name;
  int sources;
};

const Opcode arithmeticOpcodes[] = {{"ADD", 2}, {"MUL", 2}, {"MAD", 3}, {"MOV", 1}};

const char* const precisionSuffixes[] = {"", "R", "H"};

struct Spelling {
  const char* fp;
  const char* arb;
};

const Spelling fragmentInputs[] = {
    {"COL0", "fragment.color.primary"},
    {"COL1", "fragment.color.secondary"},
    {"WPOS", "fragment.position"},
};

const Spelling textureTargets[] = {{"2D", "2D"}, {"RECT", "RECT"}};

const Spelling colorOutputs[] = {{"COLR", "result.color"}, {"COLH", "result.color"}};

struct RegisterFile {
  char letter;
  int count;
};

const RegisterFile registerFiles[] = {{'R', 32}, {'H', 64}};

constexpr int textureUnits = 16;
constexpr int texCoordSets = 8;

const char* lookUp(const Spelling* first, const Spelling* last, const std::string& fp) {
  for (const Spelling* s = first; s != last; ++s)
    if (fp == s->fp) return s->arb;
  return nullptr;
}

// Reads a decimal index after a prefix ("TEX3" with prefix "TEX"); -1 when not of that form.
int indexAfter(const std::string& word, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (word.size() <= length || word.compare(0, length, prefix) != 0) return -1;
  int value = 0;
  for (size_t i = length; i < word.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(word[i])) || value > 1000) return -1;
    value = value * 10 + (word[i] - '0');
  }
  return value;
}

class Translator {
 public:
  Translator(const char* text, int length) : text(text), length(length) {}
  FpTranslation run();

 private:
  const char* text;
  int length;
  int pos = 0;
  int failedAt = -1;
  bool writesColor = false;
  std::vector<std::string> temporaries;

  char peek() const { return pos < length ? text[pos] : '\0'; }
  bool fail(int at) {
    if (failedAt < 0) failedAt = at;
    return false;
  }
  void skipSpace();
  bool expect(char c);
  std::string word();
  bool instruction(const std::string& opcode, int start, std::string& arb);
  bool arithmetic(const std::string& opcode, int start, std::string& arb);
  bool texture(std::string& arb);
  bool destination(std::string& arb);
  bool source(std::string& arb);
  bool temporary(const std::string& name, int at, std::string& arb);
  bool constant(std::string& arb);
  bool number(std::string& arb);
  bool swizzle(std::string& arb);
  bool writeMask(std::string& arb);
};

void Translator::skipSpace() {
  while (pos < length) {
    if (std::isspace(static_cast<unsigned char>(text[pos]))) {
      ++pos;
    } else if (text[pos] == '#') {
      while (pos < length && text[pos] != '\n') ++pos;
    } else {
      break;
    }
  }
}

bool Translator::expect(char c) {
  skipSpace();
  if (peek() != c) return fail(pos);
  ++pos;
  return true;
}

std::string Translator::word() {
  skipSpace();
  const int begin = pos;
  while (pos < length && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_'))
    ++pos;
  return std::string(text + begin, pos - begin);
}

bool Translator::instruction(const std::string& opcode, int start, std::string& arb) {
  if (opcode == "TEX") return texture(arb);
  return arithmetic(opcode, start, arb);
}

bool Translator::arithmetic(const std::string& opcode, int start, std::string& arb) {
  const Opcode* found = nullptr;
  for (const auto& candidate : arithmeticOpcodes) {
    for (const char* suffix : precisionSuffixes)
      if (opcode == std::string(candidate.name) + suffix) found = &candidate;
  }
  if (!found) return fail(start);
  std::string operand;
  if (!destination(operand)) return false;
  arb = std::string(found->name) + " " + operand;
  for (int i = 0; i < found->sources; ++i) {
    if (!expect(',') || !source(operand)) return false;
    arb += ", " + operand;
  }
  if (!expect(';')) return false;
  arb += ";\n";
  return true;
}

bool Translator::texture(std::string& arb) {
  std::string destinationText;
  std::string coordinate;
  if (!destination(destinationText) || !expect(',') || !source(coordinate) || !expect(','))
    return false;
  skipSpace();
  const int unitAt = pos;
  const int unit = indexAfter(word(), "TEX");
  if (unit < 0 || unit >= textureUnits) return fail(unitAt);
  if (!expect(',')) return false;
  skipSpace();
  const int targetAt = pos;
  const char* target = lookUp(std::begin(textureTargets), std::end(textureTargets), word());
  if (!target) return fail(targetAt);
  if (!expect(';')) return false;
  arb = "TEX " + destinationText + ", " + coordinate + ", texture[" + std::to_string(unit) + "], " +
        target + ";\n";
  return true;
}

bool Translator::destination(std::string& arb) {
  skipSpace();
  const int at = pos;
  const std::string name = word();
  if (name == "o") {
    if (!expect('[')) return false;
    skipSpace();
    const int outputAt = pos;
    const char* output = lookUp(std::begin(colorOutputs), std::end(colorOutputs), word());
    if (!output) return fail(outputAt);
    if (!expect(']')) return false;
    arb = output;
    writesColor = true;
  } else if (!temporary(name, at, arb)) {
    return false;
  }
  return writeMask(arb);
}

bool Translator::source(std::string& arb) {
  skipSpace();
  std::string sign;
  if (peek() == '-') {
    sign = "-";
    ++pos;
    skipSpace();
  }
  const int at = pos;
  if (peek() == '{') {
    if (!constant(arb)) return false;
  } else {
    const std::string name = word();
    if (name == "f") {
      if (!expect('[')) return false;
      skipSpace();
      const int inputAt = pos;
      const std::string input = word();
      const int set = indexAfter(input, "TEX");
      const char* spelled = lookUp(std::begin(fragmentInputs), std::end(fragmentInputs), input);
      if (set >= 0 && set < texCoordSets)
        arb = "fragment.texcoord[" + std::to_string(set) + "]";
      else if (spelled)
        arb = spelled;
      else
        return fail(inputAt);
      if (!expect(']')) return false;
    } else if (!temporary(name, at, arb)) {
      return false;
    }
  }
  if (!swizzle(arb)) return false;
  arb = sign + arb;
  return true;
}

bool Translator::temporary(const std::string& name, int at, std::string& arb) {
  for (const auto& file : registerFiles) {
    const int index = indexAfter(name, std::string(1, file.letter).c_str());
    if (index >= 0 && index < file.count) {
      arb = file.letter + std::to_string(index);
      bool declared = false;
      for (const auto& t : temporaries) declared = declared || t == arb;
      if (!declared) temporaries.push_back(arb);
      return true;
    }
  }
  return fail(at);
}

bool Translator::constant(std::string& arb) {
  ++pos;  // '{'
  arb = "{";
  for (int count = 0;; ++count) {
    std::string value;
    skipSpace();
    if (count == 4) return fail(pos);
    if (!number(value)) return false;
    arb += (count ? ", " : "") + value;
    skipSpace();
    if (peek() == '}') break;
    if (!expect(',')) return false;
  }
  ++pos;  // '}'
  arb += "}";
  return true;
}

// A number as C's "%g" writes it; rewritten in a form that every ARB parser accepts.
bool Translator::number(std::string& arb) {
  skipSpace();
  const int begin = pos;
  auto digits = [this] {
    int count = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos, ++count;
    return count;
  };
  if (peek() == '-' || peek() == '+') ++pos;
  int mantissa = digits();
  if (peek() == '.') {
    ++pos;
    mantissa += digits();
  }
  if (mantissa == 0) return fail(begin);
  if (peek() == 'e' || peek() == 'E') {
    ++pos;
    if (peek() == '-' || peek() == '+') ++pos;
    if (digits() == 0) return fail(pos);
  }
  // NOTE: from_chars and to_chars read and write a point whatever the locale; from_chars
  // takes no leading '+'.
  const int first = text[begin] == '+' ? begin + 1 : begin;
  double value = 0;
  std::from_chars(text + first, text + pos, value);
  char formatted[40];
  arb.assign(formatted, std::to_chars(formatted, formatted + sizeof formatted, value,
                                      std::chars_format::scientific, 9)
                            .ptr);
  return true;
}

bool Translator::swizzle(std::string& arb) {
  if (peek() != '.') return true;
  const int at = pos;
  ++pos;
  std::string components;
  while (std::isalpha(static_cast<unsigned char>(peek()))) components += text[pos++];
  const bool validLength = components.size() == 1 || components.size() == 4;
  if (!validLength || components.find_first_not_of("xyzw") != std::string::npos) return fail(at);
  arb += "." + components;
  return true;
}

// A write mask names components in order, each at most once.
bool Translator::writeMask(std::string& arb) {
  if (peek() != '.') return true;
  const int at = pos;
  ++pos;
  std::string components;
  while (std::isalpha(static_cast<unsigned char>(peek()))) components += text[pos++];
  static const std::string order = "xyzw";
  size_t previous = std::string::npos;
  for (char c : components) {
    const size_t place = order.find(c);
    if (place == std::string::npos || (previous != std::string::npos && place <= previous))
      return fail(at);
    previous = place;
  }
  if (components.empty()) return fail(at);
  arb += "." + components;
  return true;
}

FpTranslation Translator::run() {
  FpTranslation result;
  static const char header[] = "!!FP1.0";
  const int headerLength = static_cast<int>(sizeof header) - 1;
  if (length < headerLength || std::strncmp(text, header, headerLength) != 0) {
    result.errorPosition = 0;
    return result;
  }
  pos = headerLength;
  if (pos < length && !std::isspace(static_cast<unsigned char>(text[pos]))) {
    result.errorPosition = pos;
    return result;
  }

  std::string body;
  std::vector<std::pair<int, int>> starts;
  for (;;) {
    skipSpace();
    const int start = pos;
    if (pos >= length) {
      fail(pos);
      break;
    }
    const std::string opcode = word();
    if (opcode == "END") {
      skipSpace();
      if (pos < length)
        fail(pos);
      else if (!writesColor)
        fail(start);
      break;
    }
    std::string arb;
    if (!instruction(opcode, start, arb)) break;
    starts.emplace_back(start, static_cast<int>(body.size()));
    body += arb;
  }
  if (failedAt >= 0) {
    result.errorPosition = failedAt;
    return result;
  }

  std::string prologue = "!!ARBfp1.0\n";
  for (size_t i = 0; i < temporaries.size(); ++i) prologue += (i ? ", " : "TEMP ") + temporaries[i];
  if (!temporaries.empty()) prologue += ";\n";
  prologue += "MOV result.color.w, {0.0, 0.0, 0.0, 1.0};\n";
  for (auto& start : starts) start.second += static_cast<int>(prologue.size());

  result.ok = true;
  result.arbText = prologue + body + "END\n";
  result.instructionStarts = starts;
  return result;
}

}  // namespace

int FpTranslation::fpPositionOfArbByte(int arbByte) const {
  int position = 0;
  for (const auto& start : instructionStarts)
    if (start.second <= arbByte) position = start.first;
  return position;
}

FpTranslation translateFp10(const char* text, int length) {
  if (!text || length < 0) {
    FpTranslation refused;
    refused.errorPosition = 0;
    return refused;
  }
  // A terminating NUL counted in the length ends the text there.
  const int visible = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
  return Translator(text, visible).run();
}

}  // namespace platform
