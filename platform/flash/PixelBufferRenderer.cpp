/*
 * Fills quads in software into an RGBA byte buffer and blends them over what is already there.
 * BeginDisplay sets the clip rectangle and restarts the quad counter, DrawQuad paints within that
 * clip, and EndDisplay opens the clip to the whole target again. Pixels are stored row by row from
 * the top without padding, four bytes a pixel, and GetPixel reads them with the same offset
 * formula that DrawQuad writes with.
 */
#include "platform/flash/PixelBufferRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Kestrum::Movie {

// Ids start at 1, so 0, the default of Bitmap::id, is not handed out as the counter climbs. The
// counter is atomic, so two threads asking at once get different ids.
std::uint64_t Bitmap::NextId()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

PixelBufferRenderer::PixelBufferRenderer(std::uint32_t width, std::uint32_t height)
    : m_width(width), m_height(height), m_pixels(static_cast<std::size_t>(width) * height * 4, 0)
{
    // The clip starts as the whole target, so quads drawn before a BeginDisplay still show.
    m_clipRight = static_cast<int>(width);
    m_clipBottom = static_cast<int>(height);
}

void PixelBufferRenderer::Clear(Rgba color)
{
    for (std::size_t i = 0; i < m_pixels.size(); i += 4) {
        m_pixels[i] = color.r;
        m_pixels[i + 1] = color.g;
        m_pixels[i + 2] = color.b;
        m_pixels[i + 3] = color.a;
    }
}

void PixelBufferRenderer::BeginDisplay(int x, int y, int width, int height)
{
    // Cuts the viewport to the target, right and bottom excluded: x -10 and width 50 on a target
    // 100 wide give columns 0 to 39. A viewport wholly outside leaves an empty range, and
    // DrawQuad's loops then do not run.
    m_clipLeft = std::max(0, x);
    m_clipTop = std::max(0, y);
    m_clipRight = std::min(static_cast<int>(m_width), x + width);
    m_clipBottom = std::min(static_cast<int>(m_height), y + height);
    m_quadCount = 0;
}

void PixelBufferRenderer::EndDisplay()
{
    m_clipLeft = 0;
    m_clipTop = 0;
    m_clipRight = static_cast<int>(m_width);
    m_clipBottom = static_cast<int>(m_height);
}

Rgba PixelBufferRenderer::GetPixel(std::uint32_t x, std::uint32_t y) const
{
    if (x >= m_width || y >= m_height) {
        return Rgba{0, 0, 0, 0};
    }
    const std::size_t at = (static_cast<std::size_t>(y) * m_width + x) * 4;
    return Rgba{m_pixels[at], m_pixels[at + 1], m_pixels[at + 2], m_pixels[at + 3]};
}

void PixelBufferRenderer::DrawQuad(const Quad& q)
{
    ++m_quadCount;
    // The quad is filled as one convex shape, so the pixels on the diagonal its two triangles share are
    // blended once; texture coordinates come from whichever triangle holds the pixel.
    float area = 0.0f;
    // Shoelace sum, twice the signed area. Its sign gives the winding, which a mirroring matrix
    // reverses; a sum near 0 is treated as nothing to fill.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        area += q.x[i] * q.y[j] - q.x[j] * q.y[i];
    }
    if (std::fabs(area) < 1e-8f) {
        return;
    }
    const float orientation = area > 0.0f ? 1.0f : -1.0f;
    const int minX = std::max(m_clipLeft, static_cast<int>(std::floor(std::min({q.x[0], q.x[1], q.x[2], q.x[3]}))));
    const int maxX = std::min(m_clipRight - 1, static_cast<int>(std::ceil(std::max({q.x[0], q.x[1], q.x[2], q.x[3]}))));
    const int minY = std::max(m_clipTop, static_cast<int>(std::floor(std::min({q.y[0], q.y[1], q.y[2], q.y[3]}))));
    const int maxY = std::min(m_clipBottom - 1, static_cast<int>(std::ceil(std::max({q.y[0], q.y[1], q.y[2], q.y[3]}))));
    // Barycentric weights of the pixel centre in one triangle. They add up to 1, and one is
    // negative when the centre lies beyond the side opposite its corner.
    const auto weights = [&q](int i0, int i1, int i2, float cx, float cy, float w[3]) {
        const float x0 = q.x[i0], y0 = q.y[i0], x1 = q.x[i1], y1 = q.y[i1], x2 = q.x[i2], y2 = q.y[i2];
        const float triangleArea = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        if (std::fabs(triangleArea) < 1e-8f) {
            return false;
        }
        w[0] = ((x1 - cx) * (y2 - cy) - (x2 - cx) * (y1 - cy)) / triangleArea;
        w[1] = ((x2 - cx) * (y0 - cy) - (x0 - cx) * (y2 - cy)) / triangleArea;
        w[2] = 1.0f - w[0] - w[1];
        return true;
    };
    for (int py = minY; py <= maxY; ++py) {
        for (int px = minX; px <= maxX; ++px) {
            const float cx = static_cast<float>(px) + 0.5f;
            const float cy = static_cast<float>(py) + 0.5f;
            bool inside = true;
            for (int i = 0; i < 4 && inside; ++i) {
                const int j = (i + 1) % 4;
                // Multiplying by the orientation makes the inner side positive for both windings.
                // A centre exactly on an edge counts as inside.
                const float edge = (q.x[j] - q.x[i]) * (cy - q.y[i]) - (q.y[j] - q.y[i]) * (cx - q.x[i]);
                inside = edge * orientation >= 0.0f;
            }
            if (!inside) {
                continue;
            }
            float w[3] = {};
            int corners[3] = {0, 1, 2};
            // Corners 0, 1, 2 are tried first. A negative weight for corner 1 puts the centre
            // across the diagonal from 0 to 2, so triangle 0, 2, 3 supplies the texture
            // coordinates.
            if (!weights(0, 1, 2, cx, cy, w) || w[1] < 0.0f) {
                corners[1] = 2;
                corners[2] = 3;
                if (!weights(0, 2, 3, cx, cy, w)) {
                    continue;
                }
            }
            const int i0 = corners[0], i1 = corners[1], i2 = corners[2];
            const float w0 = w[0], w1 = w[1], w2 = w[2];
            float src[4] = {q.color[0], q.color[1], q.color[2], q.color[3]};
            if (q.bitmap && q.bitmap->width > 0 && q.bitmap->height > 0) {
                const float u = w0 * q.u[i0] + w1 * q.u[i1] + w2 * q.u[i2];
                const float v = w0 * q.v[i0] + w1 * q.v[i1] + w2 * q.v[i2];
                // With 4 texels across, u 0.5 picks texel 2, while u 1.0 gives 4 and is clamped to
                // 3, the last one.
                const auto tx = static_cast<std::uint32_t>(
                    std::clamp(u * static_cast<float>(q.bitmap->width), 0.0f, static_cast<float>(q.bitmap->width - 1)));
                const auto ty = static_cast<std::uint32_t>(std::clamp(
                    v * static_cast<float>(q.bitmap->height), 0.0f, static_cast<float>(q.bitmap->height - 1)));
                if (q.bitmap->format == Bitmap::Format::Alpha8) {
                    src[3] *= static_cast<float>(q.bitmap->pixels[ty * q.bitmap->width + tx]) / 255.0f;
                } else {
                    const std::uint8_t* t = &q.bitmap->pixels[(static_cast<std::size_t>(ty) * q.bitmap->width + tx) * 4];
                    for (int c = 0; c < 4; ++c) {
                        src[c] *= static_cast<float>(t[c]) / 255.0f;
                    }
                }
            }
            if (src[3] <= 0.0f) {
                continue;
            }
            std::uint8_t* dst = &m_pixels[(static_cast<std::size_t>(py) * m_width + static_cast<std::size_t>(px)) * 4];
            const float a = std::min(1.0f, src[3]);
            for (int c = 0; c < 3; ++c) {
                // Red 1.0 at alpha 0.5 over a stored 100 gives 127.5 + 50 = 177.5, rounded to 178.
                const float blended = std::clamp(src[c], 0.0f, 1.0f) * 255.0f * a + static_cast<float>(dst[c]) * (1.0f - a);
                dst[c] = static_cast<std::uint8_t>(std::lround(std::clamp(blended, 0.0f, 255.0f)));
            }
            const float outA = a * 255.0f + static_cast<float>(dst[3]) * (1.0f - a);
            dst[3] = static_cast<std::uint8_t>(std::lround(std::clamp(outA, 0.0f, 255.0f)));
        }
    }
}

} // namespace Kestrum::Movie
