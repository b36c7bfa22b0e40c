#include "game/app/spine/CorvaneFxScreenShakeManager.h"

#include "core/objects/Object.h"
#include "fx/engine/FxScreenShake.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"

namespace Kestrum {

void CorvaneFxScreenShakeManager::AddShake(FxScreenShake* const shake)
{
    const Object* const source = shake ? shake->GetSource().GetPtr() : nullptr;
    if (source && m_settings &&
        !Player::IsAnyLocalPlayerCloserThan(source->GetPosition(), m_settings->GetScreenShakeDistance()))
        return;
    FxScreenShakeManager::AddShake(shake);
}

} // namespace Kestrum
