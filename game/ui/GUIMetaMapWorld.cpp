/*
 * Connects the world map to the running game: each call fetches the players, session or services
 * it needs at that moment and keeps none of them. Calls that take a user reach the game by
 * different routes: profile and legend go through the list of Player objects, the driver mark
 * through the session's own record, and saves through the mission-select service. When the player,
 * session or service is absent, a query gives null, false, zero or an empty key and a request does
 * nothing, so callers need no check of their own beforehand.
 */
#include "game/ui/GUIMetaMapWorld.h"

#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "game/services/GameServices.h"
#include "game/services/MissionSelectService.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerSettings.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/ui/GUILevelSelect.h"

#include <cstdio>

namespace Kestrum {

namespace {

// The local player of a user of this machine; null when the user has none.
Player* FindLocalPlayer(const std::int32_t user)
{
    // The cast makes one comparison cover both ends of the range: -1 becomes 4294967295 and is
    // refused like a number past the last slot. It also keeps the cast in the loop from turning a
    // negative user into an index.
    if (static_cast<std::uint32_t>(user) >= static_cast<std::uint32_t>(LocalUserIndex::Count))
        return nullptr;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        // The local test comes first because the list also holds remote players, and only a local
        // one is to be matched by its user index.
        if ((*player)->IsLocalPlayer() && (*player)->GetLocalUserIndex() == static_cast<std::uint32_t>(user))
            return *player;
    }
    return nullptr;
}

// Null both before the application exists and while its engine has no session; callers test the
// result once for both cases.
const SessionInterface* GetSession()
{
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetSession() : nullptr;
}

class GameMetaMapWorld final : public MetaMapWorld {
public:
    const AdventureList* GetAdventureList() const override
    {
        const LevelService* const level = GameServices::Level();
        return level ? level->GetAdventureList() : nullptr;
    }

    PlayerProfile* FindPlayerProfile(const std::int32_t user) const override
    {
        Player* const player = FindLocalPlayer(user);
        return player ? &player->GetProfile() : nullptr;
    }

    // The name the HUD shows: the session record's; the session index is the player's slot, which the HUD's
    // colours follow.
    bool GetPlayerLegend(const std::int32_t user, String& name, std::uint32_t& level,
                         std::int32_t& sessionIndex) const override
    {
        // Name and slot come from the session record, but the level comes from the Player, so a
        // user without a Player gets false and the three outputs stay as they were.
        const Player* const player = FindLocalPlayer(user);
        if (!player)
            return false;
        const SessionPlayerHandle session = player->GetSessionPlayerHandle();
        name = session.GetName();
        level = player->GetPlayerLevel();
        // A record without a slot falls back on the player's own session slot, so the index is
        // filled in either case.
        sessionIndex = session.HasPlayerSlot() ? session.GetPlayerSlot()
                                               : static_cast<std::int32_t>(player->GetSessionSlot());
        return true;
    }

    String GetPlayerColorLabel(const std::int32_t sessionIndex) const override
    {
        // The fallback is declared in this scope so that the reference below stays valid until the
        // label is returned, even without a level service.
        const PlayerSettings defaults;
        const LevelService* const level = GameServices::Level();
        const PlayerSettings& settings = level ? level->GetLevelSettings().GetPlayerSettings() : defaults;
        // Index 2 gives hudColor2, while 0, 4 or -1 all end at hudColor0, so an index outside the
        // colours still gets a label.
        switch (sessionIndex) {
        case 1: return settings.hudColor1;
        case 2: return settings.hudColor2;
        case 3: return settings.hudColor3;
        default: return settings.hudColor0;
        }
    }

    void CollectProfiles(AdventureList::ProfileList& profiles) const override
    {
        Player::CollectProfiles(profiles);
    }

    bool AreAllPlayersLocal() const override { return Player::AreAllPlayersLocal(); }

    MissionKey GetSessionMission() const override
    {
        const LevelService* const level = GameServices::Level();
        return level ? level->GetCurrentMissionKey() : MissionKey();
    }

    // Counts through the session and not through Player objects, so the number need not match the
    // users for whom FindLocalPlayer finds a player.
    std::uint32_t GetNumLocalPlayers() const override
    {
        const SessionInterface* const session = GetSession();
        return session ? session->CountLocalPlayerUsers() : 0u;
    }

    std::uint32_t GetPlayerCount() const override { return Player::GetPlayerCount(); }

    // The session sends the changed record to the host, which passes it to every peer.
    void SetDriverMark(const std::int32_t user, const bool driving) override
    {
        if (static_cast<std::uint32_t>(user) >= static_cast<std::uint32_t>(LocalUserIndex::Count))
            return;
        const SessionPlayerHandle player = FindSessionPlayerByLocalUser(user);
        // Writing only on a real change lets callers repeat the call freely: a second call with
        // the same value neither logs nor touches the record again.
        if (!player.IsValid() || player.GetFlag() == driving)
            return;
        std::fprintf(stderr, "Corvane: user %d %s the world map\n", user, driving ? "drives" : "stops driving");
        player.SetFlag(driving);
    }

    // The namespace qualifier is needed: without it the name would resolve to this method, which
    // would then call itself without end.
    void SetLevelSelectInteraction(const bool enabled) override { Kestrum::SetLevelSelectInteraction(enabled); }

    void RequestMission(const MissionKey& key) override
    {
        if (MissionSelectService* const missions = GameServices::MissionSelect())
            missions->RequestMission(key);
    }

    bool IsSaveSlotReady(const std::int32_t user) const override
    {
        const MissionSelectService* const missions = GameServices::MissionSelect();
        // The range is tested before the cast value is handed on, so the service gets only valid
        // user slots; a bad user counts as not ready.
        return missions && static_cast<std::uint32_t>(user) < static_cast<std::uint32_t>(LocalUserIndex::Count) &&
               missions->IsSaveSlotReady(static_cast<std::uint32_t>(user));
    }

    void SaveProfile(const std::int32_t user) override
    {
        MissionSelectService* const missions = GameServices::MissionSelect();
        if (missions && static_cast<std::uint32_t>(user) < static_cast<std::uint32_t>(LocalUserIndex::Count))
            missions->SaveProfile(static_cast<std::uint32_t>(user));
    }

    // Without the service the call stops before leaderboardId is written, so the caller may read
    // it only after true.
    bool GetLeaderboardIdForMission(const MissionKey& key, const std::uint32_t playerCount,
                                    const std::uint32_t difficulty, std::int32_t& leaderboardId) const override
    {
        const MissionSelectService* const missions = GameServices::MissionSelect();
        return missions && missions->GetLeaderboardIdForMission(key, playerCount, difficulty, leaderboardId);
    }

    void ShowLeaderboard(const std::int32_t user, const std::int32_t leaderboardId, const std::int32_t filter) override
    {
        ShowLeaderboardsForDevice(user, leaderboardId, filter);
    }
};

} // namespace

// The object is built on the first call and lives until the program ends, so the reference may be
// kept. It has no data members, so all callers can share it.
MetaMapWorld& GetGameMetaMapWorld()
{
    static GameMetaMapWorld world;
    return world;
}

} // namespace Kestrum
