#pragma once

#include "platform/flash/Renderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Movie {

// Decodes PNG (libpng) and JPEG (libjpeg) data, told apart by their signatures, into RGBA.
bool DecodeImage(const std::vector<std::uint8_t>& bytes, Bitmap* out, std::string* error);

} // namespace Kestrum::Movie
