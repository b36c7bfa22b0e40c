/*
 * Locates, reads, formats and writes one user's ini settings. A caller takes the path, loads it
 * into an IniFile, changes entries there and saves the same object, so untouched sections travel
 * along. The save builds the whole text in memory before it creates the folder or replaces
 * anything on disk. An empty path, which stands for an unknown user folder, makes both the load
 * and the save return false.
 */
#include "core/settings/UserConfigFile.h"

#include "core/containers/Vector.h"
#include "core/files/DiskFileUtil.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "core/files/ReplaceFileSafely.h"
#include "core/files/SyncFile.h"
#include "core/settings/IniFile.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

String GetUserConfigPath(const String& userDirectory)
{
    if (userDirectory.IsEmpty())
        return String();
    return Path::Combine(userDirectory, String(GamePaths::UserConfigFileName));
}

String GetUserConfigPath()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    return paths ? GetUserConfigPath(paths->GetUserDir()) : String();
}

bool LoadUserConfig(const String& path, IniFile& config)
{
    config.Clear();
    const bool loaded = !path.IsEmpty() && DiskFileUtil::FileExists(path) && config.LoadFile(path, true, false);
    // A failed parse may already have stored some sections; they are dropped, so a failed load
    // yields the default section alone.
    if (!loaded)
        config.Clear();
    if (!config.GetSection(String(IniSection::DefaultSectionName)))
        config.AddDefaultSection();
    return loaded;
}

String FormatUserConfig(const IniFile& config)
{
    Vector<const IniSection*, MemoryBudgets::Ini> sections;
    for (auto entry = config.GetSections().Begin(); entry != config.GetSections().End(); ++entry)
        sections.PushBack(entry.GetValue());
    std::sort(sections.begin(), sections.end(), [](const IniSection* a, const IniSection* b) {
        const bool aDefault = a->GetName() == IniSection::DefaultSectionName;
        const bool bDefault = b->GetName() == IniSection::DefaultSectionName;
        // The default section wins over any index: with X at 0 and DefaultSection at 3 the result
        // is DefaultSection, X.
        if (aDefault != bDefault)
            return aDefault;
        return a->GetOrderIndex() < b->GetOrderIndex();
    });
    String text;
    for (const IniSection* const section : sections)
        text += section->ToString();
    return text;
}

bool SaveUserConfig(const String& path, const IniFile& config)
{
    if (path.IsEmpty())
        return false;
    const String text = FormatUserConfig(config);
    CreateDirectoryPath(Path::GetDirectoryName(path));
    const auto writer = [](SyncFile& file, const void* const data) {
        const String& bytes = *static_cast<const String*>(data);
        // A short write returns false, so a cut-off text counts as a failure.
        return file.WriteRawData(bytes.CStr(), bytes.GetSize()) == bytes.GetSize();
    };
    if (ReplaceFileSafely(path, writer, &text, text.GetSize()) != ReplaceFileResult::Success) {
        std::fprintf(stderr, "Kestrum: \"%s\" could not be written\n", path.CStr());
        return false;
    }
    return true;
}

} // namespace Kestrum
