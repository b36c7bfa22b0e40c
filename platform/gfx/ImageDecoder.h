#pragma once

#include "platform/gfx/GfxResources.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Gfx {

// Image files in memory: DDS (uncompressed, S3TC, volume and cube), PNG, JPEG, TGA and BMP. Every reader
// checks its sizes against the data it was given and against MaxImageDimension.
constexpr std::uint32_t MaxImageDimension = 16384;

struct ImageInfo {
    Texture::Type type = Texture::Type::Texture2D;
    std::uint32_t format = Format::Unknown;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 1;
    std::uint32_t levels = 1;
};

struct Image {
    ImageInfo info;
    // One entry per face and level, face-major: entry face * levels + level; rows top first, laid out as
    // the format's rows (a volume level holds its slices one after the other).
    std::vector<std::vector<std::uint8_t>> levels;
};

// False when the data is not an image of a known kind or is damaged.
bool GetImageInfo(const void* data, std::uint64_t size, ImageInfo& info);
bool DecodeImage(const void* data, std::uint64_t size, Image& image, std::string& error);

// Makes a device texture of the image's type holding every level. Null when the format cannot be made.
Texture* CreateTextureFromImage(Device& device, const Image& image);

} // namespace Kestrum::Gfx
