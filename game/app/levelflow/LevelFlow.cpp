/*
 * Turns a snapshot of one frame into the actions and next state of the level flow. It keeps
 * nothing between calls, so the caller must feed the returned next value back in as the state. A
 * level runs from Idle through MissionPending and BeginLoad to Playing, with the authority
 * stopping in WaitForClients on the way, and goes back to Idle when it ends.
 */
#include "game/app/levelflow/LevelFlow.h"

namespace Kestrum {

LevelFlowStep DecideLevelFlow(const LevelFlowInput& input)
{
    LevelFlowStep step;
    // Staying put is the default: a state whose conditions do not hold, or a value outside the
    // enum, repeats with no action set.
    step.next = input.state;
    switch (static_cast<LevelState>(input.state)) {
    case LevelState::Idle:
        if (input.pendingMissionValid) {
            step.next = static_cast<std::int32_t>(LevelState::MissionPending);
            step.announceMission = input.authority;
            step.showLoadingScreen = input.pendingDiffersFromCurrent;
        }
        break;
    case LevelState::MissionPending:
        step.next = static_cast<std::int32_t>(LevelState::BeginLoad);
        break;
    case LevelState::BeginLoad:
        step.loadLevel = true;
        if (input.authority) {
            step.next = static_cast<std::int32_t>(LevelState::WaitForClients);
        } else {
            step.beginGameplay = true;
            step.next = static_cast<std::int32_t>(LevelState::Playing);
        }
        break;
    case LevelState::WaitForClients:
        if (input.authority && input.clientsLoaded) {
            step.createPlayers = input.playersToCreate;
            if (input.playersToCreate || input.inVan || input.launchIntoTutorial) {
                step.beginGameplay = true;
                step.next = static_cast<std::int32_t>(LevelState::Playing);
            }
        } else if (input.missionChangeRequested) {
            step.endLevel = true;
            step.endLevelChanged = input.pendingDiffersFromCurrent;
            step.next = static_cast<std::int32_t>(LevelState::Idle);
        }
        break;
    case LevelState::Loading:
        break;
    case LevelState::Playing:
        if (input.missionChangeRequested) {
            step.endLevel = true;
            step.endLevelChanged = input.pendingDiffersFromCurrent;
            step.showLoadingScreen = input.pendingDiffersFromCurrent;
            // A restart also passes through Idle, where a valid pending mission starts the next
            // load. If that mission is the current one, both flags above stay false.
            step.next = static_cast<std::int32_t>(LevelState::Idle);
        } else if (input.authority && input.inVan && input.playersToCreate) {
            step.createPlayers = true;
            step.beginGameplay = true;
        }
        break;
    }
    return step;
}

} // namespace Kestrum
