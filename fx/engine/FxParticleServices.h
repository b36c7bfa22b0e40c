#pragma once

#include "fx/engine/FxReference.h"
#include "fx/engine/FxSpawnData.h"

namespace Lumora {
class FxInstance;
}

namespace Kestrum {

class FxEmitterCache;
class ParticleSystem;

// What the particle effects ask of the effects manager (which answers with its own operations of these names).
class IFxParticleHost {
public:
    virtual ~IFxParticleHost() = default;

    // The key of the next particle emitter of the Fx whose instance is being created (the Fx's reference and
    // the emitter's creation position); an invalid key while no Fx is being created.
    virtual FxEmitterKey MakeEmitterKey() = 0;
    virtual bool IsShuttingDown() const = 0;
    // An instance of an Fx whose bank is loaded, never loading; true only when the handle is valid.
    virtual bool CreateFx(const FxReference& reference, Lumora::FxInstance& instance, FxSpawnData spawnData) = 0;
};

// The one particle system and emitter cache that particle effects use, set by the effects manager while it
// runs and cleared (nulls) when it shuts down. Main thread.
void SetFxParticleServices(ParticleSystem* particles, FxEmitterCache* cache);
ParticleSystem* GetFxParticleSystem();
FxEmitterCache* GetFxEmitterCache();

void SetFxParticleHost(IFxParticleHost* host);
// Null while no effects manager runs: emitters then get invalid keys and never see a shutdown.
IFxParticleHost* GetFxParticleHost();

} // namespace Kestrum
