/*
 * Draws movie quads into plain memory, where the result can be read back pixel by pixel; drawing
 * goes between BeginDisplay and EndDisplay, which narrow the clip rectangle and widen it again.
 */
#pragma once

#include "platform/flash/Renderer.h"

#include <cstdint>
#include <vector>

namespace Kestrum::Movie {

// Rasterises quads into an RGBA pixel buffer in memory (source-over blending, nearest texel).
class PixelBufferRenderer final : public Renderer {
public:
    PixelBufferRenderer(std::uint32_t width, std::uint32_t height);

    void Clear(Rgba color);
    void BeginDisplay(int x, int y, int width, int height) override;
    void DrawQuad(const Quad& quad) override;
    void EndDisplay() override;

    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }
    Rgba GetPixel(std::uint32_t x, std::uint32_t y) const;
    const std::vector<std::uint8_t>& GetPixels() const { return m_pixels; }
    // Counted since the last BeginDisplay, including quads that covered no pixel.
    std::uint32_t GetQuadCount() const { return m_quadCount; }

private:

    std::uint32_t m_width;
    std::uint32_t m_height;
    std::vector<std::uint8_t> m_pixels;
    // Clip rectangle in target pixels: left and top are inside it, right and bottom are not.
    int m_clipLeft = 0;
    int m_clipTop = 0;
    int m_clipRight = 0;
    int m_clipBottom = 0;
    std::uint32_t m_quadCount = 0;
};

} // namespace Kestrum::Movie
