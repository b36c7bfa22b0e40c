/*
 * Looks up display text by key for the current language. Building the manager reads the settings
 * file for the default and supported languages, then picks a language from the system locale;
 * SetLanguage loads that language's strings and merges the platform's overrides over them. The
 * free functions at the end forward to the single manager and fall back to the key when there is
 * none. The global pointer has no lock, so Create and Destroy must not overlap with lookups on
 * other threads.
 */
#include "core/loc/LocManager.h"

#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "platform/os/OsLocale.h"

#include <cstdio>
#include <new>

namespace Kestrum {

namespace {

LocManager* g_locManager = nullptr;

// The language name has to be spelled as in the settings file's supported list, because
// SetLanguage compares the two.
struct SystemLanguage {
    const char* code;
    const char* language;
};

constexpr SystemLanguage SystemLanguages[] = {
    {"en", "English"}, {"fr", "French"}, {"it", "Italian"}, {"de", "German"}, {"es", "Spanish"},
};

// Plain ASCII ranges, so the answer does not depend on the C locale, and each byte of an accented
// letter is refused.
bool IsLanguageNameCharacter(const char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '_' || character == '-';
}

FilePath GetSettingsFilePath()
{
    // Built on the first call and reused afterwards.
    static const FilePath settingsFile = FilePath::CreateAlternateContentFilePath(LocManager::SettingsFileName);
    return settingsFile;
}

} // namespace

bool LocManager::Create()
{
    // A second call keeps the existing manager and its strings, and answers false.
    if (g_locManager)
        return false;
    g_locManager = new (MemoryBudgets::Strings) LocManager();
    return true;
}

void LocManager::Destroy()
{
    // Harmless without a manager, as deleting null does nothing; clearing the pointer lets Create
    // work again.
    delete g_locManager;
    g_locManager = nullptr;
}

LocManager* LocManager::GetInstance()
{
    return g_locManager;
}

LocManager::LocManager()
{
    // Must come first: DetermineLanguage goes through SetLanguage, which refuses names missing
    // from the list filled here.
    LoadSettings();
    DetermineLanguage();
}

String LocManager::Localize(const HString key) const
{
    const StringTable::ConstIterator found = m_strings.Find(key);
    // A key without an entry is returned as its own text, so a missing translation shows up as the
    // key.
    return found != m_strings.End() ? found->value : String(key);
}

String LocManager::LocalizeByCount(const std::int32_t count, const HString singularKey, const HString pluralKey) const
{
    // Only exactly 1 is singular; 0, 2 and -1 all take the plural key.
    return Localize(count == 1 ? singularKey : pluralKey);
}

bool LocManager::IsLanguageSupported(const String& language) const
{
    for (const String& supported : m_supportedLanguages) {
        if (supported == language)
            return true;
    }
    return false;
}

// An unsupported name changes nothing. For a supported one the answer is true even if its strings
// file cannot be loaded.
bool LocManager::SetLanguage(const String& language)
{
    if (!IsLanguageSupported(language))
        return false;
    m_currentLanguage = language;
    LoadStrings();
    return true;
}

void LocManager::LoadSettings()
{
    IniFile settings;
    // Stays null when the file does not load, and every setting below then takes its built-in
    // default.
    const IniSection* section = nullptr;
    if (settings.Load(GetSettingsFilePath(), false, false))
        section = settings.GetSection(m_settingsSectionName);

    String defaultLanguage;
    if (section && section->GetValue(String("DefaultLanguage"), defaultLanguage) && IsSafeLanguageName(defaultLanguage))
        m_defaultLanguage = defaultLanguage;
    else {
        // Separates a refused name, which is reported, from a missing key, which quietly gets the
        // default.
        if (section && section->HasKey(String("DefaultLanguage")))
            ReportUnsafeLanguageName(defaultLanguage);
        m_defaultLanguage = DefaultLanguageName;
    }

    // Runs after the default language is settled, since an empty list falls back to it.
    ReadSupportedLanguages(section);

    if (!section || !section->GetValue(String("AutoLocalizeTexfieldPrefix"), m_autoLocalizePrefix))
        m_autoLocalizePrefix = DefaultAutoLocalizePrefix;
}

void LocManager::ReadSupportedLanguages(const IniSection* const section)
{
    m_supportedLanguages.Clear();
    Vector<String, MemoryBudgets::Strings> listed;
    const bool hasList = section && section->GetValue(String("SupportedLanguages"), listed);
    for (const String& language : listed) {
        // Names are judged one by one, so a bad entry such as "../x" is dropped and reported while
        // the others remain.
        if (IsSafeLanguageName(language))
            m_supportedLanguages.PushBack(language);
        else
            ReportUnsafeLanguageName(language);
    }
    // A missing or empty list, or one whose every name was refused, supports the default language alone.
    if (!hasList || m_supportedLanguages.IsEmpty())
        m_supportedLanguages.PushBack(m_defaultLanguage);
}

void LocManager::DetermineLanguage()
{
    const String fromLocale = GetLanguageForSystemCode(String(OS::GetLocaleLanguageCode().c_str()));
    // An unknown system code gives an empty name, and the current language is then passed instead.
    // Either way SetLanguage checks the name against the supported list.
    SetLanguage(fromLocale.IsEmpty() ? m_currentLanguage : fromLocale);
}

void LocManager::LoadStrings()
{
    m_stringsFile = GetLanguageFilePath(m_currentLanguage, nullptr);
    m_overridesFile = GetLanguageFilePath(m_currentLanguage, PlatformName);
    ParseStrings();
}

void LocManager::ParseStrings()
{
    IniFile strings;
    // Leaves before m_strings is cleared, so a strings file that fails to load keeps the earlier
    // table.
    if (!strings.Load(m_stringsFile, false, false))
        return;
    // The overrides are read on their own and merged key by key: loaded into the same file, a section
    // name both files use would refuse the whole overrides file as a duplicate.
    IniFile overrides;
    const bool hasOverrides = overrides.Load(m_overridesFile, false, false);
    if (hasOverrides)
        strings.Merge(overrides, true);
    m_strings.Clear();
    // The order decides who wins: the overrides section goes in second, and SetString replaces the
    // text of a key that is already there.
    InsertStrings(strings.GetSection(m_stringsSectionName));
    if (hasOverrides)
        InsertStrings(strings.GetSection(m_overridesSectionName));
}

void LocManager::InsertStrings(const IniSection* const section)
{
    if (!section)
        return;
    for (const IniSection::KeyTable::Node& line : section->GetKeys())
        SetString(HString(line.key), line.value);
}

void LocManager::SetString(const HString key, const String& text)
{
    const StringTable::InsertResult inserted = m_strings.Insert(key, text);
    // Insert leaves an existing entry as it is and reports it as not new, so the text has to be
    // assigned through the returned position.
    if (!inserted.isNew)
        inserted.position->value = text;
}

// Turns "de" into "German"; a code outside the table gives an empty string, which the caller tests
// for.
String LocManager::GetLanguageForSystemCode(const String& code)
{
    for (const SystemLanguage& entry : SystemLanguages) {
        if (code == entry.code)
            return String(entry.language);
    }
    return String();
}

bool LocManager::IsSafeLanguageName(const String& language)
{
    // An empty name would drop the language folder from the path that GetLanguageFilePath builds.
    if (language.IsEmpty())
        return false;
    for (std::uint32_t index = 0; index < language.GetSize(); ++index) {
        // The name becomes a folder name, so separators and dots, which could lead the path
        // elsewhere, are refused.
        if (!IsLanguageNameCharacter(language[index]))
            return false;
    }
    return true;
}

// "French" gives "Loc\French\locale.inix"; with a platform folder, that folder comes between the
// language and the file name.
FilePath LocManager::GetLanguageFilePath(const String& language, const char* const platformFolder)
{
    String path = String("Loc\\") + language + "\\";
    if (platformFolder)
        path += String(platformFolder) + "\\";
    path += "locale.inix";
    return FilePath::CreateAlternateContentFilePath(path);
}

void LocManager::ReportUnsafeLanguageName(const String& language)
{
    std::fprintf(stderr,
                 "Kestrum: %s: the language name \"%s\" is refused: only letters, digits, \"_\" and \"-\" may "
                 "form it\n",
                 SettingsFileName, language.CStr());
}

String Localize(const HString key)
{
    // Works before Create and after Destroy too, giving back the key's own text.
    const LocManager* const manager = LocManager::GetInstance();
    return manager ? manager->Localize(key) : String(key);
}

String LocalizeByCount(const std::int32_t count, const HString singularKey, const HString pluralKey)
{
    const LocManager* const manager = LocManager::GetInstance();
    // Repeats the manager's rule for singular and plural, so the choice of key is the same without
    // one.
    return manager ? manager->LocalizeByCount(count, singularKey, pluralKey)
                   : String(count == 1 ? singularKey : pluralKey);
}

} // namespace Kestrum
