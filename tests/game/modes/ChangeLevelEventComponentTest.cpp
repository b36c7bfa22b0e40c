#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/NutPickup.h"
#include "game/modes/ChangeLevelEventComponent.h"
#include "game/modes/GameMode.h"
#include "online/NetworkManager.h"
#include "tests/game/modes/RecordingModeHost.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Counts the requests to move on.
class ChangeLevelTestMode final : public TraversalGameMode {
public:
    void AdvanceToNextLevel() override { ++advances; }
    int advances = 0;
};

constexpr float Never = std::numeric_limits<float>::infinity();
// An exact binary fraction, so that the countdowns land on their bounds without rounding.
constexpr float FrameTime = 1.0f / 32.0f;

// One change-level object with "Delay" 2 on its own object; nut pickups on objects of their own.
class ChangeLevelEventComponentTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        host.mode = &mode;
        GameMode::SetHost(&host);
        ASSERT_EQ(NutPickup::GetLiveCount(), 0);
        m_exitObject = std::make_unique<Object>();
        m_exitObject->SetName(String("Exit"));
        exit = static_cast<ChangeLevelEventComponent*>(ChangeLevelEventComponent::CreateForLevelObject(*m_exitObject));
        IniFile file;
        ASSERT_TRUE(file.ParseText(String("[Exit]\nEventName=global.ReachExit\nDelay=2\n"), String("exit"), false));
        exit->LoadSettings(*file.GetSection(String("Exit")));
    }
    void TearDown() override
    {
        m_nuts.clear();
        m_exitObject.reset();
        UseSafetyDelay(nullptr);
        GameMode::SetHost(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    // The main ini's value; none leaves the section out.
    static void UseSafetyDelay(const char* const value)
    {
        IniFile mainIni;
        const std::string text = value ? std::string("[ChangeLevelEventComponent]\nSafetyDelay=") + value + "\n" : "";
        ASSERT_TRUE(mainIni.ParseText(String(text.c_str()), String("globals"), false));
        ChangeLevelEventComponent::LoadSafetyDelay(mainIni);
    }
    void DropNuts(const int count)
    {
        for (int index = 0; index < count; ++index) {
            m_nuts.push_back(std::make_unique<Object>());
            m_nuts.back()->SetGameComponent(new (MemoryBudgets::Game) NutPickup());
        }
    }
    // Frames from the activation until the mode is asked (or the limit), the nuts collected and the loot gone
    // once their times have passed; the seconds at the request, or -1 without one.
    float PlayUntilAdvance(const float nutsUntil, const float lootUntil, const float limit = 12.0f)
    {
        exit->ClientActivate();
        for (int frame = 1; frame * FrameTime <= limit; ++frame) {
            const float now = static_cast<float>(frame) * FrameTime;
            if (now > nutsUntil)
                m_nuts.clear();
            host.lootOutstanding = now <= lootUntil;
            exit->Tick(FrameTime);
            if (mode.advances > 0)
                return now;
        }
        return -1.0f;
    }

    RecordingModeHost host;
    ChangeLevelTestMode mode;
    ChangeLevelEventComponent* exit = nullptr;

private:
    std::unique_ptr<Object> m_exitObject;
    std::vector<std::unique_ptr<Object>> m_nuts;
};

std::size_t CountLines(const std::string& log, const std::string& line)
{
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
        ++count;
    return count;
}

// The shared safety delay: the main ini's value, 0 without the key, and 0 (logged) for a value that cannot be one.
TEST_F(ChangeLevelEventComponentTest, TheSafetyDelayIsReadOnceFromTheMainIni)
{
    struct Case {
        const char* value;
        float expected;
        bool logged;
    };
    const Case cases[] = {
        {"5", 5.0f, false}, {"0.5", 0.5f, false}, {nullptr, 0.0f, false}, {"-1", 0.0f, true},
        {"nan", 0.0f, true}, {"inf", 0.0f, true},  {"soon", 0.0f, true},
    };
    for (const Case& c : cases) {
        UseSafetyDelay("3");
        testing::internal::CaptureStderr();
        UseSafetyDelay(c.value);
        const std::string log = testing::internal::GetCapturedStderr();
        const char* const what = c.value ? c.value : "(absent)";
        EXPECT_FLOAT_EQ(ChangeLevelEventComponent::GetSafetyDelay(), c.expected) << what;
        EXPECT_EQ(log.find("GameMode: the change-level safety delay") != std::string::npos, c.logged) << what << log;
    }
    IniFile other;
    ASSERT_TRUE(other.ParseText(String("[Level]\nSafetyDelay=9\n"), String("globals"), false));
    ChangeLevelEventComponent::LoadSafetyDelay(other);
    EXPECT_FLOAT_EQ(ChangeLevelEventComponent::GetSafetyDelay(), 0.0f) << "only its own section counts";
}

// "Delay" 2: the host asks the mode once, 2 s after the activation plus however long loot held it, at most the
// safety delay.
TEST_F(ChangeLevelEventComponentTest, LootHoldsTheChangeUpToTheSafetyDelay)
{
    struct Case {
        const char* what;
        const char* safety;
        int nuts;
        float nutsUntil;
        float lootUntil;
        float expected;
        std::size_t holds;
    };
    const Case cases[] = {
        {"no loot", "5", 0, 0.0f, 0.0f, 2.0f, 0},
        {"nut pickups lying until 3 s", "5", 3, 3.0f, 0.0f, 5.0f, 1},
        {"nut pickups never collected", "5", 3, Never, 0.0f, 7.0f, 1},
        {"dropped loot outstanding until 3 s", "5", 0, 0.0f, 3.0f, 5.0f, 1},
        {"loot until 1 s, nuts until 4 s", "5", 2, 4.0f, 1.0f, 6.0f, 1},
        {"safety delay 0", "0", 3, Never, Never, 2.0f, 0},
        {"no safety delay in the main ini", nullptr, 3, Never, Never, 2.0f, 0},
    };
    for (const Case& c : cases) {
        mode.advances = 0;
        UseSafetyDelay(c.safety);
        DropNuts(c.nuts);
        testing::internal::CaptureStderr();
        const float at = PlayUntilAdvance(c.nutsUntil, c.lootUntil);
        const std::string log = testing::internal::GetCapturedStderr();
        // The frame that takes the countdown below 0, just past the time.
        EXPECT_FLOAT_EQ(at, c.expected + FrameTime) << c.what;
        EXPECT_EQ(CountLines(log, "GameMode: \"Exit\" holds the level change for loot"), c.holds) << c.what << log;
        EXPECT_EQ(CountLines(log, "GameMode: \"Exit\" ends the level"), 1u) << c.what << log;
        for (int frame = 0; frame < 100; ++frame)
            exit->Tick(FrameTime);
        EXPECT_EQ(mode.advances, 1) << c.what << ": once per activation";
        EXPECT_LT(exit->GetCountdown(), 0.0f) << c.what;
    }
}

// Activating again restarts the countdown and the safety delay, and a new hold is logged again.
TEST_F(ChangeLevelEventComponentTest, ReactivationRestartsBothCountdowns)
{
    UseSafetyDelay("5");
    EXPECT_LT(exit->GetSafetyCountdown(), 0.0f) << "idle before its event";
    DropNuts(1);
    testing::internal::CaptureStderr();
    exit->ClientActivate();
    for (int frame = 0; frame < 128; ++frame)
        exit->Tick(FrameTime);
    EXPECT_FLOAT_EQ(exit->GetSafetyCountdown(), 1.0f);
    EXPECT_FLOAT_EQ(exit->GetCountdown(), 2.0f) << "held";

    GameEventManager& events = *GameEventManager::GetInstance();
    events.TriggerEvent(events.FindEvent(String("ReachExit")));
    EXPECT_FLOAT_EQ(exit->GetSafetyCountdown(), 5.0f);
    EXPECT_FLOAT_EQ(exit->GetCountdown(), 2.0f);
    exit->Tick(FrameTime);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(log, "holds the level change for loot"), 2u) << log;
    EXPECT_EQ(mode.advances, 0);
}

// A client counts its countdown and holds as the host does, but never asks the mode.
TEST_F(ChangeLevelEventComponentTest, AClientOnlyCounts)
{
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    client.Connect(String("127.0.0.1|1"));
    ASSERT_FALSE(client.IsServer());
    UseSafetyDelay("5");
    DropNuts(1);
    testing::internal::CaptureStderr();
    EXPECT_FLOAT_EQ(PlayUntilAdvance(3.0f, 0.0f), -1.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mode.advances, 0);
    EXPECT_LT(exit->GetCountdown(), 0.0f) << "the countdown ran out";
    EXPECT_EQ(CountLines(log, "ends the level"), 0u) << log;
}

} // namespace
} // namespace Kestrum::Test
