#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/ai/RoomBossComponents.h"
#include "game/ai/RoomBossCoordinator.h"
#include "game/ai/RoomBossSequence.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/EventNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A room-boss part that records the coordinator's calls to its virtual operations.
class RecordingPart : public RoomBossBaseComponent {
public:
    void RegisterScriptedAnimParam(const HString name) override { registered.push_back(name.CStr()); }
    void ClientTurnOnScriptedAnimParam(const HString name) override { turnedOn.push_back(name.CStr()); }
    std::vector<std::string> registered;
    std::vector<std::string> turnedOn;
};

std::uint32_t g_waveOneRaised = 0;
void CountWaveOne() { ++g_waveOneRaised; }

// The game on the packed sample content, on the boss level: the players start at the origin; past the wall at
// x 2900 the trigger at x 3300 raises "RoomBossStart", which activates the coordinator "RoomBoss" (x 4600). Its
// sequence 1 (Config\RoomBoss\Sequence1.csv) runs with the spawn schedule Wave1.csv, which sends two "TestBot"s out
// of the scripted spawner "Spawn_RoomBossWave_1"; sequence 2 follows once they are dead and its steps have run.
class RoomBossCoordinatorFrameTest : public SampleGameTest {
protected:
    RoomBossCoordinatorFrameTest() : SampleGameTest("room-boss-frame", "mission Adventure3 5\n") {}
    RoomBossCoordinatorFrameTest(const char* userDataName, const char* inputScript)
        : SampleGameTest(userDataName, inputScript)
    {
    }

    static Object* FindObjectNamed(const char* name)
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (object->GetShortName() == String(name) && !object->IsPendingDeletion())
                return object;
        }
        return nullptr;
    }
    static RoomBossCoordinator* FindCoordinator()
    {
        Object* const object = FindObjectNamed("RoomBoss");
        return object ? dynamic_cast<RoomBossCoordinator*>(object->GetComponentByType(ComponentTypes::Event)) : nullptr;
    }
    static SpawnComponent* FindSpawner(const char* name)
    {
        Object* const object = FindObjectNamed(name);
        return object ? dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn)) : nullptr;
    }
    // A coordinator of the test's own on a new object of the level, loaded from the keys.
    RoomBossCoordinator& MakeCoordinator(const char* name, const std::string& keys)
    {
        Object* const object = GetScene().CreateObject(String(name));
        auto* const coordinator = new (MemoryBudgets::Game) RoomBossCoordinator();
        object->AddComponent(coordinator);
        IniFile file;
        EXPECT_TRUE(file.ParseText(String(("[Coordinator]\n" + keys).c_str()), String("test"), false));
        coordinator->LoadSettings(*file.GetSection(String("Coordinator")));
        return *coordinator;
    }
};

// The boss level with the player walking right from half a second on ("key D"), put by the test just short of the
// room-boss trigger.
class RoomBossWalkFrameTest : public RoomBossCoordinatorFrameTest {
protected:
    RoomBossWalkFrameTest() : RoomBossCoordinatorFrameTest("room-boss-walk", "mission Adventure3 5\n0.50 key D 1\n") {}
};

// A player walking into the trigger starts sequence 1 and its schedule, which spawns its two robots; with them dead
// and its steps run, sequence 2 starts. The events the steps raise and the overlord's death are held by the
// coordinator, so a client takes the host's word for them; the overlord's death, raised on the host, ends the
// fight: every spawner is disabled and no step runs any more.
TEST_F(RoomBossWalkFrameTest, TheTriggerStartsTheFightItsScheduleSpawnsAndTheOverlordsDeathEndsIt)
{
    RoomBossCoordinator* const coordinator = FindCoordinator();
    ASSERT_NE(coordinator, nullptr);
    ASSERT_EQ(coordinator->GetSequenceCount(), 2u);
    EXPECT_TRUE(coordinator->GetSequence(0).GetSpawnSchedule().IsValid());
    EXPECT_FALSE(coordinator->GetSequence(1).GetSpawnSchedule().IsValid());
    EXPECT_TRUE(coordinator->HidesParent());
    SpawnComponent* const wave = FindSpawner("Spawn_RoomBossWave_1");
    ASSERT_NE(wave, nullptr);
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const Vector3D start = player->GetPosition();
    player->TeleportToPosition(Vector3D(3050.0f, start.y, start.z + 10.0f), true, false);
    RunFrames(5);
    EXPECT_EQ(coordinator->GetCurrentSequence(), static_cast<std::uint32_t>(-1)) << "not before the trigger";

    testing::internal::CaptureStderr();
    ASSERT_TRUE(RunFramesUntil(300, [&] { return coordinator->GetCurrentSequence() == 0u; }));
    EXPECT_GT(player->GetPosition().x, 3200.0f) << "walked into the trigger";
    ASSERT_TRUE(RunFramesUntil(120, [&] { return wave->GetSpawnedCount() == 2; }));
    EXPECT_FALSE(m_application->GetSpawnManager()->IsCurrentScheduleDone());
    std::vector<Robot*> robots;
    for (std::uint32_t index = 0; index < wave->GetSpawnedObjectCount(); ++index)
        robots.push_back(dynamic_cast<Robot*>(wave->GetSpawnedObject(index)->GetGameComponent()));
    for (Robot* const robot : robots) {
        ASSERT_NE(robot, nullptr);
        robot->SetHealth(0.0f);
        robot->Died();
    }
    ASSERT_TRUE(RunFramesUntil(400, [&] { return coordinator->GetCurrentSequence() == 1u; }));
    EXPECT_FALSE(coordinator->IsHoldingLast()) << "\"SequenceLoops\" 1: sequence 2 plays once before it holds";
    std::string log = testing::internal::GetCapturedStderr();
    // The level's names are scoped by the level's path.
    const String waveOne = QualifyEventName(String("RoomBossWaveOne"), FindObjectNamed("RoomBoss"));
    const std::string stepLine = std::string("Level: room boss \"RoomBoss\" step 2: \"Event\" \"") + waveOne.CStr() + "\"";
    for (const std::string& line :
         {std::string("Level: room boss \"RoomBoss\" sequence 1 of 2 starts"),
          std::string("Level: spawn schedule \"roomboss\\wave1.csv\" starts on 1 spawners"),
          std::string("Robots: \"TestBot\" spawned by \"levels\\sample\\bosstest.Spawn_RoomBossWave_1\""), stepLine,
          std::string("Level: room boss \"RoomBoss\" sequence 2 of 2 starts")})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // The events reach a client's coordinator: "ClientTriggerEvent" fires only what the level's components hold.
    GameEventManager& events = *GameEventManager::GetInstance();
    for (const String& name : {waveOne, String(RoomBossCoordinator::OverlordKilledEventName)}) {
        const std::int32_t id = events.FindEvent(name);
        ASSERT_NE(id, GameEventManager::InvalidEventId) << name.CStr();
        EXPECT_GT(events.GetNameUseCount(id), 0) << name.CStr();
    }
    g_waveOneRaised = 0;
    ASSERT_TRUE(events.AddCallback(waveOne, &CountWaveOne));
    testing::internal::CaptureStderr();
    m_application->ClientTriggerEvent(waveOne.CStr());
    EXPECT_EQ(g_waveOneRaised, 1u);

    // The overlord dies on the host.
    SpawnComponent* const fatboySpawner = FindSpawner("Spawn_Fatboy_1");
    ASSERT_NE(fatboySpawner, nullptr);
    events.TriggerEvent(events.FindEvent(String(RoomBossCoordinator::OverlordKilledEventName)));
    EXPECT_TRUE(coordinator->IsFinished());
    EXPECT_TRUE(wave->IsDisabled());
    EXPECT_TRUE(fatboySpawner->IsDisabled());
    EXPECT_FALSE(m_application->GetSpawnManager()->GetCurrentSchedule().IsValid());
    const std::uint32_t stepsRun = coordinator->GetSequence(1).GetStepsRun();
    RunFrames(300);
    EXPECT_EQ(coordinator->GetSequence(1).GetStepsRun(), stepsRun) << "no step runs any more";
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("is not a level event here"), std::string::npos) << log;
    EXPECT_NE(log.find("Level: room boss \"RoomBoss\" ends: the overlord was killed"), std::string::npos) << log;
}

// Step files are numbered 1 to 25 and need not be contiguous: with the keys for 1 and 3 the list has two
// sequences, in that order. A sequence whose step file cannot be read stays only with a known spawn schedule.
TEST_F(RoomBossCoordinatorFrameTest, SequencesAreNumberedKeysInOrder)
{
    testing::internal::CaptureStderr();
    RoomBossCoordinator& gaps = MakeCoordinator("GapsCoordinator", "ScriptedOverlordSequence1 = RoomBoss\\\\Sequence1.csv\n"
                                                                   "ScriptedOverlordSequence3 = RoomBoss\\\\Sequence2.csv\n"
                                                                   "ScriptedOverlordSequence26 = RoomBoss\\\\Sequence1.csv\n");
    ASSERT_EQ(gaps.GetSequenceCount(), 2u);
    EXPECT_TRUE(gaps.GetSequence(0).GetStepFile() == FilePath::CreateConfigFilePath(String("RoomBoss\\Sequence1.csv")));
    EXPECT_TRUE(gaps.GetSequence(1).GetStepFile() == FilePath::CreateConfigFilePath(String("RoomBoss\\Sequence2.csv")));

    RoomBossCoordinator& missing = MakeCoordinator("MissingCoordinator", "ScriptedOverlordSequence1 = RoomBoss\\\\Missing.csv\n"
                                                                         "ScriptedOverlordSequence2 = RoomBoss\\\\Missing.csv\n"
                                                                         "ScriptedSpawnSequence2 = RoomBoss\\\\Wave1.csv\n");
    ASSERT_EQ(missing.GetSequenceCount(), 1u) << "only the one with its schedule";
    EXPECT_EQ(missing.GetSequence(0).GetStepCount(), 0u);
    EXPECT_TRUE(missing.GetSequence(0).GetSpawnSchedule() == FilePath::CreateConfigFilePath(String("RoomBoss\\Wave1.csv")));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("room boss step file \"roomboss\\missing.csv\" cannot be read"), std::string::npos) << log;
    EXPECT_NE(log.find("room boss \"MissingCoordinator\" sequence 1 has neither steps nor a spawn schedule; left out"),
              std::string::npos)
        << log;
}

// The steps reach their parts through the part's operations, in the game's frame: an "AnimState" step's part
// registers its parameter when the targets are found and turns it on when the step runs; emerge and retract steps
// go to the part in their time order; a step whose target names nothing does nothing.
TEST_F(RoomBossCoordinatorFrameTest, StepsReachTheirPartsInTheGamesFrame)
{
    Object* const partObject = GetScene().CreateObject(String("RecordingPart"));
    auto* const part = new (MemoryBudgets::Game) RecordingPart();
    partObject->SetGameComponent(part);
    RoomBossCoordinator& coordinator = MakeCoordinator("RecordingCoordinator", "SequenceLoops = 1\n");
    const std::string steps = "Row,TargetName,Time,Action,AnimParam\n"
                              "1,RecordingPart,0.3,Retract,\n"
                              "2,RecordingPart,0.1,Emerge,\n"
                              "3,RecordingPart,0.2,AnimState,ScriptedAttack\n"
                              "4,NoSuchPart,0.1,Emerge,\n";
    RoomBossSequence sequence;
    ASSERT_TRUE(sequence.LoadText(steps.c_str(), static_cast<std::uint32_t>(steps.size()), String("Recording.csv")));
    coordinator.AddSequence(sequence);
    testing::internal::CaptureStderr();
    coordinator.OnPostLoad();
    EXPECT_EQ(part->registered, std::vector<std::string>{"ScriptedAttack"});
    EXPECT_TRUE(part->turnedOn.empty());
    coordinator.ClientActivate();
    ASSERT_TRUE(RunFramesUntil(60, [&] { return coordinator.IsHoldingLast(); }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(part->turnedOn, std::vector<std::string>{"ScriptedAttack"});
    const std::size_t emerge = log.find("room boss \"RecordingCoordinator\" step 2: \"Emerge\" \"RecordingPart\"");
    const std::size_t anim = log.find("room boss \"RecordingCoordinator\" step 3: \"AnimState\" \"RecordingPart\" \"ScriptedAttack\"");
    const std::size_t retract = log.find("room boss \"RecordingCoordinator\" step 1: \"Retract\" \"RecordingPart\"");
    ASSERT_NE(emerge, std::string::npos) << log;
    ASSERT_NE(anim, std::string::npos) << log;
    ASSERT_NE(retract, std::string::npos) << log;
    EXPECT_LT(emerge, anim);
    EXPECT_LT(anim, retract);
    EXPECT_NE(log.find("row 4: \"NoSuchPart\" names no object"), std::string::npos) << log;
    EXPECT_EQ(log.find("step 4:"), std::string::npos) << log;
}

// The kill event removes every living robot that is not a room-boss robot, without death effects, and disables
// every spawner but the scripted ones.
TEST_F(RoomBossCoordinatorFrameTest, TheKillEventSparesRoomBossRobots)
{
    GroundRobot* const add = SpawnBoxRobot("KillEventAdd", Vector3D(4000.0f, 0.0f, 0.0f), Vector3D(20.0f, 20.0f, 40.0f), 50.0f);
    ASSERT_NE(add, nullptr);
    // A turret from the boss's own spawner, marked as the room-boss part marks the robots it holds.
    SpawnComponent* const turretSpawner = FindSpawner("Spawn_BossTurret_1");
    ASSERT_NE(turretSpawner, nullptr);
    turretSpawner->SetActivated(true);
    Robot* const turret = turretSpawner->SpawnRobot();
    ASSERT_NE(turret, nullptr);
    ASSERT_NE(turret->GetBehavior(), nullptr);
    turret->GetBehavior()->SetRoomBossRobot(true);
    SpawnComponent* const wave = FindSpawner("Spawn_RoomBossWave_1");
    ASSERT_NE(wave, nullptr);

    RoomBossCoordinator* const coordinator = FindCoordinator();
    ASSERT_NE(coordinator, nullptr);
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t kill = events.FindEvent(coordinator->GetKillEventName());
    ASSERT_NE(kill, GameEventManager::InvalidEventId) << coordinator->GetKillEventName().CStr();
    testing::internal::CaptureStderr();
    events.TriggerEvent(kill);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(add->GetOwner()->IsPendingDeletion());
    EXPECT_FALSE(turret->GetOwner()->IsPendingDeletion());
    EXPECT_FALSE(turret->IsDead());
    EXPECT_TRUE(turretSpawner->IsDisabled());
    EXPECT_TRUE(FindSpawner("Spawn_Fatboy_1")->IsDisabled());
    EXPECT_FALSE(wave->IsDisabled()) << "a scripted spawner stays";
    EXPECT_NE(log.find("Level: room boss \"RoomBoss\" removes 1 robots"), std::string::npos) << log;
}

} // namespace
} // namespace Kestrum::Test
