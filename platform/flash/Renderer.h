#pragma once

#include "platform/flash/MovieTypes.h"

#include <cstdint>
#include <vector>

namespace Kestrum::Movie {

// Pixels a quad samples: an image (RGBA, 8 bits a channel, not premultiplied) or a glyph (coverage only).
struct Bitmap {
    enum class Format : std::uint8_t { Rgba8, Alpha8 };
    Format format = Format::Rgba8;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    // Unique while the bitmap lives, so a renderer may cache what it makes of it.
    std::uint64_t id = 0;

    static std::uint64_t NextId();
};

// One quad in viewport pixels, corners in order top-left, top-right, bottom-right, bottom-left of its source.
// Without a bitmap it is filled with the colour; with one, the bitmap's texels are multiplied by the colour
// (a glyph's coverage scales the colour's alpha).
struct Quad {
    float x[4] = {};
    float y[4] = {};
    float u[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const Bitmap* bitmap = nullptr;
};

// What a movie view draws into. A backend over the graphics device implements it; so does the pixel-buffer
// renderer the tools and tests use.
class Renderer {
public:
    virtual ~Renderer() = default;
    // viewport in the target's pixels; the quads that follow are clipped to it.
    virtual void BeginDisplay(int x, int y, int width, int height) = 0;
    virtual void DrawQuad(const Quad& quad) = 0;
    virtual void EndDisplay() = 0;
    // The device was lost: whatever the renderer made on it goes.
    virtual void ReleaseDeviceObjects() {}
};

} // namespace Kestrum::Movie
