/*
 * Checks image decoding at two levels. PNG and JPEG bytes are encoded in memory with libpng and
 * libjpeg, passed to DecodeImage and compared as RGBA pixels; the same bytes, cut short, then
 * serve as damaged input. A second test follows an image from its src path in a movie, through the
 * file opener, to the pixels it draws.
 */
#include "MovieTestSupport.h"

#include "platform/flash/ImageDecoder.h"
#include "platform/flash/PixelBufferRenderer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace Kestrum::Movie {
namespace {

// Expects rgba to hold width * height * 4 bytes in row order; the row stride of 0 tells libpng
// that the rows are tightly packed.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba)
{
    png_image image;
    // libpng requires the opaque pointer to be null before a png_image is used, so the whole
    // struct is zeroed first.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer the call only reports how many bytes the PNG needs; the second call then
    // fills a vector of that size.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> EncodeJpeg(std::uint32_t width, std::uint32_t height, const std::uint8_t rgb[3])
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one exits the process on a fatal error, so no call below is
    // checked.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates the output itself and leaves it to the caller to
    // free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and also set a quality, so this goes after the colour
    // space and before jpeg_set_quality.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(width * 3);
    for (std::uint32_t x = 0; x < width; ++x) {
        std::memcpy(&row[x * 3], rgb, 3);
    }
    // jpeg_write_scanlines advances next_scanline. The same row serves every line because the
    // picture has one colour.
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // buffer and size are final only after jpeg_finish_compress; the bytes are copied before the C
    // allocation is freed.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

TEST(ImageDecoderTest, PngAndJpegDecodeToRgbaAndDamageIsRefused)
{
    // The alphas are 255, 128, 0 and 6. Exact equality below shows that colour is not multiplied
    // by alpha: the blue pixel keeps 255 at alpha 0.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 6};
    const std::vector<std::uint8_t> png = EncodePng(2, 2, rgba);
    Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(DecodeImage(png, &bitmap, &error)) << error;
    EXPECT_EQ(bitmap.width, 2u);
    EXPECT_EQ(bitmap.height, 2u);
    EXPECT_EQ(bitmap.pixels, rgba);

    const std::uint8_t orange[3] = {240, 160, 40};
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(16, 8, orange);
    ASSERT_TRUE(DecodeImage(jpeg, &bitmap, &error)) << error;
    EXPECT_EQ(bitmap.width, 16u);
    EXPECT_EQ(bitmap.height, 8u);
    // JPEG is lossy, so the colours may be off by 4; it has no alpha, so the decoder must fill in
    // 255.
    EXPECT_NEAR(bitmap.pixels[0], 240, 4);
    EXPECT_NEAR(bitmap.pixels[1], 160, 4);
    EXPECT_NEAR(bitmap.pixels[2], 40, 4);
    EXPECT_EQ(bitmap.pixels[3], 255);

    // In order: half a PNG, the first 40 bytes of a JPEG, the bare 8-byte PNG signature, a GIF
    // header and no bytes at all.
    const std::vector<std::uint8_t> damaged[] = {
        std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)),
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40),
        std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
        {'G', 'I', 'F', '8', '9', 'a'},
        {},
    };
    for (const auto& bytes : damaged) {
        // Cleared so that a message left by the previous case cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(DecodeImage(bytes, &bitmap, &error)) << bytes.size();
        EXPECT_FALSE(error.empty());
    }
}

TEST(ImageDecoderTest, AMovieImageIsReadThroughTheOpenerAndDrawn)
{
    auto opener = std::make_shared<Movie::Test::MemoryOpener>();
    std::vector<std::uint8_t> green(4 * 4 * 4);
    for (std::size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        green[i + 3] = 255;
    }
    opener->Add("UI\\green.png", EncodePng(4, 4, green));
    opener->Add("image.gfx", "kmovie 1\nstage 40 40\nimage pic x=10 y=10 width=20 height=20 src=UI\\green.png\n");
    opener->Add("broken.gfx", "kmovie 1\nimage pic src=\"UI\\missing.png\"\n");
    MovieLoader loader;
    loader.SetFileOpener(opener);
    std::vector<std::string> log;
    loader.SetLog([&](const std::string& message) { log.push_back(message); });
    // A missing image fails the whole load, and the last log message has to name the file.
    EXPECT_FALSE(loader.CreateMovie("broken.gfx"));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("missing.png"), std::string::npos);

    const std::shared_ptr<MovieDef> def = loader.CreateMovie("image.gfx");
    ASSERT_TRUE(def);
    const auto view = def->CreateInstance();
    PixelBufferRenderer target(40, 40);
    target.Clear(Rgba{0, 0, 0, 255});
    view->SetViewport(40, 40, 0, 0, 40, 40);
    view->Display(target);
    // The picture covers 10 to 30 on both axes, and the viewport equals the stage, so stage units
    // are pixels: 20 is inside, 5 is before it and 31 is just past its right edge.
    EXPECT_EQ(target.GetPixel(20, 20).g, 255);
    EXPECT_EQ(target.GetPixel(5, 5).g, 0);
    EXPECT_EQ(target.GetPixel(31, 20).g, 0);
}

} // namespace
} // namespace Kestrum::Movie
