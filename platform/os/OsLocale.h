#pragma once

#include <string>

namespace Kestrum::OS {

// The ISO 639 language code of the user's locale for messages ("fr" for "fr_FR.UTF-8"), taken from the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; empty when none is. The code is the
// locale name up to its first "_", "." or "@".
std::string GetLocaleLanguageCode();

// The language part of one locale name, as above.
std::string GetLanguageCodeOfLocaleName(const std::string& localeName);

} // namespace Kestrum::OS
