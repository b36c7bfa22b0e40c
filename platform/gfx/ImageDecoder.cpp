/*
 * Turns DDS, PNG, JPEG, TGA and BMP data held in memory into pixel levels that a texture can take.
 * GetImageInfo and DecodeImage choose the reader from the leading bytes, in the same order, and
 * fall back to TGA, which has no signature there. DDS levels are copied as stored; the other kinds
 * become a single level of four-byte pixels, blue first and top row first. CreateTextureFromImage
 * then makes the matching texture and uploads the levels, relying on them lying face by face with
 * the levels of each face in order.
 */
#include "platform/gfx/ImageDecoder.h"

#include "platform/gfx/GfxDevice.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace Kestrum::Gfx {

namespace {

// Builds the value byte by byte, so the address need not be aligned and the host's byte order does
// not matter. The caller must make sure that four bytes are there.
std::uint32_t ReadLE32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t ReadLE16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Turns away empty sides and sides above the limit before they enter size sums or allocations.
bool DimensionsOk(std::uint32_t width, std::uint32_t height, std::uint32_t depth = 1)
{
    return width > 0 && height > 0 && depth > 0 && width <= MaxImageDimension && height <= MaxImageDimension &&
           depth <= MaxImageDimension;
}

// ---- DDS ----

constexpr std::uint32_t DdsMagic = 0x20534444; // "DDS "
// The stored size counts its own field but not the four magic bytes, so the pixel data starts at
// byte 128.
constexpr std::uint32_t DdsHeaderSize = 124;
constexpr std::uint32_t DdpfAlphaPixels = 0x1;
constexpr std::uint32_t DdpfAlpha = 0x2;
constexpr std::uint32_t DdpfFourCC = 0x4;
constexpr std::uint32_t DdpfRgb = 0x40;
constexpr std::uint32_t DdpfLuminance = 0x20000;
constexpr std::uint32_t DdsCaps2Cubemap = 0x200;
constexpr std::uint32_t DdsCaps2Volume = 0x200000;

// Maps a DDS pixel format block to a Format code. The block holds flags at 4, the character code
// at 8, bits per pixel at 12 and the red, green, blue and alpha masks from 16 on. Combinations
// that match no test give Unknown, which DecodeDds refuses.
std::uint32_t DdsFormat(const std::uint8_t* pf)
{
    const std::uint32_t flags = ReadLE32(pf + 4);
    const std::uint32_t fourCC = ReadLE32(pf + 8);
    const std::uint32_t bits = ReadLE32(pf + 12);
    const std::uint32_t r = ReadLE32(pf + 16);
    const std::uint32_t g = ReadLE32(pf + 20);
    const std::uint32_t b = ReadLE32(pf + 24);
    // The alpha mask counts only when a flag announces it, so leftover bits in an opaque file do
    // not select an alpha format.
    const std::uint32_t a = (flags & (DdpfAlphaPixels | DdpfAlpha)) ? ReadLE32(pf + 28) : 0;
    // For the float and 16-bit formats this field holds a plain number, such as 113 for
    // A16B16G16R16F. Format uses the same numbers, so a known code can be returned unchanged.
    if (flags & DdpfFourCC) {
        switch (fourCC) {
        case Format::DXT1:
        case Format::DXT2:
        case Format::DXT3:
        case Format::DXT4:
        case Format::DXT5:
        case Format::A16B16G16R16:
        case Format::R16F:
        case Format::G16R16F:
        case Format::A16B16G16R16F:
        case Format::R32F:
        case Format::G32R32F:
        case Format::A32B32G32R32F: return fourCC;
        default: return Format::Unknown;
        }
    }
    if (flags & DdpfRgb) {
        // The masks apply to the pixel read as a little-endian word. Red at 0xFF0000 is the third
        // byte in memory, so this order is blue, green, red, alpha.
        if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return a ? Format::A8R8G8B8 : Format::X8R8G8B8;
        if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000)
            return a ? Format::A8B8G8R8 : Format::X8B8G8R8;
        if (bits == 32 && r == 0x3FF && g == 0xFFC00 && b == 0x3FF00000)
            return Format::A2B10G10R10;
        if (bits == 32 && r == 0x3FF00000 && g == 0xFFC00 && b == 0x3FF)
            return Format::A2R10G10B10;
        // Blue is not tested, since the format has only two channels.
        if (bits == 32 && r == 0xFFFF && g == 0xFFFF0000)
            return Format::G16R16;
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return Format::R8G8B8;
        if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F)
            return Format::R5G6B5;
        if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F)
            return a ? Format::A1R5G5B5 : Format::X1R5G5B5;
        if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF)
            return a ? Format::A4R4G4B4 : Format::X4R4G4B4;
        if (bits == 8 && r == 0xE0 && g == 0x1C && b == 0x3)
            return Format::R3G3B2;
        return Format::Unknown;
    }
    // A 16-bit luminance file counts only with alpha in the high byte; without it the result is
    // Unknown.
    if (flags & DdpfLuminance)
        return bits == 8 ? Format::L8 : (bits == 16 && a == 0xFF00) ? Format::A8L8 : Format::Unknown;
    if ((flags & DdpfAlpha) && bits == 8)
        return Format::A8;
    return Format::Unknown;
}

bool ReadDdsInfo(const std::uint8_t* bytes, std::uint64_t size, ImageInfo& info)
{
    // The length test comes first, so every fixed offset read from the header lies inside the
    // data.
    if (size < 4 + DdsHeaderSize || ReadLE32(bytes) != DdsMagic || ReadLE32(bytes + 4) != DdsHeaderSize)
        return false;
    const std::uint8_t* const header = bytes + 4;
    info.height = ReadLE32(header + 8);
    info.width = ReadLE32(header + 12);
    info.depth = 1;
    // A file without mipmaps may store 0 here, which stands for the base level alone.
    info.levels = std::max(ReadLE32(header + 24), 1u);
    info.format = DdsFormat(header + 72);
    const std::uint32_t caps2 = ReadLE32(header + 108);
    info.type = Texture::Type::Texture2D;
    // When both bits are set the cube wins, and the depth stays 1.
    if (caps2 & DdsCaps2Cubemap)
        info.type = Texture::Type::Cube;
    else if (caps2 & DdsCaps2Volume) {
        info.type = Texture::Type::Volume;
        info.depth = std::max(ReadLE32(header + 20), 1u);
    }
    // At most 32 levels keeps the shifts in DecodeDds below the 32 bits of the sizes. Cube faces
    // must be square because CreateTextureFromImage passes only the width.
    if (info.levels > 32 || !DimensionsOk(info.width, info.height, info.depth) ||
        (info.type == Texture::Type::Cube && info.width != info.height))
        return false;
    return true;
}

bool DecodeDds(const std::uint8_t* bytes, std::uint64_t size, Image& image, std::string& error)
{
    if (!ReadDdsInfo(bytes, size, image.info)) {
        error = "damaged DDS header";
        return false;
    }
    // ReadDdsInfo succeeds for a format it cannot name, so the decoder has to test for it here.
    if (image.info.format == Format::Unknown) {
        error = "unsupported DDS pixel format";
        return false;
    }
    const ImageInfo& info = image.info;
    const std::uint32_t faces = info.type == Texture::Type::Cube ? 6 : 1;
    std::uint64_t position = 4 + DdsHeaderSize;
    // Each face stores its whole chain before the next begins. A 4 x 4 A8R8G8B8 image with 3
    // levels has 64, 16 and 4 bytes at positions 128, 192 and 208. A cube is read as six faces, so
    // a file with fewer runs out of data and fails.
    for (std::uint32_t face = 0; face < faces; ++face) {
        for (std::uint32_t level = 0; level < info.levels; ++level) {
            const std::uint32_t w = std::max(info.width >> level, 1u);
            const std::uint32_t h = std::max(info.height >> level, 1u);
            const std::uint32_t d = info.type == Texture::Type::Volume ? std::max(info.depth >> level, 1u) : 1u;
            const std::uint64_t levelSize = static_cast<std::uint64_t>(GetLevelSize(info.format, w, h)) * d;
            if (levelSize == 0 || position + levelSize > size) {
                error = "DDS data ends early";
                return false;
            }
            // One entry per level and face; for a volume it holds all slices of the level.
            image.levels.emplace_back(bytes + position, bytes + position + levelSize);
            position += levelSize;
        }
    }
    return true;
}

// ---- PNG ----

bool ReadPngInfo(const std::uint8_t* bytes, std::uint64_t size, ImageInfo& info)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each for width and height.
    if (size < 24 || std::memcmp(bytes, signature, 8) != 0)
        return false;
    // PNG stores the highest byte first: 00 00 01 00 is 256.
    info.width = (static_cast<std::uint32_t>(bytes[16]) << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19];
    info.height = (static_cast<std::uint32_t>(bytes[20]) << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23];
    info.format = Format::A8R8G8B8;
    return DimensionsOk(info.width, info.height);
}

bool DecodePng(const std::uint8_t* bytes, std::uint64_t size, Image& image, std::string& error)
{
    png_image png;
    // libpng's simplified reader accepts the structure only with its opaque pointer null and the
    // version set, which these two lines provide.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, static_cast<png_size_t>(size))) {
        error = std::string("PNG: ") + png.message;
        return false;
    }
    // Only the header has been read so far, so an oversized image is refused before memory for its
    // pixels is allocated.
    if (!DimensionsOk(png.width, png.height)) {
        png_image_free(&png);
        error = "PNG too large";
        return false;
    }
    // Makes libpng convert grey, palette and opaque images to the byte order of A8R8G8B8. It must
    // be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    png.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows, which is what the buffer was sized for.
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("PNG: ") + png.message;
        png_image_free(&png);
        return false;
    }
    image.info = ImageInfo();
    image.info.width = png.width;
    image.info.height = png.height;
    image.info.format = Format::A8R8G8B8;
    image.levels.push_back(std::move(pixels));
    return true;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: OnJpegError receives a pointer to the manager and casts it to
    // the whole structure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, so this saves the message and jumps back to
// the setjmp in RunJpeg.
void OnJpegError(j_common_ptr info)
{
    JpegError* const error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

bool IsJpeg(const std::uint8_t* bytes, std::uint64_t size)
{
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Decodes into BGRX rows; header only when pixels is null.
bool RunJpeg(const std::uint8_t* bytes, std::uint64_t size, ImageInfo& info, std::vector<std::uint8_t>* pixels,
             std::string& message)
{
    jpeg_decompress_struct jpeg;
    JpegError error;
    jpeg.err = jpeg_std_error(&error.manager);
    // Replaces libjpeg's default handler, which would end the process.
    error.manager.error_exit = OnJpegError;
    error.message[0] = 0;
    // Created before setjmp, because a longjmp must not skip the destructor of an object made
    // after it.
    std::vector<std::uint8_t> row;
    // Returns 0 on the first pass. A libjpeg error further down arrives here again with 1, and
    // this branch frees the decoder's memory.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&jpeg);
        message = std::string("JPEG: ") + error.message;
        return false;
    }
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&jpeg, TRUE);
    info.width = jpeg.image_width;
    info.height = jpeg.image_height;
    info.format = Format::X8R8G8B8;
    if (!DimensionsOk(info.width, info.height)) {
        jpeg_destroy_decompress(&jpeg);
        message = "JPEG too large";
        return false;
    }
    if (pixels) {
        // Belongs after jpeg_read_header, which sets the defaults, and before
        // jpeg_start_decompress, which fixes output_width and output_components from it.
        jpeg.out_color_space = JCS_RGB;
        jpeg_start_decompress(&jpeg);
        // The loop never writes the fourth byte of a pixel, so it keeps this 0xFF.
        pixels->assign(static_cast<std::size_t>(info.width) * info.height * 4, 0xFF);
        row.resize(static_cast<std::size_t>(jpeg.output_width) * jpeg.output_components);
        while (jpeg.output_scanline < jpeg.output_height) {
            // Taken before the read, since jpeg_read_scanlines moves output_scanline on.
            const std::uint32_t y = jpeg.output_scanline;
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&jpeg, rows, 1);
            std::uint8_t* const out = pixels->data() + static_cast<std::size_t>(y) * info.width * 4;
            for (std::uint32_t x = 0; x < info.width; ++x) {
                // Swaps red and blue: source bytes 10 20 30 become 30 20 10 FF.
                out[x * 4 + 0] = row[x * 3 + 2];
                out[x * 4 + 1] = row[x * 3 + 1];
                out[x * 4 + 2] = row[x * 3 + 0];
            }
        }
        jpeg_finish_decompress(&jpeg);
    }
    jpeg_destroy_decompress(&jpeg);
    return true;
}

// ---- TGA ----

bool ReadTgaInfo(const std::uint8_t* bytes, std::uint64_t size, ImageInfo& info)
{
    if (size < 18)
        return false;
    const std::uint8_t colourMapType = bytes[1];
    const std::uint8_t type = bytes[2];
    const std::uint8_t bits = bytes[16];
    // Types 2 and 3 are raw colour and grey, 10 and 11 their run-length forms. With no signature
    // to go by, these checks are also what turns away data of an unknown kind.
    if (colourMapType != 0 || (type != 2 && type != 3 && type != 10 && type != 11))
        return false;
    const bool grey = type == 3 || type == 11;
    if (grey ? bits != 8 : (bits != 24 && bits != 32))
        return false;
    info.width = ReadLE16(bytes + 12);
    info.height = ReadLE16(bytes + 14);
    // Grey files are reported as X8R8G8B8 too, because DecodeTga spreads their value over three
    // channels.
    info.format = bits == 32 ? Format::A8R8G8B8 : Format::X8R8G8B8;
    return DimensionsOk(info.width, info.height);
}

bool DecodeTga(const std::uint8_t* bytes, std::uint64_t size, Image& image, std::string& error)
{
    ImageInfo& info = image.info;
    if (!ReadTgaInfo(bytes, size, info)) {
        error = "damaged or unsupported TGA";
        return false;
    }
    const std::uint8_t type = bytes[2];
    const std::uint32_t pixelBytes = bytes[16] / 8;
    const bool rle = type >= 10;
    // This descriptor bit says that the first stored row is the top one; without it the rows run
    // from the bottom up.
    const bool topFirst = (bytes[17] & 0x20) != 0;
    // Byte 0 gives the length of an optional field after the 18-byte header. With no colour map
    // allowed, the pixels follow directly.
    std::uint64_t position = 18 + static_cast<std::uint64_t>(bytes[0]);
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(info.width) * info.height;
    std::vector<std::uint8_t> source;
    source.reserve(pixelCount * pixelBytes);
    // Raw data is copied in a single pass that breaks out; run-length data goes round once per
    // packet until all pixels are there.
    while (source.size() < pixelCount * pixelBytes) {
        if (!rle) {
            const std::uint64_t needed = pixelCount * pixelBytes;
            if (position + needed > size) {
                error = "TGA data ends early";
                return false;
            }
            source.assign(bytes + position, bytes + position + needed);
            break;
        }
        if (position >= size) {
            error = "TGA data ends early";
            return false;
        }
        const std::uint8_t packet = bytes[position++];
        // The low seven bits hold the count less one and the top bit marks a repeat. With 3-byte
        // pixels, packet 0x83 reads 3 bytes and writes them 4 times, while 0x02 reads 3 separate
        // pixels, 9 bytes.
        const std::uint32_t count = (packet & 0x7F) + 1u;
        const bool repeat = (packet & 0x80) != 0;
        const std::uint64_t taken = repeat ? pixelBytes : static_cast<std::uint64_t>(count) * pixelBytes;
        // Tests both ends before copying: the packet must lie inside the data, and its pixels must
        // not run past the end of the image.
        if (position + taken > size || source.size() + static_cast<std::uint64_t>(count) * pixelBytes > pixelCount * pixelBytes) {
            error = "damaged TGA run";
            return false;
        }
        for (std::uint32_t index = 0; index < count; ++index) {
            const std::uint8_t* const pixel = bytes + position + (repeat ? 0 : index * pixelBytes);
            source.insert(source.end(), pixel, pixel + pixelBytes);
        }
        position += taken;
    }
    // The fourth byte stays 0xFF unless the source has four bytes per pixel.
    std::vector<std::uint8_t> pixels(pixelCount * 4, 0xFF);
    for (std::uint32_t y = 0; y < info.height; ++y) {
        // In a bottom-up image of height 4, output row 0 comes from stored row 3.
        const std::uint32_t sourceRow = topFirst ? y : info.height - 1 - y;
        for (std::uint32_t x = 0; x < info.width; ++x) {
            const std::uint8_t* const in = source.data() + (static_cast<std::uint64_t>(sourceRow) * info.width + x) * pixelBytes;
            std::uint8_t* const out = pixels.data() + (static_cast<std::uint64_t>(y) * info.width + x) * 4;
            if (pixelBytes == 1) {
                out[0] = out[1] = out[2] = in[0];
            } else {
                // TGA stores blue first, as the output does, so no swap is needed.
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                if (pixelBytes == 4)
                    out[3] = in[3];
            }
        }
    }
    image.levels.push_back(std::move(pixels));
    return true;
}

// ---- BMP ----

bool ReadBmpInfo(const std::uint8_t* bytes, std::uint64_t size, ImageInfo& info)
{
    // 54 bytes are the 14 of the file header plus 40, the smallest info header accepted.
    if (size < 54 || bytes[0] != 'B' || bytes[1] != 'M' || ReadLE32(bytes + 14) < 40)
        return false;
    const std::int32_t width = static_cast<std::int32_t>(ReadLE32(bytes + 18));
    const std::int32_t height = static_cast<std::int32_t>(ReadLE32(bytes + 22));
    const std::uint16_t bits = ReadLE16(bytes + 28);
    const std::uint32_t compression = ReadLE32(bytes + 30);
    // A negative height marks rows stored from the top down. INT32_MIN is refused because negating
    // it below would overflow; a compression other than 0 means the rows are not plain pixels.
    if (width <= 0 || height == 0 || height == INT32_MIN || compression != 0)
        return false;
    info.width = static_cast<std::uint32_t>(width);
    info.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    // Names the stored format, which is not always the decoded one: DecodeBmp refuses P8 and turns
    // R8G8B8 into X8R8G8B8.
    if (bits == 8)
        info.format = Format::P8;
    else if (bits == 24)
        info.format = Format::R8G8B8;
    else if (bits == 32)
        info.format = Format::X8R8G8B8;
    else
        return false;
    return DimensionsOk(info.width, info.height);
}

bool DecodeBmp(const std::uint8_t* bytes, std::uint64_t size, Image& image, std::string& error)
{
    ImageInfo& info = image.info;
    if (!ReadBmpInfo(bytes, size, info)) {
        error = "damaged or unsupported BMP";
        return false;
    }
    if (info.format == Format::P8) {
        error = "paletted images are not supported";
        return false;
    }
    // ReadBmpInfo dropped the sign of the height, so it is read again here.
    const bool topFirst = static_cast<std::int32_t>(ReadLE32(bytes + 22)) < 0;
    const std::uint32_t pixelBytes = info.format == Format::R8G8B8 ? 3 : 4;
    // Stored rows are padded to a multiple of 4 bytes. Width 5 at 3 bytes is 15; adding 3 gives
    // 18, and clearing the low two bits leaves 16.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(info.width) * pixelBytes + 3) & ~std::uint64_t(3);
    const std::uint64_t offset = ReadLE32(bytes + 10);
    // The first test guarantees that size - offset in the second cannot wrap.
    if (offset > size || rowBytes * info.height > size - offset) {
        error = "BMP data ends early";
        return false;
    }
    info.format = Format::X8R8G8B8;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(info.width) * info.height * 4, 0xFF);
    for (std::uint32_t y = 0; y < info.height; ++y) {
        const std::uint32_t sourceRow = topFirst ? y : info.height - 1 - y;
        const std::uint8_t* const in = bytes + offset + sourceRow * rowBytes;
        for (std::uint32_t x = 0; x < info.width; ++x) {
            std::uint8_t* const out = pixels.data() + (static_cast<std::size_t>(y) * info.width + x) * 4;
            // Copies blue, green and red only. The fourth byte of a 32-bit source is ignored and
            // the output keeps its 0xFF.
            std::memcpy(out, in + x * pixelBytes, 3);
        }
    }
    image.levels.push_back(std::move(pixels));
    return true;
}

} // namespace

bool GetImageInfo(const void* const data, const std::uint64_t size, ImageInfo& info)
{
    const std::uint8_t* const bytes = static_cast<const std::uint8_t*>(data);
    if (!bytes)
        return false;
    info = ImageInfo();
    if (size >= 4 && ReadLE32(bytes) == DdsMagic)
        return ReadDdsInfo(bytes, size, info);
    if (size >= 8 && bytes[0] == 0x89 && bytes[1] == 'P')
        return ReadPngInfo(bytes, size, info);
    if (IsJpeg(bytes, size)) {
        std::string message;
        // Null pixels make RunJpeg stop after the header. This function has no way to pass on the
        // message, so it is dropped.
        return RunJpeg(bytes, size, info, nullptr, message);
    }
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return ReadBmpInfo(bytes, size, info);
    return ReadTgaInfo(bytes, size, info);
}

// Replaces the image on every call. After a false return it may hold header values or some of the
// levels, so it must not be used.
bool DecodeImage(const void* const data, const std::uint64_t size, Image& image, std::string& error)
{
    const std::uint8_t* const bytes = static_cast<const std::uint8_t*>(data);
    image = Image();
    if (!bytes || size == 0) {
        error = "no image data";
        return false;
    }
    if (size >= 4 && ReadLE32(bytes) == DdsMagic)
        return DecodeDds(bytes, size, image, error);
    if (size >= 8 && bytes[0] == 0x89 && bytes[1] == 'P')
        return DecodePng(bytes, size, image, error);
    if (IsJpeg(bytes, size)) {
        std::vector<std::uint8_t> pixels;
        if (!RunJpeg(bytes, size, image.info, &pixels, error))
            return false;
        image.levels.push_back(std::move(pixels));
        return true;
    }
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return DecodeBmp(bytes, size, image, error);
    return DecodeTga(bytes, size, image, error);
}

// Gives the caller a new texture, or null when the device returns none. The image must hold
// info.levels entries for each face, as DecodeDds leaves them.
Texture* CreateTextureFromImage(Device& device, const Image& image)
{
    const ImageInfo& info = image.info;
    Texture* texture = nullptr;
    switch (info.type) {
    case Texture::Type::Volume:
        texture = device.CreateVolumeTexture(info.width, info.height, info.depth, info.levels, info.format);
        break;
    case Texture::Type::Cube: texture = device.CreateCubeTexture(info.width, info.levels, info.format); break;
    default: texture = device.CreateTexture(info.width, info.height, info.levels, info.format, false); break;
    }
    if (!texture)
        return nullptr;
    const std::uint32_t faces = info.type == Texture::Type::Cube ? 6 : 1;
    for (std::uint32_t face = 0; face < faces; ++face) {
        // The Texture constructor cuts the level count to the full chain, so the image may have
        // more levels than the texture; the surplus is skipped.
        for (std::uint32_t level = 0; level < info.levels && level < texture->GetLevelCount(); ++level) {
            // Indexed with the image's level count, not the texture's: with 3 levels, face 2 at
            // level 1 is entry 7.
            const std::vector<std::uint8_t>& bytes = image.levels[face * info.levels + level];
            texture->UploadLevel(level, face, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
    }
    return texture;
}

} // namespace Kestrum::Gfx
