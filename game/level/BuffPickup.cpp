/*
 * Lets players collect a pickup by touching it and gives them a timed buff. On the authority, Tick
 * compares the pickup's bounds with the movement boxes of eligible players and calls OnPickup for
 * the first that meets them; elsewhere it only applies the host's position. OnPickup grants the
 * buff on the authority and then hands over to the base class. It is called virtually, so a
 * derived pickup can change the reward and keep the collection test.
 */
#include "game/level/BuffPickup.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/PlayerSettings.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <cstdio>

namespace Kestrum {

// The header spells the number out by itself; if BuffTypeCount changes, the build stops here until
// the two agree again.
static_assert(BuffPickup::UnknownBuffType == BuffTypeCount, "a name that matches no buff gives the unknown type");

namespace {

// The player's movement box where it stands now; an invalid box without a movement component.
AABB BuffPickupMovementBox(const Player& player)
{
    // The extents are half sizes measured from the position: at x = 10 with an extent of 0.5 the
    // box runs from 9.5 to 10.5.
    const Object* const owner = player.GetOwner();
    const auto* const movement = owner ? static_cast<const MovementComponent*>(owner->GetMovementComponent()) : nullptr;
    if (!movement)
        return AABB::Empty;
    return AABB(movement->GetPosition() - movement->GetExtents(), movement->GetPosition() + movement->GetExtents());
}

} // namespace

GameComponent* BuffPickup::CloneGameComponent() const
{
    // A derived class has to override this to create its own type, and copy its own fields besides
    // calling CopyTo.
    auto* const copy = new (MemoryBudgets::Game) BuffPickup();
    CopyTo(*copy);
    return copy;
}

void BuffPickup::CopyTo(BuffPickup& other) const
{
    // The qualified name matters: a plain CopyTo(other) would pick this same overload and recurse
    // without end.
    Pickup::CopyTo(other);
    other.m_uBuffType = m_uBuffType;
    other.m_fBuffDuration = m_fBuffDuration;
    other.m_fBuffAmount = m_fBuffAmount;
}

void BuffPickup::Tick(const float seconds)
{
    Object* const owner = GetOwner();
    if (!owner || IsShuttingDown())
        return;
    // Collection is decided on the authority alone, so a client stops here even if a player stands
    // on the pickup.
    if (!GameServices::IsAuthority()) {
        if (auto* const online = dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()))
            online->ApplyServerPosition(seconds, 0);
        return;
    }
    // An interaction-only pickup is taken with the interact button, never by standing on it.
    if (RequiresInteraction())
        return;
    const AABB bounds = GetPickupBounds();
    if (!bounds.IsValid())
        return;
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        Player* const player = Player::GetPlayer(index);
        // Loot made for one player is that player's alone.
        if (!player || player->IsDead() || !IsOwnedBy(*player))
            continue;
        const AABB box = BuffPickupMovementBox(*player);
        if (box.IsValid() && box.Intersects(bounds)) {
            // The first collector takes it: the object is on its way out.
            OnPickup(*player);
            return;
        }
    }
}

void BuffPickup::LoadSettings(const IniSection& section)
{
    Pickup::LoadSettings(section);
    String type;
    // A name that is present but unknown overwrites the type with UnknownBuffType; a missing key
    // leaves it as it was.
    if (section.GetValue(String("BuffType"), type))
        m_uBuffType = BuffTypeFromString(type);
    section.GetValue(String("BuffDuration"), m_fBuffDuration);
    section.GetValue(String("BuffAmount"), m_fBuffAmount);
}

void BuffPickup::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    // Clients take the host's rotation, and a long jump of the host's position at once.
    online->SetApplyOrientation(true);
    online->RegisterOrientation(owner->GetRotation());
    online->RegisterPosition(owner->GetPosition(), true);
}

void BuffPickup::InitializePhysics(const Vector3D& velocity, const Vector3D& position)
{
    // The base goes first, so the collision group set below is the one that stands.
    Pickup::InitializePhysics(velocity, position);
    const Object* const owner = GetOwner();
    if (auto* const actor = owner ? dynamic_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()) : nullptr)
        actor->SetCollisionGroup(BuffGroup);
}

void BuffPickup::OnPickup(Player& player)
{
    // Keeps a pickup that is already shutting down from paying out again.
    if (IsShuttingDown())
        return;
    if (GameServices::IsAuthority()) {
        player.AddBuff(m_uBuffType, m_fBuffDuration, m_fBuffAmount);
        std::fprintf(stderr, "Loot: player %d took buff %u for %.1f s\n", player.GetPlayerID(), m_uBuffType,
                     static_cast<double>(m_fBuffDuration));
    }
    // Outside the authority check, so the base's handling runs on clients as well.
    Pickup::OnPickup(player);
}

AABB BuffPickup::GetPickupBounds() const
{
    const Object* const owner = GetOwner();
    if (!owner)
        return AABB::Empty;
    const auto* const actor = dynamic_cast<const PhysXActorComponent*>(owner->GetPhysXActorComponent());
    // A physics component can be there without an actor; the object's own bounds serve then.
    if (actor && actor->GetActor())
        return actor->GetWorldBounds();
    return owner->GetBounds();
}

} // namespace Kestrum
