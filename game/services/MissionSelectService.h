#pragma once

#include <cstdint>

namespace Kestrum {

class MissionKey;

// What the world map and the level select ask of the application. A user is a local user slot 0 to 3.
class MissionSelectService {
public:
    virtual ~MissionSelectService() = default;

    // The mission for the whole session: a client asks the host, the host starts it (after handing it to the
    // clients when they must have it first). The caller closes its menu right after.
    virtual void RequestMission(const MissionKey& key) = 0;
    // The current mission is the van.
    virtual bool IsInVan() const = 0;
    // The user's save slot can take a save now.
    virtual bool IsSaveSlotReady(std::uint32_t user) const = 0;
    // Saves the profile of the user's player.
    virtual void SaveProfile(std::uint32_t user) = 0;
    // The direct path when the slot cannot take a save: the slot loads the profile the first time, later takes
    // it from the player.
    virtual void LoadOrSaveProfile(std::uint32_t) {}
    // The user's profile slot is still reading or writing.
    virtual bool IsProfileSaveBusy(std::uint32_t) const { return false; }
    // The leaderboard of a mission for a player count and a difficulty (0 normal, 1 hard, 2 insane); false when
    // there is none.
    virtual bool GetLeaderboardIdForMission(const MissionKey& key, std::uint32_t playerCount,
                                            std::uint32_t difficulty, std::int32_t& leaderboardId) const = 0;
};

} // namespace Kestrum
