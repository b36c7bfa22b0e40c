#pragma once

#include "platform/flash/Renderer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Movie {

// One rasterised glyph: its coverage bitmap and where it sits relative to the pen on the baseline.
struct Glyph {
    Bitmap bitmap;
    float left = 0.0f;
    float top = 0.0f;
    float advance = 0.0f;
};

// A font face (FreeType) with the glyphs rasterised so far, by pixel size and code point.
class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Takes the font file's bytes (TrueType/OpenType); false with a reason when FreeType cannot read them.
    bool Load(std::vector<std::uint8_t> fontData, std::string* error);
    bool IsLoaded() const { return m_face != nullptr; }

    // Null when the face is missing or has no glyph for the code point.
    const Glyph* GetGlyph(std::uint32_t pixelSize, std::uint32_t codePoint);
    float GetAscender(std::uint32_t pixelSize);
    float GetLineHeight(std::uint32_t pixelSize);

private:
    bool SelectSize(std::uint32_t pixelSize);

    struct FreeTypeState;
    std::unique_ptr<FreeTypeState> m_freeType;
    void* m_face = nullptr;
    std::vector<std::uint8_t> m_data;
    std::uint32_t m_selectedSize = 0;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<Glyph>> m_glyphs;
};

} // namespace Kestrum::Movie
