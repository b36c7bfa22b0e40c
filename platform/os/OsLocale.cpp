/*
 * Picks a locale name from the environment and cuts it down to its language part.
 */
#include "platform/os/OsLocale.h"

#include <cstdlib>

namespace Kestrum::OS {

std::string GetLanguageCodeOfLocaleName(const std::string& localeName)
{
    // Without a separator find_first_of gives npos and substr keeps the whole name: "C" stays "C".
    return localeName.substr(0, localeName.find_first_of("_.@"));
}

std::string GetLocaleLanguageCode()
{
    for (const char* const variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* const value = std::getenv(variable);
        if (value && *value)
            return GetLanguageCodeOfLocaleName(value);
    }
    return std::string();
}

} // namespace Kestrum::OS
