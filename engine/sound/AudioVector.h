#pragma once

#include "core/math/Vector3D.h"
#include "platform/sound/AudioTypes.h"

namespace Kestrum {

// An engine vector as the sound layer takes it.
inline Audio::Vec3 ToAudio(const Vector3D& v) { return Audio::Vec3{v.x, v.y, v.z}; }

} // namespace Kestrum
