#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/ai/RoomBossCoordinator.h"
#include "game/ai/RoomBossSequence.h"
#include "game/level/SpawnManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// What the sequences' event steps saw: the sequence's letter, and "+" when a spawn schedule was current then.
std::vector<std::string> g_seen;
SpawnManager* g_spawns = nullptr;

void Record(const char* letter)
{
    g_seen.push_back(std::string(letter) + (g_spawns->GetCurrentSchedule().IsValid() ? "+" : ""));
}
void RecordA() { Record("A"); }
void RecordB() { Record("B"); }

// A coordinator on an object outside any scene, offline (so this machine decides), with two sequences "A" and "B",
// each one event step at 0.05 s raising its letter and each paired with a spawn schedule that names no spawner
// here (so its spawns are done as soon as it is current).
class RoomBossCoordinatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        g_seen.clear();
        spawnManager = std::make_unique<SpawnManager>();
        g_spawns = spawnManager.get();
        owner = std::make_unique<Object>(true);
        owner->SetName(String("RoomBoss"));
        coordinator = new (MemoryBudgets::Game) RoomBossCoordinator();
        owner->AddComponent(coordinator);
    }
    void TearDown() override
    {
        owner.reset();
        g_spawns = nullptr;
        spawnManager.reset();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    void AddSequence(const char* letter)
    {
        const std::string steps = std::string("Row,TargetName,Time,Action\n1,Seq") + letter + ",0.05,Event\n";
        const std::string schedule = std::string("Row,RobotType,SpawnTime,SpawnerName\n1,TestBot,1,Nowhere") + letter + "\n";
        const FilePath file = FilePath::CreateConfigFilePath(String("RoomBoss\\Test") + letter + ".csv");
        ASSERT_TRUE(g_spawns->AddScheduledSpawnsFromText(file, schedule.c_str(), static_cast<std::uint32_t>(schedule.size())));
        RoomBossSequence sequence;
        ASSERT_TRUE(sequence.LoadText(steps.c_str(), static_cast<std::uint32_t>(steps.size()), String(letter)));
        sequence.SetSpawnSchedule(file);
        coordinator->AddSequence(sequence);
    }
    // The settings with the given keys, then the two sequences; the events recorded.
    void Load(const std::string& keys)
    {
        IniFile file;
        ASSERT_TRUE(file.ParseText(String(("[RoomBoss]\n" + keys).c_str()), String("test"), false));
        coordinator->LoadSettings(*file.GetSection(String("RoomBoss")));
        AddSequence("A");
        AddSequence("B");
        coordinator->OnPostLoad();
        GameEventManager& events = *GameEventManager::GetInstance();
        ASSERT_TRUE(events.AddCallback(String("SeqA"), &RecordA));
        ASSERT_TRUE(events.AddCallback(String("SeqB"), &RecordB));
    }
    void Tick(const int ticks)
    {
        for (int tick = 0; tick < ticks; ++tick)
            coordinator->Tick(0.1f);
    }

    std::unique_ptr<SpawnManager> spawnManager;
    std::unique_ptr<Object> owner;
    RoomBossCoordinator* coordinator = nullptr;
};

// "SequenceLoops" N plays the list N times (0 like 1), then the last sequence again and again without its spawn
// schedule; a negative value plays the list for ever. Nothing runs before the activation.
TEST_F(RoomBossCoordinatorTest, TheListPlaysItsLoopsThenHoldsTheLastWithoutItsSpawns)
{
    const struct {
        const char* keys;
        std::vector<std::string> seen;
        bool holding;
    } cases[] = {
        {"SequenceLoops=0\n", {"A+", "B+", "B", "B", "B", "B"}, true},
        {"SequenceLoops=1\n", {"A+", "B+", "B", "B", "B", "B"}, true},
        {"SequenceLoops=2\n", {"A+", "B+", "A+", "B+", "B", "B"}, true},
        {"SequenceLoops=-1\n", {"A+", "B+", "A+", "B+", "A+", "B+"}, false},
        {"", {"A+", "B+", "A+", "B+", "A+", "B+"}, false},
    };
    for (const auto& test : cases) {
        TearDown();
        SetUp();
        Load(test.keys);
        Tick(5);
        EXPECT_TRUE(g_seen.empty()) << test.keys << "not activated";
        coordinator->ClientActivate();
        EXPECT_EQ(coordinator->GetCurrentSequence(), 0u);
        EXPECT_EQ(coordinator->GetLoopCount(), 0);
        Tick(12);
        EXPECT_EQ(g_seen, test.seen) << test.keys;
        EXPECT_EQ(coordinator->IsHoldingLast(), test.holding) << test.keys;
    }
}

// A sequence whose spawn schedule is not the spawn manager's current one never counts its spawns as done: it holds,
// its steps run, until its schedule is current (and done) again.
TEST_F(RoomBossCoordinatorTest, ASequenceWaitsWhileItsScheduleIsNotCurrent)
{
    Load("SequenceLoops=1\n");
    coordinator->ClientActivate();
    g_spawns->ClearCurrentSchedule();
    Tick(20);
    EXPECT_EQ(g_seen, std::vector<std::string>{"A"});
    EXPECT_EQ(coordinator->GetCurrentSequence(), 0u);
    EXPECT_TRUE(coordinator->GetSequence(0).IsFinished());
    EXPECT_NEAR(coordinator->GetSequenceTime(), 2.0f, 1e-4f) << "its clock runs on";

    g_spawns->StartSchedule(owner.get(), coordinator->GetSequence(0).GetSpawnSchedule());
    Tick(2);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"A", "B+"}));
}

// "global.Const_OverlordKilled" ends the fight for good: the current schedule goes, no step runs any more, and a
// second activation by the coordinator's event does nothing.
TEST_F(RoomBossCoordinatorTest, TheOverlordsDeathEndsTheFightForGood)
{
    Load("SequenceLoops=-1\nEventName=RoomBossStart\n");
    GameEventManager& events = *GameEventManager::GetInstance();
    events.TriggerEvent(events.FindEvent(String("RoomBossStart")));
    Tick(3);
    ASSERT_EQ(g_seen, (std::vector<std::string>{"A+", "B+"}));
    ASSERT_TRUE(g_spawns->GetCurrentSchedule().IsValid());

    const std::int32_t killed = events.FindEvent(String(RoomBossCoordinator::OverlordKilledEventName));
    ASSERT_NE(killed, GameEventManager::InvalidEventId) << "registered by the coordinator";
    EXPECT_GT(events.GetNameUseCount(killed), 0) << "held, so a client takes the host's word for it";
    events.TriggerEvent(killed);
    EXPECT_TRUE(coordinator->IsFinished());
    EXPECT_FALSE(g_spawns->GetCurrentSchedule().IsValid());

    events.TriggerEvent(events.FindEvent(String("RoomBossStart")));
    Tick(20);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"A+", "B+"}));
    EXPECT_FALSE(g_spawns->GetCurrentSchedule().IsValid());
}

// Activated again while running, the coordinator goes back to the first sequence without restarting it: a
// sequence already played is passed over at once (its spawns are done), so its steps do not run again.
TEST_F(RoomBossCoordinatorTest, ActivationAgainDoesNotReplayAStartedSequence)
{
    Load("SequenceLoops=-1\n");
    coordinator->ClientActivate();
    Tick(3);
    ASSERT_EQ(g_seen, (std::vector<std::string>{"A+", "B+"}));
    coordinator->ClientActivate();
    EXPECT_EQ(coordinator->GetCurrentSequence(), 0u);
    Tick(3);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"A+", "B+", "B+"}));
}

// Shutting down lets go of the events: the overlord-killed callback and the kill event's are gone.
TEST_F(RoomBossCoordinatorTest, ShutdownStopsListening)
{
    Load("KillNonRoomBossRobotsEventName=ClearAdds\n");
    EXPECT_STREQ(coordinator->GetKillEventName().CStr(), "ClearAdds");
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t clear = events.FindEvent(String("ClearAdds"));
    ASSERT_NE(clear, GameEventManager::InvalidEventId);
    coordinator->ClientActivate();
    coordinator->BeginShutdown();
    EXPECT_EQ(events.FindEvent(String("ClearAdds")), GameEventManager::InvalidEventId);
    events.TriggerEvent(events.FindEvent(String(RoomBossCoordinator::OverlordKilledEventName)));
    EXPECT_FALSE(coordinator->IsFinished());
}

} // namespace
} // namespace Kestrum::Test
