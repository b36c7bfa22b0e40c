#pragma once

#include "core/objects/ObjectHandle.h"
#include "game/characters/ICampfireActor.h"
#include "world/components/WorldGeometryComponent.h"

#include <cstdint>

namespace Kestrum {

// A plain level object that campfire moments can drive (move, turn, show, hide, make solid or not): the object's
// game component, world geometry with its settings, and a campfire actor. It holds its moment through the
// moment's object, so a moment object that goes away simply leaves it free.
class CampfireGameComponent : public WorldGeometryComponent, public ICampfireActor {
public:
    // A solid object collides with this group.
    static constexpr std::uint16_t SolidTestGroup = 5;
    // The group of an object made not solid.
    static constexpr std::uint16_t NotSolidGroup = 11;

    CampfireGameComponent() = default;
    // Tells the holding moment first.
    ~CampfireGameComponent() override;

    bool NeedsTick() const override { return true; }
    HString GetTypeName() const override;
    // One after the owner's animation while that animation moves the owner (root motion); else the default.
    std::int32_t GetUpdatePriority() const override;
    void BeginShutdown() override;
    // On the authority, the owner follows its animation's root motion.
    void Tick(float seconds) override;

    bool BeginCampfireControl() override { return true; }
    void EndCampfireControl() override {}
    // False without an owner or for a simulated dynamic body.
    bool BeginMovementControl() override;
    Vector3D GetCampfireTargetPosition() const override;
    // Without a physics actor the owner is placed there; a dynamic body gets the velocity that takes it there in
    // one second, a kinematic one moves there, a static one stays. A non-finite position changes nothing.
    void SetCampfireTargetPosition(const Vector3D& position) override;
    void EndMovementControl() override {}
    bool BeginAnimationControl() override { return true; }
    AnimationComponent* GetAnimationComponent() const override;
    void EndAnimationControl() override {}
    void DestroyCampfireActor() override;
    Object* GetObject() const override { return GetOwner(); }
    // The moment on the held moment object; null when that object went away or carries none any more.
    ICampfireActorHolder* GetCampfireMoment() const override;
    void SetCampfireMoment(ICampfireActorHolder* moment) override;
    // 0 visible, 1 collision, 2 both, 3 solid (collides with group 5).
    bool GetActorStateBool(std::int32_t state) const override;
    void SetActorStateBool(std::int32_t state, bool value) override;
    // 0 facing in degrees (set relative to the moment's object, read absolute), 1 and 2 flipbook frames.
    float GetActorStateFloat(std::int32_t state) const override;
    void SetActorStateFloat(std::int32_t state, float value) override;
    // 1 hands the object back to its moment; anything else changes nothing.
    void OnCampfireActorEvent(std::int32_t event) override;

    ObjectHandle GetCampfireMomentObject() const { return m_momentObject; }
    // The holder among an object's components; null for none.
    static ICampfireActorHolder* FindCampfireMoment(const Object& object);

private:
    void TellMomentOfLeaving();

    ObjectHandle m_momentObject;
};

} // namespace Kestrum
