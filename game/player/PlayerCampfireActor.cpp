#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/player/MovementStateManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <cmath>

namespace Kestrum {

namespace {

constexpr float PlayerCampfireDegreesPerRadian = 57.29578f;
constexpr float PlayerCampfireRadiansPerDegree = 0.017453292f;

ModelComponent* PlayerCampfireModelOf(const Object& object)
{
    return dynamic_cast<ModelComponent*>(object.GetModelComponent());
}

PhysXActorComponent* PlayerCampfirePhysicsOf(const Object& object)
{
    return dynamic_cast<PhysXActorComponent*>(object.GetPhysXActorComponent());
}

FlipbookComponent* PlayerCampfireFlipbookOf(const Object& object)
{
    return dynamic_cast<FlipbookComponent*>(object.GetComponentByType(ComponentTypes::Flipbook));
}

// A frame number from a track's value: truncated toward zero; negative and non-finite values give frame 0.
std::uint32_t PlayerCampfireFrameOf(const float value)
{
    if (!std::isfinite(value) || value <= 0.0f)
        return 0;
    if (value >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

} // namespace

void Player::SetCampfireBit(const std::uint32_t bit, const bool on)
{
    m_uCampfireFlags = on ? (m_uCampfireFlags | bit) : (m_uCampfireFlags & ~bit);
    if (IsNetworkAuthority())
        m_uNetCampfireMomentFlags = on ? (m_uNetCampfireMomentFlags | bit) : (m_uNetCampfireMomentFlags & ~bit);
}

bool Player::BeginCampfireControl()
{
    SetCampfireBit(CampfireControlled, true);
    if (m_pMovementStateManager && !m_pMovementStateManager->IsInState(MovementState::Normal))
        m_pMovementStateManager->SetState(MovementState::Normal);
    return true;
}

void Player::EndCampfireControl()
{
    SetCampfireBit(CampfireControlled, false);
}

void Player::ApplyTakeoverToOnlineComponent(const bool begin)
{
    const Object* const owner = GetOwner();
    auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online || !IsFullyTakenByCampfire())
        return;
    if (begin) {
        online->SetApplyOrientation(true);
        online->SetSmoothing(false);
    } else {
        online->SetApplyOrientation(false);
        online->SetSmoothing(!(IsNetworkAuthority() || !IsLocalPlayer()));
    }
    // While the moment has the player whole, the host's values are the only ones: its owner takes them too.
    if (ReplicatedVariables* const set = online->GetReplicatedVariables())
        set->SetExclusionTest(!begin);
}

bool Player::BeginInputTakeover()
{
    SetCampfireBit(CampfireInputTaken, true);
    ApplyTakeoverToOnlineComponent(true);
    return true;
}

void Player::EndInputTakeover()
{
    ApplyTakeoverToOnlineComponent(false);
    SetCampfireBit(CampfireInputTaken, false);
}

bool Player::BeginPositionTakeover()
{
    SetCampfireBit(CampfirePositionTaken, true);
    ApplyTakeoverToOnlineComponent(true);
    return true;
}

void Player::EndPositionTakeover()
{
    ApplyTakeoverToOnlineComponent(false);
    SetCampfireBit(CampfirePositionTaken, false);
}

void Player::LeaveCampfireMoment()
{
    ICampfireActorHolder* const moment = m_pCampfireMoment;
    m_pCampfireMoment = nullptr;
    if (moment)
        moment->OnActorDestroyed(*this);
}

AnimationComponent* Player::GetAnimationComponent() const
{
    const Object* const owner = GetOwner();
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

bool Player::GetActorStateBool(const std::int32_t state) const
{
    const Object* const owner = GetOwner();
    if (!owner)
        return false;
    const ModelComponent* const model = PlayerCampfireModelOf(*owner);
    const PhysXActorComponent* const actor = PlayerCampfirePhysicsOf(*owner);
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

void Player::SetActorStateBool(const std::int32_t state, const bool value)
{
    const Object* const owner = GetOwner();
    if (!owner || state < 0 || state > 2)
        return;
    if (state != 1) {
        if (ModelComponent* const model = PlayerCampfireModelOf(*owner))
            model->SetVisible(value);
    }
    if (state != 0) {
        if (PhysXActorComponent* const actor = PlayerCampfirePhysicsOf(*owner))
            actor->SetCollisionEnabled(value);
    }
}

float Player::GetActorStateFloat(const std::int32_t state) const
{
    if (state == 0)
        return GetFacingAngle() * PlayerCampfireDegreesPerRadian;
    const Object* const owner = GetOwner();
    const FlipbookComponent* const flipbook = owner ? PlayerCampfireFlipbookOf(*owner) : nullptr;
    if (!flipbook)
        return 0.0f;
    if (state == 1)
        return static_cast<float>(flipbook->GetPendingStartFrame());
    if (state == 2)
        return static_cast<float>(flipbook->GetPendingEndFrame());
    return 0.0f;
}

void Player::SetActorStateFloat(const std::int32_t state, const float value)
{
    if (!std::isfinite(value))
        return;
    if (state == 0) {
        const float base = m_pCampfireMoment ? m_pCampfireMoment->GetRotationAngle() : 0.0f;
        SetFacingAngle(base + value * PlayerCampfireRadiansPerDegree);
        return;
    }
    const Object* const owner = GetOwner();
    FlipbookComponent* const flipbook = owner ? PlayerCampfireFlipbookOf(*owner) : nullptr;
    if (!flipbook)
        return;
    if (state == 1)
        flipbook->SetStartFrame(PlayerCampfireFrameOf(value));
    else if (state == 2)
        flipbook->SetEndFrame(PlayerCampfireFrameOf(value));
}

void Player::OnCampfireActorEvent(const std::int32_t event)
{
    if ((event == 0 || event == 1) && m_pCampfireMoment)
        m_pCampfireMoment->ReleaseActor(*this);
}

} // namespace Kestrum
