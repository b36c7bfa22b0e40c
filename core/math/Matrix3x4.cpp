/*
 * Copies the top three rows of a Matrix4D, going from its column order to row order and dropping
 * row 3.
 */
#include "core/math/Matrix3x4.h"

#include "core/math/Matrix4D.h"

namespace Kestrum {

Matrix3x4::Matrix3x4(const Matrix4D& matrix)
{
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column)
            m[4 * row + column] = matrix.GetElement(row, column);
    }
}

} // namespace Kestrum
