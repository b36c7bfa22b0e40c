#include "game/ui/GUIMetaMapWorld.h"

#include "game/progress/MissionKey.h"

namespace Kestrum {

namespace {

class GameMetaMapWorld final : public MetaMapWorld {
public:
    const AdventureList* GetAdventureList() const override { return nullptr; }
    PlayerProfile* FindPlayerProfile(std::int32_t) const override { return nullptr; }
    bool GetPlayerLegend(std::int32_t, String&, std::uint32_t&, std::int32_t&) const override { return false; }
    String GetPlayerColorLabel(std::int32_t) const override { return String("HUDColor0"); }
    void CollectProfiles(AdventureList::ProfileList& profiles) const override { profiles.Clear(); }
    bool AreAllPlayersLocal() const override { return true; }
    MissionKey GetSessionMission() const override { return MissionKey(); }
    std::uint32_t GetNumLocalPlayers() const override { return 0; }
    std::uint32_t GetPlayerCount() const override { return 0; }
    void SetDriverMark(std::int32_t, bool) override {}
    void SetLevelSelectInteraction(bool) override {}
    void RequestMission(const MissionKey&) override {}
    bool IsSaveSlotReady(std::int32_t) const override { return false; }
    void SaveProfile(std::int32_t) override {}
    bool GetLeaderboardIdForMission(const MissionKey&, std::uint32_t, std::uint32_t,
                                    std::int32_t& leaderboardId) const override
    {
        leaderboardId = -1;
        return false;
    }
    void ShowLeaderboard(std::int32_t, std::int32_t, std::int32_t) override {}
};

} // namespace

MetaMapWorld& GetGameMetaMapWorld()
{
    static GameMetaMapWorld world;
    return world;
}

} // namespace Kestrum
