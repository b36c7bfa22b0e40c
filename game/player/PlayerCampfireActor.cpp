/*
 * Hands the player over to a campfire moment and back, in three separate steps: control, input and
 * position. Each Begin method sets its bit in the campfire flags and the matching End method
 * clears it. The two takeovers also switch the online component's orientation, smoothing and
 * exclusion test, but only while IsFullyTakenByCampfire holds. The rest passes actor states
 * through to the object and tells the moment when the player leaves or is released.
 */
#include "core/objects/Object.h"
#include "game/characters/CampfireActorStates.h"
#include "game/player/Player.h"
#include "game/player/MovementStateManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/OnlineComponent.h"

namespace Kestrum {

void Player::SetCampfireBit(const std::uint32_t bit, const bool on)
{
    m_uCampfireFlags = on ? (m_uCampfireFlags | bit) : (m_uCampfireFlags & ~bit);
    // Only the network authority writes the second copy, so a local change elsewhere does not
    // alter it.
    if (IsNetworkAuthority())
        m_uNetCampfireMomentFlags = on ? (m_uNetCampfireMomentFlags | bit) : (m_uNetCampfireMomentFlags & ~bit);
}

bool Player::BeginCampfireControl()
{
    SetCampfireBit(CampfireControlled, true);
    // A slide or stun still running ends here, so the moment starts from the normal movement
    // state.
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
    // This test reads the current bits, so callers must set their bit before a begin and clear it
    // only after an end.
    if (!online || !IsFullyTakenByCampfire())
        return;
    if (begin) {
        online->SetApplyOrientation(true);
        online->SetSmoothing(false);
    } else {
        online->SetApplyOrientation(false);
        // Smoothing comes back only for a local player on a machine that is not the authority.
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
    // Must run before the bit is cleared; afterwards the player would no longer count as fully
    // taken and the online settings would stay in their takeover values.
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
    // The member is cleared before the callback, so code reached from OnActorDestroyed finds the
    // player already out of the moment.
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
    return owner && CampfireActorStates::GetVisibleOrColliding(*owner, state);
}

void Player::SetActorStateBool(const std::int32_t state, const bool value)
{
    if (Object* const owner = GetOwner())
        CampfireActorStates::SetVisibleOrColliding(*owner, state, value);
}

float Player::GetActorStateFloat(const std::int32_t state) const
{
    return GetCampfireFloatState(state);
}

void Player::SetActorStateFloat(const std::int32_t state, const float value)
{
    SetCampfireFloatState(m_pCampfireMoment, state, value);
}

void Player::OnCampfireActorEvent(const std::int32_t event)
{
    if ((event == 0 || event == 1) && m_pCampfireMoment)
        m_pCampfireMoment->ReleaseActor(*this);
}

} // namespace Kestrum
