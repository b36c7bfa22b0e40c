#include "world/math/PackedAngle.h"

#include "core/math/MathFunctions.h"

#include <cmath>

namespace Kestrum {

namespace {

constexpr float FullTurn = 6.2831855f;
const float PackScale = static_cast<float>(65535.0 / FullTurn);
const float UnpackScale = static_cast<float>(FullTurn / 65535.0);

} // namespace

std::int32_t DirectionToPackedAngle(const Vector3D& direction)
{
    Vector3D v(direction.x, 0.0f, direction.z);
    if (!v.Normalize(NormalizeEpsilon) || !std::isfinite(v.x) || !std::isfinite(v.z))
        return 0;
    // The angle from +x toward +z, from 0 up to a full turn. An arc cosine of the unit vector's x would give the
    // same angle but loses up to four packing steps beside the x axis, where a float cosine barely changes.
    double angle = std::atan2(static_cast<double>(v.z), static_cast<double>(v.x));
    if (angle < 0.0)
        angle += 2.0 * 3.14159265358979323846;
    return PackAngle(static_cast<float>(angle));
}

Vector3D PackedAngleToDirection(const std::uint16_t packed)
{
    const float angle = UnpackAngle(packed);
    return Vector3D(std::cos(angle), 0.0f, std::sin(angle));
}

std::int32_t PackAngle(const float radians)
{
    return static_cast<std::int32_t>(WrapAngle(radians) * PackScale);
}

float UnpackAngle(const std::uint16_t packed)
{
    return static_cast<float>(packed) * UnpackScale;
}

float WrapAngle(const float radians)
{
    if (!std::isfinite(radians))
        return 0.0f;
    if (radians < 0.0f) {
        const float remainder = std::fmod(radians, FullTurn);
        return remainder < 0.0f ? remainder + FullTurn : 0.0f;
    }
    if (radians <= FullTurn)
        return radians;
    const float remainder = std::fmod(radians, FullTurn);
    return remainder > 0.0f ? remainder : FullTurn;
}

} // namespace Kestrum
