#pragma once

#include "core/text/String.h"
#include "platform/flash/MovieInterfaces.h"

#include <cstdint>
#include <string>

namespace Kestrum {

// Localises a text field's text when it is set: by the field's instance name when that starts with the
// auto-localise prefix, else by its text when that does (with an empty prefix, by neither); then every
// "@action@" marker becomes the name of the keyboard or mouse key bound to the action, in square brackets
// (nothing when only pad buttons are bound).
// A marker that names no bound action stays as it is and the scan goes on after it.
class GUITranslator final : public Movie::Translator {
public:
    void SetAutoLocalizePrefix(const String& prefix);
    const String& GetAutoLocalizePrefix() const { return m_prefix; }
    std::uint32_t GetAutoLocalizePrefixLength() const { return m_prefixLength; }

    bool Translate(const std::string& instanceName, const std::string& text, std::string* result) override;

    // The marker step alone; true when a marker was replaced or a bound action's marker removed.
    static bool ReplaceActionMarkers(String& text);

private:
    String m_prefix = String("$");
    std::uint32_t m_prefixLength = 1;
};

} // namespace Kestrum
