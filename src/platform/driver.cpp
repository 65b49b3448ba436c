// What the driver offers and the entry points the platform layer calls beyond OpenGL 1.3.
// Both are read once, from the first context that is current; every context of the program
// comes from the same driver and the window's frame-buffer configuration.
// Does not decide what the program requires: the extension loader and start-up do that.
#include "platform/platform_internal.h"

#include <cstdio>

namespace platform {

// Matches whole names through extensionListHas, so a name that is only the beginning of a longer
// extension name does not count.
bool DriverCaps::has(const char* name) const {
  return extensionListHas(glExtensions.c_str(), name);
}

// Works from its arguments alone, with no GL or GLX call, so it gives the same answer with or
// without a context. Both strings must be non-null; readCaps checks that before calling.
DriverCaps capsOf(const char* version, const char* extensions, int glxMajor, int glxMinor) {
  DriverCaps caps;
  caps.glxMajor = glxMajor;
  caps.glxMinor = glxMinor;
  // Takes only the two leading numbers: "3.1.0 text" gives 3 and 1, and the rest is ignored. A
  // string that does not start with a number leaves both fields as they were.
  std::sscanf(version, "%d.%d", &caps.glMajor, &caps.glMinor);
  caps.glExtensions = extensions;
  // Decides whether the unsuffixed entry points are used, and must be set before
  // framebufferObjects, which reads it.
  caps.coreFramebufferObjects = caps.glAtLeast(3, 0) || caps.has("GL_ARB_framebuffer_object");
  // The GLX condition applies to either kind of support, so coreFramebufferObjects can be true
  // while this is false.
  caps.framebufferObjects =
      caps.glxAtLeast13() && (caps.coreFramebufferObjects || caps.has("GL_EXT_framebuffer_object"));
  caps.floatTextures = caps.glAtLeast(3, 0) || caps.has("GL_ARB_texture_float");
  caps.rectangleTextures = caps.glAtLeast(3, 1) || caps.has("GL_ARB_texture_rectangle") ||
                           caps.has("GL_NV_texture_rectangle") ||
                           caps.has("GL_EXT_texture_rectangle");
  caps.pixelBufferObjects = caps.glAtLeast(2, 1) || caps.has("GL_ARB_pixel_buffer_object") ||
                            caps.has("GL_EXT_pixel_buffer_object");
  // NOTE: the one decision for every FP1.0 function: program objects, loading, enabling and
  // the error position all go native or all go through the stand-in.
  caps.fragmentStandIn = !caps.has("GL_NV_fragment_program") && caps.has("GL_ARB_fragment_program");
  // Stops driverCaps from reading again and lets driverFunctions load its table.
  caps.known = true;
  return caps;
}

namespace {

DriverCaps readCaps() {
  Display* display = glXGetCurrentDisplay();
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // With no current context this returns without passing through capsOf, so a later call to
  // driverCaps can try again.
  if (!display || !extensions || !version) return DriverCaps();
  int glxMajor = 0, glxMinor = 0;
  glXQueryVersion(display, &glxMajor, &glxMinor);
  return capsOf(version, extensions, glxMajor, glxMinor);
}

template <typename Pointer>
void fetch(Pointer& pointer, const char* name) {
  // glXGetProcAddressARB may return a non-null pointer for a function the driver lacks, so the
  // caps, not the pointer, tell whether a call is allowed.
  pointer = reinterpret_cast<Pointer>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// Fetches the unsuffixed name or, for the EXT-only framebuffer objects, the name with "EXT".
template <typename Pointer>
void fetchFramebuffer(Pointer& pointer, const char* name, bool core) {
  // The temporary string lives until the end of the full expression, so its c_str() stays valid
  // throughout the fetch.
  fetch(pointer, core ? name : (std::string(name) + "EXT").c_str());
}

// Fetches every entry point whatever the caps say; only the framebuffer names depend on them.
DriverFunctions readFunctions(const DriverCaps& caps) {
  DriverFunctions f;
  const bool core = caps.coreFramebufferObjects;
  fetchFramebuffer(f.genFramebuffers, "glGenFramebuffers", core);
  fetchFramebuffer(f.deleteFramebuffers, "glDeleteFramebuffers", core);
  fetchFramebuffer(f.bindFramebuffer, "glBindFramebuffer", core);
  fetchFramebuffer(f.framebufferTexture2D, "glFramebufferTexture2D", core);
  fetchFramebuffer(f.framebufferRenderbuffer, "glFramebufferRenderbuffer", core);
  fetchFramebuffer(f.checkFramebufferStatus, "glCheckFramebufferStatus", core);
  fetchFramebuffer(f.genRenderbuffers, "glGenRenderbuffers", core);
  fetchFramebuffer(f.deleteRenderbuffers, "glDeleteRenderbuffers", core);
  fetchFramebuffer(f.bindRenderbuffer, "glBindRenderbuffer", core);
  fetchFramebuffer(f.renderbufferStorage, "glRenderbufferStorage", core);
  fetch(f.bindBuffer, "glBindBufferARB");
  fetch(f.genProgramsArb, "glGenProgramsARB");
  fetch(f.deleteProgramsArb, "glDeleteProgramsARB");
  fetch(f.bindProgramArb, "glBindProgramARB");
  fetch(f.programStringArb, "glProgramStringARB");
  fetch(f.getProgramivArb, "glGetProgramivARB");
  fetch(f.genProgramsNv, "glGenProgramsNV");
  fetch(f.deleteProgramsNv, "glDeleteProgramsNV");
  fetch(f.bindProgramNv, "glBindProgramNV");
  fetch(f.loadProgramNv, "glLoadProgramNV");
  return f;
}

}  // namespace

// The static object is filled in place, so a reference taken before the first successful read sees
// the values afterwards.
const DriverCaps& driverCaps() {
  static DriverCaps caps;
  if (!caps.known) caps = readCaps();
  return caps;
}

// Until the caps are known this returns the table as default-constructed, and each call tries
// again; after one load it stays fixed.
const DriverFunctions& driverFunctions() {
  static DriverFunctions functions;
  static bool loaded = false;
  if (!loaded && driverCaps().known) {
    functions = readFunctions(driverCaps());
    loaded = true;
  }
  return functions;
}

GLenum textureBindingQuery(GLenum target) {
  static const std::pair<GLenum, GLenum> bindings[] = {
      {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D},
      {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
      {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
      {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE},
      {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
  };
  for (const auto& binding : bindings)
    if (binding.first == target) return binding.second;
  // A target missing from the table is answered with the 2D binding.
  return GL_TEXTURE_BINDING_2D;
}

// Saves the bindings for the destructor to restore. The texture binding belongs to the active
// texture unit, so the same unit and context must be current at both ends of the scope.
SavedBindings::SavedBindings(GLenum target) : textureTarget(target) {
  const DriverCaps& caps = driverCaps();
  glGetIntegerv(textureBindingQuery(target), &texture);
  if (caps.framebufferObjects) {
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    // Without the core functions one framebuffer binding is saved and restored, so the read side
    // takes the same value.
    readFramebuffer = drawFramebuffer;
    if (caps.coreFramebufferObjects) glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  }
  if (caps.pixelBufferObjects) {
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    // While an unpack buffer is bound, GL treats the pixel pointer of an upload as an offset into
    // it; unbinding lets uploads in the scope read client memory.
    if (unpackBuffer) driverFunctions().bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
}

SavedBindings::~SavedBindings() {
  const DriverCaps& caps = driverCaps();
  const DriverFunctions& f = driverFunctions();
  glBindTexture(textureTarget, texture);
  if (caps.framebufferObjects) {
    f.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (caps.coreFramebufferObjects) {
      // Draw and read are restored separately because binding GL_FRAMEBUFFER would set both to one
      // object.
      f.bindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
      f.bindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    } else {
      f.bindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
    }
  }
  if (unpackBuffer) f.bindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
}

}  // namespace platform
