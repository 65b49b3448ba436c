// Flame documents as text for the reader's tests: a parse that keeps everything it returns,
// a one-flame document from its attributes and children, and a table of such documents each
// with what must hold of its flame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/scene.h"

struct Parsed {
  bool ok;
  std::vector<Flame> flames;
  std::vector<std::string> warnings;
  std::string error;
};

inline Parsed parse(const std::string& text) {
  Parsed parsed;
  parsed.ok = parseFlames(text.data(), text.size(), parsed.flames, parsed.warnings, parsed.error);
  return parsed;
}

// A flame with the given attributes and children, in a <flames> root.
inline std::string flameWith(const std::string& attributes, const std::string& children) {
  return "<flames><flame " + attributes + ">" + children + "</flame></flames>";
}

struct FlameCase {
  const char* what;
  std::string text;
  void (*check)(const Flame& flame);
};

// Each case reads, without a warning, into one flame that passes its check.
inline void expectEachFlame(const std::vector<FlameCase>& cases) {
  for (const FlameCase& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed = parse(c.text);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.flames.size(), 1u);
    EXPECT_TRUE(parsed.warnings.empty());
    c.check(parsed.flames[0]);
  }
}
