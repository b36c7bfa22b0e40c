#include "game/app/spine/CorvaneGameApp.h"

#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/progress/SaveGameSlot.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"

#include <algorithm>

namespace Kestrum {

namespace {

// The session fills each local user's record with it.
std::int32_t GetLocalUserMatchmakingRating(const std::int32_t localUser)
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    return application ? application->GetMatchmakingRating(localUser) : 0;
}

} // namespace

// Both come from the user's save slot, read without waiting for a running save; a user without a slot counts
// with level 0 and no excess.
std::int32_t CorvaneGameApp::GetPlayerLevel(const std::int32_t user) const
{
    const SaveGameSlot* const slot = user >= 0 ? GetSaveGameSlot(static_cast<std::uint32_t>(user)) : nullptr;
    return slot ? static_cast<std::int32_t>(slot->GetSavedPlayerLevel()) : 0;
}

std::int32_t CorvaneGameApp::GetExcessItemTier(const std::int32_t user) const
{
    const SaveGameSlot* const slot = user >= 0 ? GetSaveGameSlot(static_cast<std::uint32_t>(user)) : nullptr;
    if (!slot || !m_levelSettings)
        return 0;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(slot->GetSavedExcessTier(*m_levelSettings), 0x7FFFFFFFu));
}

std::int32_t CorvaneGameApp::GetMatchmakingRating(const std::int32_t user) const
{
    const GameSettings* const options = GameSettings::GetInstance();
    if (!options)
        return 0;
    return options->ComputeMatchmakingRating(GetPlayerLevel(user), GetExcessItemTier(user));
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
        options ? options->ComputeMatchmakingRating(
                      static_cast<std::int32_t>(GetMaxPlayerLevel()),
                      static_cast<std::int32_t>(std::min<std::uint32_t>(
                          SaveGameSlot::GetMaxExcessTierRating(*m_levelSettings), 0x7FFFFFFFu)))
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
