#pragma once

// Private to the graphics layer: how each format becomes an OpenGL texture.

#include "platform/gfx/GLApi.h"

#include <cstdint>

namespace Kestrum::Gfx {

struct GLFormat {
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    // Where each of red, green, blue, alpha is read from (GL_RED ... GL_ONE, GL_ZERO).
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// False for formats the device does not make.
bool GetGLFormat(std::uint32_t format, GLFormat& out);
// The sRGB form of an internal format (8-bit colour and the compressed ones); 0 for formats without one.
GLenum GetSrgbInternalFormat(GLenum internalFormat);

} // namespace Kestrum::Gfx
