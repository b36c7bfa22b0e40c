#pragma once

#include "core/text/HString.h"
#include "core/containers/HashTable.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"

#include <cstdint>

namespace Kestrum {

class IniSection;

// Turns text keys into the player's language. The settings come from "loc.ini" in the alternate content
// folder (section "Localization": "DefaultLanguage", "SupportedLanguages", "AutoLocalizeTexfieldPrefix");
// the language is picked from the user's locale among the supported ones; its strings come from
// "Loc\\<language>\\locale.inix" (section "Strings") with "Loc\\<language>\\PC\\locale.inix" (section
// "StringOverrides") replacing texts of the same keys. The two files are merged key by key, so sections
// of the same name in both do not refuse the overrides. An empty "SupportedLanguages" counts as missing.
//
// Language names become parts of file paths, so only names made of ASCII letters, digits, "_" and "-" are
// taken from the settings; others are refused with a message on stderr.
//
// One process-wide instance, made by the engine at start-up. Main thread only.
class LocManager {
public:
    static constexpr const char* SettingsFileName = "loc.ini";
    static constexpr const char* SettingsSectionName = "Localization";
    static constexpr const char* StringsSectionName = "Strings";
    static constexpr const char* OverridesSectionName = "StringOverrides";
    static constexpr const char* DefaultLanguageName = "English";
    static constexpr const char* DefaultAutoLocalizePrefix = "loc_";
    static constexpr const char* PlatformName = "PC";

    // Create makes the instance (budget "Strings"), which loads its settings and picks the language;
    // false when one exists already. Destroy deletes it; GetInstance is null outside the two.
    static bool Create();
    static void Destroy();
    static LocManager* GetInstance();

    // Reads the settings, then picks the language from the user's locale (DetermineLanguage).
    LocManager();
    LocManager(const LocManager&) = delete;
    LocManager& operator=(const LocManager&) = delete;

    // The key's text; the key's own text when the table lacks it, so a missing string shows its key.
    String Localize(HString key) const;
    // Localize of singularKey when count is exactly 1, else of pluralKey.
    String LocalizeByCount(std::int32_t count, HString singularKey, HString pluralKey) const;

    String GetAutoLocalizePrefix() const { return m_autoLocalizePrefix; }
    String GetLanguage() const { return m_currentLanguage; }
    String GetDefaultLanguage() const { return m_defaultLanguage; }
    const Vector<String, MemoryBudgets::Strings>& GetSupportedLanguages() const { return m_supportedLanguages; }
    bool IsLanguageSupported(const String& language) const;
    std::uint32_t GetStringCount() const { return m_strings.GetSize(); }

    // A supported language becomes the current one and its strings are loaded again (even when it is the
    // current one already); true. Otherwise nothing changes; false.
    bool SetLanguage(const String& language);

    // Reads "loc.ini"; a missing file, section or key leaves that setting at its default.
    void LoadSettings();
    // Sets the language that the user's locale names (GetLanguageForSystemCode), or keeps the current one
    // when the locale names none of the known languages. An unsupported language loads no strings.
    void DetermineLanguage();
    // The files of the current language, then ParseStrings.
    void LoadStrings();
    // Reads the strings file and then the overrides file into the table. A strings file that does not
    // load leaves the table as it was; a missing overrides file changes nothing.
    void ParseStrings();

    // "English", "French", "Italian", "German" or "Spanish" for the codes "en", "fr", "it", "de", "es"
    // (compared case-sensitively); empty for any other code.
    static String GetLanguageForSystemCode(const String& code);
    // True for a non-empty name of ASCII letters, digits, "_" and "-" only.
    static bool IsSafeLanguageName(const String& language);

private:
    using StringTable = HashTable<HString, String, MemoryBudgets::Strings>;

    void ReadSupportedLanguages(const IniSection* section);
    void InsertStrings(const IniSection* section);
    void SetString(HString key, const String& text);
    static FilePath GetLanguageFilePath(const String& language, const char* platformFolder);
    static void ReportUnsafeLanguageName(const String& language);

    String m_settingsSectionName = SettingsSectionName;
    String m_stringsSectionName = StringsSectionName;
    String m_overridesSectionName = OverridesSectionName;
    StringTable m_strings;
    FilePath m_stringsFile;
    FilePath m_overridesFile;
    String m_defaultLanguage = DefaultLanguageName;
    String m_currentLanguage = DefaultLanguageName;
    Vector<String, MemoryBudgets::Strings> m_supportedLanguages;
    String m_autoLocalizePrefix = DefaultAutoLocalizePrefix;
};

// The localisation manager's text for the key; the key's own text while there is no manager.
String Localize(HString key);
// The same with LocManager::LocalizeByCount.
String LocalizeByCount(std::int32_t count, HString singularKey, HString pluralKey);

} // namespace Kestrum
