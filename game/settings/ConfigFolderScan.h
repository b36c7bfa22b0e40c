#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/text/String.h"

namespace Kestrum {

class IniFile;
class IniSection;

// One file found by a scan of a configuration sub-folder.
struct ConfigFolderEntry {
    // The path below the scanned folder, "\\" between folders, letter case as listed ("Sub\\Gorilla.ini").
    String path;
    // The file of the configuration folder ("Robots\\Sub\\Gorilla.ini").
    FilePath file;

    // The path without its extension, case kept ("Sub\\Gorilla").
    String GetName() const;
    // As above, lower case.
    String GetLowerCaseName() const;
    // The file's path below the configuration folder without its extension, lower case ("robots\\sub\\gorilla").
    String GetReferenceName() const;
    // A settings file: the extension is ".ini" in any letter case and the name does not begin with a dot.
    bool IsSettingsFile() const;
    // A file of the CSV file type.
    bool IsCSVFile() const;
};

using ConfigFolderEntryList = Vector<ConfigFolderEntry, MemoryBudgets::Game>;

// Lists the files of a sub-folder of the configuration folder and of its sub-folders, from the loose folder
// or a package, whatever the letter case of the folder's name. An extension filter, when not empty, keeps the
// files whose extension equals it in any letter case. The entries come in the order of their lower-case
// paths; of paths that differ only in letter case the one the file layer opens for that name (the path in
// lower case, else the first in byte order) comes first and is kept, and the others are reported; so is a file whose
// name the file layer cannot address (longer than a file name may be, not ASCII), which is left out. False when the
// folder cannot be listed (the list is then empty).
bool ScanConfigFolder(const String& folder, const String& extensionFilter, ConfigFolderEntryList& entries);

// The sections of a parsed file in the order the file gives them.
using IniSectionList = Vector<const IniSection*, MemoryBudgets::Game>;
void GetSectionsInFileOrder(const IniFile& file, IniSectionList& sections);

} // namespace Kestrum
