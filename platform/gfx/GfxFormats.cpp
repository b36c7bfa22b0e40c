/*
 * Maps the engine's numeric pixel formats to what OpenGL needs for storage, upload and channel
 * order, and works out their memory sizes. GetGLFormat is the central table: GetFormatInfo asks it
 * whether a format is supported and whether it holds depth, then adds the byte size. GetRowPitch
 * and GetLevelSize build on that size, while GetSrgbInternalFormat takes the internal format that
 * the table yields. The functions keep no state, so they can be called in any order. The list of
 * render state numbers is also defined here.
 */
#include "platform/gfx/GLFormats.h"
#include "platform/gfx/GfxTypes.h"

namespace Kestrum::Gfx {

namespace {

// The core GL headers don't define the S3TC enums, which come from an extension, so they are
// spelled out here. This DXT1 value is the variant with one-bit alpha.
constexpr GLenum CompressedDxt1 = 0x83F1;
constexpr GLenum CompressedDxt3 = 0x83F2;
constexpr GLenum CompressedDxt5 = 0x83F3;

// The four swizzle arguments say what a shader reads as r, g, b and a: a stored channel, or the
// constants GL_ZERO and GL_ONE. The defaults leave the channels as they are.
GLFormat Make(GLenum internalFormat, GLenum format, GLenum type, GLint r = GL_RED, GLint g = GL_GREEN,
              GLint b = GL_BLUE, GLint a = GL_ALPHA)
{
    GLFormat out;
    out.internalFormat = internalFormat;
    out.format = format;
    out.type = type;
    out.swizzle[0] = r;
    out.swizzle[1] = g;
    out.swizzle[2] = b;
    out.swizzle[3] = a;
    return out;
}

} // namespace

// Each number appears once, in ascending order with gaps, so an index into this array is not a
// state number.
const std::uint32_t RenderState::AllStates[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
    140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165,
    166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
// Must stay below the array in this file, since sizeof needs the complete array type. It follows
// the list by itself when entries are added, and is 103 now.
const std::uint32_t RenderState::AllStateCount = sizeof(RenderState::AllStates) / sizeof(RenderState::AllStates[0]);

// Returns false for a format without a GL counterpart and leaves out untouched, so callers must
// check the result before using it.
bool GetGLFormat(const std::uint32_t format, GLFormat& out)
{
    switch (format) {
    case Format::R8G8B8: out = Make(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE); return true;
    case Format::A8R8G8B8: out = Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE); return true;
    // The X byte holds no meaningful alpha, so the swizzle makes alpha read as 1. The other X
    // formats do the same.
    case Format::X8R8G8B8: out = Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_RED, GL_GREEN, GL_BLUE, GL_ONE); return true;
    // This packed type puts the first component in the high bits, so 0xF800 is pure red. The _REV
    // types below start from the low bits, which is why they pair with GL_BGRA when blue is
    // lowest.
    case Format::R5G6B5: out = Make(GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5); return true;
    case Format::X1R5G5B5:
        out = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        return true;
    case Format::A1R5G5B5: out = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV); return true;
    case Format::A4R4G4B4: out = Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV); return true;
    case Format::X4R4G4B4:
        out = Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        return true;
    case Format::R3G3B2: out = Make(GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2); return true;
    // One red channel stands in for alpha: a stored 128 reads as (0, 0, 0, 128/255). L8 spreads
    // the same storage over r, g and b with alpha 1.
    case Format::A8: out = Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED); return true;
    case Format::L8: out = Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_RED, GL_RED, GL_RED, GL_ONE); return true;
    case Format::A8L8: out = Make(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_RED, GL_RED, GL_RED, GL_GREEN); return true;
    case Format::A2B10G10R10: out = Make(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV); return true;
    case Format::A2R10G10B10: out = Make(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV); return true;
    case Format::A8B8G8R8: out = Make(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE); return true;
    case Format::X8B8G8R8: out = Make(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RED, GL_GREEN, GL_BLUE, GL_ONE); return true;
    // Channels the format lacks read as 1 rather than GL's default of 0 for green and blue. The
    // one- and two-channel float formats follow the same rule.
    case Format::G16R16: out = Make(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); return true;
    case Format::A16B16G16R16: out = Make(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT); return true;
    case Format::R16F: out = Make(GL_R16F, GL_RED, GL_HALF_FLOAT, GL_RED, GL_ONE, GL_ONE, GL_ONE); return true;
    case Format::G16R16F: out = Make(GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); return true;
    case Format::A16B16G16R16F: out = Make(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT); return true;
    case Format::R32F: out = Make(GL_R32F, GL_RED, GL_FLOAT, GL_RED, GL_ONE, GL_ONE, GL_ONE); return true;
    case Format::G32R32F: out = Make(GL_RG32F, GL_RG, GL_FLOAT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); return true;
    case Format::A32B32G32R32F: out = Make(GL_RGBA32F, GL_RGBA, GL_FLOAT); return true;
    case Format::D16:
    case Format::D16Lockable: out = Make(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT); return true;
    case Format::D32: out = Make(GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT); return true;
    case Format::D24X8: out = Make(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT); return true;
    case Format::D24S8:
    case Format::D24FS8:
    case Format::D24X4S4:
    case Format::D15S1: out = Make(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8); return true;
    // Format and type are 0 because compressed uploads take only the internal format and a byte
    // count.
    case Format::DXT1: out = Make(CompressedDxt1, 0, 0); return true;
    // DXT2 shares its block layout with DXT3, and DXT4 with DXT5. They differ only in whether
    // colour is premultiplied by alpha, which GL doesn't record.
    case Format::DXT2:
    case Format::DXT3: out = Make(CompressedDxt3, 0, 0); return true;
    case Format::DXT4:
    case Format::DXT5: out = Make(CompressedDxt5, 0, 0); return true;
    default: return false;
    }
}

// Returns 0 when there is no sRGB counterpart here. The lookup is by storage, so R5G6B5, which is
// stored as GL_RGB8, also gets GL_SRGB8.
GLenum GetSrgbInternalFormat(const GLenum internalFormat)
{
    constexpr GLenum SrgbDxt1 = 0x8C4D;
    constexpr GLenum SrgbDxt3 = 0x8C4E;
    constexpr GLenum SrgbDxt5 = 0x8C4F;
    switch (internalFormat) {
    case GL_RGBA8: return GL_SRGB8_ALPHA8;
    case GL_RGB8: return GL_SRGB8;
    case CompressedDxt1: return SrgbDxt1;
    case CompressedDxt3: return SrgbDxt3;
    case CompressedDxt5: return SrgbDxt5;
    default: return 0;
    }
}

FormatInfo GetFormatInfo(const std::uint32_t format)
{
    FormatInfo info;
    GLFormat gl;
    info.supported = GetGLFormat(format, gl);
    switch (format) {
    // For compressed formats bytesPerPixel holds the bytes of one 4x4 block, not of a pixel.
    case Format::DXT1: info.bytesPerPixel = 8; info.compressed = true; break;
    case Format::DXT2:
    case Format::DXT3:
    case Format::DXT4:
    case Format::DXT5: info.bytesPerPixel = 16; info.compressed = true; break;
    case Format::R3G3B2:
    case Format::A8:
    case Format::L8:
    // P8 gets a size although GetGLFormat rejects it, so a nonzero size doesn't imply supported.
    case Format::P8: info.bytesPerPixel = 1; break;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::X4R4G4B4:
    case Format::A8L8:
    case Format::R16F:
    case Format::D16:
    case Format::D16Lockable:
    case Format::D15S1: info.bytesPerPixel = 2; break;
    case Format::R8G8B8: info.bytesPerPixel = 3; break;
    case Format::A16B16G16R16:
    case Format::A16B16G16R16F:
    case Format::G32R32F: info.bytesPerPixel = 8; break;
    case Format::A32B32G32R32F: info.bytesPerPixel = 16; break;
    // A supported format not listed above counts as 4 bytes, so a new one of another size needs
    // its own case. Unsupported ones get 0, which makes their pitch and level size 0 too.
    default: info.bytesPerPixel = info.supported ? 4 : 0; break;
    }
    info.depth = gl.format == GL_DEPTH_COMPONENT || gl.format == GL_DEPTH_STENCIL;
    return info;
}

// Compressed widths round up to whole blocks: DXT1 at width 5 gives 2 blocks of 8, or 16 bytes per
// block row. Other rows are tightly packed, so R8G8B8 at width 3 takes 9 bytes, without padding to
// GL's default alignment of 4.
std::uint32_t GetRowPitch(const std::uint32_t format, const std::uint32_t width)
{
    const FormatInfo info = GetFormatInfo(format);
    if (info.compressed)
        return ((width + 3) / 4) * info.bytesPerPixel;
    return width * info.bytesPerPixel;
}

// Compressed heights count block rows, matching the pitch: DXT5 at 10x6 is 3 blocks of 16 bytes
// times 2 rows, or 96 bytes, and a 1x1 level still takes a full block. The product is 32-bit and
// wraps for sizes beyond that.
std::uint32_t GetLevelSize(const std::uint32_t format, const std::uint32_t width, const std::uint32_t height)
{
    const FormatInfo info = GetFormatInfo(format);
    const std::uint32_t rows = info.compressed ? (height + 3) / 4 : height;
    return GetRowPitch(format, width) * rows;
}

} // namespace Kestrum::Gfx
