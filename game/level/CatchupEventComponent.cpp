/*
 * Teleports players to a destination object, at once or after a countdown. Without a delay
 * CanActivate answers true and leaves the move to ClientActivate. With one it answers false,
 * starts the countdown and marks players, and Tick calls ClientActivate when the time is up. Who
 * really moves is decided only then, by ShouldMove, so a marked player may end up staying.
 * OnPostLoad resolves the destination from the name read by LoadSettings and must come after it.
 */
#include "game/level/CatchupEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "world/components/LevelComponentFactory.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

CatchupEventComponent::CatchupEventComponent() : EventComponent(String("Unknown CatchupEventComponent"))
{
    // Set here so that a "DelaySeconds" key, read later, can still replace the level's default.
    if (const LevelService* const level = GameServices::Level())
        m_fDelay = level->GetLevelSettings().GetDefaultCatchupEventDelay();
}

CatchupEventComponent::~CatchupEventComponent() = default;

void CatchupEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    section.GetValue(String("Destination"), m_destinationName);
    section.GetValue(String("DelaySeconds"), m_fDelay);
    section.GetValue(String("IgnorePlayersWithinDistance"), m_fIgnoreDistance);
    section.GetValue(String("LocalOnly"), m_bLocalOnly);
    section.GetValue(String("DeadPlayersOnly"), m_bDeadPlayersOnly);
    section.GetValue(String("OffScreenPlayers"), m_bOffScreenPlayers);
    // Applied after all keys are read, so it wins over them. ShouldMove refuses dead players in
    // this mode, so combining it with dead-only would move nobody.
    if (m_bOffScreenPlayers) {
        m_bLocalOnly = true;
        m_bDeadPlayersOnly = false;
    }
}

void CatchupEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    // Emptied first, so a name that matches nothing leaves no destination and ClientActivate moves
    // nobody.
    m_destination = ObjectHandle();
    const Object* const owner = GetOwner();
    if (!owner)
        return;
    if (m_destinationName.IsEmpty()) {
        m_destination = owner->GetHandle();
        return;
    }
    if (const Object* const target = SceneManager::FindObjectNear(*owner, m_destinationName))
        m_destination = target->GetHandle();
}

void CatchupEventComponent::Tick(const float seconds)
{
    // Negative means idle. A delay of 1 s with frames of 0.4 s goes 0.6, 0.2, -0.2 and fires on
    // the third.
    if (m_fCountdown < 0.0f)
        return;
    m_fCountdown -= seconds;
    if (m_fCountdown <= 0.0f) {
        // Idle before moving anyone: a countdown that lands on 0 exactly fires once.
        m_fCountdown = -1.0f;
        // Called directly; asking CanActivate again would only restart the countdown.
        ClientActivate();
    }
}

bool CatchupEventComponent::PassesMarkFilter(const Player& player) const
{
    if (m_bLocalOnly && !player.IsLocalPlayer())
        return false;
    return !m_bDeadPlayersOnly || player.IsDead();
}

bool CatchupEventComponent::CanActivate()
{
    if (!GameServices::IsAuthority() && !m_bLocalOnly)
        return false;
    if (m_fDelay <= 0.0f)
        return true;
    // Firing again during the delay starts the countdown over.
    m_fCountdown = m_fDelay;
    const Object* const destination = m_destination.GetPtr();
    // Off-screen players get no marks: whether they are off screen is only tested when the delay
    // ends.
    if (!destination || m_bOffScreenPlayers)
        return false;
    const Vector3D target = destination->GetPosition();
    for (Player* const* it = Player::GetAllPlayersBegin(); it != Player::GetAllPlayersEnd(); ++it) {
        if (*it && PassesMarkFilter(**it))
            (*it)->SetPendingTeleport(target, m_fIgnoreDistance, GetOwner() ? GetOwner()->GetHandle() : ObjectHandle());
    }
    return false;
}

bool CatchupEventComponent::ShouldMove(const Player& player, const Vector3D& destination) const
{
    const Object* const body = player.GetOwner();
    if (!body)
        return false;
    bool move = false;
    if (m_bOffScreenPlayers) {
        move = player.IsOffScreen();
    } else {
        // Compares squares, which saves the root. The limit itself counts as near: with distance 5
        // an offset of (3, 4, 0) gives 25 > 25, so the player stays.
        const Vector3D offset = body->GetPosition() - destination;
        move = offset.LengthSquared() > m_fIgnoreDistance * m_fIgnoreDistance;
    }
    if (player.IsDead() && m_bOffScreenPlayers)
        return false;
    if (!player.IsDead() && m_bDeadPlayersOnly)
        return false;
    return move;
}

void CatchupEventComponent::ClientActivate()
{
    const Object* const destinationObject = m_destination.GetPtr();
    if (!destinationObject)
        return;
    const Vector3D destination = destinationObject->GetPosition();
    for (Player* const* it = Player::GetAllPlayersBegin(); it != Player::GetAllPlayersEnd(); ++it) {
        Player* const player = *it;
        if (!player || (m_bLocalOnly && !player->IsLocalPlayer()))
            continue;
        if (ShouldMove(*player, destination)) {
            if (player->IsDead())
                player->Revived(false);
            std::fprintf(stderr, "Level: catch-up teleport of player %d to (%.0f, %.0f, %.0f)\n",
                         player->GetPlayerID(), static_cast<double>(destination.x),
                         static_cast<double>(destination.y), static_cast<double>(destination.z));
            player->TeleportToPosition(destination, true, !m_bOffScreenPlayers);
        }
        // Also reached by players who were not moved, such as one who came within the ignore
        // distance during the delay; their mark would otherwise remain.
        player->ClearPendingTeleport();
    }
}

Component* CatchupEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<CatchupEventComponent>(object);
}

} // namespace Kestrum
