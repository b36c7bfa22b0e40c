/*
 * Looks up single values in the application settings file, with both Read overloads sharing one
 * template that loads the file afresh, so nothing is cached between calls.
 */
#include "engine/ApplicationSettings.h"

#include "core/files/GamePaths.h"
#include "core/settings/IniFile.h"

namespace Kestrum {
namespace ApplicationSettings {

namespace {

template <typename T>
bool ReadValue(const String& key, T& value)
{
    const GamePaths* const paths = GamePaths::GetInstance();
    // Without game paths the file cannot be located, so the read fails before loading.
    if (!paths)
        return false;
    IniFile settings;
    if (!settings.Load(paths->GetApplicationIniFilePath(), false, true))
        return false;
    const IniSection* const section = settings.GetSection(String(SectionName));
    return section && section->GetValue(key, value);
}

} // namespace

bool Read(const String& key, String& value)
{
    return ReadValue(key, value);
}

bool Read(const String& key, std::uint32_t& value)
{
    return ReadValue(key, value);
}

} // namespace ApplicationSettings
} // namespace Kestrum
