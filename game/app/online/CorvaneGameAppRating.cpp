#include "game/app/spine/CorvaneGameApp.h"

#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/player/Player.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/WeaponSettings.h"
#include "online/CareerStats.h"

#include <algorithm>

namespace Kestrum {

namespace {

// The session fills each local user's record with it.
std::int32_t GetLocalUserMatchmakingRating(const std::int32_t localUser)
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    return application ? application->GetMatchmakingRating(localUser) : 0;
}

const Player* FindLocalPlayerOfUser(const std::int32_t user)
{
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        const Player* const player = Player::GetPlayer(index);
        if (player && player->IsLocalPlayer() && player->GetLocalUserIndex() == static_cast<std::uint32_t>(user))
            return player;
    }
    return nullptr;
}

} // namespace

// The local profile is that of the first user signed in; another user counts with no experience.
std::int32_t CorvaneGameApp::GetPlayerLevel(const std::int32_t user) const
{
    if (user < 0 || static_cast<std::uint32_t>(user) >= NoUser)
        return 0;
    const std::uint32_t experience = user == 0 && m_localCareerStats ? m_localCareerStats->careerExperience : 0u;
    return static_cast<std::int32_t>(GetPlayerLevelForExperience(experience));
}

// The highest tier among the weapons the user's profile owns and the items the user's player wears; 0 while the
// user has no player.
std::int32_t CorvaneGameApp::GetHighestItemLevel(const std::int32_t user) const
{
    const Player* const player = FindLocalPlayerOfUser(user);
    if (!player)
        return 0;
    std::int32_t highest = 0;
    for (const HString weapon : player->GetProfile().GetUnlockedWeapons()) {
        if (const WeaponSettings* const settings = m_levelSettings->GetWeaponSettings(weapon))
            highest = std::max(highest, settings->GetTier());
    }
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot) {
        if (player->GetEquippedItems().IsSlotFilled(slot))
            highest = std::max(highest, player->GetEquippedItems().GetItem(slot).GetTier());
    }
    return highest;
}

std::int32_t CorvaneGameApp::GetMatchmakingRating(const std::int32_t user) const
{
    const GameSettings* const options = GameSettings::GetInstance();
    if (!options)
        return 0;
    return options->ComputeMatchmakingRating(GetPlayerLevel(user), GetHighestItemLevel(user));
}

// The quick match scales the players' average rating by the second number stored with the provider. Scaled by
// the search step, a rating past one step would aim past the hardest mission; it is scaled by the largest rating a
// player can reach, and the step goes first.
void CorvaneGameApp::InstallMatchmakingRating()
{
    SessionInterface* const session = GetEngine().GetSession();
    const GameSettings* const options = GameSettings::GetInstance();
    if (!session)
        return;
    session->SetPlayerLevelProvider(&GetLocalUserMatchmakingRating);
    const std::int32_t largest =
        options ? options->GetMaxMatchmakingRating(static_cast<std::int32_t>(GetMaxPlayerLevel()),
                                                   m_levelSettings->GetMaxItemTier())
                : 0;
    const std::int32_t searchStep = options ? options->GetRatingSearchStep() : 0;
    session->SetAverageLevelProvider(&GetAverageSessionPlayerRating, searchStep, largest);
    // Records filled before the provider was there carry no rating yet.
    for (std::uint32_t user = 0; user < NoUser; ++user)
        RefreshMatchmakingRating(user);
}

void CorvaneGameApp::RefreshMatchmakingRating(const std::uint32_t user)
{
    SessionInterface* const session = GetEngine().GetSession();
    if (!session || user >= NoUser)
        return;
    const SessionPlayerHandle player = session->FindPlayerByLocalUser(static_cast<std::int32_t>(user));
    const std::int32_t rating = GetMatchmakingRating(static_cast<std::int32_t>(user));
    if (player.IsValid() && player.GetLevel() != rating)
        session->SetPlayerLevel(player, rating);
}

} // namespace Kestrum
