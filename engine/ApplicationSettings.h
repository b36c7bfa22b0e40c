#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// The engine's application settings file ("application.ini" in the configuration folder), section
// "Application". Each read loads the file; false when the file, the section or the key is missing or the
// value does not convert (the value is then left as it was).
namespace ApplicationSettings {

constexpr const char* SectionName = "Application";

bool Read(const String& key, String& value);
bool Read(const String& key, std::uint32_t& value);

} // namespace ApplicationSettings
} // namespace Kestrum
