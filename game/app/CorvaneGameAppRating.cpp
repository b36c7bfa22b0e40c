#include "game/app/CorvaneGameApp.h"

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
#include <limits>

namespace Kestrum {

namespace {

// The session fills each local user's record with it.
std::int32_t GetLocalUserMatchmakingRating(const std::int32_t localUser)
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    return application ? application->GetMatchmakingRating(localUser) : 0;
}

// Weights come from data: a sum past the record's range is held at its largest value.
std::int32_t ClampRating(const std::int64_t rating)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(rating, 0, std::numeric_limits<std::int32_t>::max()));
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
    const std::int32_t experience = user == 0 && m_localCareerStats ? m_localCareerStats->fields[CareerStats::ExperienceField] : 0;
    return static_cast<std::int32_t>(GetPlayerLevelForExperience(static_cast<std::uint32_t>(std::max(experience, 0))));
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
    return ClampRating(std::int64_t{GetPlayerLevel(user)} * options->levelRatingWeight +
                       std::int64_t{GetHighestItemLevel(user)} * options->itemRatingWeight);
}

// The largest rating (stored beside the provider) counts every tier above the base one five times; the search
// step is the divisor the quick match's target is scaled by.
void CorvaneGameApp::InstallMatchmakingRating()
{
    SessionInterface* const session = GetEngine().GetSession();
    const GameSettings* const options = GameSettings::GetInstance();
    if (!session)
        return;
    session->SetPlayerLevelProvider(&GetLocalUserMatchmakingRating);
    std::int32_t largest = 0;
    std::int32_t searchStep = 0;
    if (options) {
        const std::int64_t levelWeight = options->levelRatingWeight;
        const std::int64_t itemWeight = options->itemRatingWeight;
        const std::int64_t excessTiers =
            std::max<std::int64_t>(0, (std::int64_t{m_levelSettings->GetMaxItemTier()} - options->maxPlayerLevelBaseItemLevel) * 5);
        largest = ClampRating(std::int64_t{GetMaxPlayerLevel()} * levelWeight + excessTiers * itemWeight);
        searchStep = ClampRating((levelWeight + itemWeight) * options->ratingSearchIncrementLevels);
    }
    session->SetAverageLevelProvider(&GetAverageSessionPlayerRating, largest, searchStep);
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
