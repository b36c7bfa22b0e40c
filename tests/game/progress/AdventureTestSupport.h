#pragma once

#include "core/files/FilePath.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/text/String.h"
#include "game/progress/AdventureList.h"

#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {

// Level names, each with its content file ("Levels\<name>.ini" when none is given).
using LevelNameFiles = std::vector<std::pair<std::string, std::string>>;

inline void FillLevelTable(AdventureList::LevelFileTable& table, const LevelNameFiles& levels)
{
    for (const auto& [name, file] : levels) {
        const std::string path = file.empty() ? "Levels\\" + name + ".ini" : file;
        table.Insert(HString(name.c_str()), FilePath::CreateContentFilePath(String(path.c_str())));
    }
}

// Sets the list's level table and appends one adventure per (name, CSV text), as the files of "Adventures" would.
inline bool ReadAdventureTexts(AdventureList& list, const AdventureList::LevelFileTable& levels,
                               const std::vector<std::pair<std::string, std::string>>& adventures)
{
    list.SetLevels(levels);
    for (const auto& [name, text] : adventures) {
        CSVTable table;
        CSVFile reader;
        if (!reader.ParseText(table, text.c_str(), static_cast<std::uint32_t>(text.size()), 1, 0, String(name.c_str())))
            return false;
        list.AddAdventure(HString(name.c_str()), table);
    }
    return true;
}

inline bool ReadAdventureTexts(AdventureList& list, const LevelNameFiles& levels,
                               const std::vector<std::pair<std::string, std::string>>& adventures)
{
    AdventureList::LevelFileTable table;
    FillLevelTable(table, levels);
    return ReadAdventureTexts(list, table, adventures);
}

} // namespace Kestrum::Test
