// The extension loader: builds the combined GL + WGL extension string once, decides for each
// requested name whether it is advertised and complete, fetches its entry points into the
// pointers of namespace ext and records the names that fail. Needs a current GL context
// (through the driver hook). It prints nothing except the fatal allocation message, and does
// not decide what is required: the callers pass their lists.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gl/extension_table.h"
#include "gl/extensions.h"

char* extensionString = nullptr;
char* unsupportedExtensions = nullptr;

namespace {

const char* glGetStringText(GLenum name) {
  return reinterpret_cast<const char*>(glGetString(name));
}

const ExtensionDriver defaultDriver = {&glGetStringText, &wglGetProcAddress};
ExtensionDriver driver = defaultDriver;
size_t unsupportedCapacity = 0;

const char* const nameSeparators = " \t\n";

// A version name is not supported when the GL version string begins with one of these.
struct VersionRule {
  const char* name;
  const char* olderVersions[5];
};
const VersionRule versionRules[] = {
    {"GL_VERSION_1_2", {"1.0", "1.1"}},
    {"GL_VERSION_1_3", {"1.0", "1.1", "1.2"}},
    {"GL_VERSION_1_4", {"1.0", "1.1", "1.2", "1.3"}},
    {"GL_VERSION_1_5", {"1.0", "1.1", "1.2", "1.3", "1.4"}},
};

const VersionRule* findVersionRule(const char* name) {
  for (const VersionRule& rule : versionRules)
    if (std::strcmp(rule.name, name) == 0) return &rule;
  return nullptr;
}

bool versionSupports(const VersionRule& rule) {
  const char* version = driver.getString(GL_VERSION);
  if (!version) return false;
  for (const char* older : rule.olderVersions)
    if (older && std::strncmp(version, older, std::strlen(older)) == 0) return false;
  return true;
}

// Ends the program when the allocation fails; `line` is the caller's.
char* allocateText(size_t size, int line) {
  char* text = static_cast<char*>(std::malloc(size));
  if (!text) {
    std::printf("Error allocating memory in file %s, line %d\n", __FILE__, line);
    std::exit(-1);
  }
  return text;
}

const char* orEmpty(const char* text) { return text ? text : ""; }

HDC currentDC() { return wglGetCurrentDC(); }

void buildExtensionString() {
  const char* glText = orEmpty(driver.getString(GL_EXTENSIONS));
  const char* wglText = "";
  if (WglProc proc = driver.getProcAddress("wglGetExtensionsStringARB"))
    wglText = orEmpty(reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(proc)(currentDC()));
  const size_t size = std::strlen(glText) + std::strlen(wglText) + 3;
  char* text = allocateText(size, __LINE__);
  std::snprintf(text, size, "%s %s ", glText, wglText);
  extensionString = text;
}

// Room for every name of a list of `listLength` characters, each with its blank.
void prepareUnsupported(size_t listLength) {
  const size_t needed = listLength + 2;
  if (needed > unsupportedCapacity) {
    std::free(unsupportedExtensions);
    unsupportedExtensions = allocateText(needed, __LINE__);
    unsupportedCapacity = needed;
  }
  unsupportedExtensions[0] = '\0';
}

}  // namespace

bool initExtensions(const char* names) {
  if (!extensionString) buildExtensionString();
  if (!names) return true;

  const std::string list(names);
  prepareUnsupported(list.size());
  size_t used = 0;
  bool allSupported = true;
  for (size_t start = list.find_first_not_of(nameSeparators); start != std::string::npos;) {
    const size_t end = std::min(list.find_first_of(nameSeparators, start), list.size());
    const std::string name = list.substr(start, end - start);
    // NOTE: a name that is not advertised is never loaded; a failing name does not stop the
    // walk, so every passing name of the list is loaded.
    if (!isExtensionAdvertised(name.c_str(), extensionString) ||
        !loadExtensionEntryPoints(name.c_str())) {
      std::memcpy(unsupportedExtensions + used, name.c_str(), name.size());
      used += name.size();
      unsupportedExtensions[used++] = ' ';
      unsupportedExtensions[used] = '\0';
      allSupported = false;
    }
    start = list.find_first_not_of(nameSeparators, end);
  }
  return allSupported;
}

// The name followed by one blank, anywhere in the text: a name may match the tail of a
// longer one, never its beginning.
bool isExtensionAdvertised(const char* name, const char* extensionString) {
  if (!name || !*name) return false;
  if (const VersionRule* rule = findVersionRule(name)) return versionSupports(*rule);
  if (!extensionString) return false;
  const std::string pattern = std::string(name) + ' ';
  return std::strstr(extensionString, pattern.c_str()) != nullptr;
}

bool loadExtensionEntryPoints(const char* name) {
  const KnownName* known = findKnownName(name);
  if (!known) return false;
  for (const EntryPoint* entry : known->entryPoints) {
    // NOTE: the result is stored before it is checked, so a missing entry point leaves its
    // pointer null and the later ones as they were.
    const WglProc proc = driver.getProcAddress(entry->name);
    entry->store(proc);
    if (!proc) return false;
  }
  return true;
}

void setExtensionDriver(const ExtensionDriver& replacement) {
  driver.getString = replacement.getString ? replacement.getString : defaultDriver.getString;
  driver.getProcAddress =
      replacement.getProcAddress ? replacement.getProcAddress : defaultDriver.getProcAddress;
}

const ExtensionDriver& defaultExtensionDriver() { return defaultDriver; }

void resetExtensionLoader() {
  std::free(extensionString);
  std::free(unsupportedExtensions);
  extensionString = nullptr;
  unsupportedExtensions = nullptr;
  unsupportedCapacity = 0;
}
