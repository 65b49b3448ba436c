// What the accumulations on the processor threads share (processor_splat.cpp,
// processor_lines.cpp): a vertex buffer mapped for reading, a plain pixel store for uploads
// and read-backs, and a helper that runs one piece of work on every thread. Internal to ifs/.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "gl/direct_calls.h"

// A buffer's first bytes mapped for reading, unmapped at the end.
class MappedBuffer {
 public:
  // Buffer 0 or no bytes: nothing mapped, data nullptr.
  MappedBuffer(GLuint buffer, size_t bytes) {
    if (!buffer || !bytes) return;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedBinding);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    data = static_cast<const float*>(
        glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(savedBinding));
    this->buffer = buffer;
  }
  ~MappedBuffer() {
    if (!data) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(savedBinding));
  }
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;
  const float* data = nullptr;

 private:
  GLuint buffer = 0;
  GLint savedBinding = 0;
};

// For its lifetime: pixels packed into (GL_PIXEL_PACK_BUFFER) or unpacked from
// (GL_PIXEL_UNPACK_BUFFER) client memory tightly, rows one after the other, whatever the
// pixel store and buffer binding were; they come back at the end.
class PlainPixelStore {
 public:
  explicit PlainPixelStore(GLenum target) : target(target) {
    const bool pack = target == GL_PIXEL_PACK_BUFFER;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING,
                  &savedBuffer);
    glBindBuffer(target, 0);
    static const GLenum packNames[] = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS};
    static const GLenum unpackNames[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                         GL_UNPACK_SKIP_PIXELS};
    for (GLenum name : pack ? packNames : unpackNames) glPixelStorei(name, 0);
    glPixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, 1);
  }
  ~PlainPixelStore() {
    glBindBuffer(target, static_cast<GLuint>(savedBuffer));
    glPopClientAttrib();
  }
  PlainPixelStore(const PlainPixelStore&) = delete;
  PlainPixelStore& operator=(const PlainPixelStore&) = delete;

 private:
  GLenum target;
  GLint savedBuffer = 0;
};

// Runs work(thread) on every thread, the calling one included, and waits for them all.
template <typename Work>
void onEveryThread(int threads, const Work& work) {
  std::vector<std::thread> helpers;
  {
    // NOTE: a signal that ends the run is for the main thread, not the helpers.
    const EndingSignalsBlocked blocked;
    for (int thread = 1; thread < threads; ++thread) helpers.emplace_back(work, thread);
  }
  work(0);
  for (std::thread& helper : helpers) helper.join();
}
