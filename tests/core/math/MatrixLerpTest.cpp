/*
 * Blends two matrices at several weights and compares all 16 elements with the linear formula.
 */
#include "core/math/Matrix4D.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

TEST(Matrix4DLerp, BlendsEveryElementAndKeepsAMatrixBlendedWithItself)
{
    const Matrix4D a = Matrix4D::CreateTranslation(1.0f, -2.0f, 3.0f) * Matrix4D::CreateRotationY(0.7f);
    Matrix4D b;
    // Fills b with -4 to 11, which is no rigid transform, so only a plain element-wise blend fits.
    for (std::uint32_t i = 0; i < 16; ++i)
        b.m[i] = float(i) - 4.0f;

    const Matrix4D same = Matrix4D::Lerp(a, a, 0.5f);
    const Matrix4D start = Matrix4D::Lerp(a, b, 0.0f);
    const Matrix4D end = Matrix4D::Lerp(a, b, 1.0f);
    const Matrix4D quarter = Matrix4D::Lerp(a, b, 0.25f);
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(same.m[i], a.m[i]) << i;
        EXPECT_FLOAT_EQ(start.m[i], a.m[i]) << i;
        EXPECT_FLOAT_EQ(end.m[i], b.m[i]) << i;
        // The weight belongs to b: element 15 is 1 * 0.75 + 11 * 0.25 = 3.5.
        EXPECT_FLOAT_EQ(quarter.m[i], a.m[i] * 0.75f + b.m[i] * 0.25f) << i;
    }
}

} // namespace
} // namespace Kestrum
