#pragma once

#include "core/math/Vector3D.h"

namespace Kestrum {

// The unit axis and angle turning unit direction from into unit direction to. When the two are parallel or
// opposite the axis is a fixed perpendicular of from, so opposite directions give a half turn.
void GetRotationBetweenDirections(const Vector3D& to, const Vector3D& from, Vector3D& axis, float& radians);

} // namespace Kestrum
