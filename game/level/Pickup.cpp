#include "game/level/Pickup.h"

#include "core/memory/MemoryManager.h"
#include "game/player/Player.h"

namespace Kestrum {

Pickup::Pickup() = default;
Pickup::~Pickup() = default;

void Pickup::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
}

void Pickup::OnPostLoad()
{
    GameComponent::OnPostLoad();
}

void Pickup::SetOwner(Object* const owner)
{
    GameComponent::SetOwner(owner);
}

GameComponent* Pickup::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) Pickup();
    CopyTo(*copy);
    return copy;
}

void Pickup::OnContact(Object*, const char*, const char*, std::uint32_t, const Vector3D&, const Vector3D&,
                       const Vector3D&)
{
}

bool Pickup::OnPlayerInteract(ObjectHandle)
{
    return false;
}

void Pickup::InitializePhysics(const Vector3D&, const Vector3D&) {}

void Pickup::OnPickup(Player&) {}

std::uint16_t Pickup::GetCollisionGroup(const bool requiresInteraction) const
{
    return requiresInteraction ? InteractionGroup : TouchGroup;
}

void Pickup::SetRequiresInteraction(const bool required)
{
    m_bRequiresInteraction = required;
}

void Pickup::ClientOnPickup(std::uint16_t) {}

void Pickup::CopyTo(Pickup& other) const
{
    other.m_sound = m_sound;
    other.m_fActivationDelay = m_fActivationDelay;
    other.m_bRequiresInteraction = m_bRequiresInteraction;
    other.m_aRelevantPlayers = m_aRelevantPlayers;
    other.m_hOwnerPlayer = m_hOwnerPlayer;
}

bool Pickup::IsAuthority()
{
    return true;
}

} // namespace Kestrum
