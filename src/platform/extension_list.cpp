// The one search of an extension list: whole names only, separated by blanks, so that a name
// at the end of the list is found and a name inside a longer one is not. Serves the platform
// layer and every subsystem that asks the driver what it offers. Also the one test for a
// software renderer, which the glow and the point accumulation adapt to.
// It does not decide what the program requires: the extension loader does that.
#include "platform/platform_internal.h"

#include <cstring>

bool extensionListHas(const char* list, const char* name) {
  if (!list || !name || !*name) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    const bool startsToken = at == list || at[-1] == ' ';
    const bool endsToken = at[length] == ' ' || at[length] == '\0';
    if (startsToken && endsToken) return true;
  }
  return false;
}

bool driverHasExtension(const char* name) {
  return extensionListHas(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

// Software rasterisers by the names their drivers give as the renderer.
bool softwareRenderer() {
  static const char* const names[] = {"llvmpipe", "softpipe", "swrast", "SwiftShader"};
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer) return false;
  for (const char* name : names)
    if (std::strstr(renderer, name)) return true;
  return false;
}
