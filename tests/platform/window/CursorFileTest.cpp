/*
 * Checks that ".cur" and ".ani" files are read correctly, that damaged ones are refused with a
 * fitting reason, and that a cursor picks the right animation frame for a given time. The small
 * builders at the top assemble little-endian bytes into chunks, lists and whole files, which the
 * tests then leave intact, patch at known offsets or cut short. Those bytes go through one reading
 * helper into the reader, and the resulting frames, hot spots, steps or error text are compared.
 * The animation tests build cursors directly from contents instead, and they act on the one
 * currently chosen cursor, so the order of their calls matters.
 */
#include "platform/window/Cursor.h"
#include "platform/window/CursorFile.h"
#include "tests/platform/ScratchFolder.h"
#include "tests/platform/window/HeadlessDrivers.h"
#include "tools/cursor/CursorWriter.h"

#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Windowing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using CursorTool::CursorEncoding;
using CursorTool::CursorPicture;

// The initialiser exists for its side effect: it runs while the program starts, so the headless
// drivers are chosen before any test body here asks for a cursor. The value itself carries
// nothing.
const bool g_cursorTestDriverChosen = [] {
    Kestrum::Test::ChooseHeadlessDrivers();
    return true;
}();

// Appends the low byte first and drops everything above 16 bits, so 0x1234 becomes 34 12. Put32
// relies on this for its halves.
void Put16(Bytes& bytes, const std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Writes the low half before the high half, which keeps all four bytes little-endian: 0x00010002
// becomes 02 00 01 00.
void Put32(Bytes& bytes, const std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// Overwrites two bytes in place without growing the vector or checking the range, so offset + 1
// must already lie inside it.
void Set16(Bytes& bytes, const std::size_t offset, const std::uint32_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Set32(Bytes& bytes, const std::size_t offset, const std::uint32_t value)
{
    Set16(bytes, offset, value & 0xFFFF);
    Set16(bytes, offset + 2, value >> 16);
}

Bytes Words(std::initializer_list<std::uint32_t> values)
{
    Bytes bytes;
    for (const std::uint32_t value : values)
        Put32(bytes, value);
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Builds one RIFF chunk: a four-character tag, the body size, the body, and a zero byte if the
// size is odd. The size counts neither the eight header bytes nor the padding, so the 5-byte
// "INAM" body used below is stored as size 5 but takes 14 bytes.
Bytes Chunk(const char* tag, const Bytes& body)
{
    // Exactly four characters are copied, so short tags must be filled with spaces, as in "seq ".
    Bytes bytes(tag, tag + 4);
    Put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() & 1)
        bytes.push_back(0);
    return bytes;
}

// The four type characters are part of the chunk's body, so the stored size is four more than the
// chunks inside.
Bytes List(const char* type, const Bytes& chunks)
{
    return Chunk("LIST", Concat({Bytes(type, type + 4), chunks}));
}

// A different form can be given to make a well-formed RIFF file that is not an animated cursor.
Bytes Riff(const Bytes& chunks, const char* form = "ACON")
{
    return Chunk("RIFF", Concat({Bytes(form, form + 4), chunks}));
}

// Nine words make the 36-byte body, and the first word repeats that length. In the flags, bit 0
// says the frames are icon or cursor files and bit 1 says a "seq " chunk gives their order, so 3
// means both.
Bytes AnimationHeader(std::uint32_t frames, std::uint32_t steps, std::uint32_t rate, std::uint32_t flags)
{
    return Chunk("anih", Words({36, frames, steps, 0, 0, 0, 0, rate, flags}));
}

// A picture whose every pixel differs, with a transparent left column.
CursorPicture Pattern(std::uint32_t width, std::uint32_t height, std::uint32_t hotX, std::uint32_t hotY)
{
    CursorPicture picture;
    picture.width = width;
    picture.height = height;
    picture.hotSpotX = hotX;
    picture.hotSpotY = hotY;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Clear pixels are zero in their colour bytes as well as in alpha. The round-trip test
            // compares whole pixel buffers, so colour hidden under a transparent pixel would count
            // as a difference too.
            const bool clear = x == 0;
            picture.pixels.insert(picture.pixels.end(),
                                  {clear ? std::uint8_t(0) : static_cast<std::uint8_t>(x * 7),
                                   clear ? std::uint8_t(0) : static_cast<std::uint8_t>(y * 5),
                                   clear ? std::uint8_t(0) : static_cast<std::uint8_t>(x ^ y),
                                   clear ? std::uint8_t(0) : std::uint8_t(0xFF)});
        }
    }
    return picture;
}

// A failed write is recorded but does not stop the caller, which goes on with whatever bytes were
// produced.
Bytes CursorFile(const CursorPicture& picture, CursorEncoding encoding)
{
    Bytes file;
    std::string error;
    EXPECT_TRUE(CursorTool::WriteCursorFile(picture, encoding, file, error)) << error;
    return file;
}

// A ".cur" with a hand-made bitmap of 1, 4, 8 or 24 bits a pixel: colour index (x + y) % indexCount (the
// palette size unless given), or a colour from x and y; the mask makes the top row transparent.
Bytes BitmapCursorFile(std::uint32_t width, std::uint32_t height, std::uint16_t bits, std::uint32_t paletteSize,
                       std::uint32_t indexCount = 0)
{
    // A count above the palette size deliberately yields pixels that name missing colours: 5
    // indices over a palette of 4 produce index 4. At 24 bits both numbers are 0, but no index is
    // computed there.
    if (indexCount == 0)
        indexCount = paletteSize;
    // Rows are rounded up to whole 32-bit words. For 13 pixels at 4 bits, (52 + 31) / 32 * 4 gives
    // 8 bytes, and at 24 bits 39 used bytes become 40; the mask row for the same width takes 4.
    const std::uint32_t colourRowBytes = (width * bits + 31) / 32 * 4;
    const std::uint32_t maskRowBytes = (width + 31) / 32 * 4;
    // The height field is doubled because it counts the colour rows and the mask rows stacked in
    // one bitmap.
    Bytes image = Words({40, width, height * 2});
    Put16(image, 1);
    Put16(image, bits);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    // This is the count of palette entries, at byte 32 of the header, which a damage case below
    // overwrites. It lets a palette be shorter than the bit depth allows, such as 5 colours at 4
    // bits.
    Put32(image, bits <= 8 ? paletteSize : 0);
    Put32(image, 0);
    // Palette entries are stored blue, green, red, zero, so entry 5 is 15, 10, 5, 0 and must be
    // read back as red 5, green 10, blue 15.
    for (std::uint32_t i = 0; bits <= 8 && i < paletteSize; ++i)
        image.insert(image.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i * 2),
                                   static_cast<std::uint8_t>(i), 0});
    for (std::uint32_t row = 0; row < height; ++row) {
        // Bitmap rows run from the bottom up, so the first stored row is the picture's last one.
        const std::uint32_t y = height - 1 - row;
        Bytes line(colourRowBytes, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            if (bits == 24) {
                line[x * 3] = 77;
                line[x * 3 + 1] = static_cast<std::uint8_t>(y * 8);
                line[x * 3 + 2] = static_cast<std::uint8_t>(x * 8);
            } else {
                const std::uint32_t index = (x + y) % indexCount;
                const std::uint32_t bit = x * bits;
                // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 0 shifts by
                // 4 and x = 1 by 0; at 1 bit, x = 3 shifts by 4; at 8 bits the shift is always 0.
                // The line starts zeroed, so OR is enough to combine neighbours.
                line[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
            }
        }
        image.insert(image.end(), line.begin(), line.end());
    }
    for (std::uint32_t row = 0; row < height; ++row) {
        Bytes line(maskRowBytes, 0);
        // The mask is stored bottom up as well, so its last row is the picture's top row. Set bits
        // mean transparent; for a width of 13 they fill the bytes FF F8 and the padding stays
        // zero.
        if (row == height - 1) {
            for (std::uint32_t x = 0; x < width; ++x)
                line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        image.insert(image.end(), line.begin(), line.end());
    }
    // The six-byte directory header (zero, type 2 for a cursor, one image) is followed by one
    // 16-byte entry, which is why the image starts at 22. The entry holds width and height in a
    // byte each, then the hot spot (1, 2), the image size and its offset.
    Bytes file;
    Put16(file, 0);
    Put16(file, 2);
    Put16(file, 1);
    file.insert(file.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height), 0, 0});
    Put16(file, 1);
    Put16(file, 2);
    Put32(file, static_cast<std::uint32_t>(image.size()));
    Put32(file, 22);
    return Concat({file, image});
}

// Pixels are packed row by row, four bytes each in red, green, blue, alpha order, with no padding
// between rows. The position is not checked against the image.
std::array<std::uint8_t, 4> PixelAt(const CursorImage& image, std::uint32_t x, std::uint32_t y)
{
    const std::uint8_t* const pixel = image.pixels.data() + (std::size_t(y) * image.width + x) * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// Reads from an exactly sized copy, so that a read past the end is caught by the sanitizers.
bool Read(const Bytes& bytes, std::uint32_t shownSize, CursorFileContents& contents, std::string& error)
{
    // An empty file still gets one allocated byte, while the length passed on remains 0.
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty())
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    return ReadCursorFile(exact.get(), bytes.size(), shownSize, contents, error);
}

// Writes the same picture in both encodings and expects identical pixels back. The shown size
// equals the picture's side, so no scaling can alter the comparison.
TEST(CursorFile, StillCursorsKeepTheirPixelsAndHotSpot)
{
    const CursorPicture picture = Pattern(32, 32, 5, 9);
    for (const CursorEncoding encoding : {CursorEncoding::Png, CursorEncoding::Bitmap}) {
        SCOPED_TRACE(encoding == CursorEncoding::Png ? "PNG" : "bitmap");
        CursorFileContents contents;
        std::string error;
        ASSERT_TRUE(Read(CursorFile(picture, encoding), 32, contents, error)) << error;
        ASSERT_EQ(contents.frames.size(), 1u);
        // A still cursor is recognised by having one frame and no steps.
        EXPECT_TRUE(contents.steps.empty());
        const CursorImage& image = contents.frames[0];
        EXPECT_EQ(image.width, 32u);
        EXPECT_EQ(image.height, 32u);
        EXPECT_EQ(image.hotSpotX, 5u);
        EXPECT_EQ(image.hotSpotY, 9u);
        EXPECT_EQ(image.pixels, picture.pixels);
    }
}

// Compares each pixel with the formula used to build the file. The width of 13 leaves 1-bit and
// 4-bit rows ending inside a padded word, so a wrong row length would shift every later row.
TEST(CursorFile, PalettedAndTrueColourBitmapsTakeTheirAlphaFromTheMask)
{
    struct Case {
        std::uint16_t bits;
        std::uint32_t paletteSize;
    };
    // Covers full palettes as well as shorter ones, such as 5 colours at 4 bits and 3 at 8 bits,
    // where the pixel data starts earlier.
    for (const Case test : {Case{1, 2}, Case{4, 16}, Case{4, 5}, Case{8, 256}, Case{8, 3}, Case{24, 0}}) {
        SCOPED_TRACE(test.bits);
        CursorFileContents contents;
        std::string error;
        ASSERT_TRUE(Read(BitmapCursorFile(13, 7, test.bits, test.paletteSize), 0, contents, error)) << error;
        const CursorImage& image = contents.frames.at(0);
        ASSERT_EQ(image.width, 13u);
        ASSERT_EQ(image.height, 7u);
        EXPECT_EQ(image.hotSpotX, 1u);
        EXPECT_EQ(image.hotSpotY, 2u);
        for (std::uint32_t y = 0; y < 7; ++y) {
            for (std::uint32_t x = 0; x < 13; ++x) {
                const std::uint32_t index = test.bits == 24 ? 0 : (x + y) % test.paletteSize;
                const std::array<std::uint8_t, 4> expected =
                    test.bits == 24 ? std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 8),
                                                                  static_cast<std::uint8_t>(y * 8), 77, 0}
                                    : std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(index),
                                                                  static_cast<std::uint8_t>(index * 2),
                                                                  static_cast<std::uint8_t>(index * 3), 0};
                // Alpha is checked first and then cleared, so colour is compared by itself. This
                // also holds the transparent top row to its stored colours: the mask may change
                // only alpha.
                std::array<std::uint8_t, 4> pixel = PixelAt(image, x, y);
                EXPECT_EQ(pixel[3], y == 0 ? 0 : 0xFF) << x << "," << y;
                pixel[3] = 0;
                EXPECT_EQ(pixel, expected) << x << "," << y;
            }
        }
    }
}

TEST(CursorFile, TheImageNearestTheShownSizeIsTakenAndScaled)
{
    // Two images in one directory: 16 and 48 pixels a side.
    const Bytes small = CursorFile(Pattern(16, 16, 4, 8), CursorEncoding::Bitmap);
    const Bytes large = CursorFile(Pattern(48, 48, 47, 0), CursorEncoding::Png);
    // The first 22 bytes are the one-image directory, so what follows is the bare image data to be
    // placed behind a shared directory.
    const Bytes smallImage(small.begin() + 22, small.end());
    const Bytes largeImage(large.begin() + 22, large.end());
    Bytes file;
    Put16(file, 0);
    Put16(file, 2);
    Put16(file, 2);
    file.insert(file.end(), small.begin() + 6, small.begin() + 22);
    file.insert(file.end(), large.begin() + 6, large.begin() + 22);
    // With two entries the directory takes 6 + 2 * 16 = 38 bytes, so the copied offsets of 22 no
    // longer hold. Each entry keeps its image offset at byte 12, and the second image follows
    // directly after the first.
    Set32(file, 6 + 12, 38);
    Set32(file, 22 + 12, static_cast<std::uint32_t>(38 + smallImage.size()));
    file = Concat({file, smallImage, largeImage});

    struct Case {
        std::uint32_t shownSize;
        std::uint32_t side;
        std::uint32_t hotX;
        std::uint32_t hotY;
    };
    // A shown size of 0 keeps the stored size and gives the 16-pixel image here. The hot spots
    // tell which image was used: 20 scales (4, 8) by 20/16 to (5, 10), while 40 comes from the
    // larger image, as 47 * 40 / 48 rounds down to 39. At 32 both are equally far away and the
    // smaller one wins, giving (8, 16).
    for (const Case test : {Case{0, 16, 4, 8}, Case{16, 16, 4, 8}, Case{20, 20, 5, 10}, Case{32, 32, 8, 16},
                            Case{40, 40, 39, 0}, Case{48, 48, 47, 0}}) {
        SCOPED_TRACE(test.shownSize);
        CursorFileContents contents;
        std::string error;
        ASSERT_TRUE(Read(file, test.shownSize, contents, error)) << error;
        const CursorImage& image = contents.frames.at(0);
        EXPECT_EQ(image.width, test.side);
        EXPECT_EQ(image.height, test.side);
        EXPECT_EQ(image.hotSpotX, test.hotX);
        EXPECT_EQ(image.hotSpotY, test.hotY);
        EXPECT_EQ(image.pixels.size(), std::size_t(test.side) * test.side * 4);
    }
    // Scaled twice up, each stored pixel covers two by two.
    CursorFileContents contents;
    std::string error;
    ASSERT_TRUE(Read(file, 32, contents, error)) << error;
    const CursorPicture source = Pattern(16, 16, 4, 8);
    // These points map back to stored pixels (0, 0), (3, 1) and (15, 15), covering both extreme
    // corners and a place inside.
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{7u, 3u}, std::pair{31u, 31u}}) {
        const std::uint8_t* const stored = source.pixels.data() + (std::size_t(y / 2) * 16 + x / 2) * 4;
        EXPECT_EQ(PixelAt(contents.frames[0], x, y), (std::array<std::uint8_t, 4>{stored[0], stored[1], stored[2], stored[3]}));
    }
}

TEST(CursorFile, AnimatedCursorsKeepTheirFramesOrderAndRates)
{
    const Bytes first = CursorFile(Pattern(32, 32, 1, 1), CursorEncoding::Bitmap);
    const Bytes second = CursorFile(Pattern(32, 32, 2, 2), CursorEncoding::Png);
    // Odd-sized frames are padded inside the list.
    const Bytes odd = Concat({second, Bytes{0}});

    // The expected steps are the resolved ones, after the order, the rates and the header's
    // defaults have been combined.
    struct Case {
        const char* name;
        Bytes file;
        std::vector<CursorStep> steps;
    };
    // In the first case the order 1, 0, 1 pairs with rates 4, 0, 9, and the rate of 0 is raised to
    // 1. In the second the header gives 0 steps, so the frame count is used, with frames in turn
    // at the header's rate of 7. The third shows that the frame list may come before the header.
    const Case cases[] = {
        {"order and rates",
         Riff(Concat({AnimationHeader(2, 3, 10, 3), Chunk("rate", Words({4, 0, 9})), Chunk("seq ", Words({1, 0, 1})),
                      List("fram", Concat({Chunk("icon", first), Chunk("icon", second)}))})),
         {{1, 4}, {0, 1}, {1, 9}}},
        {"header rate, frames in turn, other chunks skipped",
         Riff(Concat({List("INFO", Chunk("INAM", Bytes{'w', 'a', 'i', 't', 0})), AnimationHeader(2, 0, 7, 1),
                      List("fram", Concat({Chunk("icon", first), Chunk("icon", odd)}))})),
         {{0, 7}, {1, 7}}},
        {"list before header",
         Riff(Concat({List("fram", Concat({Chunk("icon", first), Chunk("icon", second)})),
                      AnimationHeader(2, 2, 3, 1)})),
         {{0, 3}, {1, 3}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CursorFileContents contents;
        std::string error;
        ASSERT_TRUE(Read(test.file, 32, contents, error)) << error;
        ASSERT_EQ(contents.frames.size(), 2u);
        // Each source file has its own hot spot, so these values prove that the frames stay in
        // file order whatever order the steps show them in.
        EXPECT_EQ(contents.frames[0].hotSpotX, 1u);
        EXPECT_EQ(contents.frames[1].hotSpotX, 2u);
        ASSERT_EQ(contents.steps.size(), test.steps.size());
        for (std::size_t i = 0; i < test.steps.size(); ++i) {
            EXPECT_EQ(contents.steps[i].frame, test.steps[i].frame) << i;
            EXPECT_EQ(contents.steps[i].jiffies, test.steps[i].jiffies) << i;
        }
    }
}

// A picture of one even grey compresses very well, so a small file can stand for a large decoded
// image.
Bytes LargePng(std::uint32_t side)
{
    png_image png;
    // The simplified libpng interface needs a cleared structure, with its version set, before the
    // first call.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = side;
    png.height = side;
    png.format = PNG_FORMAT_GRAY;
    const Bytes pixels(std::size_t(side) * side, 0x80);
    png_alloc_size_t size = 0;
    // With no buffer, this call only reports the size needed; the second call writes the data, and
    // the vector is then cut to the size it reports.
    EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr));
    Bytes bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

// Swaps the image behind a one-image directory and corrects the size at byte 8 of the entry. The
// offset of 22 stays right, but the entry's width, height and hot spot remain those of the old
// cursor.
Bytes WithImage(const Bytes& cursor, const Bytes& image)
{
    Bytes file(cursor.begin(), cursor.begin() + 22);
    Set32(file, 6 + 8, static_cast<std::uint32_t>(image.size()));
    return Concat({file, image});
}

// An animated cursor of many copies of one small file each decoding to a large picture.
Bytes ManyLargeFrames(const Bytes& frame, std::uint32_t count)
{
    Bytes icons;
    for (std::uint32_t i = 0; i < count; ++i)
        icons = Concat({icons, Chunk("icon", frame)});
    return Riff(Concat({AnimationHeader(count, count, 1, 1), List("fram", icons)}));
}

// Each case starts from a good file or builder and damages it, then looks for the matching part of
// the error text, so a refusal for some other reason fails the test.
TEST(CursorFile, DamagedFilesAreRefusedWithTheirReason)
{
    const Bytes bitmap = CursorFile(Pattern(8, 8, 0, 0), CursorEncoding::Bitmap);
    const Bytes png = CursorFile(Pattern(8, 8, 0, 0), CursorEncoding::Png);
    const Bytes paletted = BitmapCursorFile(8, 8, 8, 256);
    const Bytes icon = Chunk("icon", bitmap);
    const Bytes frames = List("fram", icon);
    // The bytes are taken by value, so every case patches its own copy and the shared good files
    // stay intact. The last argument picks a four-byte or a two-byte field.
    const auto changed = [](Bytes bytes, std::size_t offset, std::uint32_t value, bool wide = true) {
        if (wide)
            Set32(bytes, offset, value);
        else
            Set16(bytes, offset, value);
        return bytes;
    };
    // The bitmap header starts at 22 in a one-image file.
    const std::size_t header = 22;

    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    // Offsets 2 and 4 are the file type and image count; 6 + 4, 6 + 8 and 6 + 12 are the entry's
    // hot spot, image size and image offset. From the bitmap header, 4 is the width, 8 the doubled
    // height, 14 the bits and 16 the compression. In the last case 300 frames of 256 * 256 * 4
    // bytes make 78643200, above the limit of 67108864 that 256 such frames would exactly reach.
    const Case cases[] = {
        {"empty", {}, "empty cursor file"},
        {"short header", Bytes{0, 0, 2, 0}, "cursor header ends early"},
        {"not a cursor", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "not a cursor file"},
        {"icon", changed(bitmap, 2, 1, false), "an icon file, not a cursor"},
        {"no image", changed(bitmap, 4, 0, false), "holds no image"},
        {"directory past the end", changed(bitmap, 4, 2000, false), "directory of 2000 images runs past the end"},
        {"image offset past the end", changed(bitmap, 6 + 12, 100000), "lies outside the file"},
        {"image size past the end", changed(bitmap, 6 + 8, 0xFFFFFFF0u), "lies outside the file"},
        {"truncated bitmap header", WithImage(bitmap, Bytes(bitmap.begin() + header, bitmap.begin() + header + 30)),
         "bitmap header ends early"},
        {"header size beyond the image", changed(bitmap, header, 5000), "bitmap header size 5000"},
        {"zero width", changed(bitmap, header + 4, 0), "is not a cursor image"},
        {"absurd width", changed(bitmap, header + 4, 100000), "100000x16"},
        {"negative height", changed(bitmap, header + 8, 0xFFFFFFF0u), "is not a cursor image"},
        {"odd height", changed(bitmap, header + 8, 15), "is not a cursor image"},
        {"absurd height", changed(bitmap, header + 8, 0x7FFFFFFE), "is not a cursor image"},
        {"compressed", changed(bitmap, header + 16, 1), "compressed bitmaps"},
        {"16 bits", changed(bitmap, header + 14, 16, false), "16 bits a pixel"},
        {"palette larger than its bits", changed(BitmapCursorFile(8, 8, 1, 2), header + 32, 3),
         "palette of 3 colours"},
        {"pixel beyond the palette", BitmapCursorFile(8, 8, 4, 4, 5), "names colour 4 of a palette of 4"},
        {"bitmap rows cut", WithImage(bitmap, Bytes(bitmap.begin() + header, bitmap.end() - 40)),
         "bitmap data ends early"},
        {"paletted mask cut", WithImage(paletted, Bytes(paletted.begin() + header, paletted.end() - 1)),
         "bitmap data ends early"},
        {"truncated PNG", WithImage(png, Bytes(png.begin() + header, png.end() - 20)), "damaged PNG image"},
        {"PNG too large", WithImage(png, LargePng(300)), "300x300 pixels is larger than a cursor"},
        {"hot spot outside", changed(bitmap, 6 + 4, 8, false), "hot spot (8, 0) lies outside the 8x8 image"},
        {"not an animated cursor", Riff(AnimationHeader(1, 1, 1, 1), "WAVE"), "RIFF form 'WAVE'"},
        {"RIFF overruns the file", changed(Riff(Concat({AnimationHeader(1, 1, 1, 1), frames})), 4, 5000),
         "RIFF chunk of 5000 bytes overruns the file"},
        {"RIFF too short", Bytes{'R', 'I', 'F', 'F', 4, 0, 0}, "RIFF header ends early"},
        {"chunk header cut", Riff(Concat({AnimationHeader(1, 1, 1, 1), frames, Bytes{'s', 'e', 'q', ' '}})),
         "runs past the end of its list"},
        {"no header", Riff(frames), "without its 'anih' header"},
        {"short animation header", Riff(Concat({Chunk("anih", Words({36, 1, 1})), frames})), "shorter than 36"},
        {"raw bitmap frames", Riff(Concat({AnimationHeader(1, 1, 1, 0), frames})), "raw bitmaps"},
        {"no frames announced", Riff(Concat({AnimationHeader(0, 1, 1, 1), frames})), "announces 0 frames"},
        {"absurd frame count", Riff(Concat({AnimationHeader(0x7FFFFFFF, 1, 1, 1), frames})),
         "announces 2147483647 frames"},
        {"absurd step count", Riff(Concat({AnimationHeader(1, 0x7FFFFFFF, 1, 1), frames})),
         "announces 2147483647 steps"},
        {"frames missing", Riff(Concat({AnimationHeader(2, 2, 1, 1), frames})), "the 'fram' list holds 1"},
        {"steps without an order", Riff(Concat({AnimationHeader(1, 2, 1, 1), frames})), "without a 'seq ' order"},
        {"order names a missing frame",
         Riff(Concat({AnimationHeader(1, 2, 1, 3), Chunk("seq ", Words({0, 1})), frames})), "step 1 shows frame 1 of 1"},
        {"order too short", Riff(Concat({AnimationHeader(1, 2, 1, 3), Chunk("seq ", Words({0})), frames})),
         "'seq ' holds 1 entries for 2 steps"},
        {"rates too short", Riff(Concat({AnimationHeader(1, 1, 1, 1), Chunk("rate", Bytes{1, 0}), frames})),
         "'rate' holds 0 rates for 1 steps"},
        {"damaged frame", Riff(Concat({AnimationHeader(1, 1, 1, 1), List("fram", Chunk("icon", changed(bitmap, 2, 1, false)))})),
         "frame 0: an icon file"},
        {"two frame lists", Riff(Concat({AnimationHeader(1, 1, 1, 1), frames, frames})), "more than one 'fram' list"},
        {"frames decoding to too much", ManyLargeFrames(WithImage(png, LargePng(256)), 300),
         "frames decode to more than 67108864 bytes"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CursorFileContents contents;
        // One frame is put in beforehand, so the checks below prove that a refused read empties
        // the contents instead of leaving old data.
        contents.frames.resize(1);
        std::string error;
        EXPECT_FALSE(Read(test.file, 0, contents, error));
        EXPECT_NE(error.find(test.reason), std::string::npos) << error;
        EXPECT_TRUE(contents.frames.empty());
        EXPECT_TRUE(contents.steps.empty());
    }
}

TEST(CursorFile, ChunksOverrunningTheirListAreRefused)
{
    const Bytes icon = Chunk("icon", CursorFile(Pattern(8, 8, 0, 0), CursorEncoding::Bitmap));
    // The "anih" chunk starts at 12, after the RIFF header and form, which puts its size field at
    // 16.
    Bytes overrunInRiff = Riff(Concat({AnimationHeader(1, 1, 1, 1), List("fram", icon)}));
    // The header chunk claims more than the RIFF holds.
    Set32(overrunInRiff, 16, 0x10000);
    Bytes overrunInList = Riff(Concat({AnimationHeader(1, 1, 1, 1), List("fram", icon)}));
    // The icon chunk claims a byte more than its list.
    const std::size_t iconSize = 12 + 8 + 36 + 8 + 4 + 4;
    // The sum above is 72: 12 for the RIFF start, 44 for the header chunk, 12 for the list's
    // header and type, and 4 for the "icon" tag. The size written there is one more than the bytes
    // behind the chunk's own header.
    Set32(overrunInList, iconSize, static_cast<std::uint32_t>(icon.size() - 8 + 1));
    for (const Bytes& file : {overrunInRiff, overrunInList}) {
        CursorFileContents contents;
        std::string error;
        EXPECT_FALSE(Read(file, 32, contents, error));
        EXPECT_NE(error.find("overruns its list"), std::string::npos) << error;
    }
}

// Tries every shorter length of three files, from nothing to one byte less than the whole, so no
// field or block can be cut without being noticed.
TEST(CursorFile, EveryCutOfAGoodFileIsRefused)
{
    const Bytes still = CursorFile(Pattern(16, 16, 3, 3), CursorEncoding::Png);
    const Bytes frame = CursorFile(Pattern(8, 8, 0, 0), CursorEncoding::Bitmap);
    Bytes animated;
    std::string error;
    ASSERT_TRUE(CursorTool::WriteAnimatedCursorFile({frame, frame}, {{1, 2}, {0, 3}}, animated, error)) << error;
    for (const Bytes* file : std::initializer_list<const Bytes*>{&still, &frame, &animated}) {
        CursorFileContents contents;
        // The whole file must load first; otherwise the refusals below would say nothing about the
        // cuts.
        ASSERT_TRUE(Read(*file, 0, contents, error)) << error;
        for (std::size_t length = 0; length < file->size(); ++length) {
            const Bytes cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_FALSE(Read(cut, 0, contents, error)) << length << " of " << file->size();
            EXPECT_FALSE(error.empty());
        }
    }
}

using Test::ScratchFolder;

// Takes the sample files through the disk path: they are written, loaded by name and compared with
// the pictures they were drawn from. The exact pixel comparisons hold only while CursorShownSize
// leaves those pictures unscaled.
TEST(CursorFile, TheSampleCursorsLoadFromTheirFiles)
{
    const ScratchFolder scratch("kestrum-cursor");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string folder = scratch.Path() + "/Data";
    std::filesystem::create_directory(folder);
    std::string error;
    ASSERT_TRUE(CursorTool::WriteSampleCursors(folder, error)) << error;

    CursorFileContents target;
    CursorFileContents arrow;
    CursorFileContents loading;
    // The paths as the game names them, with its separators and another letter case.
    ASSERT_TRUE(LoadCursorFile((scratch.Path() + "\\data\\Cursor_Target.cur").c_str(), CursorShownSize, target, error))
        << error;
    ASSERT_TRUE(LoadCursorFile((folder + "/cursor_arrow.cur").c_str(), CursorShownSize, arrow, error)) << error;
    ASSERT_TRUE(LoadCursorFile((folder + "/cursor_loading.ani").c_str(), CursorShownSize, loading, error)) << error;

    ASSERT_EQ(target.frames.size(), 1u);
    EXPECT_EQ(target.frames[0].hotSpotX, 16u);
    EXPECT_EQ(target.frames[0].hotSpotY, 16u);
    EXPECT_EQ(target.frames[0].pixels, CursorTool::DrawTargetPicture().pixels);
    ASSERT_EQ(arrow.frames.size(), 1u);
    EXPECT_EQ(arrow.frames[0].hotSpotX, 1u);
    EXPECT_EQ(arrow.frames[0].pixels, CursorTool::DrawArrowPicture().pixels);
    ASSERT_EQ(loading.frames.size(), CursorTool::SampleLoadingFrameCount);
    ASSERT_EQ(loading.steps.size(), CursorTool::SampleLoadingFrameCount);
    for (std::uint32_t frame = 0; frame < CursorTool::SampleLoadingFrameCount; ++frame) {
        EXPECT_EQ(loading.steps[frame].frame, frame);
        EXPECT_EQ(loading.steps[frame].jiffies, CursorTool::SampleLoadingFrameJiffies);
        EXPECT_EQ(loading.frames[frame].pixels, CursorTool::DrawLoadingPicture(frame).pixels) << frame;
    }
    // Without this check, an animation whose frames were all drawn alike would pass the loop
    // above.
    EXPECT_NE(loading.frames[0].pixels, loading.frames[1].pixels);

    CursorFileContents missing;
    EXPECT_FALSE(LoadCursorFile((folder + "/cursor_none.cur").c_str(), CursorShownSize, missing, error));
    EXPECT_NE(error.find("cursor_none.cur: cannot be opened"), std::string::npos) << error;
    // The length of 12 is needed because the text contains zero bytes that would otherwise end it
    // early. The header claims 16 bytes but only the 4 of "ACON" follow. The temporary stream
    // closes at the end of this statement, so the file is complete before it is loaded.
    std::ofstream(folder + "/damaged.ani", std::ios::binary) << std::string("RIFF\x10\0\0\0ACON", 12);
    EXPECT_FALSE(LoadCursorFile((folder + "/damaged.ani").c_str(), CursorShownSize, missing, error));
    EXPECT_NE(error.find("damaged.ani: RIFF chunk of 16 bytes overruns the file"), std::string::npos) << error;
}

// Fills all 2 * 2 * 4 = 16 bytes, alpha included, with one shade, which is enough to tell the
// frames apart.
CursorImage SmallFrame(std::uint8_t shade)
{
    CursorImage image;
    image.width = 2;
    image.height = 2;
    image.pixels.assign(16, shade);
    return image;
}

TEST(CursorAnimation, FramesFollowTheStepsAndStartAgainAfterTheLast)
{
    CursorFileContents contents;
    contents.frames = {SmallFrame(10), SmallFrame(20), SmallFrame(30)};
    // 50 ms on frame 2, 100 ms on frame 0, 1 s on frame 1: a cycle of 1150 ms.
    contents.steps = {{2, 3}, {0, 6}, {1, 60}};
    const Cursor cursor(std::move(contents));
    EXPECT_TRUE(cursor.IsAnimated());
    EXPECT_TRUE(cursor.HasPictures());
    // Where the driver shows a pointer, every frame is a native colour cursor of its own.
    const Cursor system(SystemCursor::Arrow);
    // The handle checks depend on the driver being able to make a native cursor at all, so the
    // system arrow is used as a probe and they are skipped without one.
    if (system.HasNativeCursor()) {
        for (std::size_t frame = 0; frame < 3; ++frame) {
            EXPECT_NE(cursor.GetFrameNativeHandle(frame), nullptr) << frame;
            // Comparing each frame with the next, wrapping from 2 to 0, covers every pair of the
            // three.
            EXPECT_NE(cursor.GetFrameNativeHandle(frame), cursor.GetFrameNativeHandle((frame + 1) % 3));
        }
    }

    struct Case {
        std::uint64_t elapsed;
        std::size_t frame;
    };
    // A step's end belongs to the next step: 49 ms is still frame 2 and 50 ms is frame 0. Time
    // wraps at the cycle length, so 1150 starts again on frame 2, and 60 ms into the
    // thousand-and-first cycle gives frame 0.
    for (const Case test : {Case{0, 2}, Case{49, 2}, Case{50, 0}, Case{149, 0}, Case{150, 1}, Case{1149, 1},
                            Case{1150, 2}, Case{1150 * 1000 + 60, 0}}) {
        EXPECT_EQ(cursor.GetFrameAt(test.elapsed), test.frame) << test.elapsed;
    }

    CursorFileContents stillContents;
    stillContents.frames = {SmallFrame(40)};
    const Cursor still(std::move(stillContents));
    EXPECT_FALSE(still.IsAnimated());
    EXPECT_EQ(still.GetFrameAt(123456), 0u);

    // Choosing shows the first step's frame; choosing again moves on by the time since it was chosen;
    // choosing another cursor and coming back starts over.
    SetCursorAt(&cursor, 5000);
    EXPECT_EQ(GetCursor(), &cursor);
    EXPECT_EQ(GetShownCursorFrame(), 2u);
    SetCursorAt(&cursor, 5060);
    EXPECT_EQ(GetShownCursorFrame(), 0u);
    // This is 200 ms after the cursor was chosen at 5000, not 140 ms after the previous call.
    // Counting from that call would give frame 0 instead of frame 1.
    SetCursorAt(&cursor, 5200);
    EXPECT_EQ(GetShownCursorFrame(), 1u);
    SetCursorAt(&still, 5300);
    EXPECT_EQ(GetShownCursorFrame(), 0u);
    // Had the clock kept running from 5000, these 4000 ms would fall 550 ms into a cycle and show
    // frame 1; frame 2 proves that the animation restarted.
    SetCursorAt(&cursor, 9000);
    EXPECT_EQ(GetShownCursorFrame(), 2u);
    SetCursorAt(&cursor, 9100);
    EXPECT_EQ(GetShownCursorFrame(), 0u);
    // Passing null leaves the earlier choice in place.
    SetCursor(nullptr);
    EXPECT_EQ(GetCursor(), &cursor);
}

// Contents without frames still make a usable cursor that reports the arrow shape, yet the chosen
// cursor is this object itself and not a substitute.
TEST(CursorAnimation, ACursorWithoutPicturesIsTheArrow)
{
    // The braces matter: with parentheses this line would declare a function instead of creating a
    // cursor.
    const Cursor empty{CursorFileContents()};
    EXPECT_FALSE(empty.HasPictures());
    EXPECT_FALSE(empty.IsAnimated());
    EXPECT_EQ(empty.GetShape(), SystemCursor::Arrow);
    SetCursorAt(&empty, 0);
    EXPECT_EQ(GetCursor(), &empty);
}

} // namespace
} // namespace Kestrum::Windowing
