/*
 * Passes an effect spawn on to the current FxManager, with a signature that fits SpawnFxFunction.
 */
#include "game/services/GameEffectServices.h"

#include "fx/engine/FxManager.h"
#include "fx/engine/FxParticleComponent.h"

namespace Kestrum {

bool SpawnEffectThroughFxManager(const FxReference& reference, FxParticleComponent* const component,
                                 const Quaternion& rotation, const Vector3D& position, const String& bone,
                                 const std::uint32_t player)
{
    // Looked up on each call; without a manager the && stops before SpawnFx and gives false.
    FxManager* const manager = FxManager::GetInstance();
    return manager && manager->SpawnFx(reference, component, rotation, position, bone, player);
}

} // namespace Kestrum
