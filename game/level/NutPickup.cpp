/*
 * Lets a nut pick a player, fly to them and pay out its value. Tick ages the nut, looks for a
 * target once the activation delay is over, resolves the stored handle and passes on to
 * FlyToTarget, which calls OnPickup on arrival. A target can also come from the host through
 * ClientSetTargetPlayer, and both ways end in SetTargetPlayer. A process-wide count follows the
 * nuts that are not prototypes.
 */
#include "game/level/NutPickup.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "game/level/PickupSupport.h"
#include "game/player/Player.h"
#include "game/settings/PlayerSettings.h"
#include "world/components/LifetimeComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float NutDirectionEpsilon = 1.4210855e-14f;

std::int32_t g_liveNutPickups = 0;

bool IsNutPrototypeObject(const Object* const object)
{
    return object && object->IsNotListed();
}

} // namespace

NutPickup::NutPickup()
{
    // Counted before the owner is known; SetOwner takes the nut out again when the owner turns out
    // to be a prototype.
    ++g_liveNutPickups;
}

NutPickup::~NutPickup()
{
    if (m_bCounted && --g_liveNutPickups == 0)
        std::fprintf(stderr, "Loot: no nut pickups left\n");
}

// The copy keeps age and target but not the counted flag, since its own constructor and SetOwner
// see to the count.
GameComponent* NutPickup::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) NutPickup();
    CopyTo(*copy);
    copy->m_iValue = m_iValue;
    copy->m_hTargetPlayer = m_hTargetPlayer;
    copy->m_bHasTarget = m_bHasTarget;
    copy->m_fAge = m_fAge;
    return copy;
}

void NutPickup::LoadSettings(const IniSection& section)
{
    Pickup::LoadSettings(section);
}

void NutPickup::SetOwner(Object* const owner)
{
    Pickup::SetOwner(owner);
    const bool counted = !IsNutPrototypeObject(owner);
    // Compared with the flag so that setting an owner of the same kind again does not shift the
    // count. A null owner counts as a live nut.
    if (counted != m_bCounted) {
        g_liveNutPickups += counted ? 1 : -1;
        m_bCounted = counted;
    }
}

std::int32_t NutPickup::GetLiveCount()
{
    return g_liveNutPickups;
}

std::uint16_t NutPickup::GetCollisionGroup(bool) const
{
    return NutGroup;
}

void NutPickup::Tick(const float seconds)
{
    m_fAge += seconds;
    Object* const owner = GetOwner();
    if (!owner || IsPickupGoing(*this))
        return;
    // The search stops once a target is set, so the nut does not switch players later. A target
    // given by the host starts the flight even before the delay is over.
    const bool looking = m_fAge > GetActivationDelay() && !m_bHasTarget;
    if (!looking && !m_bHasTarget)
        return;
    // Read once: a nut with a body takes its position from the body's pose.
    const Vector3D position = owner->GetPosition();
    if (looking) {
        // Every player in range is tried: the last one in the list wins.
        for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
            if (!*player || (*player)->IsDead())
                continue;
            const float distanceSquared = ((*player)->GetNutAttractionPoint() - position).LengthSquared();
            const float range = (*player)->GetNutAttractionRange();
            // Both sides are squared to spare a root: range 5 reaches a squared distance of 16, as
            // 25 >= 16. The sign test comes first because a range of -5 would also square to 25.
            if (range >= 0.0f && range * range >= distanceSquared)
                SetTargetPlayer(**player);
        }
    }
    if (!m_bHasTarget)
        return;
    // The handle is resolved anew each tick, and the player is then looked up in the list by that
    // object.
    const Object* const targetObject = m_hTargetPlayer.GetPtr();
    Player* target = nullptr;
    for (Player* const* player = Player::GetAllPlayersBegin(); targetObject && player != Player::GetAllPlayersEnd();
         ++player) {
        if (*player && (*player)->GetOwner() == targetObject) {
            target = *player;
            break;
        }
    }
    // A target that died, or left the game, takes the nut with it.
    if (!target || target->IsDead()) {
        DestroyPickupObject(owner);
        return;
    }
    FlyToTarget(*target, position, seconds);
}

void NutPickup::FlyToTarget(Player& target, const Vector3D& position, const float seconds)
{
    Object* const owner = GetOwner();
    const Vector3D offset = target.GetPosition() - position;
    // Arrival means being within the half diagonal of the player's box: half extents of 3, 4 and 0
    // give a reach of 5.
    if (offset.LengthSquared() <= target.GetHalfExtents().LengthSquared()) {
        OnPickup(target);
        return;
    }
    Vector3D direction = offset;
    direction.Normalize(NutDirectionEpsilon);
    const PlayerSettings* const settings = target.GetSettings();
    // Without settings the speed is 0, and the nut stays where it is.
    const Vector3D velocity = direction * (settings ? settings->nutGravityVelocity : 0.0f);
    if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent())) {
        actor->SetLinearVelocity(velocity);
        return;
    }
    // A nut without a body flies by itself, never past the player.
    Vector3D step = velocity * seconds;
    // At speed 20 and 0.5 s the step would be 10; with the player 3 away it is cut to 3.
    if (step.LengthSquared() > offset.LengthSquared())
        step = offset;
    owner->SetPosition(position + step);
}

void NutPickup::OnPickup(Player& player)
{
    if (IsPickupGoing(*this))
        return;
    if (IsAuthority()) {
        // The authority pays nothing out before the delay is over, and the nut remains for a later
        // tick. A peer without authority skips both the check and the payment and goes straight to
        // the base pickup.
        if (!(m_fAge > GetActivationDelay()))
            return;
        if (m_iValue > 0) {
            player.AddNuts(static_cast<std::uint32_t>(m_iValue));
            std::fprintf(stderr, "Loot: player %d collected %u nuts\n", player.GetPlayerID(),
                         static_cast<unsigned>(m_iValue));
        }
    }
    Pickup::OnPickup(player);
}

void NutPickup::SetTargetPlayer(Player& player)
{
    const Object* const playerObject = player.GetOwner();
    // Leaves before anything is stored, as the target is remembered through the handle of the
    // player's object.
    if (!playerObject)
        return;
    m_hTargetPlayer = playerObject->GetHandle();
    m_bHasTarget = true;
    Object* const owner = GetOwner();
    if (!owner)
        return;
    if (auto* const lifetime = dynamic_cast<LifetimeComponent*>(owner->GetComponentByType(ComponentTypes::Lifetime))) {
        lifetime->SetLifetime(AttractedLifetime);
        lifetime->Activate();
    }
    if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
        actor->SetCollisionGroup(AttractedGroup);
}

// Accepted from the host only. An id that matches no player removes the nut, much as Tick does
// when its target has gone.
void NutPickup::ClientSetTargetPlayer(const std::uint16_t playerNetworkId)
{
    if (!IsPickupCallFromHost()) {
        std::fprintf(stderr, "Loot: a nut target not sent by the host is refused\n");
        return;
    }
    if (Player* const player = FindPickupPlayerByNetworkId(playerNetworkId))
        SetTargetPlayer(*player);
    else
        DestroyPickupObject(GetOwner());
}

} // namespace Kestrum
