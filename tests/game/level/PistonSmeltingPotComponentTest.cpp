/*
 * Steps machines on a fixed clock and checks the moment of each cycle start, animation state
 * change, event and collision switch. The fixture writes small animation bundles to files, opens a
 * scene and a physics scene, and builds the parts that a machine finds by name. In each frame the
 * machine ticks first and its parts after it, so that a state it asks for can be read in the same
 * frame. A cycle start is seen as a change of the cycle count across one Tick. Results are stored
 * under the machine's synced time and compared exactly, which works because the step is a binary
 * fraction.
 */
#include "core/events/GameEventManager.h"
#include "core/math/AABB.h"
#include "core/objects/Object.h"
#include "game/level/PistonSmeltingPotComponent.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A piston whose ram slams in one of two strokes, a floor plate whose light shows stop or go, and a smelting pot
// whose working state pours on request.
const char* const PistonBundle = "kbundle 1\n"
                                 "asset 1 500\nbone Root -1 1 0 0 0 0 0 0\nbone Ram 0 1 0 0 0 0 0 100\nend\n"
                                 "asset 9 501\nfile 0 MachineRest\nfile 1 MachineSlam\nend\n"
                                 "asset 0 502\nrig 500\nanimationset 0 0 1\n"
                                 "animation 10 Piston|SlamLeft 1\nanimation 11 Piston|SlamRight 1\n"
                                 "statemachine 20 Piston 10 11\nroot 20\nend\n";
// Both states loop the same resting animation, so stop and go differ only in the id of the active
// state, which is what the tests read.
const char* const PlateBundle = "kbundle 1\n"
                                "asset 1 510\nbone Root -1 1 0 0 0 0 0 0\nbone Ram 0 1 0 0 0 0 0 100\nend\n"
                                "asset 9 511\nfile 0 MachineRest\nend\n"
                                "asset 0 512\nrig 510\nanimationset 0 0\n"
                                "animation 10 Plate|Stop 0 loop\nanimation 11 Plate|Go 0 loop\n"
                                "statemachine 20 Plate 10 11\nroot 20\nend\n";
// Two levels of state machine: Smelter holds Cold and the nested Smelter|Working, which in turn
// holds Idle and Pour. The only transition starts from any state of Smelter|Working, so a pour
// request has an effect only once the pot has been put into that machine.
const char* const SmelterBundle = "kbundle 1\n"
                                  "asset 1 520\nbone Root -1 1 0 0 0 0 0 0\nbone Ram 0 1 0 0 0 0 0 100\nend\n"
                                  "asset 9 521\nfile 0 MachineRest\nfile 1 MachineSlam\nend\n"
                                  "asset 0 522\nrig 520\nanimationset 0 0 1\n"
                                  "animation 10 Smelter|Cold 0 loop\nanimation 11 Smelter|Working|Idle 0 loop\n"
                                  "animation 12 Smelter|Working|Pour 1\n"
                                  "statemachine 21 Smelter|Working 11 12\nstatemachine 20 Smelter 10 21\n"
                                  "request 0 Pour\n"
                                  "transition Smelter|Working * Smelter|Working|Pour request Pour\n"
                                  "root 20\nend\n";
// Two equal keys hold the ram still for the whole second.
const char* const RestText = "nsa 1\nduration 1\ntrack Ram\nkey 0 1 0 0 0 0 0 100\nkey 1 1 0 0 0 0 0 100\n";
// The last number of the ram's keys falls from 100 to 20 within the one second.
const char* const SlamText = "nsa 1\nduration 1\ntrack Ram\nkey 0 1 0 0 0 0 0 100\nkey 1 1 0 0 0 0 0 20\n";

// Steps of an exact binary fraction, so that the clock lands on the cycle's moments.
constexpr float MachineStep = 0.125f;

// The cycle time and the delay are left out for the test to append. Part names carry no scope:
// "Ram" finds "Room.Ram" for a machine named "Room.Piston". "Missing" has no object on purpose.
const char* const PistonKeys = "Type = piston\nPistonObjectName = Ram\nPistonActiveStateName1 = Piston|SlamLeft\n"
                               "PistonActiveStateName2 = Piston|SlamRight\nPistonActiveParentStateName = Piston\n"
                               "PistonFloorPlateObjects = PlateA, PlateB, Missing\nPistonRedLightTime = 2\n"
                               "PistonRedLightStopStateName = Plate|Stop\nPistonRedLightGoStateName = Plate|Go\n"
                               "PistonRedLightParentStateName = Plate\n";

// The times at which a machine's event fired, read from the machine's clock.
struct MachineEventRecorder {
    // Must be set before the event can fire, as Heard reads the clock through it.
    const PistonSmeltingPotComponent* machine = nullptr;
    std::vector<float> times;
    void Heard() { times.push_back(machine->GetSyncedTime()); }
};

// Machines of a scene of their own, offline (this machine keeps the clock), on the test's clock: each step is a
// frame of MachineStep seconds. Their parts have animation networks and, for the smelter's splash zone, a body in a
// physics scene.
class MachineTest : public AnimationTest::AnimationFixture, protected ScenePlayers {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        // The files must exist before MakePart loads a network, and the two animation files go by
        // the names that the bundles list.
        Write("Piston.mor", PistonBundle);
        Write("Plate.mor", PlateBundle);
        Write("Smelter.mor", SmelterBundle);
        Write("MachineRest.nsa", RestText);
        Write("MachineSlam.nsa", SlamText);
        ASSERT_TRUE(OpenScene());
        ASSERT_TRUE(physics.Initialize());
        ASSERT_TRUE(physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                                        AABB(Vector3D(-5000.0f, -5000.0f, -5000.0f), Vector3D(5000.0f, 5000.0f, 5000.0f)),
                                        groupCollisions));
        // This state belongs to the class and not to an object, so it would otherwise carry over
        // from one test to the next.
        NetworkAnimSyncComponent::ResetSendStagger();
    }
    void TearDown() override
    {
        // The scene's objects hold actors of the physics scene, so they are released before
        // physics shuts down.
        CloseScene();
        physics.Shutdown();
        AnimationFixture::TearDown();
    }

    // Makes an object that shows one of the bundles. The tests make such parts before the machine
    // that names them.
    Object& MakePart(const char* name, const char* bundle)
    {
        Object* const object = scene.CreateObject(String(name));
        object->SetRelevant(true);
        auto* const animation = new AnimationComponent();
        object->SetAnimationComponent(animation);
        EXPECT_TRUE(animation->SetNetwork(BundlePath(bundle), true));
        return *object;
    }
    // Makes an object with a box body of 100 by 100 by 20 units. The shape carries the object's
    // handle, which ties the actor back to its object.
    Object& MakeBody(const char* name)
    {
        Object* const object = scene.CreateObject(String(name));
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.halfExtents = Vector3D(50.0f, 50.0f, 10.0f);
        desc.density = 1.0f;
        desc.owner = object->GetHandle();
        object->SetPhysXActorComponent(physics.GetScene()->CreateActor(desc));
        return *object;
    }
    // On return the machine has looked up its floor plates and switched off its splash zone, so
    // the parts it names must exist before this call.
    PistonSmeltingPotComponent& MakeMachine(const std::string& name, const std::string& keys)
    {
        auto* const machine = MakeLevelComponent<PistonSmeltingPotComponent>(scene, name, keys);
        EXPECT_NE(machine, nullptr);
        machine->OnPostLoad();
        return *machine;
    }
    // The state the machine's network shows once the part's animation has run a frame.
    static std::uint16_t ActiveState(const Object& part, const char* machine)
    {
        // The cast relies on the part having come from MakePart, which gives it an
        // AnimationComponent. The result is the id of the state active directly under the named
        // machine, to be compared with NodeId.
        auto* const animation = static_cast<AnimationComponent*>(part.GetAnimationComponent());
        return animation->GetActiveState(animation->GetNodeIDByName(machine));
    }
    static std::uint16_t NodeId(const Object& part, const char* name)
    {
        return static_cast<AnimationComponent*>(part.GetAnimationComponent())->GetNodeIDByName(name);
    }

    // Declared before the manager that gets it in CreateScene, so it is destroyed after that
    // manager.
    PhysXGroupCollisionList groupCollisions;
    PhysXManager physics;
};

// A machine starts its first cycle on the first frame past its delay (its phase starts above the cycle time), then
// one every cycle time; without a positive cycle time it runs none, and its clock never produces a NaN phase.
TEST_F(MachineTest, CyclesStartPastTheDelayAndThenEveryCycleTime)
{
    struct Case {
        const char* keys;
        std::vector<float> starts;
    };
    // With a delay of 1 the frame at 1.0 starts nothing and the one at 1.125 does. Later starts
    // count from the delay and not from that frame: 1 + 3 = 4, then 7 and 10. Without a delay the
    // first start is at 0.125, then at each multiple of 2.5. The 84 frames cover 10.5 seconds, so
    // a delay of 20 never runs out.
    const Case cases[] = {
        {"CycleTime = 3\nInitialDelay = 1\n", {1.125f, 4.0f, 7.0f, 10.0f}},
        {"CycleTime = 2.5\n", {0.125f, 2.5f, 5.0f, 7.5f, 10.0f}},
        {"CycleTime = 3\nInitialDelay = 20\n", {}},
        {"CycleTime = 0\nInitialDelay = 1\n", {}},
        {"CycleTime = -2\n", {}},
        {"CycleTime = nan\n", {}},
        {"InitialDelay = 1\n", {}},
    };
    int made = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.keys);
        testing::internal::CaptureStderr();
        // The scene is kept from case to case, so each machine gets a name of its own.
        PistonSmeltingPotComponent& machine =
            MakeMachine("Room.Machine" + std::to_string(++made), std::string("Type = SmeltingPot\n") + test.keys);
        std::vector<float> starts;
        for (int frame = 0; frame < 84; ++frame) {
            const std::uint32_t before = machine.GetCycleCount();
            machine.Tick(MachineStep);
            if (machine.GetCycleCount() != before)
                starts.push_back(machine.GetSyncedTime());
            // A floating-point remainder by a cycle time of 0 is NaN, and so is one by NaN, so the
            // phase is checked in every frame.
            ASSERT_FALSE(std::isnan(machine.GetPhase()));
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(starts, test.starts);
        if (test.starts.empty()) {
            // The elapsed time keeps its value of -1 until a first cycle begins, which holds for
            // the long delay as well as for the unusable cycle times.
            EXPECT_EQ(machine.GetElapsed(), -1.0f) << "no cycle step ran";
        }
    }
}

// The piston slams in its two states by turns; its floor plates show stop from each slam and go from the red light
// time into the cycle; a plate name without an object is skipped.
TEST_F(MachineTest, ThePistonAlternatesItsStatesAndSwitchesItsFloorLights)
{
    Object& ram = MakePart("Room.Ram", "Piston");
    Object& plateA = MakePart("Room.PlateA", "Plate");
    Object& plateB = MakePart("Room.PlateB", "Plate");
    testing::internal::CaptureStderr();
    PistonSmeltingPotComponent& piston =
        MakeMachine("Room.Piston", std::string(PistonKeys) + "CycleTime = 3\nInitialDelay = 1\n");
    // The missing plate keeps its place in the list as an empty handle, so the list has as many
    // entries as the key has names.
    ASSERT_EQ(piston.GetFloorPlates().GetSize(), 3u);
    EXPECT_FALSE(piston.GetFloorPlates()[2].GetPtr());

    const std::uint16_t left = NodeId(ram, "Piston|SlamLeft");
    const std::uint16_t right = NodeId(ram, "Piston|SlamRight");
    const std::uint16_t stop = NodeId(plateA, "Plate|Stop");
    const std::uint16_t go = NodeId(plateA, "Plate|Go");
    std::vector<std::uint16_t> slams;
    std::map<float, std::uint16_t> lights;
    for (int frame = 0; frame < 84; ++frame) {
        const std::uint32_t before = piston.GetCycleCount();
        piston.Tick(MachineStep);
        // The parts run after the machine, so a state it has just asked for is active by the time
        // it is read below.
        for (Object* const part : {&ram, &plateA, &plateB})
            part->GetAnimationComponent()->Tick(MachineStep);
        if (piston.GetCycleCount() != before)
            slams.push_back(ActiveState(ram, "Piston"));
        // A float can serve as the key because every time is a multiple of 0.125 and therefore
        // exact.
        lights[piston.GetSyncedTime()] = ActiveState(plateA, "Plate");
        EXPECT_EQ(ActiveState(plateB, "Plate"), ActiveState(plateA, "Plate"));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slams, (std::vector<std::uint16_t>{left, right, left, right}));
    // The red light time of 2 counts from the cycle's nominal start at 1.0 and not from the frame
    // that noticed it, so the plates go at 3.0 and not at 3.125. The slam at 4.0 shows stop again
    // until 4 + 2 = 6.
    const std::pair<float, std::uint16_t> expected[] = {
        {1.125f, stop}, {2.875f, stop}, {3.0f, go}, {3.875f, go}, {4.0f, stop}, {5.875f, stop}, {6.0f, go},
        {7.0f, stop},
    };
    for (const auto& [time, state] : expected)
        EXPECT_EQ(lights[time], state) << "at " << time;
    EXPECT_NE(log.find("Machinery: piston \"Room.Piston\" slams (Piston|SlamRight) at 4.000"), std::string::npos)
        << log;
}

// The smelting pot pours at each cycle's start, fires its scoped start and stop fire events once per cycle at their
// moments after each pour, and switches its splash zone's collision: off at load, on and off at their moments.
TEST_F(MachineTest, TheSmeltingPotPoursAndRunsItsTimedActionsOncePerCycle)
{
    Object& pot = MakePart("Room.Pot", "Smelter");
    Object& splash = MakeBody("Room.Splash");
    auto* const splashBody = static_cast<PhysXActorComponent*>(splash.GetPhysXActorComponent());
    ASSERT_NE(splashBody, nullptr);
    // Collision has to be on beforehand, so that finding it off after loading is the machine's
    // doing.
    ASSERT_TRUE(splashBody->IsCollisionEnabled());
    testing::internal::CaptureStderr();
    PistonSmeltingPotComponent& smelter = MakeMachine(
        "Room.Smelter",
        "Type = SmeltingPot\nCycleTime = 4\nInitialDelay = 0.5\nSmelterObjectName = Pot\n"
        "SmelterCollisionObjectName = Splash\nSmelterInitialStateName = Smelter|Working\n"
        "SmelterInitialStateParentName = Smelter\nSmelterPourRequestName = Pour\nStartFireEventName = FireOn\n"
        "StopFireEventName = global.FireOff\nStartFireTime = 1.5\nStopFireTime = 3\nCollisionOnTime = 1\n"
        "CollisionOffTime = 3.5\n");
    // A plain event name takes the "Room" scope of the machine's name, while the "global." prefix
    // is dropped and leaves the name unscoped.
    EXPECT_EQ(smelter.GetStartFireEvent(), String("Room.FireOn"));
    EXPECT_EQ(smelter.GetStopFireEvent(), String("FireOff"));
    EXPECT_FALSE(splashBody->IsCollisionEnabled()) << "the splash zone starts harmless";
    auto* const potAnimation = static_cast<AnimationComponent*>(pot.GetAnimationComponent());
    // One frame lets the network take up the initial state that the machine chose at load.
    potAnimation->Tick(MachineStep);
    EXPECT_EQ(ActiveState(pot, "Smelter"), NodeId(pot, "Smelter|Working"));

    MachineEventRecorder fireOn{&smelter, {}};
    MachineEventRecorder fireOff{&smelter, {}};
    GameEventManager& events = *GameEventManager::GetInstance();
    // The manager is given the addresses of local recorders, so both registrations are removed
    // again at the end of the test.
    ASSERT_TRUE(events.RegisterComponentCallback(String("Room.FireOn"), &fireOn, &MachineEventRecorder::Heard));
    ASSERT_TRUE(events.RegisterComponentCallback(String("FireOff"), &fireOff, &MachineEventRecorder::Heard));
    std::vector<float> pours;
    std::map<float, bool> collision;
    for (int frame = 0; frame < 100; ++frame) {
        const std::uint32_t before = smelter.GetCycleCount();
        smelter.Tick(MachineStep);
        potAnimation->Tick(MachineStep);
        if (smelter.GetCycleCount() != before)
            pours.push_back(smelter.GetSyncedTime());
        collision[smelter.GetSyncedTime()] = splashBody->IsCollisionEnabled();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // The first pour comes on the first frame past 0.5, the rest at 0.5 plus multiples of 4. The
    // 100 frames end at exactly 12.5, so the fourth pour falls on the last frame and its fire
    // events are not reached, which is why the two lists below hold three times each.
    EXPECT_EQ(pours, (std::vector<float>{0.625f, 4.5f, 8.5f, 12.5f}));
    // Counted from the nominal start: 0.5 + 1.5 = 2 for the first fire and 0.5 + 3 = 3.5 for its
    // stop, then every 4 seconds.
    EXPECT_EQ(fireOn.times, (std::vector<float>{2.0f, 6.0f, 10.0f}));
    EXPECT_EQ(fireOff.times, (std::vector<float>{3.5f, 7.5f, 11.5f}));
    // The zone is on from 0.5 + 1 = 1.5 until 0.5 + 3.5 = 4, with the frame before each switch
    // still showing the old value. The second cycle, from 4.5, repeats this at 5.5 and 8.
    const std::pair<float, bool> expected[] = {{1.375f, false}, {1.5f, true}, {3.875f, true}, {4.0f, false},
                                               {5.375f, false}, {5.5f, true}, {8.0f, false}};
    for (const auto& [time, on] : expected)
        EXPECT_EQ(collision[time], on) << "at " << time;
    EXPECT_EQ(ActiveState(pot, "Smelter|Working"), NodeId(pot, "Smelter|Working|Pour")) << "the pour request";
    EXPECT_NE(log.find("Machinery: smelter \"Room.Smelter\" pours at 4.500"), std::string::npos) << log;
    events.RemoveCallback(events.FindEvent(String("Room.FireOn")), &fireOn, &MachineEventRecorder::Heard);
    events.RemoveCallback(events.FindEvent(String("FireOff")), &fireOff, &MachineEventRecorder::Heard);
}

} // namespace
} // namespace Kestrum::Test
