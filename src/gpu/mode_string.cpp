// Placeholder: the mode-string grammar lands with the foundation.
#include "gpu/gpu.h"

void Pbuffer::parseMode(const char*, AttribList&, AttribList&) {}
