/*
 * Loads one font into FreeType and turns its characters into coverage bitmaps on demand, keeping
 * each result by pixel size and code point. Load replaces the face and empties the cache; the
 * metric and glyph methods then go through SelectSize, which resizes the shared face only when the
 * wanted size differs from the last one. Pointers from GetGlyph belong to the cache and die at the
 * next Load.
 */
#include "platform/flash/FontCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Kestrum::Movie {

struct FontCache::FreeTypeState {
    FT_Library library = nullptr;
};

FontCache::FontCache() : m_freeType(std::make_unique<FreeTypeState>()) {}

FontCache::~FontCache()
{
    // The face goes before its library, and both before m_data is destroyed, because the face
    // reads from that buffer.
    if (m_face) {
        FT_Done_Face(static_cast<FT_Face>(m_face));
    }
    if (m_freeType->library) {
        FT_Done_FreeType(m_freeType->library);
    }
}

bool FontCache::Load(std::vector<std::uint8_t> fontData, std::string* error)
{
    if (!m_freeType->library && FT_Init_FreeType(&m_freeType->library) != 0) {
        *error = "FreeType did not start";
        return false;
    }
    if (m_face) {
        FT_Done_Face(static_cast<FT_Face>(m_face));
        m_face = nullptr;
    }
    m_glyphs.clear();
    m_selectedSize = 0;
    // FreeType does not copy the bytes, so m_data must hold them as long as the face lives; the
    // old face is closed above before its buffer is replaced.
    m_data = std::move(fontData);
    FT_Face face = nullptr;
    if (m_data.empty() ||
        FT_New_Memory_Face(m_freeType->library, m_data.data(), static_cast<FT_Long>(m_data.size()), 0, &face) != 0) {
        *error = "not a font FreeType can read";
        m_data.clear();
        return false;
    }
    m_face = face;
    return true;
}

bool FontCache::SelectSize(std::uint32_t pixelSize)
{
    if (!m_face) {
        return false;
    }
    if (m_selectedSize != pixelSize) {
        if (FT_Set_Pixel_Sizes(static_cast<FT_Face>(m_face), 0, pixelSize) != 0) {
            return false;
        }
        m_selectedSize = pixelSize;
    }
    return true;
}

float FontCache::GetAscender(std::uint32_t pixelSize)
{
    if (!SelectSize(pixelSize)) {
        return static_cast<float>(pixelSize);
    }
    // FreeType gives scaled metrics in 1/64 pixel: 960 becomes 15.
    return static_cast<float>(static_cast<FT_Face>(m_face)->size->metrics.ascender) / 64.0f;
}

float FontCache::GetLineHeight(std::uint32_t pixelSize)
{
    if (!SelectSize(pixelSize)) {
        return static_cast<float>(pixelSize) * 1.2f;
    }
    return static_cast<float>(static_cast<FT_Face>(m_face)->size->metrics.height) / 64.0f;
}

const Glyph* FontCache::GetGlyph(std::uint32_t pixelSize, std::uint32_t codePoint)
{
    const auto key = std::make_pair(pixelSize, codePoint);
    const auto found = m_glyphs.find(key);
    if (found != m_glyphs.end()) {
        return found->second.get();
    }
    if (!SelectSize(pixelSize)) {
        return nullptr;
    }
    const auto face = static_cast<FT_Face>(m_face);
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0 is the font's missing-character glyph; it counts as no glyph here, and such failures
    // are not cached.
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) {
        return nullptr;
    }
    const FT_GlyphSlot slot = face->glyph;
    auto glyph = std::make_unique<Glyph>();
    glyph->left = static_cast<float>(slot->bitmap_left);
    glyph->top = static_cast<float>(slot->bitmap_top);
    glyph->advance = static_cast<float>(slot->advance.x) / 64.0f;
    glyph->bitmap.format = Bitmap::Format::Alpha8;
    glyph->bitmap.width = slot->bitmap.width;
    glyph->bitmap.height = slot->bitmap.rows;
    glyph->bitmap.id = Bitmap::NextId();
    glyph->bitmap.pixels.resize(static_cast<std::size_t>(slot->bitmap.width) * slot->bitmap.rows);
    for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
        // Source rows lie pitch bytes apart, which can be more than the width; the copy is packed
        // without gaps.
        const unsigned char* src = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(row) * slot->bitmap.pitch;
        for (unsigned col = 0; col < slot->bitmap.width; ++col) {
            glyph->bitmap.pixels[static_cast<std::size_t>(row) * slot->bitmap.width + col] = src[col];
        }
    }
    const Glyph* result = glyph.get();
    m_glyphs.emplace(key, std::move(glyph));
    return result;
}

} // namespace Kestrum::Movie
