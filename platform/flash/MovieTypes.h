#pragma once

#include <cmath>
#include <cstdint>

namespace Kestrum::Movie {

// A colour with 8-bit channels, not premultiplied.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

struct RectF {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Matrix2D {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    // this * other: applies other first.
    Matrix2D operator*(const Matrix2D& o) const
    {
        Matrix2D m;
        m.a = a * o.a + c * o.b;
        m.b = b * o.a + d * o.b;
        m.c = a * o.c + c * o.d;
        m.d = b * o.c + d * o.d;
        m.tx = a * o.tx + c * o.ty + tx;
        m.ty = b * o.tx + d * o.ty + ty;
        return m;
    }
    void Transform(float x, float y, float& outX, float& outY) const
    {
        outX = a * x + c * y + tx;
        outY = b * x + d * y + ty;
    }
    bool Invert(Matrix2D& out) const
    {
        const float det = a * d - b * c;
        if (std::fabs(det) < 1e-12f) {
            return false;
        }
        const float inv = 1.0f / det;
        out.a = d * inv;
        out.b = -b * inv;
        out.c = -c * inv;
        out.d = a * inv;
        out.tx = -(out.a * tx + out.c * ty);
        out.ty = -(out.b * tx + out.d * ty);
        return true;
    }
};

// How the stage is fitted into the viewport.
enum class ScaleMode : std::uint8_t {
    NoScale = 0,
    ShowAll = 1,
    ExactFit = 2,
    NoBorder = 3,
};

// Where the fitted stage sits inside the viewport.
enum class Alignment : std::uint8_t {
    Center = 0,
    TopLeft = 1,
};

// Key codes as the movies' scripts see them (Key.getCode()).
namespace KeyCode {
constexpr std::uint32_t Backspace = 8;
constexpr std::uint32_t Tab = 9;
constexpr std::uint32_t Enter = 13;
constexpr std::uint32_t Shift = 16;
constexpr std::uint32_t Control = 17;
constexpr std::uint32_t Escape = 27;
constexpr std::uint32_t Space = 32;
constexpr std::uint32_t Left = 37;
constexpr std::uint32_t Up = 38;
constexpr std::uint32_t Right = 39;
constexpr std::uint32_t Down = 40;
constexpr std::uint32_t Delete = 46;
} // namespace KeyCode

// One input event handed to a movie view. Mouse positions are in the viewport's client pixels.
struct InputEvent {
    enum class Type : std::uint8_t {
        KeyDown,
        KeyUp,
        Char,
        MouseMove,
        MouseDown,
        MouseUp,
        MouseWheel,
        SetFocus,
        KillFocus,
    };
    Type type = Type::MouseMove;
    std::uint32_t keyCode = 0;
    std::uint32_t charCode = 0;
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t mouseButton = 0;
    std::int32_t wheelDelta = 0;
};

// The parts of a display object's placement that GetDisplayInfo/SetDisplayInfo carry; the flags say which are set.
struct DisplayInfo {
    enum Flags : std::uint32_t {
        HasX = 1u << 0,
        HasY = 1u << 1,
        HasRotation = 1u << 2,
        HasXScale = 1u << 3,
        HasYScale = 1u << 4,
        HasAlpha = 1u << 5,
        HasVisible = 1u << 6,
    };
    std::uint32_t flags = 0;
    double x = 0.0;
    double y = 0.0;
    double rotation = 0.0;
    double xScale = 100.0;
    double yScale = 100.0;
    double alpha = 100.0;
    bool visible = true;
};

} // namespace Kestrum::Movie
