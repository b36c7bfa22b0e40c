#include "game/app/spine/CorvaneMissionSelectServices.h"

#include "game/app/spine/CorvaneGameApp.h"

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

bool CorvaneMissionSelectServices::GetLeaderboardIdForMission(const MissionKey&, std::uint32_t, std::uint32_t,
                                                              std::int32_t& leaderboardId) const
{
    leaderboardId = -1;
    return false;
}

} // namespace Kestrum
