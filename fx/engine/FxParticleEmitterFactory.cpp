/*
 * Builds particle emitters in memory taken from the particles budget and links each to the
 * particle component its spawn data names, if there is one.
 */
#include "fx/engine/FxParticleEmitterFactory.h"

#include "core/memory/MemoryManager.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxParticleEmitter.h"
#include "fx/engine/FxSpawnData.h"

#include <new>

namespace Kestrum {

const char* FxParticleEmitterFactory::GetTypeName() const { return FxParticleEmitter::kFxTypeName; }

Lumora::Component* FxParticleEmitterFactory::Create(const Lumora::ComponentCreationRecord& creation, void* const userData)
{
    const FxSpawnData* const spawnData = FxUserDataAs<FxSpawnData>(userData);
    // The link stays null when there is no spawn data or its user data is another kind of object;
    // the emitter is built all the same.
    FxParticleComponent* const particleComponent =
        spawnData ? dynamic_cast<FxParticleComponent*>(spawnData->userData) : nullptr;
    void* const memory = MemoryManager::Allocate(sizeof(FxParticleEmitter), MemoryBudgets::Particles);
    if (!memory)
        return nullptr;
    return new (memory) FxParticleEmitter(creation, particleComponent);
}

void FxParticleEmitterFactory::Destroy(Lumora::Component* const component) { DestroyFxComponent(component); }

} // namespace Kestrum
