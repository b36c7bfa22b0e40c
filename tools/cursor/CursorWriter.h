#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::CursorTool {

// One cursor picture: RGBA pixels, rows top first, and the hot spot.
struct CursorPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t hotSpotX = 0;
    std::uint32_t hotSpotY = 0;
    std::vector<std::uint8_t> pixels;
};

// How a ".cur" file stores its image: a 32-bit bitmap with its AND mask (transparent where alpha is 0), or PNG.
enum class CursorEncoding {
    Bitmap,
    Png,
};

struct AnimationStep {
    std::uint32_t frame = 0;
    // Sixtieths of a second.
    std::uint32_t jiffies = 0;
};

// The bytes of a ".cur" file holding the one picture. Refuses pictures larger than 256 pixels a side, a hot
// spot outside the picture and pixel data of the wrong size.
bool WriteCursorFile(const CursorPicture& picture, CursorEncoding encoding, std::vector<std::uint8_t>& file,
                     std::string& error);

// The bytes of a ".ani" file: a RIFF "ACON" list of the ".cur" frames, with the steps' order ("seq ") and
// rates ("rate").
bool WriteAnimatedCursorFile(const std::vector<std::vector<std::uint8_t>>& frames,
                             const std::vector<AnimationStep>& steps, std::vector<std::uint8_t>& file,
                             std::string& error);

// The sample cursors, 32 pixels a side.
constexpr std::uint32_t SampleCursorSize = 32;
constexpr std::uint32_t SampleLoadingFrameCount = 8;
constexpr std::uint32_t SampleLoadingFrameJiffies = 6;
constexpr const char* TargetCursorFileName = "cursor_target.cur";
constexpr const char* ArrowCursorFileName = "cursor_arrow.cur";
constexpr const char* LoadingCursorFileName = "cursor_loading.ani";

// A ring with a cross, pointing at its centre.
CursorPicture DrawTargetPicture();
// An arrow pointing up and left from its tip.
CursorPicture DrawArrowPicture();
// A ring of dots with one lit, which moves on one dot each frame; pointing at its centre.
CursorPicture DrawLoadingPicture(std::uint32_t frame);

// Writes the three sample cursor files into the folder (target as PNG, arrow as a bitmap, loading as eight
// bitmap frames), each through a temporary file and a rename.
bool WriteSampleCursors(const std::string& folder, std::string& error);

} // namespace Kestrum::CursorTool
