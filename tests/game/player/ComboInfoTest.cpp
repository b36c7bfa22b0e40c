#include "core/events/GameEventManager.h"
#include "core/settings/IniSection.h"
#include "game/hud/HUD.h"
#include "game/player/ComboInfo.h"
#include "online/NetworkManager.h"
#include "online/ReplicatedVariableSet.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

std::uint32_t g_players = 1;
std::uint32_t GetPlayers()
{
    return g_players;
}

// Row n (n players, 1 to 4): points n x (10, 20, 30, 40, 50), decay n x (1, 2, 3, 4, 5) per second, decay delay
// n seconds; the level drops 1 s after the meter empties.
void FillCombos(IniSection& section, const std::uint32_t cap = 5)
{
    section.SetValue(String("ComboLevelCap"), String(std::to_string(cap).c_str()));
    section.SetValue(String("ComboDelayBetweenPointsDepletedAndLevelDrop"), String("1"));
    for (std::uint32_t players = 1; players <= 4; ++players) {
        char key[64];
        char value[64];
        std::snprintf(key, sizeof(key), "ComboRequiredPoints_%uPlayer", players);
        std::snprintf(value, sizeof(value), "%u %u %u %u %u", 10 * players, 20 * players, 30 * players,
                      40 * players, 50 * players);
        section.SetValue(String(key), String(value));
        std::snprintf(key, sizeof(key), "ComboPointDecayRates_%uPlayer", players);
        std::snprintf(value, sizeof(value), "%u, %u, %u, %u, %u", players, 2 * players, 3 * players, 4 * players,
                      5 * players);
        section.SetValue(String(key), String(value));
        std::snprintf(key, sizeof(key), "ComboDelayBeforePointDecay_%uPlayer", players);
        section.SetValue(String(key), String(std::to_string(players).c_str()));
    }
}

void LoadCombos(ComboInfo& combo, const std::uint32_t cap = 5)
{
    IniSection section(String("Combos"));
    FillCombos(section, cap);
    combo.LoadSettings(section);
}

class ComboMeterTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_players = 1;
        combo.SetPlayerCountFunction(&GetPlayers);
        combo.SetHUD(&hud);
        combo.SetActive(true);
    }
    // Ticks of a quarter second for the time given.
    void Run(const float seconds)
    {
        for (float passed = 0.0f; passed < seconds - 0.001f; passed += 0.25f)
            combo.Tick(0.25f);
    }

    ComboInfo combo;
    HUD hud;
};

// For each player count: the row's thresholds raise the level, the row's delay holds the decay back, the row's
// rate drains the points, and an empty meter drops the level a second later, refilled to the lower level's
// requirement. Zero players take the first row, six the last.
TEST_F(ComboMeterTest, ThresholdsDecayAndLevelChangesFollowThePlayerCount)
{
    LoadCombos(combo);
    struct Case {
        std::uint32_t players;
        std::uint32_t row;
    };
    for (const Case test : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{0, 1}, Case{6, 4}}) {
        SCOPED_TRACE(test.players);
        g_players = test.players;
        const float n = static_cast<float>(test.row);
        combo.Reset();
        EXPECT_FLOAT_EQ(combo.GetRequiredPoints(), 10.0f * n);

        combo.AddComboPoints(static_cast<std::int32_t>(10 * test.row) - 1);
        EXPECT_EQ(combo.GetComboLevel(), 1u) << "one point short";
        combo.AddComboPoints(3);
        EXPECT_EQ(combo.GetComboLevel(), 2u);
        EXPECT_FLOAT_EQ(combo.GetPoints(), 0.1f);
        combo.AddComboPoints(static_cast<std::int32_t>(20 * test.row) + 5);
        EXPECT_EQ(combo.GetComboLevel(), 3u);
        EXPECT_FLOAT_EQ(combo.GetPoints(), 0.1f);
        combo.AddComboPoints(static_cast<std::int32_t>(15 * test.row));
        EXPECT_FLOAT_EQ(combo.GetPoints(), 0.1f + 15.0f * n);
        EXPECT_FLOAT_EQ(combo.GetProgress(), (0.1f + 15.0f * n) / (30.0f * n));

        // The delay: nothing drains.
        Run(n);
        EXPECT_FLOAT_EQ(combo.GetPoints(), 0.1f + 15.0f * n);
        // Then 3n points a second at level 3: one second takes 3n.
        Run(1.0f);
        EXPECT_NEAR(combo.GetPoints(), 0.1f + 12.0f * n, 1e-4f);
        float emptyAfter = 0.0f;
        while (combo.GetPoints() > 0.0f && emptyAfter < 30.0f) {
            combo.Tick(0.25f);
            emptyAfter += 0.25f;
        }
        EXPECT_NEAR(emptyAfter, (0.1f + 12.0f * n) / (3.0f * n), 0.25f);
        // Empty: the level waits the drop delay (1 s), counted from the tick after the one that emptied it.
        float waited = 0.0f;
        while (combo.GetComboLevel() == 3u && waited < 30.0f) {
            EXPECT_FLOAT_EQ(combo.GetPoints() > 0.0f ? combo.GetPoints() : 0.0f, 0.0f);
            combo.Tick(0.25f);
            waited += 0.25f;
        }
        EXPECT_FLOAT_EQ(waited, 1.25f);
        EXPECT_EQ(combo.GetComboLevel(), 2u);
        EXPECT_FLOAT_EQ(combo.GetPoints(), 20.0f * n) << "refilled to level 2's requirement";
        EXPECT_TRUE(combo.HasLevelDropped());
        combo.Tick(0.25f);
        // The decay delay ran out before the drop, so level 2's rate (2n a second) drains at once.
        EXPECT_NEAR(combo.GetPoints(), 20.0f * n - 0.5f * n, 1e-4f);
        EXPECT_FALSE(combo.HasLevelDropped()) << "only in the frame of the drop";
    }
}

TEST_F(ComboMeterTest, TheCapHoldsTheLevelAndFillsTheMeterNoFurther)
{
    g_players = 2;
    LoadCombos(combo, 2);
    combo.AddComboPoints(25);
    EXPECT_EQ(combo.GetComboLevel(), 2u);
    combo.AddComboPoints(100);
    EXPECT_EQ(combo.GetComboLevel(), 2u);
    EXPECT_FLOAT_EQ(combo.GetPoints(), 40.0f) << "at the cap the points stop at the requirement";

    // A cap of 0 (no key) never raises the level; points gather and drain as usual.
    ComboInfo uncapped;
    uncapped.SetPlayerCountFunction(&GetPlayers);
    uncapped.SetActive(true);
    IniSection section(String("Combos"));
    FillCombos(section);
    section.RemoveKey(String("ComboLevelCap"));
    uncapped.LoadSettings(section);
    uncapped.AddComboPoints(1000);
    EXPECT_EQ(uncapped.GetComboLevel(), 1u);
    EXPECT_FLOAT_EQ(uncapped.GetPoints(), 1000.0f);

    // Cap 9 reads as 5; at level 1 an empty meter never drops further.
    LoadCombos(combo, 9);
    EXPECT_EQ(combo.GetLevelCap(), 5u);
    combo.Reset();
    Run(20.0f);
    EXPECT_EQ(combo.GetComboLevel(), 1u);
    EXPECT_FLOAT_EQ(combo.GetPoints(), 0.0f);
}

TEST_F(ComboMeterTest, LevelChangesReachTheHUDAndAPausedOrInactiveMeterStands)
{
    LoadCombos(combo);
    combo.AddComboPoints(10);
    EXPECT_STREQ(hud.GetLastComboClip(), "Level2_Intro");
    combo.AddComboPoints(20);
    EXPECT_STREQ(hud.GetLastComboClip(), "Level3_Intro");
    combo.DecrementComboLevel();
    EXPECT_STREQ(hud.GetLastComboClip(), "Level3_Drop");
    EXPECT_EQ(hud.GetComboChangeCount(), 3u);

    combo.SetActive(false);
    const float points = combo.GetPoints();
    Run(30.0f);
    EXPECT_FLOAT_EQ(combo.GetPoints(), points);
    EXPECT_EQ(combo.GetComboLevel(), 2u);
}

// A list shorter than five values takes its last value for the rest (0 when it has none) and says so; a longer
// one keeps the first five.
TEST_F(ComboMeterTest, ShortAndLongListsArePaddedOrCutAndReported)
{
    struct Case {
        const char* text;
        float expected[5];
        bool reported;
    };
    const Case cases[] = {
        {"5 6 7 8 9", {5, 6, 7, 8, 9}, false},
        {"5, 6, 7, 8, 9", {5, 6, 7, 8, 9}, false},
        {"5 6", {5, 6, 6, 6, 6}, true},
        {"", {0, 0, 0, 0, 0}, true},
        {"abc", {0, 0, 0, 0, 0}, true},
        {"1 2 3 4 5 6 7", {1, 2, 3, 4, 5}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        ComboInfo fresh;
        fresh.SetPlayerCountFunction(&GetPlayers);
        IniSection section(String("Combos"));
        section.SetValue(String("ComboLevelCap"), String("5"));
        section.SetValue(String("ComboRequiredPoints_1Player"), String(test.text));
        testing::internal::CaptureStderr();
        fresh.LoadSettings(section);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(messages.find("ComboRequiredPoints_1Player") != std::string::npos, test.reported) << messages;
        for (std::uint32_t level = 1; level <= 5; ++level) {
            EXPECT_FLOAT_EQ(fresh.GetRequiredPoints(), test.expected[level - 1]) << "level " << level;
            fresh.IncrementComboLevel();
        }
    }
}

// Two network managers on 127.0.0.1, each with its own meter under id 20: the host's level changes and points
// reach the client; a client's "ComboInfo::" calls never change the host's meter.
class ComboMeterOnlineTest : public testing::Test {
protected:
    static double Now() { return s_now; }

    void SetUp() override
    {
        g_players = 1;
        ASSERT_TRUE(GameEventManager::Create());
        ReplicatedVariableSet::SetClock(&Now);
        ASSERT_TRUE(ConnectOnLoopback(host, client));
        for (auto* meter : {&hostMeter, &clientMeter}) {
            *meter = std::make_unique<ComboInfo>();
            (*meter)->SetPlayerCountFunction(&GetPlayers);
            LoadCombos(**meter);
            (*meter)->SetActive(true);
        }
        hostMeter->AttachToNetwork(&host);
        clientMeter->AttachToNetwork(&client);
        clientMeter->SetHUD(&clientHUD);
        marker.SetNetworkIDManager(host.GetNetworkIDManager());
        ASSERT_TRUE(marker.SetNetworkID(18));
        marker.SetParent(this);
        ASSERT_TRUE(host.BindRPC<RPCNames::TallyScreen_ServerLeaderboardFlushComplete>(
            &ComboMeterOnlineTest::OnMarker));
        clientMarker.SetNetworkIDManager(client.GetNetworkIDManager());
        ASSERT_TRUE(clientMarker.SetNetworkID(18));
    }

    void TearDown() override
    {
        hostMeter.reset();
        clientMeter.reset();
        client.Disconnect();
        host.Disconnect();
        ReplicatedVariableSet::SetClock(nullptr);
        GameEventManager::Destroy();
    }

    void OnMarker() { ++markers; }

    bool UpdateUntil(const std::function<bool()>& done)
    {
        return WaitUntil([&] {
            s_now += 0.05;
            host.Update(0.05f);
            client.Update(0.05f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }

    // Everything the client sent before has been handled by the host.
    void SettleClientCalls()
    {
        const int before = markers;
        ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::TallyScreen_ServerLeaderboardFlushComplete), &clientMarker,
                                   Net::UnassignedNetworkGuid));
        ASSERT_TRUE(UpdateUntil([&] { return markers > before; }));
        for (int frame = 0; frame < 10; ++frame)
            UpdateUntil([] { return true; });
    }

    static inline double s_now = 100.0;
    NetworkManager host;
    NetworkManager client;
    std::unique_ptr<ComboInfo> hostMeter;
    std::unique_ptr<ComboInfo> clientMeter;
    HUD clientHUD;
    Net::NetworkIDObject marker;
    Net::NetworkIDObject clientMarker;
    int markers = 0;
};

TEST_F(ComboMeterOnlineTest, AHostLevelUpIsSeenOnTheClient)
{
    hostMeter->AddComboPoints(12);
    EXPECT_EQ(hostMeter->GetComboLevel(), 2u);
    ASSERT_TRUE(UpdateUntil([&] { return clientMeter->GetComboLevel() == 2u; }));
    EXPECT_STREQ(clientHUD.GetLastComboClip(), "Level2_Intro");
    hostMeter->AddComboPoints(5);
    ASSERT_TRUE(UpdateUntil([&] { return clientMeter->GetPoints() == hostMeter->GetPoints(); }))
        << clientMeter->GetPoints() << " " << hostMeter->GetPoints();
    EXPECT_FLOAT_EQ(clientMeter->GetPoints(), 5.1f);

    // The client's own ticks never drain or drop anything: the host's do, and the drop reaches the client.
    clientMeter->Tick(100.0f);
    EXPECT_FLOAT_EQ(clientMeter->GetPoints(), 5.1f);
    EXPECT_EQ(clientMeter->GetComboLevel(), 2u);
    hostMeter->DecrementComboLevel();
    ASSERT_TRUE(UpdateUntil([&] { return clientMeter->GetComboLevel() == 1u; }));
}

TEST_F(ComboMeterOnlineTest, ACallFromAClientChangesNothingOnTheHost)
{
    for (const RPCNames::Id call : {RPCNames::ComboInfo_AddComboPoints, RPCNames::ComboInfo_IncrementComboLevel}) {
        if (call == RPCNames::ComboInfo_AddComboPoints)
            ASSERT_TRUE(client.CallRPC(GetRPCName(call), &clientMeter->GetNetworkObject(), std::int32_t(500),
                                       Net::UnassignedNetworkGuid));
        else
            ASSERT_TRUE(client.CallRPC(GetRPCName(call), &clientMeter->GetNetworkObject(), Net::UnassignedNetworkGuid));
    }
    SettleClientCalls();
    EXPECT_EQ(hostMeter->GetComboLevel(), 1u);
    EXPECT_FLOAT_EQ(hostMeter->GetPoints(), 0.0f);
    EXPECT_EQ(clientMeter->GetComboLevel(), 1u) << "nothing came back either";
}

} // namespace
} // namespace Kestrum::Test
