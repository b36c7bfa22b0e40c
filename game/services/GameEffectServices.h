#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "fx/engine/FxReference.h"

#include <cstdint>

namespace Kestrum {

class FxParticleComponent;

// The effects manager's general spawn (reference, particle component or null, rotation, position, bone name,
// player number); false when no instance was made. Installed by whoever owns the effects manager.
using SpawnFxFunction = bool (*)(const FxReference& reference, FxParticleComponent* component,
                                 const Quaternion& rotation, const Vector3D& position, const String& bone,
                                 std::uint32_t player);

// The running effects manager's spawn; false when there is no manager or no instance was made.
bool SpawnEffectThroughFxManager(const FxReference& reference, FxParticleComponent* component,
                                 const Quaternion& rotation, const Vector3D& position, const String& bone,
                                 std::uint32_t player);

// What the application asks of the game's HUD when effects take the screen over: fade it out (hidden) or
// back in, all of it or only its centre elements.
class GameHUD {
public:
    virtual ~GameHUD() = default;
    virtual void SetHidden(bool hidden, float fadeSeconds, bool centreOnly) = 0;
};

} // namespace Kestrum
