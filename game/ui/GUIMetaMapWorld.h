#pragma once

#include "core/text/String.h"
#include "game/progress/AdventureList.h"

#include <cstdint>

namespace Kestrum {

class MissionKey;
class PlayerProfile;

// What the world map reads of and asks of the game around it. The running game's form (GetGameMetaMapWorld) reaches
// the players, the session, the adventure list and the application; tests put their own in its place. A user is a
// local user slot 0 to 3.
class MetaMapWorld {
public:
    virtual ~MetaMapWorld() = default;

    // Null without a list.
    virtual const AdventureList* GetAdventureList() const = 0;

    // The profile of the user's player; null when the user has no player (left, not yet spawned).
    virtual PlayerProfile* FindPlayerProfile(std::int32_t user) const = 0;
    // The name, level and session index of the user's player; false when the user has no player.
    virtual bool GetPlayerLegend(std::int32_t user, String& name, std::uint32_t& level,
                                 std::int32_t& sessionIndex) const = 0;
    // The player settings' colour label ("HUDColor0" to "HUDColor3") for a session index 1, 2 or 3, else the
    // first's.
    virtual String GetPlayerColorLabel(std::int32_t sessionIndex) const = 0;
    // The profiles of every player of the game, local or not: "unlocked for some player".
    virtual void CollectProfiles(AdventureList::ProfileList& profiles) const = 0;
    // Every player of the game plays on this machine.
    virtual bool AreAllPlayersLocal() const = 0;
    // The session's current mission.
    virtual MissionKey GetSessionMission() const = 0;
    virtual std::uint32_t GetNumLocalPlayers() const = 0;
    // The players of the game, local or not.
    virtual std::uint32_t GetPlayerCount() const = 0;

    // Sets or clears the driver mark: the flag of the user's session-player record, which the session carries to
    // every peer.
    virtual void SetDriverMark(std::int32_t user, bool driving) = 0;
    // The van's level-select terminal.
    virtual void SetLevelSelectInteraction(bool enabled) = 0;

    virtual void RequestMission(const MissionKey& key) = 0;
    virtual bool IsSaveSlotReady(std::int32_t user) const = 0;
    virtual void SaveProfile(std::int32_t user) = 0;
    virtual bool GetLeaderboardIdForMission(const MissionKey& key, std::uint32_t playerCount,
                                            std::uint32_t difficulty, std::int32_t& leaderboardId) const = 0;
    // The leaderboard menu for the user on that board and filter (0 friends); the user not signed in online is
    // told so instead.
    virtual void ShowLeaderboard(std::int32_t user, std::int32_t leaderboardId, std::int32_t filter) = 0;
};

// The running game's world.
MetaMapWorld& GetGameMetaMapWorld();

} // namespace Kestrum
