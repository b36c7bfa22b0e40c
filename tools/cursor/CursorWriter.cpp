/*
 * Draws three sample cursors and encodes them as Windows cursor files, two still and one animated.
 * The drawing functions paint shapes on a Canvas, which turns them into RGBA pictures with an
 * outline. WriteCursorFile checks a picture and wraps its PNG or bitmap form in a cursor
 * directory, and WriteAnimatedCursorFile packs several such finished files into one RIFF
 * container. WriteSampleCursors runs these steps and stores the results, and a failure travels up
 * as false with the reason in the error string.
 */
#include "tools/cursor/CursorWriter.h"
#include "tools/common/AtomicFile.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum::CursorTool {

namespace {

// The directory stores each side in one byte, where 0 stands for 256, so no larger side can be
// expressed.
constexpr std::uint32_t MaxDimension = 256;
// A 6-byte file header and one 16-byte entry, so the image begins at byte 22.
constexpr std::uint32_t DirectoryBytes = 6 + 16;
constexpr std::uint32_t BitmapHeaderBytes = 40;
// The animation header's flags: frames are cursor images, and a "seq " chunk gives their order.
constexpr std::uint32_t FramesAreIconImages = 0x1;
constexpr std::uint32_t HasSequence = 0x2;

// Low byte first, whatever the machine's own order: 0x1234 becomes 34 12. Bits above the lowest 16
// are dropped.
void Put16(std::vector<std::uint8_t>& bytes, const std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& bytes, const std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// Copies exactly four characters and no terminator, so a shorter name needs padding, as in "seq ".
void PutTag(std::vector<std::uint8_t>& bytes, const char* const tag)
{
    bytes.insert(bytes.end(), tag, tag + 4);
}

// RIFF chunks are padded to an even length, but the stored size leaves the padding out. A 5-byte
// body stores size 5 and takes 4 + 4 + 5 + 1 = 14 bytes.
void PutChunk(std::vector<std::uint8_t>& bytes, const char* const tag, const std::vector<std::uint8_t>& body)
{
    PutTag(bytes, tag);
    Put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() & 1)
        bytes.push_back(0);
}

// A 32-bit bitmap as cursors store it: header (height counting colour and mask), colour rows and AND-mask
// rows, both bottom row first.
std::vector<std::uint8_t> EncodeBitmap(const CursorPicture& picture)
{
    // One bit per pixel, with rows rounded up to whole 32-bit words: width 32 needs 4 bytes and
    // width 33 needs 8.
    const std::uint32_t maskRowBytes = (picture.width + 31) / 32 * 4;
    const std::uint32_t colourBytes = picture.width * picture.height * 4;
    std::vector<std::uint8_t> bytes;
    Put32(bytes, BitmapHeaderBytes);
    Put32(bytes, picture.width);
    Put32(bytes, picture.height * 2);
    Put16(bytes, 1);
    Put16(bytes, 32);
    Put32(bytes, 0);
    // Both pixel blocks together. A 32 by 32 picture has 4096 colour bytes and 32 rows of 4 mask
    // bytes, 4224 in all.
    Put32(bytes, colourBytes + maskRowBytes * picture.height);
    Put32(bytes, 0);
    Put32(bytes, 0);
    Put32(bytes, 0);
    Put32(bytes, 0);
    for (std::uint32_t row = 0; row < picture.height; ++row) {
        // The picture keeps its top row first, so output row 0 reads the last picture row.
        const std::uint8_t* const in = picture.pixels.data() + std::size_t(picture.height - 1 - row) * picture.width * 4;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* const pixel = in + std::size_t(x) * 4;
            // Bitmaps store blue, green, red, alpha, while the picture holds red first.
            bytes.push_back(pixel[2]);
            bytes.push_back(pixel[1]);
            bytes.push_back(pixel[0]);
            bytes.push_back(pixel[3]);
        }
    }
    for (std::uint32_t row = 0; row < picture.height; ++row) {
        const std::uint8_t* const in = picture.pixels.data() + std::size_t(picture.height - 1 - row) * picture.width * 4;
        std::vector<std::uint8_t> mask(maskRowBytes, 0);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            // A mask bit is set where alpha is 0, leaving the screen visible there. The leftmost
            // pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
            if (in[std::size_t(x) * 4 + 3] == 0)
                mask[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        bytes.insert(bytes.end(), mask.begin(), mask.end());
    }
    return bytes;
}

// Encodes in two passes: the first has no buffer and just reports the size needed, the second
// writes into a buffer of that size.
bool EncodePng(const CursorPicture& picture, std::vector<std::uint8_t>& bytes, std::string& error)
{
    png_image png;
    // libpng's simplified API expects a zeroed structure with its version set before use.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = picture.width;
    png.height = picture.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The zero row stride tells libpng that the rows are tightly packed, which matches the
    // picture's layout.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, picture.pixels.data(), 0, nullptr)) {
        error = std::string("PNG: ") + png.message;
        return false;
    }
    bytes.resize(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, picture.pixels.data(), 0, nullptr)) {
        error = std::string("PNG: ") + png.message;
        return false;
    }
    // The second call stores the number of bytes really written, so the buffer is cut to that.
    bytes.resize(size);
    return true;
}

// Pictures are drawn as a shape of light pixels with a one-pixel dark outline around it.
struct Canvas {
    std::uint32_t size;
    // 0 means empty. Any other value marks the shape and scales its colour, with 255 giving full
    // brightness.
    std::vector<std::uint8_t> shade;

    explicit Canvas(const std::uint32_t side)
        : size(side)
        , shade(std::size_t(side) * side, 0)
    {
    }

    // Points outside the canvas are ignored, so shapes may run over the edge.
    void Set(const std::int32_t x, const std::int32_t y, const std::uint8_t value)
    {
        if (x >= 0 && y >= 0 && x < static_cast<std::int32_t>(size) && y < static_cast<std::int32_t>(size))
            shade[std::size_t(y) * size + std::size_t(x)] = value;
    }

    // Outside counts as empty, which lets the outline test look past the border pixels.
    bool IsSet(const std::int32_t x, const std::int32_t y) const
    {
        return x >= 0 && y >= 0 && x < static_cast<std::int32_t>(size) && y < static_cast<std::int32_t>(size) &&
               shade[std::size_t(y) * size + std::size_t(x)] != 0;
    }

    // Works from shade and never from the picture being filled, so outline pixels don't grow
    // outlines of their own. Just the four side neighbours count; a pixel touching the shape at a
    // corner stays transparent.
    CursorPicture ToPicture(const std::uint32_t hotSpotX, const std::uint32_t hotSpotY,
                            const std::uint8_t red, const std::uint8_t green, const std::uint8_t blue) const
    {
        CursorPicture picture;
        picture.width = size;
        picture.height = size;
        picture.hotSpotX = hotSpotX;
        picture.hotSpotY = hotSpotY;
        picture.pixels.assign(std::size_t(size) * size * 4, 0);
        for (std::int32_t y = 0; y < static_cast<std::int32_t>(size); ++y) {
            for (std::int32_t x = 0; x < static_cast<std::int32_t>(size); ++x) {
                std::uint8_t* const pixel = picture.pixels.data() + (std::size_t(y) * size + std::size_t(x)) * 4;
                const std::uint8_t value = shade[std::size_t(y) * size + std::size_t(x)];
                if (value != 0) {
                    // Multiplies before dividing, in int, so nothing overflows a byte. Shade 110
                    // turns a green of 200 into 22000 / 255 = 86.
                    pixel[0] = static_cast<std::uint8_t>(red * value / 255);
                    pixel[1] = static_cast<std::uint8_t>(green * value / 255);
                    pixel[2] = static_cast<std::uint8_t>(blue * value / 255);
                    pixel[3] = 0xFF;
                } else if (IsSet(x - 1, y) || IsSet(x + 1, y) || IsSet(x, y - 1) || IsSet(x, y + 1)) {
                    // The colour bytes are still 0 from the fill above, so setting alpha alone
                    // gives opaque black.
                    pixel[3] = 0xFF;
                }
            }
        }
        return picture;
    }
};

double DistanceFrom(const std::int32_t x, const std::int32_t y, const double centreX, const double centreY)
{
    return std::hypot(x - centreX, y - centreY);
}


} // namespace

// All checks and the encoding come before the output is cleared, so a failed call leaves the
// caller's bytes as they were.
bool WriteCursorFile(const CursorPicture& picture, const CursorEncoding encoding, std::vector<std::uint8_t>& file,
                     std::string& error)
{
    if (picture.width == 0 || picture.height == 0 || picture.width > MaxDimension || picture.height > MaxDimension) {
        error = "a cursor picture is 1 to 256 pixels a side";
        return false;
    }
    // Both encoders read the pixels by width and height without checking bounds, so they rely on
    // this match.
    if (picture.pixels.size() != std::size_t(picture.width) * picture.height * 4) {
        error = "the picture's pixels do not match its size";
        return false;
    }
    if (picture.hotSpotX >= picture.width || picture.hotSpotY >= picture.height) {
        error = "the hot spot lies outside the picture";
        return false;
    }
    std::vector<std::uint8_t> image;
    if (encoding == CursorEncoding::Png) {
        if (!EncodePng(picture, image, error))
            return false;
    } else {
        image = EncodeBitmap(picture);
    }
    file.clear();
    // The header's three fields: a reserved 0, type 2 for a cursor, and an image count of 1.
    Put16(file, 0);
    Put16(file, 2);
    Put16(file, 1);
    file.push_back(static_cast<std::uint8_t>(picture.width == MaxDimension ? 0 : picture.width));
    file.push_back(static_cast<std::uint8_t>(picture.height == MaxDimension ? 0 : picture.height));
    file.push_back(0);
    file.push_back(0);
    // An icon file keeps planes and bit depth in these two fields; a cursor file keeps the hot
    // spot.
    Put16(file, picture.hotSpotX);
    Put16(file, picture.hotSpotY);
    Put32(file, static_cast<std::uint32_t>(image.size()));
    Put32(file, DirectoryBytes);
    file.insert(file.end(), image.begin(), image.end());
    return true;
}

// Each frame must already be a complete cursor file, as its bytes are embedded unchanged. Steps
// refer to frames by index, so a frame can be shown more than once without being stored again.
bool WriteAnimatedCursorFile(const std::vector<std::vector<std::uint8_t>>& frames,
                             const std::vector<AnimationStep>& steps, std::vector<std::uint8_t>& file,
                             std::string& error)
{
    if (frames.empty() || steps.empty()) {
        error = "an animated cursor needs frames and steps";
        return false;
    }
    std::vector<std::uint8_t> header;
    // The header's size counts this field too: nine 32-bit values make 36 bytes.
    Put32(header, 36);
    Put32(header, static_cast<std::uint32_t>(frames.size()));
    Put32(header, static_cast<std::uint32_t>(steps.size()));
    // Width, height, bit depth and planes stay 0 because each frame carries its own.
    Put32(header, 0);
    Put32(header, 0);
    Put32(header, 0);
    Put32(header, 0);
    // The default duration, in sixtieths of a second. The "rate" chunk below gives one for each
    // step.
    Put32(header, steps[0].jiffies);
    Put32(header, FramesAreIconImages | HasSequence);

    std::vector<std::uint8_t> rates;
    std::vector<std::uint8_t> sequence;
    for (const AnimationStep& step : steps) {
        if (step.frame >= frames.size()) {
            error = "a step shows a frame that does not exist";
            return false;
        }
        Put32(rates, step.jiffies);
        Put32(sequence, step.frame);
    }

    std::vector<std::uint8_t> frameList;
    // The list's type is part of its body, so it goes in before the frames and counts towards the
    // chunk size. The same holds for "ACON" below.
    PutTag(frameList, "fram");
    for (const std::vector<std::uint8_t>& frame : frames)
        PutChunk(frameList, "icon", frame);

    std::vector<std::uint8_t> form;
    PutTag(form, "ACON");
    PutChunk(form, "anih", header);
    PutChunk(form, "rate", rates);
    PutChunk(form, "seq ", sequence);
    PutChunk(form, "LIST", frameList);

    file.clear();
    PutChunk(file, "RIFF", form);
    return true;
}

CursorPicture DrawTargetPicture()
{
    const std::int32_t centre = SampleCursorSize / 2;
    Canvas canvas(SampleCursorSize);
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(SampleCursorSize); ++y) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(SampleCursorSize); ++x) {
            const double distance = DistanceFrom(x, y, centre, centre);
            // The ring has radius 10 and is about two pixels thick. An offset of (8, 7) lies 10.63
            // away and is drawn; (8, 8) lies 11.31 away and is not.
            const bool ring = std::fabs(distance - 10.0) <= 0.9;
            // The arms run from 4 to 13 pixels out, crossing the ring and leaving a gap around the
            // centre dot.
            const bool cross = (x == centre && std::abs(y - centre) >= 4 && std::abs(y - centre) <= 13) ||
                               (y == centre && std::abs(x - centre) >= 4 && std::abs(x - centre) <= 13);
            if (ring || cross || (x == centre && y == centre))
                canvas.Set(x, y, 255);
        }
    }
    return canvas.ToPicture(centre, centre, 235, 60, 40);
}

CursorPicture DrawArrowPicture()
{
    Canvas canvas(SampleCursorSize);
    // The head widens downwards from one pixel in row 1 to 1 + 16 * 10 / 16 = 11 pixels in row 17.
    // Row and column 0 stay free for the outline.
    for (std::int32_t y = 1; y < 18; ++y) {
        for (std::int32_t x = 1; x <= 1 + (y - 1) * 10 / 16; ++x)
            canvas.Set(x, y, 255);
    }
    // The stem is three pixels wide and moves right by one every two rows, from x = 5 in row 14 to
    // x = 9 in row 23. Its first four rows overlap the head, which joins the two.
    for (std::int32_t y = 14; y < 24; ++y) {
        const std::int32_t left = 5 + (y - 14) / 2;
        for (std::int32_t x = left; x < left + 3; ++x)
            canvas.Set(x, y, 255);
    }
    // The hot spot is the arrow's tip, the first pixel drawn.
    return canvas.ToPicture(1, 1, 255, 255, 255);
}

CursorPicture DrawLoadingPicture(const std::uint32_t frame)
{
    const double centre = SampleCursorSize / 2;
    const double pi = std::acos(-1.0);
    Canvas canvas(SampleCursorSize);
    for (std::uint32_t dot = 0; dot < SampleLoadingFrameCount; ++dot) {
        const double angle = 2.0 * pi * dot / SampleLoadingFrameCount;
        // Dot 0 sits at the top, and since y grows downwards the dots follow clockwise.
        const double dotX = centre + 10.0 * std::sin(angle);
        const double dotY = centre - 10.0 * std::cos(angle);
        // Each frame draws all the dots and lights one, so stepping through the frames moves the
        // light around the circle. The modulo wraps larger frame numbers.
        const std::uint8_t value = dot == frame % SampleLoadingFrameCount ? 255 : 110;
        for (std::int32_t y = 0; y < static_cast<std::int32_t>(SampleCursorSize); ++y) {
            for (std::int32_t x = 0; x < static_cast<std::int32_t>(SampleCursorSize); ++x) {
                if (DistanceFrom(x, y, dotX, dotY) <= 2.5)
                    canvas.Set(x, y, value);
            }
        }
    }
    return canvas.ToPicture(SampleCursorSize / 2, SampleCursorSize / 2, 90, 200, 255);
}

// Stops at the first failure, so files finished before it stay in the folder.
bool WriteSampleCursors(const std::string& folder, std::string& error)
{
    // An empty folder adds no slash, which would otherwise point at the root directory. "out"
    // becomes "out/".
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::uint8_t> file;
    if (!WriteCursorFile(DrawTargetPicture(), CursorEncoding::Png, file, error) ||
        !Tools::WriteFileAtomically(prefix + TargetCursorFileName, file, error))
        return false;
    if (!WriteCursorFile(DrawArrowPicture(), CursorEncoding::Bitmap, file, error) ||
        !Tools::WriteFileAtomically(prefix + ArrowCursorFileName, file, error))
        return false;

    std::vector<std::vector<std::uint8_t>> frames(SampleLoadingFrameCount);
    std::vector<AnimationStep> steps;
    for (std::uint32_t frame = 0; frame < SampleLoadingFrameCount; ++frame) {
        // Frames are encoded in memory and reach the disk only inside the finished animation.
        if (!WriteCursorFile(DrawLoadingPicture(frame), CursorEncoding::Bitmap, frames[frame], error))
            return false;
        steps.push_back({frame, SampleLoadingFrameJiffies});
    }
    return WriteAnimatedCursorFile(frames, steps, file, error) &&
           Tools::WriteFileAtomically(prefix + LoadingCursorFileName, file, error);
}

} // namespace Kestrum::CursorTool
