/*
 * Runs room-boss parts through emerging and retracting and checks what the part, its animation
 * parameters and the robots attached to it do at each stage. A test builds a part, then a robot
 * attached to that part's object, so the part must exist first. From there BeginEmergeOrRetract
 * starts a sequence and Tick moves its timers on in quarter seconds. The first fixture plays
 * offline, where the part decides for itself. The second connects a loopback client and writes the
 * replicated flags by hand, as a host's update would. Both share one list of objects, which has to
 * be emptied before the services and tables around it go away.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/ai/RobotBehaviorOverlord.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/ai/RoomBossComponents.h"
#include "game/robots/StationaryRobot.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/animation/AnimationComponent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The network of the parts and of their robots in these tests: the emerge switch and two poses.
const char* const RoomBossPartBundle = "kbundle 1\n"
                                       "asset 1 710\n"
                                       "bone Root -1 1 0 0 0 0 0 0\nbone Body 0 1 0 0 0 0 0 60\n"
                                       "end\n"
                                       "asset 9 711\nfile 0 Walk\nend\n"
                                       "asset 0 712\n"
                                       "rig 710\nanimationset 0 0\n"
                                       "controlparameter 1 ControlParameters|Emerge 0\n"
                                       "controlparameter 2 ControlParameters|BossPoseLeft 0\n"
                                       "controlparameter 3 ControlParameters|BossPoseRight 0\n"
                                       "controlparameter 4 ControlParameters|EmergeRetract 0\n"
                                       "animation 10 Walk 0 loop\nroot 10\n"
                                       "end\n";

enum class PartKind { Overlord, Turret };
// None makes a robot without a behavior, so a test that uses it has to check GetBehavior() before
// asking it anything.
enum class RobotKind { Overlord, Turret, None };

// Room-boss parts and robots on objects of their own, offline (this machine decides), each object with the test
// network. The times add up exactly in steps of 1/4 s.
class RoomBossPartTest : public AnimationTest::AnimationFixture {
protected:
    // A quarter is exact in binary, and the durations used with it are whole numbers of steps: 2 s
    // is 8, 1 s is 4, 0.5 s is 2. A step such as 0.1 would pile up rounding and could move a
    // change by one update.
    static constexpr float PartStep = 0.25f;

    void SetUp() override
    {
        AnimationFixture::SetUp();
        // The file has to be written before the first animated object is added, because AddObject
        // loads its network from this bundle.
        Write("RoomBossPart.mor", RoomBossPartBundle);
        // The result is kept so that TearDown destroys the table only if this call reported
        // creating it.
        m_ownHandles = HandleTable::Create();
        // The manager has to stand before any part is added, since the parts register the
        // overlord's death event with it. If this assertion fails, the test body is skipped but
        // TearDown still runs.
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        settings.SetName(String("RoomBossRobot"));
        settings.useGravity = false;
    }
    void TearDown() override
    {
        // The objects go first, while the services, the event manager and the handle table still
        // exist for their components to use. The rest is then taken down in roughly the reverse
        // order of SetUp.
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        if (m_ownHandles)
            HandleTable::Destroy();
        AnimationFixture::TearDown();
    }

    // Each object lives in its own allocation, so the returned reference stays valid while the
    // list grows. It dangles once that entry is erased or the list is cleared.
    Object& AddObject(const char* name, const bool animated)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetName(String(name));
        if (animated) {
            auto* const animation = new AnimationComponent();
            object.SetAnimationComponent(animation);
            object.SetRelevant(true);
            // An EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that
            // returns a value. After a failed load the test goes on and its later parameter checks
            // fail too.
            EXPECT_TRUE(animation->SetNetwork(BundlePath("RoomBossPart"), true));
        }
        return object;
    }
    // Takes a part through its setup in a fixed order: join the object, read the settings, look up
    // the parameter ids, then finish loading. The lookup needs the object's network, which
    // AddObject has already set when animated is true.
    RoomBossBaseComponent& AddPart(const PartKind kind, const char* settingsText, const bool animated = true)
    {
        Object& object = AddObject(kind == PartKind::Turret ? "TurretPart" : "OverlordPart", animated);
        // One branch needs the cast, because the two component pointers have no common type by
        // themselves; the other then converts to the base.
        RoomBossBaseComponent* const part = kind == PartKind::Turret
                                                ? static_cast<RoomBossBaseComponent*>(new RoomBossTurretComponent())
                                                : new RoomBossOverlordComponent();
        RoomBossBaseComponent::JoinObject(*part, object);
        IniFile file;
        EXPECT_TRUE(file.ParseText(String(settingsText), String("test"), false));
        // If no "Part" section is found, the settings are skipped without a failure, so a misspelt
        // header shows only in a test's later checks.
        if (const IniSection* const section = file.GetSection(String("Part")))
            part->LoadSettings(*section);
        part->InitializeAnimationControlParameters();
        part->OnPostLoad();
        return *part;
    }
    // A robot of the kind on its own animated object; attached to the part unless it is null.
    StationaryRobot& AddRobot(const RobotKind kind, RoomBossBaseComponent* part)
    {
        Object& object = AddObject("BossRobot", true);
        // The new object is already counted here: with one part before it the number is 1602.
        // Robots of one test thus get different numbers as long as nothing is erased between two
        // additions.
        PrepareRobotObject(object, "BossRobot", Vector3D(), static_cast<std::uint16_t>(1600 + objects.size()));
        auto* const robot = new (MemoryBudgets::Game) StationaryRobot();
        object.SetGameComponent(robot);
        // Every robot of a test points at the same settings object, so a change to it reaches all
        // of them, and it has to outlive them.
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        RobotBehavior* behavior = nullptr;
        if (kind == RobotKind::Overlord)
            behavior = new (MemoryBudgets::Game) RobotBehaviorOverlord(*robot);
        else if (kind == RobotKind::Turret)
            behavior = new (MemoryBudgets::Game) RobotBehaviorTurret(*robot);
        // The behavior is complete before the robot is attached below, so the part meets a robot
        // whose own parameter ids are already looked up when it passes on its registered names.
        if (behavior) {
            robot->SetBehavior(behavior);
            behavior->ReadSettings();
            robot->RegisterReplicatedVariables();
            behavior->InitializeAnimationControlParameters();
        }
        // With a null part the robot stays on its own, which lets a test report the attachment to
        // the part by hand.
        if (part) {
            AttachedObjectSettings entry;
            entry.positionOffset = Vector3D(0.0f, 0.0f, -60.0f);
            EXPECT_TRUE(RobotBehavior::AttachRobotObject(*robot, entry, part->GetOwner()->GetHandle()));
        }
        return *robot;
    }
    // Runs separate updates instead of one long one, because stages can take an update each: with
    // no pause and an "EmergeDuration" of 0 the part emerges on the first and its robot on the
    // second.
    void Tick(RoomBossBaseComponent& part, const int steps = 1)
    {
        for (int step = 0; step < steps; ++step)
            part.Tick(PartStep);
    }
    // Takes the full node name with its "ControlParameters|" prefix, while the parts are given the
    // bare name, such as "BossPoseLeft". The object must have been added as animated, as the
    // component is used without a null check.
    static bool Parameter(const Object& object, const char* name)
    {
        auto* const animation = static_cast<AnimationComponent*>(object.GetAnimationComponent());
        return animation->GetControlParameterBool(animation->GetNodeIDByName(name));
    }
    // The cast is unchecked: the robot must have been made with RobotKind::Turret. OverlordOf asks
    // the same for its own kind.
    static RobotBehaviorTurret& TurretOf(const StationaryRobot& robot)
    {
        return *static_cast<RobotBehaviorTurret*>(robot.GetBehavior());
    }
    static RobotBehaviorOverlord& OverlordOf(const StationaryRobot& robot)
    {
        return *static_cast<RobotBehaviorOverlord*>(robot.GetBehavior());
    }

    // In steps of 0.25 s the part emerges on step 8 and its robots on step 12, 4 steps later; a
    // retract lowers the part on its second step.
    static constexpr const char* TimedPart = "[Part]\nPreEmergePauseDuration = 2\nEmergeDuration = 1\n"
                                             "PreRetractPauseDuration = 0.5\n";

    bool m_ownHandles = false;
    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    // Declared last, so even without TearDown it would be destroyed before the settings and
    // services its robots may still point at.
    std::vector<std::unique_ptr<Object>> objects;
};

// A turret part with "PreEmergePauseDuration" 2 and "EmergeDuration" 1: the effect shows at once, "Emerge" comes on
// after 2 s and the turret comes out after 3 s. Retracting hides the turret at once, shows the retract effect and
// puts "Emerge" off (with every scripted parameter) after "PreRetractPauseDuration".
TEST_F(RoomBossPartTest, ATurretPartEmergesAfterItsPauseAndItsTurretAfterTheEmergeDuration)
{
    RoomBossBaseComponent& part = AddPart(PartKind::Turret, TimedPart);
    StationaryRobot& robot = AddRobot(RobotKind::Turret, &part);
    RobotBehaviorTurret& turret = TurretOf(robot);
    ASSERT_EQ(part.GetAttachedRobotCount(), 1u);
    EXPECT_TRUE(turret.IsRoomBossRobot());
    EXPECT_TRUE(turret.IsInvincible());
    EXPECT_EQ(turret.GetMovementState(), RobotBehaviorTurret::EmergeRetract) << "it waits retracted";
    // Registered after the turret was attached, so the name has to be passed on to a robot already
    // in the list. The overlord test below covers the other order.
    part.RegisterScriptedAnimParam(HString("BossPoseLeft"));
    EXPECT_EQ(turret.GetBossControlParameterCount(), 1u) << "the part's names reach its turret";

    // Capturing lasts until the log is fetched near the end. Only EXPECT checks stand in between,
    // since an early return would leave the capture running into the next test.
    testing::internal::CaptureStderr();
    part.BeginEmergeOrRetract(true);
    EXPECT_EQ(part.GetPreEmergeEffectCount(), 1u) << "the effect at once";
    struct Moment {
        int step;
        bool partOut;
        bool turretOut;
    };
    // The rows sit on both sides of each change: step 7 is 1.75 s, still in the pause, and step 8
    // is 2 s; step 11 is 2.75 s and step 12 is 3 s, when the turret comes out.
    const Moment moments[] = {{1, false, false}, {7, false, false}, {8, true, false}, {11, true, false}, {12, true, true}};
    int done = 0;
    for (const Moment& moment : moments) {
        // The steps in the table count from the start, so only the difference is run: 1, 6, 1, 3
        // and 1 updates, 12 in all.
        Tick(part, moment.step - done);
        done = moment.step;
        const float seconds = static_cast<float>(moment.step) * PartStep;
        EXPECT_EQ(part.IsEmerged(), moment.partOut) << seconds;
        EXPECT_EQ(Parameter(*part.GetOwner(), "ControlParameters|Emerge"), moment.partOut) << seconds;
        // This flag turns on together with the part, a full second before the turret itself moves,
        // so it does not tell whether the robots are out yet.
        EXPECT_EQ(part.GetAttachedRobotsEmerge(), moment.partOut) << seconds;
        EXPECT_EQ(turret.GetMovementState() != RobotBehaviorTurret::EmergeRetract, moment.turretOut) << seconds;
    }
    // Switched on only so that the retract below has a scripted parameter to clear.
    part.ClientTurnOnScriptedAnimParam(HString("BossPoseLeft"));
    EXPECT_TRUE(Parameter(*part.GetOwner(), "ControlParameters|BossPoseLeft"));

    part.BeginEmergeOrRetract(false);
    // No update has run since the call, so hiding the turret does not wait for the pre-retract
    // pause; only the part does.
    EXPECT_EQ(turret.GetMovementState(), RobotBehaviorTurret::EmergeRetract) << "the turret hides at once";
    EXPECT_FALSE(part.GetAttachedRobotsEmerge());
    EXPECT_EQ(part.GetPreRetractEffectCount(), 1u);
    // This makes 0.25 s of the 0.5 s pause, so the part is still out; the next update reaches 0.5
    // s and lowers it.
    Tick(part);
    EXPECT_TRUE(part.IsEmerged()) << "the pre-retract pause";
    Tick(part);
    EXPECT_FALSE(part.IsEmerged());
    EXPECT_FALSE(Parameter(*part.GetOwner(), "ControlParameters|Emerge"));
    EXPECT_FALSE(Parameter(*part.GetOwner(), "ControlParameters|BossPoseLeft")) << "scripted parameters off";
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* line : {"room boss \"TurretPart\" begins to emerge", "room boss \"TurretPart\" emerges",
                             "room boss \"TurretPart\" begins to retract", "room boss \"TurretPart\" retracts"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A retract while the pre-emerge pause runs cancels the emerge; a pause of 0 moves on the next update.
TEST_F(RoomBossPartTest, RetractingDuringThePreEmergePauseCancelsTheEmerge)
{
    RoomBossBaseComponent& part = AddPart(PartKind::Overlord, TimedPart);
    StationaryRobot& robot = AddRobot(RobotKind::Overlord, &part);
    part.BeginEmergeOrRetract(true);
    // Four steps are 1 s, halfway through the 2 s pause.
    Tick(part, 4);
    part.BeginEmergeOrRetract(false);
    // A timer at -1 is not running, the same value both timers have after loading.
    EXPECT_EQ(part.GetPreEmergeTimer(), -1.0f);
    // Ten seconds, far beyond the 3 s a full emerge takes, so an emerge that was merely delayed
    // would show.
    Tick(part, 40);
    EXPECT_FALSE(part.IsEmerged());
    EXPECT_EQ(OverlordOf(robot).GetMovementState(), RobotBehaviorOverlord::Movement_Idle);

    RoomBossBaseComponent& quick = AddPart(PartKind::Overlord, "[Part]\nEmergeDuration = 0\n");
    StationaryRobot& other = AddRobot(RobotKind::Overlord, &quick);
    quick.BeginEmergeOrRetract(true);
    // Even without a pause the call itself does not emerge the part; that is left to the next
    // update.
    EXPECT_FALSE(quick.IsEmerged());
    Tick(quick);
    EXPECT_TRUE(quick.IsEmerged());
    Tick(quick);
    EXPECT_EQ(OverlordOf(other).GetMovementState(), RobotBehaviorOverlord::Movement_Emerge);
}

// The table of scripted parameters: a name the part's network lacks stays listed without an id; turning on a name
// never registered switches every one off; the overlord attached later gets the names its own network knows and
// follows the selection.
TEST_F(RoomBossPartTest, AnUnregisteredNameSwitchesEveryParameterOff)
{
    RoomBossBaseComponent& part = AddPart(PartKind::Overlord, "[Part]\n");
    for (const char* name : {"BossPoseLeft", "BossPoseRight", "NoSuchPose", "BossPoseLeft"})
        part.RegisterScriptedAnimParam(HString(name));
    // Four registrations give three entries: the second "BossPoseLeft" adds nothing, and
    // "NoSuchPose" counts although it has no id.
    EXPECT_EQ(part.GetScriptedParameterCount(), 3u);
    EXPECT_EQ(part.GetScriptedParameterId(HString("NoSuchPose")), RoomBossBaseComponent::InvalidParameterId);
    StationaryRobot& robot = AddRobot(RobotKind::Overlord, &part);
    RobotBehaviorOverlord& overlord = OverlordOf(robot);
    // Two of the three names arrive, since the robot's network has no "NoSuchPose" either.
    EXPECT_EQ(overlord.GetAnimationParameterCount(), 2u);
    struct Case {
        const char* name;
        bool left;
        bool right;
    };
    // The order matters, because each row starts from the state the last one left. Row two shows
    // that choosing one pose drops the other, and the fourth row turns a pose on again so that the
    // unregistered name has something to switch off.
    const Case cases[] = {{"BossPoseLeft", true, false}, {"BossPoseRight", false, true}, {"NoSuchPose", false, false},
                          {"BossPoseLeft", true, false}, {"NeverRegistered", false, false}};
    const Object& partObject = *part.GetOwner();
    for (const Case& c : cases) {
        part.ClientTurnOnScriptedAnimParam(HString(c.name));
        EXPECT_EQ(Parameter(partObject, "ControlParameters|BossPoseLeft"), c.left) << c.name;
        EXPECT_EQ(Parameter(partObject, "ControlParameters|BossPoseRight"), c.right) << c.name;
        EXPECT_EQ(Parameter(*robot.GetOwner(), "ControlParameters|BossPoseLeft"), c.left) << c.name;
        EXPECT_EQ(Parameter(*robot.GetOwner(), "ControlParameters|BossPoseRight"), c.right) << c.name;
    }
}

// A part takes only the robots of its own kind: any other attaching robot is neither listed nor marked.
TEST_F(RoomBossPartTest, ARobotOfAnotherKindAttachingIsIgnored)
{
    struct Case {
        PartKind part;
        RobotKind robot;
        bool taken;
    };
    // All six pairs of part and robot kind. A failure is labelled by the enum values, so "0/1" is
    // an overlord part with a turret robot.
    const Case cases[] = {
        {PartKind::Overlord, RobotKind::Overlord, true}, {PartKind::Overlord, RobotKind::Turret, false},
        {PartKind::Overlord, RobotKind::None, false},    {PartKind::Turret, RobotKind::Turret, true},
        {PartKind::Turret, RobotKind::Overlord, false},  {PartKind::Turret, RobotKind::None, false},
    };
    for (const Case& c : cases) {
        RoomBossBaseComponent& part = AddPart(c.part, "[Part]\n");
        StationaryRobot& robot = AddRobot(c.robot, &part);
        const std::string what = std::to_string(static_cast<int>(c.part)) + "/" + std::to_string(static_cast<int>(c.robot));
        EXPECT_EQ(part.GetAttachedRobotCount(), c.taken ? 1u : 0u) << what;
        if (robot.GetBehavior()) {
            EXPECT_EQ(robot.GetBehavior()->IsRoomBossRobot(), c.taken) << what;
        }
    }
}

// A destroyed robot leaves the list the next time the part walks it; a detached one at once.
TEST_F(RoomBossPartTest, ADestroyedRobotIsDroppedFromTheList)
{
    RoomBossBaseComponent& part = AddPart(PartKind::Overlord, "[Part]\nEmergeDuration = 0\n");
    StationaryRobot& kept = AddRobot(RobotKind::Overlord, &part);
    StationaryRobot& doomed = AddRobot(RobotKind::Overlord, nullptr);
    // The part is told of this robot directly, without a real attachment, so the list holds a
    // handle whose object can be destroyed without the part being told.
    part.OnObjectAttached(doomed.GetOwner()->GetHandle());
    StationaryRobot& leaving = AddRobot(RobotKind::Overlord, &part);
    ASSERT_EQ(part.GetAttachedRobotCount(), 3u);
    part.OnObjectDetached(leaving.GetOwner()->GetHandle());
    EXPECT_EQ(part.GetAttachedRobotCount(), 2u);
    const Object* const doomedObject = doomed.GetOwner();
    // The object is found by its address, and the loop stops right after erasing because the
    // iterator is no longer valid. From here on the doomed reference must not be used, while kept
    // still points at its own allocation.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (it->get() == doomedObject) {
            objects.erase(it);
            break;
        }
    }
    EXPECT_EQ(part.GetAttachedRobotCount(), 2u) << "until the next walk";
    part.BeginEmergeOrRetract(true);
    // The first update emerges the part and the second, with a duration of 0, sends out the
    // robots. The dead handle is gone by then, leaving one entry at index 0.
    Tick(part, 2);
    EXPECT_EQ(part.GetAttachedRobotCount(), 1u);
    EXPECT_EQ(part.GetAttachedRobot(0), kept.GetOwner()->GetHandle());
    EXPECT_EQ(OverlordOf(kept).GetMovementState(), RobotBehaviorOverlord::Movement_Emerge);
}

// The overlord's death retracts the turret parts on the host; the overlord parts stay as they are.
TEST_F(RoomBossPartTest, TheOverlordsDeathRetractsTurretPartsOnly)
{
    RoomBossBaseComponent& turretPart = AddPart(PartKind::Turret, "[Part]\nPreRetractPauseDuration = 0.5\n");
    RoomBossBaseComponent& overlordPart = AddPart(PartKind::Overlord, "[Part]\n");
    for (RoomBossBaseComponent* part : {&turretPart, &overlordPart}) {
        part->BeginEmergeOrRetract(true);
        // Neither part sets a pre-emerge pause, so a single update is enough to bring it out.
        Tick(*part);
        ASSERT_TRUE(part->IsEmerged());
    }
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t killed = events.FindEvent(String("global.Const_OverlordKilled"));
    // Fatal, so that a missing event is not triggered by an invalid id.
    ASSERT_GE(killed, 0) << "registered by the parts";
    events.TriggerEvent(killed);
    // The timer still holds the whole pause, as the event acts inside TriggerEvent and no update
    // has run since.
    EXPECT_EQ(turretPart.GetPreRetractTimer(), 0.5f);
    EXPECT_FALSE(turretPart.GetAttachedRobotsEmerge());
    EXPECT_EQ(turretPart.GetPreRetractEffectCount(), 1u);
    EXPECT_TRUE(overlordPart.GetAttachedRobotsEmerge());
    EXPECT_EQ(overlordPart.GetPreRetractEffectCount(), 0u);
    Tick(turretPart, 2);
    // The overlord part gets the same 0.5 s as the turret part, so its staying out is not just a
    // matter of too little time.
    Tick(overlordPart, 2);
    EXPECT_FALSE(turretPart.IsEmerged());
    EXPECT_TRUE(overlordPart.IsEmerged());
}

// The part's keys; without an animation component the flags still change.
TEST_F(RoomBossPartTest, ThePartReadsItsKeys)
{
    // The three durations differ, so a value read from the wrong key would show, and they are
    // exact as floats, so plain equality works.
    RoomBossBaseComponent& part = AddPart(PartKind::Turret,
                                          "[Part]\nEmergeDuration = 1.5\nHideParent = true\nPreEmergePauseDuration = 2\n"
                                          "PreRetractPauseDuration = 0.75\n");
    EXPECT_EQ(part.GetEmergeDuration(), 1.5f);
    // The countdown to sending out the robots is already filled from "EmergeDuration" on loading,
    // unlike the two pause timers, which wait at -1.
    EXPECT_EQ(part.GetAttachCountdown(), 1.5f);
    EXPECT_EQ(part.GetPreEmergePause(), 2.0f);
    EXPECT_EQ(part.GetPreRetractPause(), 0.75f);
    EXPECT_EQ(part.GetPreEmergeTimer(), -1.0f);
    EXPECT_EQ(part.GetPreRetractTimer(), -1.0f);
    EXPECT_TRUE(part.IsHidingParent());
    EXPECT_NE(part.GetEmergeParameterId(), RoomBossBaseComponent::InvalidParameterId);
    RoomBossBaseComponent& plain = AddPart(PartKind::Overlord, "[Part]\n", false);
    EXPECT_EQ(plain.GetEmergeParameterId(), RoomBossBaseComponent::InvalidParameterId);
    plain.BeginEmergeOrRetract(true);
    Tick(plain);
    EXPECT_TRUE(plain.IsEmerged()) << "without an animation the flags still change";
}

// What a remote call may name: a listed parameter of 1 to 64 bytes. Offline nobody is the host, so the handlers
// refuse every call.
TEST_F(RoomBossPartTest, ARemoteCallNamesAListedParameterOfBoundedLength)
{
    RoomBossBaseComponent& part = AddPart(PartKind::Overlord, "[Part]\n");
    part.RegisterScriptedAnimParam(HString("BossPoseLeft"));
    const std::string longest(RoomBossBaseComponent::MaxParameterNameLength, 'P');
    // The network does not know this name, yet it can be found: the lookup goes by the part's list
    // and not by parameter ids.
    part.RegisterScriptedAnimParam(HString(longest.c_str()));
    const std::string tooLong(RoomBossBaseComponent::MaxParameterNameLength + 1, 'P');
    struct Case {
        const char* text;
        bool found;
    };
    // Letter case counts, so "bossposeleft" is not found. "BossPoseRight" exists in the network
    // but was not registered on this part, so it is not found either.
    const Case cases[] = {{"BossPoseLeft", true}, {longest.c_str(), true},  {"bossposeleft", false},
                          {"BossPoseRight", false}, {"", false},         {nullptr, false},
                          {tooLong.c_str(), false}};
    for (const Case& c : cases) {
        HString name;
        EXPECT_EQ(part.FindListedParameter(c.text, name), c.found) << (c.text ? c.text : "null");
        if (c.found) {
            EXPECT_STREQ(name.CStr(), c.text);
        }
    }
    // What the three calls print is captured and dropped; the counter below is what gets checked.
    testing::internal::CaptureStderr();
    part.ReceiveTurnOnScriptedAnimParam("BossPoseLeft");
    part.ReceivePreEmergeEffects();
    part.ReceivePreRetractEffects();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(part.GetRefusedCallCount(), 3u);
    EXPECT_FALSE(Parameter(*part.GetOwner(), "ControlParameters|BossPoseLeft"));
    EXPECT_EQ(part.GetPreEmergeEffectCount(), 0u);
}

// The same parts on a machine connected as a client, where the replicated flags decide instead of
// the part's own timers.
class RoomBossPartClientTest : public RoomBossPartTest {
protected:
    void SetUp() override
    {
        RoomBossPartTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        // Set once more after connecting, so that the recorder is the one in place when the test
        // begins.
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        // The objects are destroyed while the connection still stands; the base class then clears
        // a list that is already empty.
        objects.clear();
        loopback.Disconnect();
        RoomBossPartTest::TearDown();
    }

    LoopbackClient loopback;
};

// A client follows the replicated flags: "Emerge" drives the part's parameter, "AttachedRobotsEmerge" false clears
// the robots' parameters; a byte that is no bool keeps the last good flag; the client's own timers never run.
TEST_F(RoomBossPartClientTest, AClientFollowsTheFlagsAndKeepsTheLastGoodOne)
{
    RoomBossBaseComponent& part = AddPart(PartKind::Overlord, TimedPart);
    part.RegisterScriptedAnimParam(HString("BossPoseLeft"));
    StationaryRobot& robot = AddRobot(RobotKind::Overlord, &part);
    RecordingVariables& variables = RecordedVariablesOf(*part.GetOwner());
    // These point at the part's own flags as registered for replication. Writing through them
    // stands for a value arriving from the host, and HandleEvent with the variable's name then
    // tells the part of it.
    bool* const emerge = variables.Find<bool>("Emerge");
    bool* const robotsEmerge = variables.Find<bool>("AttachedRobotsEmerge");
    ASSERT_TRUE(emerge && robotsEmerge);
    part.BeginEmergeOrRetract(true);
    // Twenty steps are 5 s, while these settings would emerge an offline part after 2 s.
    Tick(part, 20);
    EXPECT_FALSE(part.IsEmerged()) << "the host's timers";

    *emerge = true;
    part.HandleEvent(HString("Emerge"));
    EXPECT_TRUE(Parameter(*part.GetOwner(), "ControlParameters|Emerge"));
    *robotsEmerge = true;
    part.HandleEvent(HString("AttachedRobotsEmerge"));
    part.ClientTurnOnScriptedAnimParam(HString("BossPoseLeft"));
    EXPECT_TRUE(Parameter(*robot.GetOwner(), "ControlParameters|BossPoseLeft"));

    const unsigned char notABool = 2;
    // Copied as a raw byte, because assigning 2 to a bool would turn it into a plain true and the
    // refusal would not be reached.
    std::memcpy(emerge, &notABool, 1);
    part.HandleEvent(HString("Emerge"));
    // The flag reads true because the bad byte was replaced by the last accepted value; the
    // refused call is counted once for each bad flag.
    EXPECT_TRUE(part.IsEmerged());
    EXPECT_EQ(part.GetRefusedCallCount(), 1u);
    std::memcpy(robotsEmerge, &notABool, 1);
    part.HandleEvent(HString("AttachedRobotsEmerge"));
    EXPECT_TRUE(part.GetAttachedRobotsEmerge());
    EXPECT_EQ(part.GetRefusedCallCount(), 2u);

    *robotsEmerge = false;
    // Clears the pose on the robot only through this flag; the part's own parameters go off with
    // "Emerge" below.
    part.HandleEvent(HString("AttachedRobotsEmerge"));
    EXPECT_FALSE(Parameter(*robot.GetOwner(), "ControlParameters|BossPoseLeft")) << "the robots' parameters off";
    *emerge = false;
    part.HandleEvent(HString("Emerge"));
    EXPECT_FALSE(Parameter(*part.GetOwner(), "ControlParameters|Emerge"));
    EXPECT_FALSE(Parameter(*part.GetOwner(), "ControlParameters|BossPoseLeft"));
}

} // namespace
} // namespace Kestrum::Test
