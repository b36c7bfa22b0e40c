/*
 * Runs a survival mode without the application. The test fixture installs a recording host, a
 * level, a view and a banner-recording HUD through static setters, and builds arenas from short
 * settings text. A test sets the arena's wave directly, passes time by hand through WatchPartyWipe
 * and Update, and reads the outcome from the lists of the host and the HUD. An arena has to exist
 * before OnLevelStarted for the mode to pick it up there.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/KillboxWaveEventComponent.h"
#include "game/level/SpawnManager.h"
#include "game/modes/SurvivalGameMode.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "tests/game/modes/RecordingModeHost.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/EventNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

class SurvivalTestHUD final : public QuietPlayerHUD {
public:
    void ShowSurvivalLost(const bool quickMatch) override { calls.push_back(quickMatch ? "lose_matchmaking" : "lose"); }
    std::vector<std::string> calls;
};

class SurvivalTestLevel final : public QuietLevel {
public:
    SpawnManager* GetSpawnManager() const override { return spawns; }
    SpawnManager* spawns = nullptr;
};

class SurvivalGameModeTest : public testing::Test {
protected:
    // Has to match ResetOnDeathDelayTime in SetUp, because the tests step time by this constant
    // while the mode waits by the setting.
    static constexpr float ResetDelay = 3.0f;

    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        IniFile globals;
        ASSERT_TRUE(globals.ParseText(String("[Level]\nResetOnDeathDelayTime=3\n"
                                             "[Quickmatch]\nMaxPartyWipesPerCheckpointInQuickmatchGame=3\n"),
                                      String("globals"), false));
        level.m_settings.Load(globals);
        level.spawns = &spawns;
        view.hud = &hud;
        services.view = &view;
        services.level = &level;
        GameServices::Set(&services);
        GameMode::SetHost(&host);
        ResetPartyWipeCount();
        mode = std::make_unique<SurvivalGameMode>();
    }
    // Drops the mode and the arenas while the host, services, event manager and handle table still
    // exist, then takes those away. The wipe count lives outside the mode, so it is zeroed
    // separately.
    void TearDown() override
    {
        mode.reset();
        objects.clear();
        GameMode::SetHost(nullptr);
        GameServices::Set(nullptr);
        ResetPartyWipeCount();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    // Builds a named object with a killbox whose settings are the given lines under a [Killbox]
    // heading. Only the object is stored, so the returned reference must not be used once objects
    // is cleared.
    KillboxWaveEventComponent& AddArena(const std::string& keys, const char* const name = "SurvivalMode")
    {
        objects.push_back(std::make_unique<Object>());
        Object& object = *objects.back();
        object.SetName(String(name));
        auto* const killbox =
            static_cast<KillboxWaveEventComponent*>(KillboxWaveEventComponent::CreateForLevelObject(object));
        IniFile file;
        EXPECT_TRUE(file.ParseText(String(("[Killbox]\n" + keys).c_str()),
                                   String("test"), false));
        killbox->LoadSettings(*file.GetSection(String("Killbox")));
        return *killbox;
    }
    // A wipe counted now and its delay run out. The arenas of these tests hear another event than
    // "SurvivalModeStart", which each level start fires.
    void Wipe()
    {
        mode->OnLevelStarted();
        mode->WatchPartyWipe(0.0f, true);
        // One step of 3.0 + 0.1 = 3.1 s gets past the 3 s delay that the zero-length call before
        // it started.
        mode->WatchPartyWipe(ResetDelay + 0.1f, true);
    }

    RecordingModeHost host;
    SurvivalTestHUD hud;
    HUDOnlyView view;
    SurvivalTestLevel level;
    GameServices services;
    SpawnManager spawns;
    std::unique_ptr<SurvivalGameMode> mode;
    std::vector<std::unique_ptr<Object>> objects;
};

// "Wave<n>Sequence" keys of the level section, 1 to 25, become entries in wave order; at the level's start the
// mode finds "SurvivalMode" whatever its case, fires "SurvivalModeStart" (the killbox's first firing) and hands the
// killbox the entries.
TEST_F(SurvivalGameModeTest, WaveSequencesReachTheKillboxOfSurvivalMode)
{
    IniFile file;
    // Wave2 is missing and Wave26 is past the last wave read, so two entries remain and index 1
    // holds wave 3. The doubled backslash in the settings text is read as a single one, as the
    // expected path shows.
    ASSERT_TRUE(file.ParseText(String("[Level]\nWave1Sequence=SpawnSchedules\\\\SurvivalOne.csv\n"
                                      "Wave3Sequence=SpawnSchedules\\\\SurvivalThree.csv\n"
                                      "Wave26Sequence=SpawnSchedules\\\\SurvivalLate.csv\n"),
                               String("level"), false));
    mode->LoadTables(file.GetSection(String("Level")));
    ASSERT_EQ(mode->GetWaveSequences().GetSize(), 2u);
    EXPECT_EQ(mode->GetWaveSequences()[0].wave, 1);
    EXPECT_EQ(mode->GetWaveSequences()[1].wave, 3);
    EXPECT_EQ(mode->GetWaveSequences()[1].schedule,
              FilePath::CreateConfigFilePath(String("SpawnSchedules\\SurvivalThree.csv")));

    KillboxWaveEventComponent& killbox = AddArena(
        "EventName=global.SurvivalModeStart\nNumWaves=4\nMissionTargetWave=2\nStartupDelayTime=5\n", "survivalmode");
    mode->OnLevelStarted();
    EXPECT_EQ(mode->GetSurvivalModeObject().GetPtr(), objects.back().get());
    EXPECT_EQ(mode->GetNumWaves(), 4);
    ASSERT_EQ(killbox.GetWaveSchedules().GetSize(), 2u);
    EXPECT_EQ(killbox.GetWaveSchedules()[0].wave, 1);
    EXPECT_EQ(killbox.GetWaveSchedules()[1].wave, 3);
    EXPECT_FLOAT_EQ(killbox.GetCountdown(), 5.0f) << "\"SurvivalModeStart\" started the countdown";
}

// Progress is the share of waves done; 0 without waves, without a killbox or without "SurvivalMode".
TEST_F(SurvivalGameModeTest, ProgressFollowsTheWaves)
{
    struct Case {
        int wave;
        int waves;
        int percent;
    };
    // The wave under way does not count as done: wave 6 of 10 means 5 finished, so 50 percent.
    // Wave 0 stays at 0 instead of going negative, a count of 0 waves gives 0, and wave 40 is held
    // at 100.
    for (const Case c : {Case{1, 10, 0}, Case{6, 10, 50}, Case{11, 10, 100}, Case{0, 10, 0}, Case{3, 0, 0},
                         Case{40, 10, 100}})
        EXPECT_EQ(SurvivalGameMode::ComputeWaveProgress(c.wave, c.waves), c.percent)
            << "wave " << c.wave << " of " << c.waves;

    mode->OnLevelStarted();
    mode->Update(0.1f);
    EXPECT_EQ(mode->GetProgressPercent(), 0) << "no arena";

    KillboxWaveEventComponent& killbox = AddArena("NumWaves=10\n");
    mode->OnLevelStarted();
    killbox.ClientReceiveCurrentWave(6);
    mode->Update(0.1f);
    EXPECT_EQ(mode->GetProgressPercent(), 50);

    // The old arena goes first, so that only one object is called SurvivalMode when the mode looks
    // again.
    objects.clear();
    AddArena("NumWaves=0\n").ClientReceiveCurrentWave(3);
    mode->OnLevelStarted();
    mode->Update(0.1f);
    EXPECT_EQ(mode->GetProgressPercent(), 0) << "an arena without waves";
}

// A wipe past the target wave wins the level; at or before it the level is lost: the lost banner, then after the
// wipe's delay and the lost game's delay the level reloads. The tally reads the wave the party reached.
TEST_F(SurvivalGameModeTest, AWipeWinsPastTheTargetWaveAndLosesBeforeIt)
{
    KillboxWaveEventComponent& killbox = AddArena("NumWaves=8\nMissionTargetWave=5\n");
    mode->OnLevelStarted();
    // Wave 6 under way means 5 finished, the number the log reports, and 6 > 5 wins. Wave 5
    // further down means 4 finished and loses, since the target wave itself was not survived.
    killbox.ClientReceiveCurrentWave(6);
    testing::internal::CaptureStderr();
    Wipe();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.calls, std::vector<std::string>{"RequestLevelComplete"});
    EXPECT_NE(log.find("Survival: the party fell after wave 5: the level is won"), std::string::npos) << log;
    EXPECT_TRUE(hud.calls.empty());

    host.calls.clear();
    killbox.ClientReceiveCurrentWave(5);
    testing::internal::CaptureStderr();
    Wipe();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Survival: the party fell after wave 4: the level is lost"), std::string::npos) << log;
    EXPECT_EQ(hud.calls, std::vector<std::string>{"lose"});
    EXPECT_TRUE(host.calls.empty());
    // The lost game's own 3 s start in full once the wipe's delay is over. A step of 2.5 s leaves
    // 0.5 and nothing happens; the next 0.6 s run it out and reload. Five more seconds bring no
    // second request.
    EXPECT_FLOAT_EQ(mode->GetLostGameEndTimer(), ResetDelay);
    mode->Update(ResetDelay - 0.5f);
    EXPECT_TRUE(host.calls.empty());
    mode->Update(0.6f);
    EXPECT_EQ(host.calls, std::vector<std::string>{"RequestLevelReload"});
    mode->Update(5.0f);
    EXPECT_EQ(host.calls.size(), 1u);

    struct Case {
        bool down;
        int wave;
        const char* headline;
    };
    // The headline compares the wave reached with the target of 5, so a party down in wave 5
    // already reads bonusover, while the wipe rule above asks for wave 6 to win.
    for (const Case c : {Case{false, 6, "hud_survival_congratulations"}, Case{true, 6, "hud_survival_bonusover"},
                         Case{true, 5, "hud_survival_bonusover"}, Case{true, 4, "hud_survival_robotswin"}}) {
        killbox.ClientReceiveCurrentWave(c.wave);
        EXPECT_EQ(SurvivalGameMode::TallyHeadlineFor(c.down, &killbox), HString(c.headline)) << c.wave;
    }
    EXPECT_EQ(SurvivalGameMode::TallyHeadlineFor(true, nullptr), HString("hud_survival_robotswin"));
}

// In a quick match the fourth lost wipe shows the quick-match banner and leaves for the lobby instead of a reload;
// a checkpoint does not forgive wipes in an arena.
TEST_F(SurvivalGameModeTest, TheFourthWipeOfAQuickMatchEndsInTheLobby)
{
    host.quickMatch = true;
    AddArena("NumWaves=3\nMissionTargetWave=2\n").ClientReceiveCurrentWave(1);
    // Wipe brings the lost banner; the further 3.1 s run out the lost game's delay, after which
    // the host gets its request.
    const auto loseOnce = [&] {
        Wipe();
        mode->Update(ResetDelay + 0.1f);
    };
    for (int wipe = 0; wipe < 3; ++wipe)
        loseOnce();
    // Each Wipe also called OnLevelStarted, yet the count reached 3: a level start leaves it alone
    // just as the checkpoint does.
    mode->OnCheckpointChanged();
    EXPECT_EQ(GetPartyWipeCount(), 3u);
    EXPECT_EQ(host.calls, std::vector<std::string>(3, "RequestLevelReload"));
    EXPECT_EQ(hud.calls, std::vector<std::string>(3, "lose"));

    host.calls.clear();
    loseOnce();
    EXPECT_EQ(hud.calls.back(), "lose_matchmaking");
    // The fourth wipe exceeds the 3 that SetUp allows. The comparison is ordered, so the match
    // must be advanced before the lobby is entered.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"AdvanceQuickMatch", "ExitToLobby"}));
    EXPECT_EQ(GetPartyWipeCount(), 0u);
}

// Without "SurvivalMode" the wave count stays 0 and a wipe restarts the level rather than leaving the party down.
TEST_F(SurvivalGameModeTest, WithoutAnArenaAWipeRestartsTheLevel)
{
    // The three waves are not read because the object's name does not match. The reload request
    // comes within Wipe itself, with no lost banner and no second delay to step through.
    AddArena("NumWaves=3\n", "Elsewhere");
    Wipe();
    EXPECT_EQ(mode->GetNumWaves(), 0);
    EXPECT_EQ(host.calls, std::vector<std::string>{"RequestLevelReload"});
    EXPECT_TRUE(hud.calls.empty());
}

} // namespace
} // namespace Kestrum::Test
