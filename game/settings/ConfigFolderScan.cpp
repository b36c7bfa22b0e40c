#include "game/settings/ConfigFolderScan.h"

#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "core/settings/IniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kestrum {

String ConfigFolderEntry::GetName() const { return Path::GetPathWithoutExtension(path); }

String ConfigFolderEntry::GetLowerCaseName() const { return GetName().ToLowerASCII(); }

String ConfigFolderEntry::GetReferenceName() const { return file.GetRelativePath(); }

bool ConfigFolderEntry::IsSettingsFile() const
{
    return Path::GetExtension(path).CompareASCIICaseInsensitive(".ini") == 0 && !GetName().StartsWith(".");
}

bool ConfigFolderEntry::IsCSVFile() const { return file.IsValid() && file.GetFileType() == FileType::Csv; }

bool ScanConfigFolder(const String& folder, const String& extensionFilter, ConfigFolderEntryList& entries)
{
    entries.Clear();
    const GamePaths* const paths = GamePaths::GetInstance();
    const FileManager* const files = FileManager::GetInstance();
    String scanned;
    if (!paths || !files || !Path::CombineAndSimplify(paths->GetConfigDir(), folder, scanned))
        return false;
    // Every package of the configuration folder and the loose folder may hold some of the files. The loose
    // folder answers with paths below the folder, a package with full entry names.
    DirectoryListing listing;
    if (!files->GetMergedDirectoryListing(scanned + Path::GetDirectorySeparator(), listing, false, true, String()))
        return false;
    const String packagePrefix = scanned + Path::GetDirectorySeparator();
    Vector<String, MemoryBudgets::Game> found;
    for (const String& listed : listing) {
        String path = Path::Normalize(listed);
        if (path.StartsWithASCIICaseInsensitive(packagePrefix))
            path = path.Substring(packagePrefix.GetSize());
        if (!extensionFilter.IsEmpty() && Path::GetExtension(path).CompareASCIICaseInsensitive(extensionFilter) != 0)
            continue;
        found.PushBack(path);
    }
    // Of names equal but for letter case, the one the file layer opens for them comes first: the name in
    // lower case, else the first in byte order.
    std::sort(found.begin(), found.end(), [](const String& a, const String& b) {
        const int byCase = a.CompareASCIICaseInsensitive(b);
        if (byCase != 0)
            return byCase < 0;
        const bool aLower = a == a.ToLowerASCII();
        const bool bLower = b == b.ToLowerASCII();
        return aLower != bLower ? aLower : std::strcmp(a.CStr(), b.CStr()) < 0;
    });
    for (const String& path : found) {
        if (!entries.IsEmpty() && entries.Back().path == path)
            continue;
        if (!entries.IsEmpty() && entries.Back().path.CompareASCIICaseInsensitive(path) == 0) {
            std::fprintf(stderr, "Settings: \"%s\" in \"%s\" differs from \"%s\" only in letter case; it is not read\n",
                         path.CStr(), folder.CStr(), entries.Back().path.CStr());
            continue;
        }
        ConfigFolderEntry entry;
        entry.path = path;
        entry.file = FilePath::CreateConfigFilePath(Path::Combine(folder, path));
        // A name the file layer cannot address (too long, not ASCII) would reach the loaders as no file at all.
        if (!entry.file.IsValid()) {
            std::fprintf(stderr, "Settings: \"%s\" in \"%s\" is no valid file name (too long or not ASCII); it is not read\n",
                         path.CStr(), folder.CStr());
            continue;
        }
        entries.PushBack(entry);
    }
    return true;
}

void GetSectionsInFileOrder(const IniFile& file, IniSectionList& sections)
{
    sections.Clear();
    for (const auto& node : file.GetSections())
        sections.PushBack(node.value);
    std::sort(sections.begin(), sections.end(),
              [](const IniSection* a, const IniSection* b) { return a->GetOrderIndex() < b->GetOrderIndex(); });
}

} // namespace Kestrum
