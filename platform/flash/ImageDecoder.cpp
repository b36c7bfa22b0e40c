/*
 * Decodes PNG or JPEG bytes held in memory into a tightly packed RGBA bitmap. DecodeImage picks
 * the decoder by the leading bytes, and both decoders check the size from the header before they
 * allocate pixels. JPEG is read twice, first for its size and then for its rows, and libjpeg's
 * errors come back through longjmp as a text. On failure the bitmap is not usable: it already has
 * a new id and its pixels may have been resized.
 */
#include "platform/flash/ImageDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace Kestrum::Movie {

namespace {

// Bounds the memory one image can claim: 8192 * 8192 * 4 bytes is 256 MiB.
constexpr std::uint32_t MaxImageSide = 8192;

bool DecodePng(const std::vector<std::uint8_t>& bytes, Bitmap* out, std::string* error)
{
    png_image image;
    // libpng's simplified API wants the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *error = std::string("PNG: ") + image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > MaxImageSide || image.height > MaxImageSide) {
        // The read was begun but will not be finished, so libpng's state has to be freed by hand.
        png_image_free(&image);
        *error = "PNG: size out of range";
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which works out the byte count from the format. libpng converts
    // other colour types to RGBA while reading.
    image.format = PNG_FORMAT_RGBA;
    out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
        *error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    out->format = Bitmap::Format::Rgba8;
    out->width = image.width;
    out->height = image.height;
    return true;
}

// manager has to stay the first member: OnJpegError gets a pointer to it and casts that back to
// the whole JpegError.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Warnings (a cut-off file, say) are not printed; a failure comes back as the error text.
void OnJpegMessage(j_common_ptr) {}

void OnJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    // libjpeg does not expect error_exit to return, so control jumps back to the setjmp in
    // DecodeJpegRows, with the message already formatted.
    std::longjmp(error->jump, 1);
}

// Kept apart from the objects with destructors, since the error path leaves through longjmp.
bool DecodeJpegRows(const std::uint8_t* data, std::size_t size, std::uint8_t* rgb, std::uint32_t* width,
                    std::uint32_t* height, bool sizeOnly, char* message)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    if (setjmp(error.jump)) {
        // The caller's buffer must hold JMSG_LENGTH_MAX characters.
        std::strncpy(message, error.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Comes after the header is read, because that step sets the default output colour space.
    info.out_color_space = JCS_RGB;
    if (sizeOnly) {
        *width = info.image_width;
        *height = info.image_height;
        jpeg_destroy_decompress(&info);
        return true;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // Rows are packed at three bytes a pixel: with a width of 100, row 2 starts at byte 600.
        JSAMPROW row = rgb + static_cast<std::size_t>(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DecodeJpeg(const std::vector<std::uint8_t>& bytes, Bitmap* out, std::string* error)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    char message[JMSG_LENGTH_MAX] = {};
    if (!DecodeJpegRows(bytes.data(), bytes.size(), nullptr, &width, &height, true, message)) {
        *error = std::string("JPEG: ") + message;
        return false;
    }
    if (width == 0 || height == 0 || width > MaxImageSide || height > MaxImageSide) {
        *error = "JPEG: size out of range";
        return false;
    }
    // Lives here rather than in DecodeJpegRows, where a longjmp would skip its destructor.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    if (!DecodeJpegRows(bytes.data(), bytes.size(), rgb.data(), &width, &height, false, message)) {
        *error = std::string("JPEG: ") + message;
        return false;
    }
    out->format = Bitmap::Format::Rgba8;
    out->width = width;
    out->height = height;
    out->pixels.resize(static_cast<std::size_t>(width) * height * 4);
    // Widens three bytes to four with full alpha: pixel 2 moves from bytes 6 to 8 into bytes 8 to
    // 10, and byte 11 becomes 255.
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i) {
        out->pixels[i * 4] = rgb[i * 3];
        out->pixels[i * 4 + 1] = rgb[i * 3 + 1];
        out->pixels[i * 4 + 2] = rgb[i * 3 + 2];
        out->pixels[i * 4 + 3] = 255;
    }
    return true;
}

} // namespace

bool DecodeImage(const std::vector<std::uint8_t>& bytes, Bitmap* out, std::string* error)
{
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // A fresh id for each decode keeps a reused Bitmap from matching a texture that GfxRenderer
    // cached for its earlier pixels.
    out->id = Bitmap::NextId();
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) {
        return DecodePng(bytes, out, error);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return DecodeJpeg(bytes, out, error);
    }
    *error = "unknown image format (PNG and JPEG are read)";
    return false;
}

} // namespace Kestrum::Movie
