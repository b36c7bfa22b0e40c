#pragma once

#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

// Horizontal directions sent as one 16-bit angle: the direction's x-z projection measured about the y axis,
// 0 along +x, a quarter turn along +z.

// The packed angle (0 to 65535) of the direction's x-z projection; 0 when the projection has no length or
// is not finite.
std::int32_t DirectionToPackedAngle(const Vector3D& direction);
// The unit direction (cos a, 0, sin a) of the unpacked angle a.
Vector3D PackedAngleToDirection(std::uint16_t packed);
// The wrapped angle scaled to 0..65535, truncated toward zero.
std::int32_t PackAngle(float radians);
float UnpackAngle(std::uint16_t packed);
// The angle brought into [0, 2 pi]: positive whole turns give 2 pi, negative ones 0. Infinite and NaN
// angles give 0.
float WrapAngle(float radians);

} // namespace Kestrum
