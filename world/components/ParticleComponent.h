#pragma once

#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "render/draw/IPoseable.h"

#include <cstdint>

namespace Kestrum {

// The object's particle component: a drawable part with a visible flag, and the base of the effect-playing
// particle component and of sprites. The effect operations do nothing here. The object's hidden state is
// its visible flag; it has no render records or bounds of its own for the object's draw sorting.
class ParticleComponent : public Component, public IPoseable, public IObjectPoseSource, public IObjectDrawable {
public:
    static constexpr std::int32_t MinimumPriority = 250;

    ParticleComponent();

    // Forwards to CloneComponent.
    Component* Clone() const override { return CloneComponent(); }
    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override;

    bool IsUnpartitioned() const override;
    bool IsAlwaysDrawn() const override;
    bool IsVisible() const override { return m_visible; }

    // An object playing effects must be refreshed in the scene every frame.
    bool NeedsPose() const override { return HasEffects(); }

    virtual ParticleComponent* CloneComponent() const = 0;
    virtual void Stop(bool) {}
    virtual bool HasEffects() const { return false; }

    bool GetVisibleFlag() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }

    // IObjectDrawable
    std::int32_t GetRenderRecordCount() const override { return 0; }
    bool GetRenderBounds(AABB&) const override { return false; }
    bool IsHidden() const override { return !m_visible; }
    void SetHidden(bool hidden) override { m_visible = !hidden; }

protected:
    bool m_visible = true;
};

} // namespace Kestrum
