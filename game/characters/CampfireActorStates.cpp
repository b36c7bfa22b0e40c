/*
 * Reads and writes the numbered states that campfire tracks set, working on a bare object so that
 * different actor classes can share the code. Each call looks up the component it needs and falls
 * back to a default, or does nothing, when the object lacks it. Flipbook values arrive as floats
 * and are turned into frame numbers on the way in. No state is kept here between calls.
 */
#include "game/characters/CampfireActorStates.h"

#include "core/objects/Object.h"
#include "game/characters/ICampfireActor.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/ModelComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <cmath>

namespace Kestrum::CampfireActorStates {

namespace {

constexpr float RadiansPerDegree = 0.017453292f;

FlipbookComponent* FlipbookOf(const Object& object)
{
    return dynamic_cast<FlipbookComponent*>(object.GetComponentByType(ComponentTypes::Flipbook));
}

// Casting a float outside the target's range is undefined in C++, so both ends are caught first.
// The upper bound rounds to 2^32 as a float, which means that anything below it fits. 12.9 gives
// 12, -3 gives 0.
std::uint32_t FrameOf(const float value)
{
    if (!std::isfinite(value) || value <= 0.0f)
        return 0;
    if (value >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

} // namespace

bool GetVisibleOrColliding(const Object& owner, const std::int32_t state)
{
    const auto* const model = dynamic_cast<const ModelComponent*>(owner.GetModelComponent());
    const auto* const actor = dynamic_cast<const PhysXActorComponent*>(owner.GetPhysXActorComponent());
    const bool visible = !model || model->IsVisible();
    const bool collides = !actor || actor->IsCollisionEnabled();
    switch (state) {
    case 0:
        return visible;
    case 1:
        return collides;
    case 2:
        return visible && collides;
    default:
        return false;
    }
}

void SetVisibleOrColliding(Object& owner, const std::int32_t state, const bool value)
{
    if (state < 0 || state > 2)
        return;
    // State 2 passes both this test and the one below, so it sets the model and the actor
    // together.
    if (state != 1) {
        if (auto* const model = dynamic_cast<ModelComponent*>(owner.GetModelComponent()))
            model->SetVisible(value);
    }
    if (state != 0) {
        if (auto* const actor = dynamic_cast<PhysXActorComponent*>(owner.GetPhysXActorComponent()))
            actor->SetCollisionEnabled(value);
    }
}

float GetFlipbookFrame(const Object& owner, const std::int32_t state)
{
    const FlipbookComponent* const flipbook = FlipbookOf(owner);
    if (!flipbook || (state != 1 && state != 2))
        return 0.0f;
    return static_cast<float>(state == 1 ? flipbook->GetPendingStartFrame() : flipbook->GetPendingEndFrame());
}

void SetFlipbookFrame(Object& owner, const std::int32_t state, const float value)
{
    FlipbookComponent* const flipbook = FlipbookOf(owner);
    if (!flipbook)
        return;
    if (state == 1)
        flipbook->SetStartFrame(FrameOf(value));
    else if (state == 2)
        flipbook->SetEndFrame(FrameOf(value));
}

float ToFacingAngle(const ICampfireActorHolder* const moment, const float degrees)
{
    // With a moment turned by 0.5 radians, 90 degrees gives 0.5 + 1.5708 = 2.0708. Without a
    // moment the angle is taken as absolute.
    return (moment ? moment->GetRotationAngle() : 0.0f) + degrees * RadiansPerDegree;
}

} // namespace Kestrum::CampfireActorStates
