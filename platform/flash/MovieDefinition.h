#pragma once

#include "platform/flash/MovieTypes.h"
#include "platform/flash/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kestrum::Movie {

enum class DisplayKind : std::uint8_t { Clip, Button, Text, Shape, Image };

enum class TextAlign : std::uint8_t { Left, Center, Right };

// What a display object shows and where: set from its definition when it is made, changed by scripts after.
struct DisplayProperties {
    DisplayKind kind = DisplayKind::Clip;
    std::string name;
    std::int32_t depth = 0;
    float x = 0.0f;
    float y = 0.0f;
    float xScale = 100.0f;
    float yScale = 100.0f;
    float rotation = 0.0f;
    float alpha = 100.0f;
    bool visible = true;
    // Shapes, text fields and images: their size before scaling.
    float width = 0.0f;
    float height = 0.0f;
    Rgba color{255, 255, 255, 255};
    // Text fields.
    float fontSize = 12.0f;
    TextAlign align = TextAlign::Left;
    bool multiline = false;
    bool wordWrap = false;
    bool input = false;
    // Clips: frames count from 1.
    std::uint32_t frameCount = 1;
};

// One display object as the movie file describes it; clips and buttons hold their children.
struct DisplayDefinition : DisplayProperties {
    // Text fields: the text, as HTML when html is set.
    std::string text;
    bool html = false;
    // Images: index into the movie's bitmaps.
    std::int32_t bitmapIndex = -1;
    // Clips: labels (name, frame) and frame actions (frame, script).
    std::vector<std::pair<std::string, std::uint32_t>> labels;
    std::vector<std::pair<std::uint32_t, std::string>> actions;
    std::vector<DisplayDefinition> children;
};

// A script library a movie names on a "uses" line: the path as written and the line that names it.
struct LibraryUse {
    std::string path;
    std::size_t line = 0;
};

// A library's script as the loader found it.
struct LibraryScript {
    std::string fileName;
    std::string script;
};

// A loaded movie: its stage, frame rate, the tree every instance starts from, its script and its bitmaps.
// Shared by every view made from it; it never changes after loading.
struct MovieDefinition {
    std::string fileName;
    float stageWidth = 640.0f;
    float stageHeight = 480.0f;
    float frameRate = 30.0f;
    Rgba background{0, 0, 0, 0};
    DisplayDefinition root;
    std::string script;
    // The libraries it names, and their scripts in the order they run before its own: a library's libraries
    // come before it, and each runs once however often it is named.
    std::vector<LibraryUse> uses;
    std::vector<LibraryScript> libraries;
    // Image sources as the file names them, and their decoded pixels (same order).
    std::vector<std::string> bitmapSources;
    std::vector<std::shared_ptr<const Bitmap>> bitmaps;
};

// The text form ("kmovie 1" ...) and the compressed form ("KMZ1", 32-bit little-endian text size, zlib stream).
namespace MovieFormat {
constexpr std::uint32_t MaxInflatedSize = 16u * 1024u * 1024u;

// Inflates a compressed movie; plain text is returned as it is. False (with a reason) on damaged data.
bool Decompress(const std::vector<std::uint8_t>& bytes, std::string* text, std::string* error);
// Parses the text form. Image sources and libraries are listed, not loaded.
bool Parse(std::string_view text, MovieDefinition* out, std::string* error);
// A library path must stay inside the data folders: relative, no "..", no drive or scheme.
bool CheckLibraryPath(std::string_view path, std::string* error);
// The form two spellings of one library path share (backslashes as slashes, ASCII lower case).
std::string NormalizeLibraryPath(std::string_view path);
// The compressed form of a text (tools and tests write it).
std::vector<std::uint8_t> Compress(std::string_view text);
} // namespace MovieFormat

} // namespace Kestrum::Movie
