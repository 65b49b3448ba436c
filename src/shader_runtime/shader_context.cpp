// The process's one runtime context and the error callback that ends the program on any
// runtime error, after printing the error and the listing on standard output.
#include <cstdio>
#include <cstdlib>

#include "shader_runtime/shader_runtime.h"

ShaderContext shaderContext = nullptr;

void onShaderError() {
  int error = ShaderRuntime::getError();
  if (error == 0) return;
  std::printf("Vesk error:\n");
  std::printf("%s\n", ShaderRuntime::getErrorString(error));
  std::printf("%s\n", ShaderRuntime::getLastListing(shaderContext));
  ShaderRuntime::destroyContext(shaderContext);
  std::exit(-1);
}
