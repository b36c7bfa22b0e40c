/*
 * Builds a quick-match list from a CSV table whose numbered rows each name an adventure and a
 * level. Load parses the file and hands the table to Read, which turns each row into the key of a
 * matching mission from the adventure list and skips rows that match none. The list counts as read
 * only if at least one mission was found; its average difficulty and name are set then.
 */
#include "game/progress/QuickmatchMissionList.h"

#include "core/files/FilePath.h"
#include "core/files/Path.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/text/String.h"
#include "game/progress/AdventureList.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Rows past the last entry are looked for this far, only to say that they are not read.
constexpr std::uint32_t QuickmatchRowProbeEnd = 1000;

bool GetQuickmatchCell(const CSVTable& table, const std::uint32_t entry, const char* const column, String& text)
{
    String row;
    row.Printf("%u", entry);
    CSVTableKey key;
    key.Add(row);
    key.Add(String(column));
    // An empty cell counts as missing.
    return table.GetString(key, text) && !text.IsEmpty();
}

} // namespace

bool QuickmatchMissionList::Load(const FilePath& file, const AdventureList& adventures)
{
    // Cleared before the file is tried, so a failed load leaves no missions from an earlier one.
    m_missions.Clear();
    CSVTable table;
    CSVFile reader;
    if (!file.IsValid() || !reader.Parse(table, file, 1, 0))
        return false;
    return Read(table, file.GetAbsoluteFilename(), adventures);
}

bool QuickmatchMissionList::Read(const CSVTable& table, const String& fileName, const AdventureList& adventures)
{
    m_missions.Clear();
    std::uint64_t ratingSum = 0;
    for (std::uint32_t entry = FirstEntry; entry <= LastEntry; ++entry) {
        String adventureName;
        String levelName;
        // An incomplete row is skipped and does not end the list, so gaps in the numbering are
        // allowed.
        if (!GetQuickmatchCell(table, entry, "AdventureName", adventureName) ||
            !GetQuickmatchCell(table, entry, "MissionName", levelName))
            continue;
        // Names no adventure or level has are not interned.
        const HString adventure = HString::Find(adventureName.CStr());
        const HString level = HString::Find(levelName.CStr());
        const auto found = adventure.IsEmpty() ? adventures.GetAdventures().End() : adventures.FindAdventure(adventure);
        if (found == adventures.GetAdventures().End() || level.IsEmpty())
            continue;
        const MissionDefinition* match = nullptr;
        for (const MissionDefinition& mission : found->missions) {
            // The search does not stop at a match: if several missions use the level, the last one
            // is taken.
            if (mission.levelName == level)
                match = &mission;
        }
        if (!match)
            continue;
        // A mission named by two rows is listed twice and weighs twice in the average.
        m_missions.PushBack(match->key);
        ratingSum += match->difficultyRating;
    }
    for (std::uint32_t entry = LastEntry + 1; entry < QuickmatchRowProbeEnd; ++entry) {
        String text;
        if (GetQuickmatchCell(table, entry, "AdventureName", text) || GetQuickmatchCell(table, entry, "MissionName", text)) {
            std::fprintf(stderr, "Adventures: quick-match list \"%s\": rows past %u are not read\n", fileName.CStr(),
                         LastEntry);
            // One message is enough, however many rows follow.
            break;
        }
    }
    // Also keeps the division below from dividing by zero. The earlier name and average stay as
    // they were.
    if (m_missions.IsEmpty())
        return false;
    // Rounds down: ratings 2, 3 and 3 give 8 / 3 = 2.
    m_averageDifficultyRating = static_cast<std::uint32_t>(ratingSum / m_missions.GetSize());
    m_name = HString(Path::GetFileNameWithoutExtension(fileName).ToLowerASCII().CStr());
    return true;
}

} // namespace Kestrum
