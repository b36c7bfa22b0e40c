#pragma once

#include "fx/runtime/ComponentFactory.h"

namespace Kestrum {

// Makes the "ParticleEmitter" components of effects. The user data of the creation is the spawn's
// FxSpawnData (or null); the emitter plays for its particle component when the spawn names one.
class FxParticleEmitterFactory : public Lumora::ComponentFactory {
public:
    FxParticleEmitterFactory() : Lumora::ComponentFactory(true) {}

    const char* GetTypeName() const override;
    Lumora::Component* Create(const Lumora::ComponentCreationRecord& creation, void* userData) override;
    void Destroy(Lumora::Component* component) override;
};

} // namespace Kestrum
