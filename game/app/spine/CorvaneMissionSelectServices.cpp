/*
 * Forwards mission requests and profile saves to the application, and finds a mission's
 * leaderboard through the title manager. Nothing is cached, so an answer holds only for the moment
 * of the call.
 */
#include "game/app/spine/CorvaneMissionSelectServices.h"

#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/progress/SaveGameSlot.h"

namespace Kestrum {

void CorvaneMissionSelectServices::RequestMission(const MissionKey& key)
{
    m_application.RequestMission(key);
}

bool CorvaneMissionSelectServices::IsInVan() const
{
    return m_application.IsInVan();
}

bool CorvaneMissionSelectServices::IsSaveSlotReady(const std::uint32_t user) const
{
    return m_application.IsSaveSlotReady(user);
}

void CorvaneMissionSelectServices::SaveProfile(const std::uint32_t user)
{
    m_application.SaveProfile(user);
}

void CorvaneMissionSelectServices::LoadOrSaveProfile(const std::uint32_t user)
{
    // NoUser is the upper bound of the valid users; it and all higher numbers are dropped without
    // a report.
    if (user < CorvaneGameApp::NoUser)
        m_application.LoadOrSaveProfileOfUser(user);
}

bool CorvaneMissionSelectServices::IsProfileSaveBusy(const std::uint32_t user) const
{
    const SaveGameSlot* const slot = user < CorvaneGameApp::NoUser ? m_application.GetSaveGameSlot(user) : nullptr;
    // False also covers an invalid user or a missing slot, so it doesn't prove that a save can
    // start.
    return slot && slot->IsBusy();
}

// Leaves leaderboardId untouched when it returns false. A player count of 0 passes the range check
// but matches no board, so it fails in the lookup.
bool CorvaneMissionSelectServices::GetLeaderboardIdForMission(const MissionKey& key, const std::uint32_t playerCount,
                                                              const std::uint32_t difficulty,
                                                              std::int32_t& leaderboardId) const
{
    CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager();
    // Four players at most share a game; the boards know no more.
    if (!titles || difficulty > 2 || playerCount > 4)
        return false;
    return titles->GetLeaderboardIdForMission(key, static_cast<std::int32_t>(playerCount),
                                              static_cast<std::int32_t>(difficulty), leaderboardId);
}

} // namespace Kestrum
