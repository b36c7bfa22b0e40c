/*
 * Turns a text field's raw text into what the player reads, in two steps. Translate picks the
 * localisation key from the instance name or the text and looks it up, then passes the outcome to
 * ReplaceActionMarkers. Because the markers come second, those inside a localised string are
 * replaced as well.
 */
#include "engine/gui/GUITranslator.h"

#include "core/loc/LocManager.h"
#include "core/text/HString.h"
#include "engine/input/ButtonNames.h"
#include "engine/input/InputManager.h"

namespace Kestrum {

void GUITranslator::SetAutoLocalizePrefix(const String& prefix)
{
    m_prefix = prefix;
    // Translate builds its prefix from both fields, so they have to change together.
    m_prefixLength = prefix.GetSize();
}

bool GUITranslator::ReplaceActionMarkers(String& text)
{
    bool substituted = false;
    std::string working(text.CStr(), text.GetSize());
    std::size_t searchFrom = 0;
    while (true) {
        const std::size_t open = working.find('@', searchFrom);
        if (open == std::string::npos) {
            break;
        }
        const std::size_t close = working.find('@', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const String name(working.substr(open + 1, close - open - 1).c_str());
        ButtonBindingList buttons;
        const InputManager* const input = InputManager::GetInstance();
        // A failed look-up also covers a missing input manager, in which case every marker stays.
        if (!input || !input->GetBindingButtons(name, buttons)) {
            // Not a bound action: the marker stays and the scan moves past it.
            searchFrom = close + 1;
            continue;
        }
        // The first keyboard or mouse button in the binding's order wins. With pad buttons only,
        // this stays empty and the marker vanishes.
        std::string replacement;
        for (std::uint32_t i = 0; i < buttons.GetSize(); ++i) {
            if (IsKeyboardOrMouseButton(buttons[i].code)) {
                replacement = std::string("[") + GetKeyName(buttons[i].code).CStr() + "]";
                break;
            }
        }
        working = working.substr(0, open) + replacement + working.substr(close + 1);
        // Continuing behind the inserted name keeps it from being scanned again. In "Press
        // @UI.Select@ now" with "[Enter]", open is 6 and the scan resumes at 13.
        searchFrom = open + replacement.size();
        substituted = true;
    }
    if (substituted) {
        text = String(working.c_str());
    }
    return substituted;
}

bool GUITranslator::Translate(const std::string& instanceName, const std::string& text, std::string* result)
{
    const std::string prefix(m_prefix.CStr(), m_prefixLength);
    const auto carriesPrefix = [&prefix](const std::string& candidate) {
        // An empty prefix would compare equal to the start of every text, hence the separate test.
        return !prefix.empty() && candidate.compare(0, prefix.size(), prefix) == 0;
    };
    // Without a prefix no text is a key: only the action markers are replaced.
    std::string key = instanceName;
    String shown(text.c_str());
    bool localise = true;
    if (!carriesPrefix(instanceName)) {
        key = text;
        localise = carriesPrefix(text);
    }
    if (localise) {
        // The key carries the prefix whenever localise is true, so "$Play" is looked up as "Play".
        // Without a LocManager that bare key is shown.
        key.erase(0, prefix.size());
        const LocManager* const loc = LocManager::GetInstance();
        shown = loc ? loc->Localize(HString(key.c_str())) : String(key.c_str());
    }
    const bool substituted = ReplaceActionMarkers(shown);
    if (!substituted && !localise) {
        // The result is left untouched here.
        return false;
    }
    result->assign(shown.CStr(), shown.GetSize());
    return true;
}

} // namespace Kestrum
