/*
 * Checks that switching a user's saves off holds back the writes and that switching them on again
 * lets the requested ones through. A first application creates the files; a second on the same
 * folder and user id changes a setting, asks for saves and is judged by the files on disk.
 */
#include "game/app/spine/CorvaneGameApp.h"
#include "game/settings/GameSettings.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

class SaveSwitchTest : public ::testing::Test {
protected:
    void SetUp() override { WriteEmptyLevelsFile(content); }

    template <class Condition>
    static bool RunUntil(CorvaneGameApp& application, Condition condition)
    {
        return WaitUntil([&] {
            application.GetEngine().Tick();
            application.Update(0.016f);
            return condition();
        });
    }

    // Returns the first match, or an empty path if there is none; one user per folder keeps that
    // unambiguous.
    std::filesystem::path FindSave(const char* name) const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(content.GetPath() / "user-data"))
            if (entry.path().filename() == name)
                return entry.path();
        return {};
    }

    EngineContentFolder content;
    const Arguments arguments = {"game", "-van", "-SteamId=5"};
    // The same user as above, with a frame limit so that Run returns by itself.
    const Arguments firstRun = {"game", "-van", "-SteamId=5", "-frames=2"};
};

// A user's saves switched off are not written, whatever asks for them; switched on again, what was asked for
// meanwhile is written with the latest values.
TEST_F(SaveSwitchTest, ASwitchedOffSaveIsNotWrittenAndTheWriteHappensWhenItIsSwitchedOn)
{
    // The first run writes the user's files.
    {
        CorvaneGameApp first(MakeEngine(content, firstRun));
        ASSERT_TRUE(first.IsEngineStarted());
        first.Run();
    }
    ASSERT_FALSE(FindSave("Settings.sav").empty());
    ASSERT_FALSE(FindSave("Profile.sav").empty());
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    std::uint32_t user = CorvaneGameApp::NoUser;
    // Waits for the loaded settings as well, since applying them later would overwrite the volume
    // set below.
    ASSERT_TRUE(RunUntil(application, [&] {
        user = application.GetFirstSignedInUser();
        return user < CorvaneGameApp::NoUser && application.AreSettingsApplied();
    }));
    const std::filesystem::path settings = FindSave("Settings.sav");
    const std::string written = ReadTextFile(settings);
    const std::filesystem::path profile = FindSave("Profile.sav");
    // The profile's values do not change in this test, so its write time is compared instead of
    // its text.
    const auto profileWritten = std::filesystem::last_write_time(profile);
    EXPECT_TRUE(application.CanSaveSettings(user));
    EXPECT_TRUE(application.IsSaveSlotReady(user));
    EXPECT_FALSE(application.CanSaveSettings(CorvaneGameApp::NoUser));

    application.SetSettingsSaveEnabled(user, false);
    application.SetSlotSaveEnabled(user, false);
    EXPECT_FALSE(application.CanSaveSettings(user));
    EXPECT_FALSE(application.IsSaveSlotReady(user));
    // Makes the next settings file differ from the old text, without which the final wait could
    // not notice the write.
    GameSettings::GetInstance()->musicVolume = 0.25f;
    application.SaveSettings(user);
    application.SaveProfile(user);
    // Gives a write that was wrongly let through several frames to reach the disk.
    for (int frame = 0; frame < 10; ++frame) {
        application.GetEngine().Tick();
        application.Update(0.016f);
    }
    EXPECT_EQ(ReadTextFile(settings), written);
    EXPECT_EQ(std::filesystem::last_write_time(profile), profileWritten);

    application.SetSettingsSaveEnabled(user, true);
    application.SetSlotSaveEnabled(user, true);
    // No save is requested again here: the earlier requests alone must lead to both writes.
    EXPECT_TRUE(RunUntil(application, [&] {
        return ReadTextFile(settings) != written && std::filesystem::last_write_time(profile) != profileWritten;
    }));
    EXPECT_TRUE(application.CanSaveSettings(user));
    EXPECT_TRUE(application.IsSaveSlotReady(user));
    application.Shutdown();
}

} // namespace
} // namespace Kestrum::Test
