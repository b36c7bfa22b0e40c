#pragma once

#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

class AnimationComponent;
class ICampfireActor;
class Object;

// What a campfire moment offers the actors it holds. The moment itself lives with the level; its actors reach
// it through this.
class ICampfireActorHolder {
public:
    virtual ~ICampfireActorHolder() = default;
    // Hands the actor back and clears it from every slot; its campfire control ends and it forgets the moment.
    virtual void ReleaseActor(ICampfireActor& actor) = 0;
    // As ReleaseActor; the moment may then end.
    virtual void OnActorLeftPrematurely(ICampfireActor& actor) = 0;
    // The actor is going away: the slots are cleared without calling it; the moment may then end.
    virtual void OnActorDestroyed(ICampfireActor& actor) = 0;
    // The rotation of the moment's own object about the vertical axis, in radians.
    virtual float GetRotationAngle() const = 0;
};

// A player, a robot or a plain level object that a campfire moment and its tracks drive.
class ICampfireActor {
public:
    virtual ~ICampfireActor() = default;

    virtual bool BeginCampfireControl() = 0;
    virtual void EndCampfireControl() = 0;
    // False when the actor cannot be moved by the moment.
    virtual bool BeginMovementControl() = 0;
    virtual Vector3D GetCampfireTargetPosition() const = 0;
    virtual void SetCampfireTargetPosition(const Vector3D& position) = 0;
    virtual void EndMovementControl() = 0;
    virtual bool BeginAnimationControl() = 0;
    virtual AnimationComponent* GetAnimationComponent() const = 0;
    virtual void EndAnimationControl() = 0;
    virtual void DestroyCampfireActor() = 0;
    virtual Object* GetObject() const = 0;
    virtual ICampfireActorHolder* GetCampfireMoment() const = 0;
    virtual void SetCampfireMoment(ICampfireActorHolder* moment) = 0;
    // Bool states: 0 visible, 1 collision, 2 both, 3 solid (robots and plain objects).
    virtual bool GetActorStateBool(std::int32_t state) const = 0;
    virtual void SetActorStateBool(std::int32_t state, bool value) = 0;
    // Float states: 0 facing in degrees (set relative to the moment's object), 1 and 2 flipbook start and end.
    virtual float GetActorStateFloat(std::int32_t state) const = 0;
    virtual void SetActorStateFloat(std::int32_t state, float value) = 0;
    // 0: leave the moment (a robot also explodes); 1: leave the moment.
    virtual void OnCampfireActorEvent(std::int32_t event) = 0;
};

} // namespace Kestrum
