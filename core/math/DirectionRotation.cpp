/*
 * Finds the axis and angle between two unit directions, with a substitute axis for when their
 * cross product vanishes.
 */
#include "core/math/DirectionRotation.h"

namespace Kestrum {

namespace {

constexpr float ParallelAxisTolerance = 0.001f;

Vector3D GetPerpendicularHelperAxis(const Vector3D& from)
{
    // Each branch returns an axis along which a non-zero from does not lie, so the later cross
    // product has a direction.
    const Vector3D magnitude = Vector3D::Abs(from);
    // The signed components are compared here, not their magnitudes.
    if (from.y > from.x)
        return magnitude.z > magnitude.x ? Vector3D::UnitX : Vector3D::UnitZ;
    return magnitude.z > magnitude.y ? Vector3D::UnitY : Vector3D::UnitZ;
}

} // namespace

void GetRotationBetweenDirections(const Vector3D& to, const Vector3D& from, Vector3D& axis, float& radians)
{
    // Rounding can carry the dot product just past 1, where Acos gives NaN.
    radians = Acos(Clamp(Vector3D::Dot(from, to), -1.0f, 1.0f));
    axis = Vector3D::UnitCross(from, to);
    if (axis.IsZero(ParallelAxisTolerance))
        axis = Vector3D::UnitCross(from, GetPerpendicularHelperAxis(from));
}

} // namespace Kestrum
