/*
 * Answers a game mode's queries from fixed values or from public fields the test sets, and appends
 * the name of each request to one list, so a test can check which requests were made and in what
 * order.
 */
#pragma once

#include "game/modes/GameMode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Test {

// What the application would do for a game mode, recorded by name; offline, no leaderboard, no signed-in user.
class RecordingModeHost final : public GameModeHost {
public:
    GameMode* GetGameMode() const override { return mode; }
    bool IsHubLevel() const override { return false; }
    bool IsQuickMatchActive() const override { return quickMatch; }
    void AdvanceQuickMatch() override { calls.push_back("AdvanceQuickMatch"); }
    void RequestLevelReload() override { calls.push_back("RequestLevelReload"); }
    void RequestLevelComplete() override { calls.push_back("RequestLevelComplete"); }
    void ExitToLobby() override { calls.push_back("ExitToLobby"); }
    bool GetLeaderboardIdForCurrentGame(std::int32_t&) override { return false; }
    bool GetSignedInLocalUser(std::uint32_t&) const override { return false; }
    bool IsLootOutstanding() const override { return lootOutstanding; }

    GameMode* mode = nullptr;
    bool quickMatch = false;
    bool lootOutstanding = false;
    // Nothing here empties the list, so a test clears it before checking a later step by itself.
    std::vector<std::string> calls;
};

} // namespace Kestrum::Test
