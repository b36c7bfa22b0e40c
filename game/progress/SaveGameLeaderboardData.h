#pragma once

#include "game/settings/GameSaveFile.h"

#include <cstdint>

namespace Kestrum {

// The game's leaderboard data of a user, titled as the settings file, holding per leaderboard name N the last
// known rank and score (N + "_rank", N + "_score") and the update time (N + "_updateTime"). Each accessor first
// waits for a running save or load of the file; a second write of a name overwrites the first.
class SaveGameLeaderboardData : public GameSaveFile {
public:
    static constexpr std::uint32_t DataVersion = 0;
    static constexpr const char* DetailsKey = "gearfall_save_leaderboard_details";

    SaveGameLeaderboardData(const PlatformContentRecord& record, std::uint32_t expectedVersion)
        : GameSaveFile(record, expectedVersion, SettingsFileTitleKey)
    {
    }

    struct Entry {
        std::uint32_t rank = 0;
        std::uint32_t score = 0;
    };
    // Each part 0 when missing or unreadable.
    Entry GetEntry(const String& leaderboard);
    bool SetEntry(const String& leaderboard, std::uint32_t rank, std::uint32_t score);
    // 0 when missing or unreadable.
    std::int32_t GetUpdateTime(const String& leaderboard);
    bool SetUpdateTime(const String& leaderboard, std::int32_t time);

private:
    static String MakeKey(const String& leaderboard, const char* suffix);
};

} // namespace Kestrum
