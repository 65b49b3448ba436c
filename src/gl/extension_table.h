// The loader's view of the known-name table (extension_table.inc): each known name with the
// entry points it loads, and for each entry point a way to write and read its pointer in
// namespace ext. Internal to src/gl and its tests; callers outside use extensions.h.
// It does not talk to the driver: extension_loader.cpp does.
#pragma once

#include <vector>

#include "gl/extensions.h"

struct EntryPoint {
  const char* name;
  void (*store)(WglProc proc);  // writes the pointer, converted to its prototype
  WglProc (*value)();           // reads it back
};

struct KnownName {
  const char* name;
  bool isVersion;                              // GL_VERSION_1_2 .. GL_VERSION_1_5
  std::vector<const EntryPoint*> entryPoints;  // in fetch order; empty for many names
};

// All 120 known names in table order; built on first use.
const std::vector<KnownName>& knownNames();
// Exact comparison of case and length; null when the name is not in the table.
const KnownName* findKnownName(const char* name);
