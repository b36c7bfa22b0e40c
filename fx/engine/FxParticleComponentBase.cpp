/*
 * Ties an effect component to the particle component that draws it: it signs on in the constructor
 * and off in the destructor, and gives default start, stop, target and bounds behaviour.
 */
#include "fx/engine/FxParticleComponentBase.h"

#include "fx/engine/FxParticleComponent.h"

namespace Kestrum {

FxParticleComponentBase::FxParticleComponentBase(const Lumora::ComponentCreationRecord& creation,
                                                 FxParticleComponent* const particleComponent)
    : FxComponentBase(creation)
    , m_typeName("FxParticleComponentBase")
    , m_particleComponent(particleComponent)
{
    if (m_particleComponent)
        m_particleComponent->RegisterEmitter(this);
}

FxParticleComponentBase::~FxParticleComponentBase()
{
    // Null once the particle component has been destroyed first and detached this emitter.
    if (m_particleComponent)
        m_particleComponent->UnregisterEmitter(this);
}

const char* FxParticleComponentBase::GetTypeName() const { return m_typeName.CStr(); }

void FxParticleComponentBase::Start() { m_visible = true; }

void FxParticleComponentBase::Stop() { m_visible = false; }

void FxParticleComponentBase::SetTarget(bool, const Vector3D&) {}

bool FxParticleComponentBase::GetLocalBounds(AABB& bounds) const
{
    bounds = m_bounds;
    return true;
}

} // namespace Kestrum
