#pragma once

#include <cstdint>

namespace Kestrum {

// The level state of the game application.
enum class LevelState : std::int32_t {
    Idle = 0,
    MissionPending = 1,
    BeginLoad = 2,
    WaitForClients = 3,
    Loading = 4,
    Playing = 5,
};

// What the level flow sees in one frame.
struct LevelFlowInput {
    std::int32_t state = 0;
    bool authority = true;
    // Every client reported the level loaded and the session is not busy.
    bool clientsLoaded = true;
    bool pendingMissionValid = false;
    bool pendingDiffersFromCurrent = false;
    bool missionChangeRequested = false;
    bool inVan = false;
    // Local players without a player object in the level, waiting to be created.
    bool playersToCreate = false;
    bool playersExist = false;
    bool launchIntoTutorial = false;
};

// What the level flow does in that frame, in this order: announce, load, end the level, begin play; then
// the state becomes next.
struct LevelFlowStep {
    std::int32_t next = 0;
    bool announceMission = false;
    bool loadLevel = false;
    bool createPlayers = false;
    bool beginGameplay = false;
    bool endLevel = false;
    bool endLevelChanged = false;
    bool showLoadingScreen = false;
};

LevelFlowStep DecideLevelFlow(const LevelFlowInput& input);

} // namespace Kestrum
