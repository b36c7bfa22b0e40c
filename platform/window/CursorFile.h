#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Windowing {

// One cursor picture: RGBA pixels, rows top first, and the hot spot (the pixel that points).
struct CursorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t hotSpotX = 0;
    std::uint32_t hotSpotY = 0;
    std::vector<std::uint8_t> pixels;
};

// One step of an animated cursor: the frame shown and for how long, in sixtieths of a second.
struct CursorStep {
    std::uint32_t frame = 0;
    std::uint32_t jiffies = 0;
};

// What a cursor file holds: one picture, or the frames of an animated cursor and the steps that show them.
struct CursorFileContents {
    std::vector<CursorImage> frames;
    // Empty for a still cursor.
    std::vector<CursorStep> steps;
};

constexpr std::uint32_t MaxCursorDimension = 256;
constexpr std::uint32_t MaxCursorFrames = 1024;
constexpr std::uint32_t MaxCursorSteps = 4096;
constexpr std::uint64_t MaxCursorFileBytes = 16u << 20;
// The most pixel bytes the frames of one file may decode to (compressed frames are small in the file).
constexpr std::uint64_t MaxCursorPixelBytes = 64u << 20;
// The size cursors are shown at, in pixels on each side.
constexpr std::uint32_t CursorShownSize = 32;

// Reads a cursor file in memory, told apart by its first bytes: ".cur" (a directory of images, each a
// device-independent bitmap with its AND mask or a PNG, with a hot spot) or ".ani" (a RIFF "ACON" list of
// ".cur" frames with their order and rates). Of several images the one nearest to shownSize is taken and
// scaled to shownSize on each side (0 keeps the stored size). False, with the reason in error, for a
// damaged, truncated or unsupported file; nothing is read outside the given bytes.
bool ReadCursorFile(const void* data, std::size_t size, std::uint32_t shownSize, CursorFileContents& contents,
                    std::string& error);
// The same for a file on disk (the path may use "\\" and is found ignoring letter case); the error names it.
bool LoadCursorFile(const char* path, std::uint32_t shownSize, CursorFileContents& contents, std::string& error);

} // namespace Kestrum::Windowing
