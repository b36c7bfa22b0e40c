#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "game/progress/MissionKey.h"

#include <cstdint>

namespace Kestrum {

class AdventureList;
class CSVTable;
class FilePath;
class String;

// One of the quick match's mission lists: a CSV file whose rows "1" to "100" name an adventure
// ("AdventureName") and the level of one of its missions ("MissionName").
class QuickmatchMissionList {
public:
    static constexpr std::uint32_t FirstEntry = 1;
    static constexpr std::uint32_t LastEntry = 100;

    using Missions = Vector<MissionKey, MemoryBudgets::Game>;

    // Reads the file against the adventures; true when it names at least one mission.
    bool Load(const FilePath& file, const AdventureList& adventures);
    // The same from a parsed table; the list's name comes from the file name (folder and extension cut).
    bool Read(const CSVTable& table, const String& fileName, const AdventureList& adventures);

    // Interned, lower case; empty until read.
    HString GetName() const { return m_name; }
    void SetName(HString name) { m_name = name; }
    // The mean difficulty rating of the missions (whole part); 0 until read.
    std::uint32_t GetAverageDifficultyRating() const { return m_averageDifficultyRating; }
    void SetAverageDifficultyRating(std::uint32_t rating) { m_averageDifficultyRating = rating; }
    // In row order.
    const Missions& GetMissions() const { return m_missions; }
    void AddMission(const MissionKey& key) { m_missions.PushBack(key); }

private:
    HString m_name;
    std::uint32_t m_averageDifficultyRating = 0;
    Missions m_missions;
};

} // namespace Kestrum
