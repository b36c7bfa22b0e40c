#pragma once

#include "core/objects/ObjectHandle.h"
#include "game/characters/ICampfireActor.h"
#include "world/components/WorldGeometryComponent.h"

namespace Kestrum {

// A plain level object that campfire moments can drive (move, turn, show, hide, make solid or not): the object's
// game component, world geometry with its settings, and a campfire actor.
class CampfireGameComponent : public WorldGeometryComponent, public ICampfireActor {
public:
    CampfireGameComponent() = default;
    ~CampfireGameComponent() override;

    bool NeedsTick() const override { return true; }
    HString GetTypeName() const override;
    std::int32_t GetUpdatePriority() const override;
    void BeginShutdown() override;
    void Tick(float seconds) override;

    bool BeginCampfireControl() override { return true; }
    void EndCampfireControl() override {}
    bool BeginMovementControl() override;
    Vector3D GetCampfireTargetPosition() const override;
    void SetCampfireTargetPosition(const Vector3D& position) override;
    void EndMovementControl() override {}
    bool BeginAnimationControl() override { return true; }
    AnimationComponent* GetAnimationComponent() const override;
    void EndAnimationControl() override {}
    void DestroyCampfireActor() override;
    Object* GetObject() const override { return GetOwner(); }
    ICampfireActorHolder* GetCampfireMoment() const override;
    void SetCampfireMoment(ICampfireActorHolder* moment) override;
    bool GetActorStateBool(std::int32_t state) const override;
    void SetActorStateBool(std::int32_t state, bool value) override;
    float GetActorStateFloat(std::int32_t state) const override;
    void SetActorStateFloat(std::int32_t state, float value) override;
    void OnCampfireActorEvent(std::int32_t event) override;

private:
    ObjectHandle m_momentObject;
};

} // namespace Kestrum
