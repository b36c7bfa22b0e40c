/*
 * Encodes tiny images in memory with libpng and libjpeg, decodes them with DecodeImage, and checks
 * the size, format, byte order and alpha that come back. Two helpers produce the encoded bytes, so
 * the tests need no image files. Input that is cut short, empty or carries an oversized or
 * unsupported header must make DecodeImage return false.
 */
#include "platform/gfx/ImageDecoder.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace Kestrum::Gfx {
namespace {

// A 2 x 2 PNG: red, green / blue, half-transparent white.
std::vector<std::uint8_t> WritePng()
{
    const std::uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the size needed. The second call writes into the
    // buffer and sets size to the bytes really written, which is what the vector is trimmed to.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba, 0, nullptr));
    bytes.resize(size);
    return bytes;
}

// An 8 x 8 JPEG of one grey.
std::vector<std::uint8_t> WriteJpeg()
{
    jpeg_compress_struct jpeg;
    jpeg_error_mgr error;
    jpeg.err = jpeg_std_error(&error);
    jpeg_create_compress(&jpeg);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // A null buffer with size 0 makes libjpeg allocate the output itself. The final pointer and
    // size are valid only after jpeg_finish_compress, and the caller must release the memory with
    // free.
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = 8;
    jpeg.image_height = 8;
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 100, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<std::uint8_t> row(8 * 3, 100);
    while (jpeg.next_scanline < 8) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&jpeg);
    std::free(buffer);
    return bytes;
}

TEST(ImageDecoderFilesTest, PngDecodesToBgraRowsTopFirst)
{
    const std::vector<std::uint8_t> png = WritePng();
    ImageInfo info;
    ASSERT_TRUE(GetImageInfo(png.data(), png.size(), info));
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.format, Format::A8R8G8B8);
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), image, error)) << error;
    // A texel takes 4 bytes in the order blue, green, red, alpha, so a row of two takes 8. The
    // last texel starts at byte 12 and its alpha is byte 15.
    const std::vector<std::uint8_t>& pixels = image.levels[0];
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[2], 255); // red in the first texel's third byte
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[8], 255); // blue starts the second row
    EXPECT_EQ(pixels[15], 128);
    // Cut short: refused.
    EXPECT_FALSE(DecodeImage(png.data(), png.size() / 2, image, error));
}

TEST(ImageDecoderFilesTest, JpegDecodesToOpaqueBgrx)
{
    const std::vector<std::uint8_t> jpeg = WriteJpeg();
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeImage(jpeg.data(), jpeg.size(), image, error)) << error;
    EXPECT_EQ(image.info.format, Format::X8R8G8B8);
    EXPECT_EQ(image.info.width, 8u);
    EXPECT_NEAR(image.levels[0][0], 100, 2);
    EXPECT_EQ(image.levels[0][3], 255);
    // Twenty bytes hold just the start marker (2) and the JFIF segment (18), so no frame header or
    // pixel data is left.
    std::vector<std::uint8_t> damaged(jpeg.begin(), jpeg.begin() + 20);
    EXPECT_FALSE(DecodeImage(damaged.data(), damaged.size(), image, error));
}

TEST(ImageDecoderFilesTest, HeadersThatClaimTooMuchAreRefused)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // An uncompressed 32-bit TGA of 65535 x 65535, which would need about 17 GB, with no pixel
    // data behind its 18-byte header.
    std::vector<std::uint8_t> hugeTga(18, 0);
    hugeTga[2] = 2;
    hugeTga[12] = 0xFF;
    hugeTga[13] = 0xFF;
    hugeTga[14] = 0xFF;
    hugeTga[15] = 0xFF;
    hugeTga[16] = 32;
    // A 2 x 1 run-length TGA whose single packet, 0xFF, repeats its colour 0x7F + 1 = 128 times
    // where just 2 pixels fit.
    std::vector<std::uint8_t> rleTga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 0xFF, 1, 2, 3};
    // Room for 54 header bytes, 256 palette entries of 4 bytes and one padded row, so the 8-bit
    // image is not refused for being short.
    std::vector<std::uint8_t> paletteBmp(54 + 1024 + 4, 0);
    paletteBmp[0] = 'B';
    paletteBmp[1] = 'M';
    paletteBmp[10] = 54;
    paletteBmp[14] = 40;
    paletteBmp[18] = 1;
    paletteBmp[22] = 1;
    paletteBmp[28] = 8;
    const Case cases[] = {{"TGA wider than allowed", hugeTga}, {"TGA run past the image", rleTga},
                          {"paletted BMP", paletteBmp}, {"nothing", {}}};
    for (const Case& test : cases) {
        Image image;
        std::string error;
        EXPECT_FALSE(DecodeImage(test.bytes.data(), test.bytes.size(), image, error)) << test.name;
    }
}

} // namespace
} // namespace Kestrum::Gfx
