/*
 * Decodes still and animated cursor files into RGBA frames, hot spots and timed steps.
 * LoadCursorFile reads a whole file into memory and passes it to ReadCursorFile, which picks the
 * animated reader for a RIFF tag and the still reader otherwise. The animated reader walks nested
 * chunks and sends each frame through the still reader, so both kinds share the PNG and bitmap
 * decoders and the scaling. Failures travel up as false with a message that outer levels prefix
 * with the frame number or file name. Sizes and offsets from the file are checked before the bytes
 * they describe are read.
 */
#include "platform/window/CursorFile.h"

#include "platform/os/OsFile.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace Kestrum::Windowing {

namespace {

constexpr std::size_t DirectoryHeaderBytes = 6;
constexpr std::size_t DirectoryEntryBytes = 16;
constexpr std::uint16_t CursorResourceType = 2;
constexpr std::uint16_t IconResourceType = 1;
constexpr std::uint32_t BitmapInfoHeaderBytes = 40;
constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t ChunkHeaderBytes = 8;
constexpr std::uint32_t AnimationHeaderBytes = 36;
// The animation header's flag: frames are ".cur" (or ".ico") images rather than raw bitmaps.
constexpr std::uint32_t FramesAreIconImages = 0x1;

std::uint16_t ReadLE16(const std::uint8_t* const bytes)
{
    // Assembled byte by byte, so neither the machine's byte order nor the pointer's alignment
    // matters.
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadLE32(const std::uint8_t* const bytes)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool HasTag(const std::uint8_t* const bytes, const char* const tag)
{
    // Compares exactly four bytes, so the caller must have checked that four are there. The tag
    // needs no terminator in the data.
    return std::memcmp(bytes, tag, 4) == 0;
}

std::string TagText(const std::uint8_t* const bytes)
{
    std::string text;
    // Tags come straight from the file and end up in error messages, so bytes outside printable
    // ASCII are replaced by a question mark.
    for (int i = 0; i < 4; ++i)
        text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '?';
    return text;
}

std::string Number(const std::uint64_t value)
{
    return std::to_string(value);
}

// Returns false whatever the message, so a reader can set the error and leave in one return
// statement.
bool Fail(std::string& error, std::string message)
{
    error = std::move(message);
    return false;
}

// ---- Images ----

bool DecodePng(const std::uint8_t* const bytes, const std::size_t size, CursorImage& image, std::string& error)
{
    png_image png;
    // libpng's simplified API requires a zeroed structure with its version set before reading
    // begins.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, size))
        return Fail(error, std::string("damaged PNG image: ") + png.message);
    // The header alone gives the dimensions, so an oversized picture is refused before its pixels
    // are allocated. The begin call succeeded by now, so libpng's state has to be freed on this
    // way out.
    if (png.width == 0 || png.height == 0 || png.width > MaxCursorDimension || png.height > MaxCursorDimension) {
        png_image_free(&png);
        return Fail(error, "PNG image of " + Number(png.width) + "x" + Number(png.height) +
                               " pixels is larger than a cursor (at most " + Number(MaxCursorDimension) + ")");
    }
    // Asks libpng to convert whatever the file stores to 8-bit RGBA. It must be set before
    // PNG_IMAGE_SIZE, which works out the buffer size from the format.
    png.format = PNG_FORMAT_RGBA;
    image.width = png.width;
    image.height = png.height;
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 means tightly packed rows, the layout ScaleImage indexes. No background is
    // needed because alpha is kept, and no colour map because the format has none.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        const std::string message = png.message;
        png_image_free(&png);
        return Fail(error, "damaged PNG image: " + message);
    }
    return true;
}

// A device-independent bitmap as cursors store it: the header, the palette, the colour rows and then the
// one-bit AND mask (set bits are transparent), both bottom row first; the header's height counts both.
bool DecodeBitmap(const std::uint8_t* const bytes, const std::size_t size, CursorImage& image, std::string& error)
{
    if (size < BitmapInfoHeaderBytes)
        return Fail(error, "bitmap header ends early (" + Number(size) + " of " + Number(BitmapInfoHeaderBytes) +
                               " bytes)");
    // The header states its own size, which may exceed 40 bytes; the palette is looked for after
    // that stated size, not after the 40 bytes read here.
    const std::uint32_t headerBytes = ReadLE32(bytes);
    const std::int32_t width = static_cast<std::int32_t>(ReadLE32(bytes + 4));
    const std::int32_t doubledHeight = static_cast<std::int32_t>(ReadLE32(bytes + 8));
    const std::uint16_t bitsPerPixel = ReadLE16(bytes + 14);
    const std::uint32_t compression = ReadLE32(bytes + 16);
    const std::uint32_t coloursUsed = ReadLE32(bytes + 32);
    if (headerBytes < BitmapInfoHeaderBytes || headerBytes > size)
        return Fail(error, "bitmap header size " + Number(headerBytes) + " is not a bitmap header within the image");
    // The height must be positive and even because it counts colour and mask rows together: a
    // 32x32 cursor stores 64. Negative heights, which mark top-down bitmaps, are refused, so the
    // row loops can rely on bottom-up order. The sign tests come first, which makes the casts to
    // unsigned below them harmless.
    if (width <= 0 || doubledHeight <= 0 || (doubledHeight & 1) != 0 ||
        static_cast<std::uint32_t>(width) > MaxCursorDimension ||
        static_cast<std::uint32_t>(doubledHeight / 2) > MaxCursorDimension)
        return Fail(error, "bitmap of " + std::to_string(width) + "x" + std::to_string(doubledHeight) +
                               " (colour and mask) is not a cursor image of at most " + Number(MaxCursorDimension) +
                               " pixels a side");
    if (compression != 0)
        return Fail(error, "compressed bitmaps (method " + Number(compression) + ") are not read");
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return Fail(error, "bitmaps of " + Number(bitsPerPixel) + " bits a pixel are not read");

    const std::uint32_t columns = static_cast<std::uint32_t>(width);
    const std::uint32_t rows = static_cast<std::uint32_t>(doubledHeight / 2);
    std::uint64_t paletteEntries = 0;
    if (bitsPerPixel <= 8) {
        // The largest palette the pixel size can address: 2, 16 or 256 entries. A stored count of
        // 0 stands for that full size, and a smaller count is allowed, which is why each pixel's
        // index is checked later.
        const std::uint64_t most = std::uint64_t(1) << bitsPerPixel;
        if (coloursUsed > most)
            return Fail(error, "bitmap palette of " + Number(coloursUsed) + " colours for " + Number(bitsPerPixel) +
                                   " bits a pixel");
        paletteEntries = coloursUsed != 0 ? coloursUsed : most;
    }
    // Rows are padded to whole 32-bit words. Ten pixels of 24 bits are 240 bits, or 30 bytes, and
    // take 32; a one-bit mask row of ten pixels takes 4.
    const std::uint64_t colourRowBytes = (std::uint64_t(columns) * bitsPerPixel + 31) / 32 * 4;
    const std::uint64_t maskRowBytes = (std::uint64_t(columns) + 31) / 32 * 4;
    // For a 32x32 image of 4 bits with a 40-byte header and a full palette, the colours start at
    // 40 + 64 = 104, the mask at 104 + 32 * 16 = 616, and the data ends at 616 + 32 * 4 = 744.
    const std::uint64_t paletteOffset = headerBytes;
    const std::uint64_t colourOffset = paletteOffset + paletteEntries * 4;
    const std::uint64_t maskOffset = colourOffset + colourRowBytes * rows;
    const std::uint64_t end = maskOffset + maskRowBytes * rows;
    // A 32-bit image carries its own alpha; its mask may be left out.
    const bool hasMask = end <= size;
    // Only a 32-bit image may lack its mask, and even then its colour rows must be complete. A
    // mask that is cut short counts as absent.
    if (!hasMask && (bitsPerPixel != 32 || maskOffset > size))
        return Fail(error, "bitmap data ends early (" + Number(size) + " of " + Number(end) + " bytes)");

    image.width = columns;
    image.height = rows;
    image.pixels.assign(std::size_t(columns) * rows * 4, 0);
    // Records whether a 32-bit image uses its alpha byte at all. If that byte is 0 in every pixel,
    // the mask decides instead, as such an image would otherwise be wholly invisible.
    bool anyAlpha = false;
    for (std::uint32_t y = 0; y < rows; ++y) {
        // Output row 0 is the last stored row, so the picture is turned top row first while it is
        // copied.
        const std::uint8_t* const colourRow = bytes + colourOffset + (rows - 1 - y) * colourRowBytes;
        std::uint8_t* const out = image.pixels.data() + std::size_t(y) * columns * 4;
        for (std::uint32_t x = 0; x < columns; ++x) {
            std::uint8_t* const pixel = out + std::size_t(x) * 4;
            if (bitsPerPixel >= 24) {
                const std::uint8_t* const in = colourRow + std::size_t(x) * (bitsPerPixel / 8);
                // Stored pixels are in blue, green, red order and the output is red first, so the
                // outer two bytes change places. Palette entries below are swapped the same way.
                pixel[0] = in[2];
                pixel[1] = in[1];
                pixel[2] = in[0];
                pixel[3] = bitsPerPixel == 32 ? in[3] : 0xFF;
                anyAlpha = anyAlpha || (bitsPerPixel == 32 && in[3] != 0);
            } else {
                // Small pixels are packed from the high bits down. At 4 bits a pixel, x = 3 starts
                // at bit 12: byte 1, shift 8 - 4 - 4 = 0, hence the low half of that byte.
                const std::uint64_t bit = std::uint64_t(x) * bitsPerPixel;
                const std::uint32_t shift = 8 - bitsPerPixel - static_cast<std::uint32_t>(bit % 8);
                const std::uint32_t index = (colourRow[bit / 8] >> shift) & ((1u << bitsPerPixel) - 1);
                // A palette may be shorter than the pixel size allows, so an index can point past
                // it; without this test, colour row bytes would be read as a palette entry.
                if (index >= paletteEntries)
                    return Fail(error, "bitmap pixel names colour " + Number(index) + " of a palette of " +
                                           Number(paletteEntries));
                const std::uint8_t* const colour = bytes + paletteOffset + std::size_t(index) * 4;
                pixel[0] = colour[2];
                pixel[1] = colour[1];
                pixel[2] = colour[0];
                pixel[3] = 0xFF;
            }
        }
    }
    // The mask decides transparency unless the colour rows carry an alpha of their own.
    if (hasMask && !anyAlpha) {
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint8_t* const maskRow = bytes + maskOffset + (rows - 1 - y) * maskRowBytes;
            for (std::uint32_t x = 0; x < columns; ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1. The result
                // overwrites the alpha set by the colour pass.
                const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
                image.pixels[(std::size_t(y) * columns + x) * 4 + 3] = transparent ? 0 : 0xFF;
            }
        }
    }
    return true;
}

// Nearest-pixel scaling to size x size, the hot spot moved with it.
void ScaleImage(CursorImage& image, const std::uint32_t size)
{
    // A size of 0 means the picture keeps its own dimensions.
    if (size == 0 || (image.width == size && image.height == size))
        return;
    // The result is square whatever the source, so a picture that is not square is stretched. The
    // scaled pixels go to a separate buffer because the source is still being read.
    std::vector<std::uint8_t> scaled(std::size_t(size) * size * 4);
    for (std::uint32_t y = 0; y < size; ++y) {
        // Rounding down keeps the source row inside the image: from 32 rows to 48, the last row,
        // 47, reads 47 * 32 / 48 = 31.
        const std::uint32_t sourceY = static_cast<std::uint32_t>(std::uint64_t(y) * image.height / size);
        for (std::uint32_t x = 0; x < size; ++x) {
            const std::uint32_t sourceX = static_cast<std::uint32_t>(std::uint64_t(x) * image.width / size);
            std::memcpy(scaled.data() + (std::size_t(y) * size + x) * 4,
                        image.pixels.data() + (std::size_t(sourceY) * image.width + sourceX) * 4, 4);
        }
    }
    // Needs the old width and height, so it comes before they are replaced. A hot spot inside the
    // source stays inside the result: 31 of 32 becomes 46 of 48.
    image.hotSpotX = static_cast<std::uint32_t>(std::uint64_t(image.hotSpotX) * size / image.width);
    image.hotSpotY = static_cast<std::uint32_t>(std::uint64_t(image.hotSpotY) * size / image.height);
    image.width = size;
    image.height = size;
    image.pixels = std::move(scaled);
}

std::uint32_t EntryDimension(const std::uint8_t stored)
{
    // One byte cannot hold 256, so the directory stores that size as 0.
    return stored == 0 ? 256 : stored;
}

std::uint32_t Distance(const std::uint32_t a, const std::uint32_t b)
{
    // Subtracts the smaller from the larger, as an unsigned difference the other way round would
    // wrap to a huge value.
    return a > b ? a - b : b - a;
}

// ".cur": a directory of images with their hot spots.
bool ReadStillCursor(const std::uint8_t* const bytes, const std::size_t size, const std::uint32_t shownSize,
                     CursorImage& image, std::string& error)
{
    if (size < DirectoryHeaderBytes)
        return Fail(error, "cursor header ends early (" + Number(size) + " of " + Number(DirectoryHeaderBytes) +
                               " bytes)");
    const std::uint16_t type = ReadLE16(bytes + 2);
    if (ReadLE16(bytes) != 0 || (type != CursorResourceType && type != IconResourceType))
        return Fail(error, "not a cursor file");
    // Icons share this directory layout, but the two entry fields read below as the hot spot mean
    // something else in them, so they are refused with a message of their own.
    if (type == IconResourceType)
        return Fail(error, "an icon file, not a cursor (it has no hot spot)");
    const std::uint16_t count = ReadLE16(bytes + 4);
    if (count == 0)
        return Fail(error, "cursor file holds no image");
    // The whole directory must fit before any entry is read; the loop and the chosen entry below
    // rely on this.
    if (DirectoryHeaderBytes + std::size_t(count) * DirectoryEntryBytes > size)
        return Fail(error, "cursor directory of " + Number(count) + " images runs past the end of the file (" +
                               Number(size) + " bytes)");

    std::size_t chosen = 0;
    std::uint32_t chosenDistance = UINT32_MAX;
    // Picks the entry whose width and height together differ least from the wanted size. For 48,
    // entries of 32 and 64 pixels a side both score 32, and the strict comparison keeps the
    // earlier one. With a wanted size of 0 the loop does not run and the first entry is taken.
    for (std::size_t i = 0; i < count && shownSize != 0; ++i) {
        const std::uint8_t* const entry = bytes + DirectoryHeaderBytes + i * DirectoryEntryBytes;
        const std::uint32_t distance =
            Distance(EntryDimension(entry[0]), shownSize) + Distance(EntryDimension(entry[1]), shownSize);
        if (distance < chosenDistance) {
            chosen = i;
            chosenDistance = distance;
        }
    }
    const std::uint8_t* const entry = bytes + DirectoryHeaderBytes + chosen * DirectoryEntryBytes;
    const std::uint32_t imageBytes = ReadLE32(entry + 8);
    const std::uint32_t imageOffset = ReadLE32(entry + 12);
    // The offset is tested first so that the subtraction cannot wrap. Adding offset and length
    // instead could overflow where sizes are 32 bits wide.
    if (imageOffset > size || imageBytes > size - imageOffset || imageBytes == 0)
        return Fail(error, "cursor image " + Number(chosen) + " (" + Number(imageBytes) + " bytes at offset " +
                               Number(imageOffset) + ") lies outside the file (" + Number(size) + " bytes)");

    const std::uint8_t* const imageData = bytes + imageOffset;
    // The directory does not say how an image is stored, so its first eight bytes decide between
    // PNG and bitmap.
    const bool isPng = imageBytes >= sizeof(PngSignature) && std::memcmp(imageData, PngSignature, sizeof(PngSignature)) == 0;
    if (!(isPng ? DecodePng(imageData, imageBytes, image, error) : DecodeBitmap(imageData, imageBytes, image, error)))
        return false;
    // The hot spot comes from the directory entry and is in pixels of the stored image. It is
    // therefore checked against the decoded dimensions, not the directory's, and before scaling,
    // which moves it.
    image.hotSpotX = ReadLE16(entry + 4);
    image.hotSpotY = ReadLE16(entry + 6);
    if (image.hotSpotX >= image.width || image.hotSpotY >= image.height)
        return Fail(error, "hot spot (" + Number(image.hotSpotX) + ", " + Number(image.hotSpotY) +
                               ") lies outside the " + Number(image.width) + "x" + Number(image.height) + " image");
    ScaleImage(image, shownSize);
    return true;
}

// ---- Animated cursors ----

struct Chunk {
    // Tag and body point into the caller's file bytes and own nothing, so a chunk is valid only as
    // long as that buffer. The tag is four bytes without a terminator.
    const std::uint8_t* tag = nullptr;
    const std::uint8_t* body = nullptr;
    std::uint32_t size = 0;
};

// Walks the chunks of a RIFF list body; each must lie within it (the pad byte after an odd size may be
// missing at the very end).
class ChunkWalker {
public:
    ChunkWalker(const std::uint8_t* body, std::size_t size, std::size_t fileOffset)
        : m_body(body)
        , m_size(size)
        , m_fileOffset(fileOffset)
    {
    }

    // False at the end or on a damaged chunk (then error is set).
    bool Next(Chunk& chunk, std::string& error)
    {
        // Tested with >= because the skipped pad byte can carry the position one past the end; it
        // also keeps the subtraction below from wrapping.
        if (m_at >= m_size)
            return false;
        if (m_size - m_at < ChunkHeaderBytes) {
            Fail(error, "chunk header at offset " + Number(m_fileOffset + m_at) + " runs past the end of its list");
            return false;
        }
        chunk.tag = m_body + m_at;
        chunk.size = ReadLE32(m_body + m_at + 4);
        // Compares with the room left after the header instead of adding the size to the position,
        // so a huge stored size cannot overflow.
        if (chunk.size > m_size - m_at - ChunkHeaderBytes) {
            Fail(error, "chunk '" + TagText(chunk.tag) + "' at offset " + Number(m_fileOffset + m_at) + " (" +
                            Number(chunk.size) + " bytes) overruns its list");
            return false;
        }
        chunk.body = m_body + m_at + ChunkHeaderBytes;
        // Chunks start on even offsets, and the stored size leaves out the padding: a body of 5
        // bytes advances 8 + 5 + 1 = 14.
        m_at += ChunkHeaderBytes + chunk.size + (chunk.size & 1);
        return true;
    }

    std::size_t OffsetOf(const std::uint8_t* bytes) const { return m_fileOffset + static_cast<std::size_t>(bytes - m_body); }

private:
    const std::uint8_t* m_body;
    std::size_t m_size;
    // Where the body starts in the whole file, so that messages and OffsetOf give file offsets
    // even inside a nested list.
    std::size_t m_fileOffset;
    std::size_t m_at = 0;
};

// Decodes each "icon" chunk of the list as a complete still cursor and appends it to the frames.
// The caller must have checked that the list holds at least four bytes and that error is empty,
// since an empty error at the end is what counts as success.
bool ReadFrameList(const Chunk& list, const std::size_t listOffset, const std::uint32_t shownSize,
                   CursorFileContents& contents, std::string& error)
{
    // Skips the four-byte list type that opens the body. For a list at offset 100 the first chunk
    // header is at 100 + 8 + 4 = 112.
    ChunkWalker walker(list.body + 4, list.size - 4, listOffset + ChunkHeaderBytes + 4);
    std::uint64_t pixelBytes = 0;
    Chunk chunk;
    while (walker.Next(chunk, error)) {
        if (!HasTag(chunk.tag, "icon"))
            continue;
        // Tested before decoding, so a surplus frame costs no work.
        if (contents.frames.size() >= MaxCursorFrames)
            return Fail(error, "more than " + Number(MaxCursorFrames) + " frames");
        CursorImage frame;
        if (!ReadStillCursor(chunk.body, chunk.size, shownSize, frame, error)) {
            error = "frame " + Number(contents.frames.size()) + ": " + error;
            return false;
        }
        // Counts pixels after scaling, which is the size the frames keep in memory, and includes
        // the current frame before it is stored.
        pixelBytes += frame.pixels.size();
        if (pixelBytes > MaxCursorPixelBytes)
            return Fail(error, "frames decode to more than " + Number(MaxCursorPixelBytes) + " bytes of pixels");
        contents.frames.push_back(std::move(frame));
    }
    // The walker returns false both at the end and on damage; only the error text tells them
    // apart.
    return error.empty();
}

bool ReadAnimatedCursor(const std::uint8_t* const bytes, const std::size_t size, const std::uint32_t shownSize,
                        CursorFileContents& contents, std::string& error)
{
    if (size < 12)
        return Fail(error, "RIFF header ends early (" + Number(size) + " of 12 bytes)");
    if (!HasTag(bytes + 8, "ACON"))
        return Fail(error, "RIFF form '" + TagText(bytes + 8) + "' is not an animated cursor ('ACON')");
    const std::uint32_t riffSize = ReadLE32(bytes + 4);
    // The stored size leaves out the tag and the size field, hence the 8, but counts the four-byte
    // form type, so it is at least 4. Bytes after the RIFF chunk are ignored.
    if (riffSize < 4 || riffSize > size - 8)
        return Fail(error, "RIFF chunk of " + Number(riffSize) + " bytes overruns the file (" + Number(size) +
                               " bytes)");

    const std::uint8_t* header = nullptr;
    const std::uint8_t* rates = nullptr;
    std::uint32_t rateBytes = 0;
    const std::uint8_t* sequence = nullptr;
    std::uint32_t sequenceBytes = 0;
    bool framesRead = false;

    // An old message left here would make a clean end of the walk look like damage.
    error.clear();
    ChunkWalker walker(bytes + 12, riffSize - 4, 12);
    Chunk chunk;
    while (walker.Next(chunk, error)) {
        // Chunks may come in any order, so the header, rates and sequence are only remembered here
        // and compared once the walk is over. If one of these three is repeated the last counts,
        // while a second frame list is refused. Unknown chunks are skipped.
        if (HasTag(chunk.tag, "anih")) {
            if (chunk.size < AnimationHeaderBytes)
                return Fail(error, "'anih' header of " + Number(chunk.size) + " bytes is shorter than " +
                                       Number(AnimationHeaderBytes));
            header = chunk.body;
        } else if (HasTag(chunk.tag, "rate")) {
            rates = chunk.body;
            rateBytes = chunk.size;
        } else if (HasTag(chunk.tag, "seq ")) {
            sequence = chunk.body;
            sequenceBytes = chunk.size;
        } else if (HasTag(chunk.tag, "LIST") && chunk.size >= 4 && HasTag(chunk.body, "fram")) {
            if (framesRead)
                return Fail(error, "more than one 'fram' list");
            if (!ReadFrameList(chunk, walker.OffsetOf(chunk.tag), shownSize, contents, error))
                return false;
            framesRead = true;
        }
    }
    if (!error.empty())
        return false;
    if (!header)
        return Fail(error, "animated cursor without its 'anih' header");

    // The highest field read ends at byte 36, the length the walk demanded of this chunk.
    const std::uint32_t frameCount = ReadLE32(header + 4);
    std::uint32_t stepCount = ReadLE32(header + 8);
    const std::uint32_t displayRate = ReadLE32(header + 28);
    const std::uint32_t flags = ReadLE32(header + 32);
    if (!(flags & FramesAreIconImages))
        return Fail(error, "frames stored as raw bitmaps are not read (only cursor images)");
    if (frameCount == 0 || frameCount > MaxCursorFrames)
        return Fail(error, "'anih' announces " + Number(frameCount) + " frames (1 to " + Number(MaxCursorFrames) +
                               " are read)");
    // A step count of 0 is taken as one step for each frame.
    if (stepCount == 0)
        stepCount = frameCount;
    if (stepCount > MaxCursorSteps)
        return Fail(error, "'anih' announces " + Number(stepCount) + " steps (at most " + Number(MaxCursorSteps) +
                               " are read)");
    // Also catches a file without a frame list, since no frames then meet an announced count of at
    // least 1.
    if (contents.frames.size() != frameCount)
        return Fail(error, "'anih' announces " + Number(frameCount) + " frames, the 'fram' list holds " +
                               Number(contents.frames.size()));
    // Surplus entries are allowed and ignored; too few would let the loop below read past the
    // chunk.
    if (rates && rateBytes / 4 < stepCount)
        return Fail(error, "'rate' holds " + Number(rateBytes / 4) + " rates for " + Number(stepCount) + " steps");
    if (sequence && sequenceBytes / 4 < stepCount)
        return Fail(error, "'seq ' holds " + Number(sequenceBytes / 4) + " entries for " + Number(stepCount) +
                               " steps");
    // Without a sequence, step i shows frame i, which works only when both counts agree.
    if (!sequence && stepCount != frameCount)
        return Fail(error, "'anih' announces " + Number(stepCount) + " steps for " + Number(frameCount) +
                               " frames without a 'seq ' order");

    contents.steps.resize(stepCount);
    for (std::uint32_t i = 0; i < stepCount; ++i) {
        CursorStep& step = contents.steps[i];
        // A sequence lets frames repeat: three frames played 0, 1, 2, 1 make four steps. Each
        // entry is checked, so later users can index the frames by it.
        step.frame = sequence ? ReadLE32(sequence + std::size_t(i) * 4) : i;
        if (step.frame >= frameCount)
            return Fail(error, "step " + Number(i) + " shows frame " + Number(step.frame) + " of " +
                                   Number(frameCount));
        // Each step has its own duration if there is a rate chunk; otherwise all share the
        // header's display rate.
        step.jiffies = rates ? ReadLE32(rates + std::size_t(i) * 4) : displayRate;
        // A step of no time would stop the animation from ever moving on.
        if (step.jiffies == 0)
            step.jiffies = 1;
    }
    return true;
}

} // namespace

bool ReadCursorFile(const void* const data, const std::size_t size, const std::uint32_t shownSize,
                    CursorFileContents& contents, std::string& error)
{
    contents = CursorFileContents();
    error.clear();
    const std::uint8_t* const bytes = static_cast<const std::uint8_t*>(data);
    bool read = false;
    if (!bytes || size == 0) {
        read = Fail(error, "empty cursor file");
    } else if (size >= 4 && HasTag(bytes, "RIFF")) {
        read = ReadAnimatedCursor(bytes, size, shownSize, contents, error);
    } else {
        // A still cursor gets one frame and no steps, and the empty step list is what marks it as
        // not animated.
        contents.frames.resize(1);
        read = ReadStillCursor(bytes, size, shownSize, contents.frames[0], error);
    }
    // A failed read may have stored some frames already; clearing them means the caller gets
    // either a complete cursor or an empty one.
    if (!read)
        contents = CursorFileContents();
    return read;
}

bool LoadCursorFile(const char* const path, const std::uint32_t shownSize, CursorFileContents& contents,
                    std::string& error)
{
    // Cleared here too, because the failures before ReadCursorFile is reached would otherwise
    // leave the caller's old contents in place.
    contents = CursorFileContents();
    const std::string name = path ? path : "";
    std::FILE* const stream = OS::OpenFile(name.c_str(), "rb");
    if (!stream)
        return Fail(error, name + ": cannot be opened");
    std::vector<std::uint8_t> bytes;
    // The size is found by seeking to the end; a failed seek is turned into -1, so it shares the
    // error path of a failed size query.
    const bool sized = OS::SeekFile(stream, 0, SEEK_END);
    const std::int64_t length = sized ? OS::TellFile(stream) : -1;
    // The limit is applied before the buffer is allocated. A length of 0 passes and is reported by
    // ReadCursorFile as an empty file.
    if (length < 0 || static_cast<std::uint64_t>(length) > MaxCursorFileBytes) {
        std::fclose(stream);
        return Fail(error, name + ": " + (length < 0 ? std::string("its size cannot be read")
                                                     : "is " + Number(static_cast<std::uint64_t>(length)) +
                                                           " bytes, more than a cursor file holds"));
    }
    bytes.resize(static_cast<std::size_t>(length));
    const std::size_t got = OS::ReadFileAt(stream, 0, bytes.data(), bytes.size());
    std::fclose(stream);
    // A short read is an error; decoding would otherwise run over the zero bytes left at the end
    // of the buffer.
    if (got != bytes.size())
        return Fail(error, name + ": could not be read");
    if (!ReadCursorFile(bytes.data(), bytes.size(), shownSize, contents, error)) {
        error = name + ": " + error;
        return false;
    }
    return true;
}

} // namespace Kestrum::Windowing
