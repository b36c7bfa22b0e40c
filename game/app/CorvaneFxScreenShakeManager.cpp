/*
 * Hands each shake straight to the base manager without filtering it.
 */
#include "game/app/CorvaneFxScreenShakeManager.h"

namespace Kestrum {

void CorvaneFxScreenShakeManager::AddShake(FxScreenShake* const shake)
{
    FxScreenShakeManager::AddShake(shake);
}

} // namespace Kestrum
