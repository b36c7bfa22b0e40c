/*
 * Takes the player's options through their sources: the defaults, a settings section laid over
 * them, and a save that is written and read back. RawValue and FloatBytes build save values from
 * raw bytes, so the load also meets sizes and numbers a normal write does not give. The locale
 * test switches the calling thread to a decimal comma just around the number conversions. The last
 * test pins how difficulty numbers and names map to each other and what becomes of those out of
 * range.
 */
#include "core/save/StreamBuffer.h"
#include "core/settings/IniSection.h"
#include "game/settings/SaveGameSettings.h"
#include "game/settings/GameSettings.h"
#include "online/GameInfo.h"

#include <gtest/gtest.h>

#if defined(KESTRUM_SANITIZE)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace Kestrum::Test {
namespace {

// A value of any byte count, as a damaged file would hold it.
SaveValue RawValue(const std::vector<std::uint8_t>& bytes)
{
    // Lays the value out as a 32-bit byte count followed by the bytes and passes it through
    // SaveValue::Read, so the count can be one that no float has.
    StreamBuffer buffer;
    buffer.WriteUInt32(static_cast<std::uint32_t>(bytes.size()));
    // An empty vector may give a null data pointer, so zero bytes are stored as the count alone.
    if (!bytes.empty())
        buffer.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    buffer.Rewind();
    SaveValue value;
    EXPECT_TRUE(value.Read(buffer));
    return value;
}

SaveValue FloatBytes(const float number)
{
    std::uint8_t bytes[4];
    // Copying the bits keeps the number exactly as it is, a NaN included, with no conversion
    // through text.
    std::memcpy(bytes, &number, 4);
    return RawValue({bytes[0], bytes[1], bytes[2], bytes[3]});
}

class GameSettingsSave : public ::testing::Test {
protected:
    SaveGameSettings m_save{PlatformContentRecord(), 1};
};

TEST(GameSettingsTest, DefaultsThenGlobalSettings)
{
    const GameSettings defaults;
    EXPECT_EQ(defaults.musicVolume, 1.0f);
    EXPECT_EQ(defaults.soundVolume, 1.0f);
    EXPECT_TRUE(defaults.GetShowStoreTutorial() && defaults.GetShowMetaMapTutorial() && defaults.launchIntoTutorial);
    EXPECT_EQ(defaults.maxSoundEventDistance, std::numeric_limits<float>::max());
    // One sum covers four defaults: the rating test's 101 for levels 1 and 1 and 503 for levels 5
    // and 3 give weights of 100 and 1, which leaves 6 for the other two.
    EXPECT_EQ(defaults.levelRatingWeight + defaults.itemRatingWeight + defaults.maxPlayerLevelBaseItemLevel +
                  defaults.ratingSearchIncrementLevels, 107u);

    IniSection section(String("GlobalSettings"));
    // Three kinds of input share one table: values that read, a volume of 7 that ends at 1, and a
    // text that is no number, which leaves the default distance standing.
    ASSERT_TRUE(section.ParseInlineTable(String("(MusicVolume=0.5, SoundVolume=7, ShowStoreTutorial=false, "
                                                "LevelRatingWeight=20, MaxSoundEventDistance=oops)")));
    GameSettings loaded;
    loaded.Load(section);
    EXPECT_EQ(loaded.musicVolume, 0.5f);
    EXPECT_EQ(loaded.soundVolume, 1.0f);
    EXPECT_FALSE(loaded.showStoreTutorial);
    EXPECT_EQ(loaded.levelRatingWeight, 20u);
    EXPECT_EQ(loaded.maxSoundEventDistance, std::numeric_limits<float>::max());
}

TEST_F(GameSettingsSave, OptionsWrittenAreReadBackAndAKeyIsWrittenOnce)
{
    GameSettings written;
    written.musicVolume = 0.3f;
    written.soundVolume = 0.65f;
    written.showMetaMapTutorial = false;
    written.launchIntoTutorial = false;
    ASSERT_TRUE(written.SaveUserOptions(m_save));
    // The five keys are the two volumes and the three tutorial switches; the switch left at its
    // default is written too.
    EXPECT_EQ(m_save.GetStore().GetSize(), 5u);
    SaveValue music;
    ASSERT_TRUE(m_save.GetValue(String("MusicVolume"), music));
    // The value carries the float's four bytes and also a text, which is the short "0.3" and not
    // the float's longer decimal expansion.
    EXPECT_EQ(music.GetByteCount(), 4u);
    EXPECT_STREQ(music.GetText().CStr(), "0.3");

    GameSettings read;
    EXPECT_TRUE(read.LoadUserOptions(m_save));
    EXPECT_EQ(read.musicVolume, 0.3f);
    EXPECT_EQ(read.soundVolume, 0.65f);
    EXPECT_TRUE(read.showStoreTutorial);
    EXPECT_FALSE(read.showMetaMapTutorial);
    EXPECT_FALSE(read.launchIntoTutorial);

    // The save already holds the keys: writing again fails at the first.
    EXPECT_FALSE(written.SaveUserOptions(m_save));
}

// A save damaged in one key: the keys before it are read, the damaged one and the rest keep their values.
TEST_F(GameSettingsSave, ADamagedSaveStopsAtTheDamagedKey)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        SaveValue soundVolume;
        bool loads;
        float sound;
    };
    // A finite number outside 0 ... 1 is held to the nearer end and the load goes on, so -0.5
    // gives 0 and "4" gives 1. A wrong byte count, a NaN, an infinity or a word ends the load, and
    // the volume stays at the 0.9 set beforehand.
    const Case cases[] = {
        {"text only", SaveValue::FromText(String("0.25")), true, 0.25f},
        {"two bytes", RawValue({0x00, 0x3F}), false, 0.9f},
        {"eight bytes", RawValue({0, 0, 0, 0, 0, 0, 0x80, 0x3F}), false, 0.9f},
        {"not a number", FloatBytes(nan), false, 0.9f},
        {"infinite text", SaveValue::FromText(String("inf")), false, 0.9f},
        {"negative", FloatBytes(-0.5f), true, 0.0f},
        {"above one", SaveValue::FromText(String("4")), true, 1.0f},
        {"text that is no number", SaveValue::FromText(String("loud")), false, 0.9f},
    };
    for (const Case& test : cases) {
        // The cases share the fixture's save, so it is emptied to keep one case's values out of
        // the next.
        m_save.ClearValues();
        SaveValue music;
        ASSERT_TRUE(music.SetFloat(0.4f));
        m_save.SetValue(String("MusicVolume"), music);
        m_save.SetValue(String("SoundVolume"), test.soundVolume);
        m_save.SetBool(String("ShowStoreTutorial"), false);
        m_save.SetBool(String("ShowMetaMapTutorial"), false);
        m_save.SetValue(String("LaunchIntoTutorial"), SaveValue::FromText(String("FALSE")));
        GameSettings options;
        options.soundVolume = 0.9f;
        EXPECT_EQ(options.LoadUserOptions(m_save), test.loads) << test.what;
        EXPECT_EQ(options.musicVolume, 0.4f) << test.what;
        EXPECT_EQ(options.soundVolume, test.sound) << test.what;
        // The switches start true and the save holds false. With "two bytes" the load stops at
        // SoundVolume, so they stay true, which is !loads; with "0.25" it reaches them and they
        // turn false.
        EXPECT_EQ(options.showStoreTutorial, !test.loads) << test.what;
        EXPECT_EQ(options.launchIntoTutorial, !test.loads) << test.what;
    }
    // With no keys at all the load fails as well; a missing key is not passed over.
    m_save.ClearValues();
    GameSettings options;
    EXPECT_FALSE(options.LoadUserOptions(m_save));
}

// A locale whose decimal point is a comma: an installed German one, else one compiled into a temporary folder
// with the system's localedef; null when neither is possible.
locale_t MakeDecimalCommaLocale(const std::filesystem::path& folder)
{
    if (const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr)))
        return german;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "comma.src") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                           "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    const std::string command = "localedef -c -i '" + (folder / "comma.src").string() + "' -f ANSI_X3.4-1968 '" +
                                (folder / "comma").string() + "' >/dev/null 2>&1";
    // A result of -1 means that no child process could be started. A localedef that ran and failed
    // is noticed further down, when newlocale returns null.
    if (std::system(command.c_str()) == -1)
        return nullptr;
    // The text is copied because setenv may invalidate the pointer getenv returned; afterwards the
    // pointer serves just to tell an unset variable from a set one.
    const char* const previous = std::getenv("LOCPATH");
    const std::string kept = previous ? previous : "";
    setenv("LOCPATH", folder.c_str(), 1);
#if defined(KESTRUM_SANITIZE)
    // The C library keeps the search path it splits from LOCPATH.
    __lsan_disable();
#endif
    const locale_t comma = newlocale(LC_NUMERIC_MASK, "comma", static_cast<locale_t>(nullptr));
#if defined(KESTRUM_SANITIZE)
    __lsan_enable();
#endif
    if (previous)
        setenv("LOCPATH", kept.c_str(), 1);
    else
        unsetenv("LOCPATH");
    return comma;
}

TEST(GameSettingsLocale, NumbersInTheSaveUseTheCLocale)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    // When a German locale is installed the folder is never made, and the error code keeps its
    // removal from throwing.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kestrum_locale_" + std::to_string(::getpid()));
    const locale_t comma = MakeDecimalCommaLocale(folder);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    {
        // The locale does what the test needs: the process's own formatting writes a comma under it.
        char text[16];
        const locale_t before = uselocale(comma);
        std::snprintf(text, sizeof(text), "%g", 0.25);
        // The old locale is back before the ASSERT, which leaves the test at once when it fails.
        uselocale(before);
        ASSERT_STREQ(text, "0,25");
    }
    // Just the two conversions run under the comma. The checks wait until the old locale is
    // restored, and freelocale must not be given a locale the thread still uses.
    const locale_t previous = uselocale(comma);
    SaveValue value;
    const bool written = value.SetFloat(0.25f);
    float read = 0.0f;
    const bool parsed = SaveValue::FromText(String("0.75")).GetFloat(read);
    uselocale(previous);
    freelocale(comma);
    EXPECT_TRUE(written);
    EXPECT_STREQ(value.GetText().CStr(), "0.25");
    EXPECT_TRUE(parsed);
    EXPECT_EQ(read, 0.75f);
}

TEST(GameSettingsDifficulty, NamesParsingAndClamping)
{
    // A number out of range becomes Normal, not the nearest difficulty: 3 and 7 give 0, not 2. The
    // lowest Int32 is written as a subtraction because 2147483648 does not fit an int literal.
    const struct {
        std::int32_t difficulty;
        const char* name;
        std::int32_t clamped;
    } names[] = {{0, "Normal", 0}, {1, "Hard", 1}, {2, "Insane", 2}, {3, "Normal", 0}, {7, "Normal", 0}, {-1, "Normal", 0},
                 {-2147483647 - 1, "Normal", 0}};
    for (const auto& test : names) {
        EXPECT_STREQ(GetDifficultyName(test.difficulty).CStr(), test.name) << test.difficulty;
        EXPECT_EQ(ClampDifficulty(test.difficulty), test.clamped) << test.difficulty;
    }

    // Blanks around a name and its letter case do not matter, but a digit is no name. The 9 set
    // before each call shows that a failed parse leaves the output alone.
    const struct {
        const char* text;
        bool parses;
        std::int32_t difficulty;
    } parses[] = {{"normal", true, 0}, {"  Hard \t", true, 1}, {"INSANE", true, 2}, {"hardest", false, 9}, {"", false, 9},
                  {"1", false, 9}};
    for (const auto& test : parses) {
        std::int32_t difficulty = 9;
        EXPECT_EQ(ParseDifficultyName(String(test.text), difficulty), test.parses) << test.text;
        EXPECT_EQ(difficulty, test.difficulty) << test.text;
    }
    // Without a game the difficulty is normal; a stored value outside 0 ... 2 reads as normal.
    EXPECT_EQ(GameSettings::GetCurrentDifficulty(), 0);
    GameInfo info;
    for (const auto& test : names) {
        info.SetDifficulty(test.difficulty);
        EXPECT_EQ(GameSettings::GetCurrentDifficulty(info), test.clamped) << test.difficulty;
    }
    // These are the bits of the Int32 -1, outside the three difficulties, so the value received
    // reads as 0 like the others.
    info.ClientReceiveDifficultyLevel(0xFFFFFFFFu);
    EXPECT_EQ(GameSettings::GetCurrentDifficulty(info), 0);
}

} // namespace
} // namespace Kestrum::Test
