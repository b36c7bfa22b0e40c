#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "tests/game/level/SpawnTestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The robot test level, one player; the tests make spawners of their own far from the player (they wake when a
// timeline says so) and run their frames by hand: every spawner's Tick in order, then every PostTick, as the
// scene's band of priority 150 does.
class SpawnBiddingTest : public SpawnSampleGameTest {
protected:
    SpawnBiddingTest() : SpawnSampleGameTest("spawn-bidding", "mission Adventure3 0\n") {}

    SpawnComponent* MakeBiddingSpawner(const std::string& name, const std::string& keys)
    {
        const std::string text = "[" + name + "]\n" + keys;
        IniFile& sections = m_sections.emplace_back();
        if (!sections.ParseText(String(text.c_str()), String("test"), false))
            return nullptr;
        Object* const object = GetScene().CreateObject(String(name.c_str()) + String("_1"));
        object->SetPosition(Vector3D(20000.0f + 500.0f * static_cast<float>(m_sections.size()), 0.0f, 0.0f));
        auto* const spawner = new (MemoryBudgets::Game) SpawnComponent();
        object->AddComponent(spawner);
        spawner->LoadSettings(*sections.GetSection(String(name.c_str())));
        spawner->OnPostLoad();
        spawner->SetRequiresTrigger(true);
        return spawner;
    }

    // Every robot object, dead ones the spawn manager still lists included.
    static std::vector<Robot*> AllRobots()
    {
        std::vector<Robot*> robots;
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent()))
                robots.push_back(robot);
        }
        return robots;
    }

    std::list<IniFile> m_sections;
};

struct TimelineSpawner {
    std::string keys;
    // The frame before whose Tick the spawner wakes (0: awake from the start).
    int activateFrame = 0;
    // Frames before whose Tick the spawner's robots die.
    std::vector<int> killFrames;
    // The frames it spawns in.
    std::vector<int> spawnFrames;
};

struct Timeline {
    const char* name;
    std::vector<TimelineSpawner> spawners;
    int frames;
    // The live-robot cap: the live count at the start plus this (none: the usual cap).
    bool capAtLive = false;
    // No live robot is one the hard cap could remove.
    bool nothingRemovable = false;
};

} // namespace

// Every frame (half a second each) only the highest bid spawns, the first ticked of equal bids, at most one robot;
// the timer runs while a spawner sleeps, "MaxAlive" holds bids back until robots die, the live cap holds the winner
// back unless it is more than an interval late (and only when the hard cap could remove a live robot), and waves
// wait for their robots to die and skip waves meant for other player counts. One log line per spawn.
TEST_F(SpawnBiddingTest, SpawnerTimelines)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    SpawnManager* const spawns = SpawnManager::GetInstance();
    ASSERT_NE(spawns, nullptr);
    const std::string robot = "Type=Robot\nSubType=TestBot\n";
    const Timeline timelines[] = {
        {"equal bids: the first ticked wins, the other spawns the next frame",
         {{robot + "Interval=1\nMax=2\n", 0, {}, {1, 3}}, {robot + "Interval=1\nMax=2\n", 0, {}, {2, 4}}},
         6},
        {"both due: the larger overdue time wins, the other spawns the next frame",
         {{robot + "Interval=1\nInitialDelay=0.5\nMax=1\n", 0, {}, {2}}, {robot + "Interval=1\nMax=1\n", 0, {}, {1}}},
         4},
        {"woken 20 s into the level, an interval of 5 s bids 20 s overdue and beats a spawner just due",
         {{robot + "Interval=5\n", 0, {}, {1, 11, 21, 31, 42}}, {robot + "Interval=5\nMax=1\n", 41, {}, {41}}},
         42},
        {"MaxAlive 1: the next robot once the last is gone and the interval has passed",
         {{robot + "Interval=1\nMaxAlive=1\n", 0, {6, 7}, {1, 6, 8}}},
         9},
        {"at the cap: due but less than an interval late, nothing; more, one spawn; then no spawner",
         {{robot + "Interval=2\n", 0, {}, {5}}, {robot + "Interval=3\n", 0, {}, {}}},
         14,
         true},
        {"at the cap with no robot the hard cap could remove: the cap plays no part",
         {{robot + "Interval=2\n", 0, {}, {1, 5, 9}}, {robot + "Interval=3\n", 0, {}, {2, 8}}},
         10,
         true,
         true},
        {"a wave used up while its two robots live: the next wave once both are gone, on its own delay",
         {{"Type=SpawnWaves\nWaves=(SpawnList=Sentries,Points=5,Interval=1),"
           "(SpawnList=Sentries,Points=2,Interval=1,InitialDelay=1)\n",
           0,
           {6},
           {1, 3, 8}}},
         10},
        {"a wave for other player counts is skipped when it comes first",
         {{"Type=SpawnWaves\nWaves=(RelevantPlayers=(2,3,4),SpawnList=Sentries,Points=2,Interval=1),"
           "(SpawnList=Sentries,Points=2,Interval=2)\n",
           0,
           {},
           {2}}},
         4},
    };
    const float dt = 0.5f;
    int row = 0;
    for (const Timeline& timeline : timelines) {
        SCOPED_TRACE(timeline.name);
        ++row;
        std::vector<SpawnComponent*> spawners;
        for (std::size_t index = 0; index < timeline.spawners.size(); ++index) {
            const std::string name = "Spawn_Bid" + std::to_string(row) + char('A' + index);
            SpawnComponent* const spawner = MakeBiddingSpawner(name, timeline.spawners[index].keys);
            ASSERT_NE(spawner, nullptr);
            spawners.push_back(spawner);
        }
        // Live robots of their own for the cap to count.
        if (timeline.capAtLive) {
            SpawnComponent* const filler = MakeBiddingSpawner("Spawn_BidFiller" + std::to_string(row), robot);
            ASSERT_NE(filler, nullptr);
            filler->SetActivated(true);
            ASSERT_NE(filler->SpawnRobot(), nullptr);
            ASSERT_NE(filler->SpawnRobot(), nullptr);
            spawns->SetLiveRobotCap(spawns->GetLiveRobotCount());
        }
        SpawnComponent::ResetFrameBid();
        testing::internal::CaptureStderr();
        std::vector<std::vector<int>> spawned(spawners.size());
        for (int frame = 1; frame <= timeline.frames; ++frame) {
            for (std::size_t index = 0; index < spawners.size(); ++index) {
                const TimelineSpawner& plan = timeline.spawners[index];
                if (plan.activateFrame == frame || (plan.activateFrame == 0 && frame == 1))
                    spawners[index]->SetActivated(true);
                for (const int kill : plan.killFrames) {
                    if (kill == frame)
                        KillSpawnedRobots(*spawners[index]);
                }
            }
            if (timeline.nothingRemovable) {
                for (Robot* const listed : AllRobots())
                    listed->SetCanBeKilledByHardCap(false);
            }
            std::vector<std::int32_t> before;
            for (SpawnComponent* const spawner : spawners) {
                before.push_back(spawner->GetSpawnedCount());
                spawner->Tick(dt);
            }
            for (SpawnComponent* const spawner : spawners)
                spawner->PostTick(dt);
            EXPECT_EQ(SpawnComponent::GetFrameBidWinner(), nullptr) << "frame " << frame << ": the winner resets";
            for (std::size_t index = 0; index < spawners.size(); ++index) {
                const std::int32_t count = spawners[index]->GetSpawnedCount() - before[index];
                EXPECT_LE(count, 1) << "frame " << frame;
                if (count > 0)
                    spawned[index].push_back(frame);
            }
        }
        const std::string log = testing::internal::GetCapturedStderr();
        std::size_t total = 0;
        for (std::size_t index = 0; index < spawners.size(); ++index) {
            EXPECT_EQ(spawned[index], timeline.spawners[index].spawnFrames) << "spawner " << char('A' + index);
            total += spawned[index].size();
            // Each spawn of the bidding is logged by the spawner's name.
            const std::string name = "Spawn_Bid" + std::to_string(row) + char('A' + index) + "_1 won the frame's bid";
            std::size_t lines = 0;
            for (std::size_t at = log.find(name); at != std::string::npos; at = log.find(name, at + 1))
                ++lines;
            EXPECT_EQ(lines, spawned[index].size()) << "spawner " << char('A' + index);
        }
        if (timeline.capAtLive)
            spawns->SetLiveRobotCap(SpawnManager::DefaultLiveRobotCap);
        for (SpawnComponent* const spawner : spawners)
            KillSpawnedRobots(*spawner);
    }
}

// A winner that goes before its PostTick takes the bid with it, so the next frame's bids are not held back.
TEST_F(SpawnBiddingTest, AWinnerThatGoesLeavesNoBidBehind)
{
    SpawnComponent::ResetFrameBid();
    IniFile sections;
    ASSERT_TRUE(sections.ParseText(String("[Spawn_BidGone]\nType=Robot\nSubType=TestBot\nInterval=1\n"),
                                   String("test"), false));
    auto spawner = std::make_unique<SpawnComponent>();
    spawner->LoadSettings(*sections.GetSection(String("Spawn_BidGone")));
    spawner->SetRequiresTrigger(true);
    spawner->SetActivated(true);
    spawner->Tick(3.0f);
    ASSERT_EQ(SpawnComponent::GetFrameBidWinner(), spawner.get());
    EXPECT_FLOAT_EQ(SpawnComponent::GetFrameBestOverdue(), 3.0f);
    EXPECT_EQ(SpawnComponent::GetFrameBidDuplicate(), -1);
    spawner.reset();
    EXPECT_EQ(SpawnComponent::GetFrameBidWinner(), nullptr);
    EXPECT_LT(SpawnComponent::GetFrameBestOverdue(), 0.0f);
}

} // namespace Kestrum::Test
