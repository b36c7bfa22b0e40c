/*
 * Translates the engine's pixel and depth format codes to and from names, byte sizes and Direct3D
 * formats. Two constant tables hold the data, and a code is simply the index of its row, so
 * code-to-value lookups are a bounds check and an array read, while lookups by name or device
 * format scan the rows from 1. Row 0 stands for no format, and codes past a table get a fallback
 * instead of reading outside it.
 */
#include "render/device/PixelFormat.h"

#include "platform/gfx/GfxTypes.h"

#include <bit>

namespace Kestrum {

namespace {

struct PixelFormatRow {
    const char* name;
    std::uint32_t bytes;
    std::uint32_t d3d;
};

using namespace Gfx;

// The rows must stay in the order of the PixelFormats enumeration, since the code is the index.
// The array is sized by Count, so an extra row fails to compile, but a forgotten one would leave a
// zero-filled row with a null name. X8R8G8B8 in the last column also marks formats without a
// device form of their own.
const PixelFormatRow PixelFormatTable[PixelFormats::Count] = {
    {"", 0, Format::X8R8G8B8},
    {"R8G8B8", 3, Format::R8G8B8},
    {"A8R8G8B8", 4, Format::A8R8G8B8},
    {"A8R8G8B8sRGB", 4, Format::A8R8G8B8},
    {"X8R8G8B8", 4, Format::X8R8G8B8},
    {"R5G6B5", 2, Format::R5G6B5},
    {"X1R5G5B5", 2, Format::X1R5G5B5},
    {"A1R5G5B5", 2, Format::A1R5G5B5},
    {"A4R4G4B4", 2, Format::A4R4G4B4},
    {"R3G3B2", 1, Format::R3G3B2},
    {"A8", 1, Format::A8},
    {"A8L8", 2, Format::A8L8},
    {"P8", 1, Format::P8},
    {"X4R4G4B4", 2, Format::X4R4G4B4},
    {"A2B10G10R10", 4, Format::A2B10G10R10},
    {"A8B8G8R8", 4, Format::A8B8G8R8},
    {"X8B8G8R8", 4, Format::X8B8G8R8},
    {"G16R16", 4, Format::G16R16},
    {"A2R10G10B10", 4, Format::A2R10G10B10},
    {"A2B10G10R10F", 4, Format::X8R8G8B8},
    {"A16B16G16R16", 8, Format::A16B16G16R16},
    {"A16B16G16R16_SIGNED", 8, Format::X8R8G8B8},
    {"A16B16G16R16_SIGNED_EXP1", 8, Format::X8R8G8B8},
    {"A16B16G16R16_UNSIGNED_EXP1", 8, Format::X8R8G8B8},
    {"A16B16G16R16_SIGNED_EXP2", 8, Format::X8R8G8B8},
    {"A16B16G16R16_UNSIGNED_EXP2", 8, Format::X8R8G8B8},
    {"A16B16G16R16_SIGNED_EXP3", 8, Format::X8R8G8B8},
    {"A16B16G16R16_UNSIGNED_EXP3", 8, Format::X8R8G8B8},
    {"R16F", 2, Format::R16F},
    {"D16I", 2, Format::D16},
    {"G16R16F", 4, Format::G16R16F},
    {"A16B16G16R16F", 8, Format::A16B16G16R16F},
    {"R32F", 4, Format::R32F},
    {"R32F_AS_R16F_EXPAND", 2, Format::X8R8G8B8},
    {"G32R32F", 8, Format::G32R32F},
    {"G32R32F_AS_G16R16", 4, Format::X8R8G8B8},
    {"A32B32G32R32F", 16, Format::A32B32G32R32F},
    {"A32B32G32R32", 16, Format::X8R8G8B8},
};

struct DepthFormatRow {
    const char* name;
    std::uint32_t d3d;
    std::uint32_t bytes;
};

// Depth codes have no enumeration; the position here defines them, so D16_LOCKABLE is 1 and D16 is
// 8. Reordering the rows changes what a stored code means. Row 0 maps to D24X8 but reports 0
// bytes, unlike the named D24X8 row at 6, which reports 4.
const DepthFormatRow DepthFormatTable[] = {
    {"", Format::D24X8, 0},      {"D16_LOCKABLE", Format::D16Lockable, 2}, {"D32", Format::D32, 4},
    {"D15S1", Format::D15S1, 2}, {"D24S8", Format::D24S8, 4},              {"D24FS8", Format::D24FS8, 4},
    {"D24X8", Format::D24X8, 4}, {"D24X4S4", Format::D24X4S4, 4},          {"D16", Format::D16, 2},
};
constexpr std::uint32_t DepthFormatCount = sizeof(DepthFormatTable) / sizeof(DepthFormatTable[0]);

} // namespace

PixelFormat GetPixelFormatFromName(const HString name)
{
    // Row 0 is the answer for no match, so the search starts at 1.
    for (PixelFormat format = 1; format < PixelFormats::Count; ++format) {
        if (name == PixelFormatTable[format].name)
            return format;
    }
    return PixelFormats::None;
}

const char* GetPixelFormatName(const PixelFormat format)
{
    return format < PixelFormats::Count ? PixelFormatTable[format].name : "";
}

std::uint32_t GetPixelFormatBytes(const PixelFormat format)
{
    return format < PixelFormats::Count ? PixelFormatTable[format].bytes : 0;
}

std::uint32_t ToD3DFormat(const PixelFormat format)
{
    return format < PixelFormats::Count ? PixelFormatTable[format].d3d : Format::X8R8G8B8;
}

PixelFormat FromD3DFormat(const std::uint32_t d3dFormat)
{
    // Compares device codes row by row and returns the first usable match; for example,
    // Format::D16 comes back as D16I.
    for (PixelFormat format = 1; format < PixelFormats::Count; ++format) {
        // A8R8G8B8sRGB shares its device form with A8R8G8B8; formats without one never map back.
        if (format == PixelFormats::A8R8G8B8sRGB || (PixelFormatTable[format].d3d == Format::X8R8G8B8 &&
                                                    format != PixelFormats::X8R8G8B8))
            continue;
        if (PixelFormatTable[format].d3d == d3dFormat)
            return format;
    }
    return PixelFormats::X8R8G8B8;
}

DepthFormat GetDepthFormatFromName(const HString name)
{
    for (DepthFormat format = 1; format < DepthFormatCount; ++format) {
        if (name == DepthFormatTable[format].name)
            return format;
    }
    return 0;
}

DepthStencilFormat DepthStencilFormatFromName(const HString name)
{
    return GetDepthFormatFromName(name);
}

std::uint32_t GetDepthStencilFormatByteCount(const DepthStencilFormat format)
{
    return format < DepthFormatCount ? DepthFormatTable[format].bytes : 0u;
}

std::uint32_t ToD3DDepthFormat(const DepthFormat format)
{
    // Code 0 and codes past the table both end up as D24X8, the first through its row and the
    // others through the fallback.
    return format < DepthFormatCount ? DepthFormatTable[format].d3d : Format::D24X8;
}

bool IsLittleEndian()
{
    return std::endian::native == std::endian::little;
}

} // namespace Kestrum
