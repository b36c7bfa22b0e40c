#pragma once

#include "core/math/AABB.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "fx/engine/FxComponentBase.h"
#include "render/draw/IPoseable.h"

namespace Kestrum {

class FxParticleComponent;

// An effect component that draws as part of the particle component playing its effect: it registers with
// that component, which ticks it late, poses it and merges its bounds into its own.
class FxParticleComponentBase : public FxComponentBase, public IPoseable {
public:
    // Registers with the particle component when there is one.
    FxParticleComponentBase(const Lumora::ComponentCreationRecord& creation, FxParticleComponent* particleComponent);
    // Unregisters from the particle component.
    ~FxParticleComponentBase() override;

    const char* GetTypeName() const override;
    void Start() override;
    void Stop() override;

    // Called by the particle component after it updated its effects.
    virtual void LateTick(float dt) = 0;
    bool IsVisible() const override { return m_visible; }
    // Whether the particle component poses it.
    virtual bool IsPoseable() const { return m_visible; }
    virtual void SetTarget(bool flag, const Vector3D& point);

    // The particles' bounds in the component's local space.
    bool GetLocalBounds(AABB& bounds) const override;
    const AABB& GetBounds() const { return m_bounds; }
    FxParticleComponent* GetParticleComponent() const { return m_particleComponent; }
    // The particle component goes first: it forgets the components still registered.
    void DetachParticleComponent() { m_particleComponent = nullptr; }

    // The bounds before the first particle step: 100 units around the local origin on each axis.
    static constexpr AABB DefaultBounds =
        AABB::CreateFromCenterAndHalfExtents(Vector3D(0.0f, 0.0f, 0.0f), Vector3D(100.0f, 100.0f, 100.0f));

protected:
    String m_typeName;
    FxParticleComponent* m_particleComponent;
    AABB m_bounds = DefaultBounds;
    bool m_visible = true;
};

} // namespace Kestrum
