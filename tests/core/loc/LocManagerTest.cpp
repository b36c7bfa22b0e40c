/*
 * These tests build a small game folder with localization settings and string files, set the
 * locale variables, and check which language LocManager picks and which texts it returns. The
 * files and the environment must be in place before a manager is constructed, because its
 * constructor chooses the language and loads the strings. A text comes from the language's base
 * file with the platform file laid over it, and a key without a text is returned as it is. Most
 * tests use a local manager; the process-wide instance and the free functions are covered at the
 * end.
 */
#include "core/loc/LocManager.h"

#include "core/files/FileManager.h"
#include "core/settings/SettingsFileCache.h"
#include "platform/os/OsLocale.h"

#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedEnvironment;
using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

// Game paths over a temporary folder with the disk mounted; the user's locale comes from LC_ALL alone.
class LocManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FileManager::Create(nullptr)); }
    // Goes from the user to what it uses: the manager, then the settings cache, then the files.
    // Most tests create neither the process-wide manager nor the cache, so these calls also run
    // when there is nothing to destroy.
    void TearDown() override
    {
        LocManager::Destroy();
        SettingsFileCache::Destroy();
        FileManager::Destroy();
    }

    void WriteContentFile(const std::string& relative, const std::string& text) const
    {
        m_folder.WriteFile("game/Data/Content/" + relative, text);
    }

    // Writes the whole loc.ini anew, so a second call in a test replaces the earlier settings. The
    // caller gives the lines below the section header, each with its own line end.
    void WriteSettings(const std::string& localization) const
    {
        WriteContentFile("loc.ini", "[Localization]\n" + localization);
    }

    // The language name is used directly as the folder name below Loc, which is why the names
    // accepted from settings matter in the later tests.
    void WriteStrings(const std::string& language, const std::string& lines) const
    {
        WriteContentFile("Loc/" + language + "/locale.inix", "[Strings]\n" + lines);
    }

    // The platform file lies in the PC folder under the language and has its own section name, so
    // one language can have base texts, overrides or both.
    void WriteOverrides(const std::string& language, const std::string& lines) const
    {
        WriteContentFile("Loc/" + language + "/PC/locale.inix", "[StringOverrides]\n" + lines);
    }

    // Turns the engine string into a std::string so that comparisons look at the characters and
    // failures print them.
    static std::string Text(const String& text) { return text.CStr(); }

    // The order of these members counts: the game paths are built over the folder, so the folder
    // must come first, and it is also destroyed last.
    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};
    // A known English locale is the starting point. The other two variables are held unset so that
    // the settings of the machine running the tests can't decide the language.
    ScopedEnvironment m_lcAll{"LC_ALL", std::string("en_GB.UTF-8")};
    ScopedEnvironment m_lcMessages{"LC_MESSAGES", std::nullopt};
    ScopedEnvironment m_lang{"LANG", std::nullopt};
};

// With no loc.ini the manager falls back to English as default and only supported language, and to
// the prefix "loc_". French is then not supported, so the language stays English but no table is
// loaded at all, not even the English one that exists on disk. Localize therefore gives the key
// back.
TEST_F(LocManagerTest, WithoutSettingsOnlyEnglishIsSupportedSoAFrenchLocaleLoadsNoStrings)
{
    WriteStrings("English", "critical_error=Critical error\n");
    WriteStrings("French", "critical_error=Erreur critique\n");
    const ScopedEnvironment french("LC_ALL", std::string("fr_FR.UTF-8"));

    const LocManager manager;
    EXPECT_EQ(Text(manager.GetLanguage()), "English");
    EXPECT_EQ(Text(manager.GetDefaultLanguage()), "English");
    ASSERT_EQ(manager.GetSupportedLanguages().GetSize(), 1u);
    EXPECT_EQ(Text(manager.GetSupportedLanguages()[0]), "English");
    EXPECT_EQ(Text(manager.GetAutoLocalizePrefix()), "loc_");
    EXPECT_EQ(manager.GetStringCount(), 0u);
    EXPECT_EQ(Text(manager.Localize("critical_error")), "critical_error");
}

TEST_F(LocManagerTest, TheLocaleLanguageReadsItsStringsWithThePlatformOverrides)
{
    // The prefix key has to be spelled AutoLocalizeTexfieldPrefix, as that is the name under which
    // the manager finds "txt_".
    WriteSettings("DefaultLanguage=English\nSupportedLanguages=English, French\nAutoLocalizeTexfieldPrefix=txt_\n");
    WriteStrings("English", "critical_error=Critical error\n");
    WriteStrings("French", "critical_error=Erreur critique\nquit=\"  Quitter  \"\nshared=base\n");
    WriteOverrides("French", "shared=PC override\npc_only=Clavier\n");
    const ScopedEnvironment french("LC_ALL", std::string("fr_FR.UTF-8"));

    const LocManager manager;
    EXPECT_EQ(Text(manager.GetLanguage()), "French");
    EXPECT_EQ(Text(manager.GetAutoLocalizePrefix()), "txt_");
    // Each row shows one rule: a base text, quotes that keep the outer spaces, an override that
    // beats the base, a key found only in the override file, and a missing key that comes back
    // unchanged.
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"critical_error", "Erreur critique"},
        {"quit", "  Quitter  "},
        {"shared", "PC override"},
        {"pc_only", "Clavier"},
        {"missing_key", "missing_key"},
        {"", ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Text(manager.Localize(entry.key)), entry.text) << entry.key;
}

// LC_ALL is asked before LC_MESSAGES and that before LANG, so de_DE, fr_FR and es_ES together give
// German. The code ends at "_", "." or "@", as es_ES@euro shows. A code outside the five, such as
// pt, or one in capitals, such as FR, leads to the default English.
TEST_F(LocManagerTest, TheLocaleVariablesAreAskedInOrderAndOnlyTheFiveCodesAreKnown)
{
    WriteSettings("SupportedLanguages=English, French, Italian, German, Spanish\n");
    const struct {
        std::optional<std::string> lcAll;
        std::optional<std::string> lcMessages;
        std::optional<std::string> lang;
        const char* language;
    } cases[] = {
        {"de_DE.UTF-8", std::nullopt, std::nullopt, "German"},
        {"it", std::nullopt, std::nullopt, "Italian"},
        {"es_ES@euro", std::nullopt, std::nullopt, "Spanish"},
        {"fr.UTF-8", std::nullopt, std::nullopt, "French"},
        {"pt_BR.UTF-8", std::nullopt, std::nullopt, "English"},
        {"FR_fr", std::nullopt, std::nullopt, "English"},
        {"C", std::nullopt, std::nullopt, "English"},
        {std::nullopt, std::nullopt, std::nullopt, "English"},
        {"de_DE", "fr_FR", "es_ES", "German"},
        {std::nullopt, "fr_FR", "es_ES", "French"},
        {"", "", "it_IT.UTF-8", "Italian"},
    };
    for (const auto& entry : cases) {
        // The scoped variables must exist before the manager, which reads the locale while being
        // constructed. They live for one round of the loop, so a case can't pass its values on to
        // the next.
        const ScopedEnvironment lcAll("LC_ALL", entry.lcAll);
        const ScopedEnvironment lcMessages("LC_MESSAGES", entry.lcMessages);
        const ScopedEnvironment lang("LANG", entry.lang);
        const LocManager manager;
        EXPECT_EQ(Text(manager.GetLanguage()), entry.language)
            << entry.lcAll.value_or("-") << " " << entry.lcMessages.value_or("-") << " " << entry.lang.value_or("-");
    }
}

TEST_F(LocManagerTest, CountFormsTakeTheFirstKeyForExactlyOne)
{
    WriteStrings("English", "robot_one=1 robot\nrobot_many=%d robots\n");
    const LocManager manager;
    // Only a count of exactly 1 takes the first key. 257 is there because its lowest byte is 1: a
    // count narrowed to eight bits would wrongly pick the singular. The %d is left in the text,
    // since choosing the form doesn't format the number.
    const struct {
        std::int32_t count;
        const char* text;
    } cases[] = {{1, "1 robot"}, {0, "%d robots"}, {2, "%d robots"}, {-1, "%d robots"}, {257, "%d robots"}};
    for (const auto& entry : cases)
        EXPECT_EQ(Text(manager.LocalizeByCount(entry.count, "robot_one", "robot_many")), entry.text) << entry.count;
    // The form is chosen before the lookup, so when both texts are absent the key of the chosen
    // form comes back.
    EXPECT_EQ(Text(manager.LocalizeByCount(1, "absent_one", "absent_many")), "absent_one");
    EXPECT_EQ(Text(manager.LocalizeByCount(3, "absent_one", "absent_many")), "absent_many");
}

// Setting the current language again is not skipped: it reads the file anew, which is how the
// changed title arrives. A refused name leaves both the language and the loaded texts as they
// were. Names are compared with their case, so "english" is refused although "English" is
// supported.
TEST_F(LocManagerTest, SetLanguageReloadsFilesAndRefusesUnsupportedLanguages)
{
    WriteSettings("SupportedLanguages=English, German\n");
    WriteStrings("English", "title=Corvane\n");
    WriteStrings("German", "title=Korvane\n");
    LocManager manager;
    EXPECT_EQ(Text(manager.Localize("title")), "Corvane");

    WriteStrings("English", "title=Corvane Reloaded\n");
    EXPECT_TRUE(manager.SetLanguage("English"));
    EXPECT_EQ(Text(manager.Localize("title")), "Corvane Reloaded");

    EXPECT_FALSE(manager.SetLanguage("French"));
    EXPECT_FALSE(manager.SetLanguage("english"));
    EXPECT_EQ(Text(manager.GetLanguage()), "English");
    EXPECT_EQ(Text(manager.Localize("title")), "Corvane Reloaded");

    EXPECT_TRUE(manager.SetLanguage("German"));
    EXPECT_EQ(Text(manager.GetLanguage()), "German");
    EXPECT_EQ(Text(manager.Localize("title")), "Korvane");
}

// Spanish has an override file but no base file. SetLanguage still answers true and the language
// changes, but without a base the override is not applied either, so the English title stays in
// the table.
TEST_F(LocManagerTest, AStringsFileThatDoesNotLoadKeepsTheTableItHad)
{
    WriteSettings("SupportedLanguages=English, Spanish\n");
    WriteStrings("English", "title=Corvane\n");
    WriteOverrides("Spanish", "title=sin base\n");
    LocManager manager;
    EXPECT_TRUE(manager.SetLanguage("Spanish"));
    EXPECT_EQ(Text(manager.GetLanguage()), "Spanish");
    EXPECT_EQ(Text(manager.Localize("title")), "Corvane");
}

// Section names both files use are merged key by key, the override file's texts winning; loaded into one
// file, the shared name would refuse the whole override file as a duplicate section.
TEST_F(LocManagerTest, OverridesSharingASectionNameWithTheStringsAreMergedKeyByKey)
{
    // Both files are written directly because the helpers put only one section in each. The title
    // goes from the base [Strings] to the override's [StringOverrides], quit is replaced through
    // [Strings], keep has no rival and stays, and other is added from the override file.
    WriteContentFile("Loc/English/locale.inix",
                     "[Strings]\ntitle=Corvane\nquit=Quit\n[StringOverrides]\nplatform=Base platform\nkeep=kept\n");
    WriteContentFile("Loc/English/PC/locale.inix",
                     "[StringOverrides]\ntitle=Override\nplatform=PC platform\n[Strings]\nother=x\nquit=Exit\n");
    const LocManager manager;
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"title", "Override"}, {"platform", "PC platform"}, {"keep", "kept"}, {"other", "x"}, {"quit", "Exit"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Text(manager.Localize(entry.key)), entry.text) << entry.key;
}

// An overrides file that does not parse applies nothing of itself; the base strings stand.
TEST_F(LocManagerTest, AnOverridesFileThatFailsToParseIsNotApplied)
{
    WriteStrings("English", "title=Corvane\n");
    // The second title is a duplicate key, which makes the whole file fail to parse. If the lines
    // before the error were applied, the title would read "Override".
    WriteOverrides("English", "title=Override\ntitle=Twice\n");
    // Capturing must begin before the manager is constructed, because the message is written while
    // it loads. Reading the captured text also ends the capture.
    testing::internal::CaptureStderr();
    const LocManager manager;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Illegal Duplicate Key"), std::string::npos);
    EXPECT_EQ(Text(manager.Localize("title")), "Corvane");
}

// An empty list is no list: the default language is supported and its strings load.
TEST_F(LocManagerTest, AnEmptySupportedLanguagesListSupportsTheDefaultLanguage)
{
    WriteStrings("English", "title=Corvane\n");
    WriteStrings("German", "title=Korvane\n");
    // Three ways of writing a list with no names in it: nothing, only blanks and commas, and empty
    // quotes. Each must end up as a list of one, the default language.
    for (const char* settings : {"SupportedLanguages=\n", "SupportedLanguages=  ,  ,\n", "SupportedLanguages=\"\"\n"}) {
        WriteSettings(settings);
        const LocManager manager;
        ASSERT_EQ(manager.GetSupportedLanguages().GetSize(), 1u) << settings;
        EXPECT_EQ(Text(manager.GetSupportedLanguages()[0]), "English") << settings;
        EXPECT_EQ(Text(manager.Localize("title")), "Corvane") << settings;
    }
    // The same rule with another default: German becomes supported without being listed, and the
    // German locale can then load its strings.
    WriteSettings("DefaultLanguage=German\nSupportedLanguages=\n");
    const ScopedEnvironment german("LC_ALL", std::string("de_DE.UTF-8"));
    const LocManager manager;
    EXPECT_EQ(Text(manager.GetLanguage()), "German");
    EXPECT_EQ(Text(manager.Localize("title")), "Korvane");
}

// The other tests load without a SettingsFileCache. Here one exists before the manager is
// constructed, and the strings must arrive just the same. TearDown destroys the cache again.
TEST_F(LocManagerTest, StringsAreReadThroughTheSettingsCacheWhenItExists)
{
    ASSERT_TRUE(SettingsFileCache::Create());
    WriteStrings("English", "title=Corvane\n");
    const LocManager manager;
    EXPECT_EQ(Text(manager.Localize("title")), "Corvane");
}

TEST_F(LocManagerTest, UnsafeLanguageNamesAreRefusedAndTheDefaultLanguageServes)
{
    // These files really exist, so a refusal can be told from a file that was merely not found.
    // From Data/Content/Loc the name ../../Secret leads to Data/Secret, where the title is
    // "leaked".
    m_folder.WriteFile("game/Data/Secret/locale.inix", "[Strings]\ntitle=leaked\n");
    m_folder.WriteFile("game/Data/Secret/PC/locale.inix", "[StringOverrides]\ntitle=leaked\n");
    WriteStrings("English", "title=Corvane\n");
    // A refused name is dropped on its own and the other names in the list stay. A refused default
    // becomes English, and when no listed name is left the default fills the list, as in the
    // German row. The last row shows that digits, "_" and "-" are accepted.
    const struct {
        const char* settings;
        const char* defaultLanguage;
        std::vector<std::string> supported;
    } cases[] = {
        {"SupportedLanguages=English, ..\\..\\Secret\n", "English", {"English"}},
        {"SupportedLanguages=English, ../../Secret\n", "English", {"English"}},
        {"DefaultLanguage=..\\Secret\n", "English", {"English"}},
        {"DefaultLanguage=..\\Secret\nSupportedLanguages=..\\Secret\n", "English", {"English"}},
        {"DefaultLanguage=German\nSupportedLanguages=Eng lish, Fran\xC3\xA7" "ais, C:Secret\n", "German", {"German"}},
        {"SupportedLanguages=English, Pt_BR-2, ja\n", "English", {"English", "Pt_BR-2", "ja"}},
    };
    for (const auto& entry : cases) {
        WriteSettings(entry.settings);
        testing::internal::CaptureStderr();
        LocManager manager;
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Text(manager.GetDefaultLanguage()), entry.defaultLanguage) << entry.settings;
        std::vector<std::string> supported;
        for (const String& language : manager.GetSupportedLanguages())
            supported.push_back(language.CStr());
        EXPECT_EQ(supported, entry.supported) << entry.settings;
        // Compares two truths: whether a refusal was reported, and whether this row holds a name
        // that must be refused. The last row has none, so a message there would fail the test as
        // well.
        EXPECT_EQ(errors.find("is refused") != std::string::npos, std::string(entry.settings).find("Secret") != std::string::npos ||
                                                                        std::string(entry.settings).find("Eng lish") != std::string::npos)
            << entry.settings << errors;

        // The same names must also be turned down when given at run time, not just when read from
        // the settings.
        EXPECT_FALSE(manager.SetLanguage("..\\..\\Secret")) << entry.settings;
        EXPECT_FALSE(manager.SetLanguage("../../Secret")) << entry.settings;
        // The title is not compared with the English text because in the German row the English
        // locale is unsupported, so no table loads and the key itself comes back.
        EXPECT_NE(Text(manager.Localize("title")), "leaked") << entry.settings;
    }
}

TEST(LanguageNames, SafeNamesAndSystemCodes)
{
    // A name may hold plain letters, digits, "_" and "-". Dots, slashes, blanks, colons and bytes
    // outside ASCII are refused, since the name becomes part of a path. The split literal keeps
    // the "a" of "ais" from being read as another hex digit of the escape before it.
    const struct {
        const char* name;
        bool safe;
    } names[] = {
        {"English", true},   {"pt_BR", true},    {"zh-Hant", true}, {"Lang2", true},    {"", false},
        {"..", false},       {"a\\b", false},    {"a/b", false},    {"Eng lish", false}, {"C:", false},
        {"Fran\xC3\xA7" "ais", false}, {"English.", false},
    };
    for (const auto& entry : names)
        EXPECT_EQ(LocManager::IsSafeLanguageName(entry.name), entry.safe) << entry.name;

    // Codes are matched in lower case only: "EN" finds no language although "en" does, and neither
    // does "pt".
    const struct {
        const char* code;
        const char* language;
    } codes[] = {{"en", "English"}, {"fr", "French"}, {"it", "Italian"}, {"de", "German"},
                 {"es", "Spanish"}, {"EN", ""},       {"pt", ""},        {"", ""}};
    for (const auto& entry : codes)
        EXPECT_STREQ(LocManager::GetLanguageForSystemCode(entry.code).CStr(), entry.language) << entry.code;

    // The code is what stands before the first "_", "." or "@". A locale name with none of these,
    // such as POSIX, is returned whole.
    EXPECT_EQ(OS::GetLanguageCodeOfLocaleName("fr_CA.UTF-8@euro"), "fr");
    EXPECT_EQ(OS::GetLanguageCodeOfLocaleName("POSIX"), "POSIX");
}

// The free functions work without a manager and then return the key, with the count still choosing
// between the two keys. The strings are written before Create because that is when they are
// loaded. A second Create answers false and leaves the first instance in use until Destroy.
TEST_F(LocManagerTest, TheProcessWideManagerAndTheFreeFunctions)
{
    EXPECT_EQ(Text(Localize("critical_error")), "critical_error");
    EXPECT_EQ(Text(LocalizeByCount(1, "one", "many")), "one");
    EXPECT_EQ(Text(LocalizeByCount(2, "one", "many")), "many");

    WriteStrings("English", "critical_error=Critical error\none=a robot\n");
    ASSERT_TRUE(LocManager::Create());
    EXPECT_FALSE(LocManager::Create());
    ASSERT_NE(LocManager::GetInstance(), nullptr);
    EXPECT_EQ(Text(Localize("critical_error")), "Critical error");
    EXPECT_EQ(Text(LocalizeByCount(1, "one", "many")), "a robot");
    LocManager::Destroy();
    EXPECT_EQ(LocManager::GetInstance(), nullptr);
}

} // namespace
} // namespace Kestrum
