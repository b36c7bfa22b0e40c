#include "game/level/PlayerInteractionComponent.h"

#include "core/memory/MemoryManager.h"
#include "game/player/Player.h"

namespace Kestrum {

PlayerInteractionComponent::PlayerInteractionComponent()
    : TriggerComponentBase(ComponentTypes::PlayerInteraction, String("Unknown Dispenser Component"))
{
}

PlayerInteractionComponent::~PlayerInteractionComponent() = default;

void PlayerInteractionComponent::SetEnabled(const bool enabled)
{
    m_bEnabled = enabled;
}

bool PlayerInteractionComponent::IsInRange(const Player&) const
{
    return false;
}

void PlayerInteractionComponent::OnInteract(Player&, bool) {}

void PlayerInteractionComponent::PlayInteractEffects(std::int32_t) {}

Component* PlayerInteractionComponent::CreateForLevelObject(Object&)
{
    return new (MemoryBudgets::Game) PlayerInteractionComponent();
}

} // namespace Kestrum
