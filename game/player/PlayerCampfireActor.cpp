#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "world/animation/AnimationComponent.h"

namespace Kestrum {

AnimationComponent* Player::GetAnimationComponent() const
{
    const Object* const owner = GetOwner();
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

bool Player::GetActorStateBool(std::int32_t) const
{
    return false;
}

void Player::SetActorStateBool(std::int32_t, bool) {}

float Player::GetActorStateFloat(std::int32_t) const
{
    return 0.0f;
}

void Player::SetActorStateFloat(std::int32_t, float) {}

void Player::OnCampfireActorEvent(const std::int32_t event)
{
    if ((event == 0 || event == 1) && m_pCampfireMoment)
        m_pCampfireMoment->ReleaseActor(*this);
}

} // namespace Kestrum
