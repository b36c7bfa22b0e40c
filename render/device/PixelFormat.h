#pragma once

#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// The engine's pixel-format codes, as named in the render configuration files.
using PixelFormat = std::uint32_t;
// The engine's depth-format codes; 0 is the default (D24X8).
using DepthFormat = std::uint32_t;

namespace PixelFormats {
enum : PixelFormat {
    None = 0, R8G8B8, A8R8G8B8, A8R8G8B8sRGB, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, R3G3B2, A8, A8L8, P8,
    X4R4G4B4, A2B10G10R10, A8B8G8R8, X8B8G8R8, G16R16, A2R10G10B10, A2B10G10R10F, A16B16G16R16,
    A16B16G16R16_SIGNED, A16B16G16R16_SIGNED_EXP1, A16B16G16R16_UNSIGNED_EXP1, A16B16G16R16_SIGNED_EXP2,
    A16B16G16R16_UNSIGNED_EXP2, A16B16G16R16_SIGNED_EXP3, A16B16G16R16_UNSIGNED_EXP3, R16F, D16I, G16R16F,
    A16B16G16R16F, R32F, R32F_AS_R16F_EXPAND, G32R32F, G32R32F_AS_G16R16, A32B32G32R32F, A32B32G32R32, Count
};
}

// 0 for unknown names (matched exactly, letter case included).
PixelFormat GetPixelFormatFromName(HString name);
const char* GetPixelFormatName(PixelFormat format);
std::uint32_t GetPixelFormatBytes(PixelFormat format);
// The device's format code for an engine format, and back (formats without a device form become
// X8R8G8B8; device formats without an engine code come back as X8R8G8B8).
std::uint32_t ToD3DFormat(PixelFormat format);
PixelFormat FromD3DFormat(std::uint32_t d3dFormat);

DepthFormat GetDepthFormatFromName(HString name);
std::uint32_t ToD3DDepthFormat(DepthFormat format);

// The depth-stencil surfaces' "Format" names: the same codes and the same exact lookup as the depth formats.
using DepthStencilFormat = DepthFormat;
DepthStencilFormat DepthStencilFormatFromName(HString name);
// Bytes per texel; 0 for code 0 and for codes past the table.
std::uint32_t GetDepthStencilFormatByteCount(DepthStencilFormat format);

// True on a little-endian processor; selects the byte order of texel channels.
bool IsLittleEndian();

// Releases a held device interface; the pointer is null afterwards in every case.
template <typename T>
void ReleaseInterface(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace Kestrum
