/*
 * Filters screen shakes by distance to the local players before the base manager takes them.
 */
#include "game/app/spine/CorvaneFxScreenShakeManager.h"

#include "core/objects/Object.h"
#include "fx/engine/FxScreenShake.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"

#include <cstdio>

namespace Kestrum {

void CorvaneFxScreenShakeManager::AddShake(FxScreenShake* const shake)
{
    const Object* const source = shake ? shake->GetSource().GetPtr() : nullptr;
    // A null shake, a shake without a source object, or a manager without settings skips the
    // distance test and goes on to the base class.
    if (source && m_settings &&
        !Player::IsAnyLocalPlayerCloserThan(source->GetPosition(), m_settings->GetScreenShakeDistance())) {
        const Vector3D at = source->GetPosition();
        std::fprintf(stderr, "Effects: a shake at (%.0f, %.0f, %.0f) dropped: no local player within %.0f\n", at.x,
                     at.y, at.z, m_settings->GetScreenShakeDistance());
        return;
    }
    FxScreenShakeManager::AddShake(shake);
}

} // namespace Kestrum
