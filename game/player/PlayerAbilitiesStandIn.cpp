// The least of what the abilities use from the network movement, statistics, weapons, buffs and tutorial
// areas of the player.
#include "game/player/Player.h"

#include "core/objects/Object.h"
#include "game/player/PlayerMovementInternal.h"
#include "world/components/MovementComponent.h"

#include <utility>

namespace Kestrum {

namespace {

// Kill counts keyed by player pointer, with one slot for each possible player. The pointers are
// only compared, not followed, so an entry may outlast its player.
std::pair<const Player*, std::int32_t> g_robotKills[Player::MaxPlayers];

// Returns the player's counter, or null if there is none and add is false or no slot can be had.
// The pointer leads into the table, so writing through it changes the stored count.
std::int32_t* FindKills(const Player* player, bool add)
{
    for (auto& entry : g_robotKills) {
        if (entry.first == player)
            return &entry.second;
    }
    if (!add)
        return nullptr;
    for (auto& entry : g_robotKills) {
        bool listed = false;
        for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index)
            listed = listed || Player::GetPlayer(index) == entry.first;
        // A slot is free if it was never used or its player is no longer in the player list.
        // Taking it over drops the old count and starts from 0.
        if (!entry.first || !listed) {
            entry = {player, 0};
            return &entry.second;
        }
    }
    return nullptr;
}

} // namespace

void Player::SetRequestedCollisionHeight(const float height)
{
    // The request is stored even when there is no movement component or the height isn't positive;
    // only the box then stays as it is.
    m_fRequestedCollisionHeight = height;
    MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner());
    if (!movement || height <= 0.0f)
        return;
    const Vector3D extents = movement->GetExtents();
    if (extents.z == height)
        return;
    // The bottom of the box stays where it is.
    const Vector3D position = movement->GetPosition();
    movement->SetExtents(Vector3D(extents.x, extents.y, height));
    // Heights are half heights measured from the middle. At z 100 with extent 90 the bottom is at
    // 10; a new extent of 50 moves the middle to 100 - 90 + 50 = 60, and the bottom is still 10.
    movement->SetPosition(Vector3D(position.x, position.y, position.z - extents.z + height));
}

std::int32_t Player::GetNumRobotsKilled() const
{
    // Reading passes add as false, so asking for a count doesn't take up a slot.
    const std::int32_t* const kills = FindKills(this, false);
    return kills ? *kills : 0;
}

void Player::AddRobotKill()
{
    if (std::int32_t* const kills = FindKills(this, true))
        ++*kills;
}

float Player::GetDamageMultiplier(std::int32_t) const
{
    // A factor of 1 leaves the damage unchanged, whatever type is passed.
    return 1.0f;
}

float Player::GetBuffAmount(BuffType) const
{
    return 0.0f;
}

void Player::RaiseTutorialSlideEvent() {}

} // namespace Kestrum

namespace Kestrum {

void Player::TeleportToPosition(const Vector3D& position, bool, bool)
{
    // Only the position is applied; both flags are ignored, and without an owner nothing moves.
    if (Object* const owner = GetOwner())
        owner->SetPosition(position);
}

void Character::SetCollisionGroup(const std::uint16_t group)
{
    // Kept on the character too, so the group is remembered when there is no movement component to
    // pass it to.
    m_uCollisionGroup = group;
    if (MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner()))
        movement->SetCollisionGroup(group);
}

} // namespace Kestrum
