#pragma once

#include <cassert>
#include <cstdint>

namespace Kestrum {

class Matrix4D;

// Rows 0 to 2 of a Matrix4D, each row m_r0, m_r1, m_r2 and the translation component m_r3: the layout handed
// to shader constants for skinning and particles.
class Matrix3x4 {
public:
    float m[12] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};

    // The identity rows.
    constexpr Matrix3x4() = default;
    explicit Matrix3x4(const Matrix4D& matrix);

    float GetElement(std::uint32_t row, std::uint32_t column) const
    {
        assert(row < 3 && column < 4);
        return m[4 * row + column];
    }
};

} // namespace Kestrum
