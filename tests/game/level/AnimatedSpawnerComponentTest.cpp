#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/AnimatedSpawnerComponent.h"
#include "game/level/SpawnComponent.h"
#include "tests/game/characters/AnimTriggeredEventTestSupport.h"
#include "world/animation/AnimationComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A door whose state machine "Door" is closed, open while "ControlParameters|SpawnerOpen" is set, and pushed by the
// request "OnSpawn".
const char* const AnimatedSpawnerTestBundle = "kbundle 1\n"
                               "asset 1 700\n"
                               "bone Root -1 1 0 0 0 0 0 0\nbone Leaf 0 1 0 0 0 0 0 1\n"
                               "end\n"
                               "asset 9 701\nfile 0 DoorShut\nfile 1 DoorUp\nfile 2 DoorPush\nend\n"
                               "asset 0 702\n"
                               "rig 700\nanimationset 0 0 1 2\n"
                               "controlparameter 1 ControlParameters|SpawnerOpen 0\n"
                               "animation 10 Door|Closed 0 loop\nanimation 11 Door|Open 1 loop\n"
                               "animation 12 Door|Spawn 2\n"
                               "statemachine 20 Door 10 11 12\n"
                               "request 0 OnSpawn\n"
                               "transition Door Door|Closed Door|Open when ControlParameters|SpawnerOpen > 0.5 0\n"
                               "transition Door Door|Open Door|Closed when ControlParameters|SpawnerOpen < 0.5 0\n"
                               "transition Door * Door|Spawn request OnSpawn 0\n"
                               "root 20\n"
                               "end\n";
const char* const AnimatedSpawnerTestPose = "nsa 1\nduration 1\ntrack Leaf\nkey 0 1 0 0 0 0 0 1\nkey 1 1 0 0 0 0 0 1\n";

const char* const AnimatedSpawnerTestKeys = "OpenEffect = (EffectBank=Fx\\\\Door.fxb, EffectName=Opens)\n"
                             "CloseEffect = (EffectBank=Fx\\\\Door.fxb, EffectName=Closes)\n"
                             "TimeBeforeSpawnToPlayAnimation = 0.75\n";

class AnimatedSpawnerComponentTest : public LevelEffectsFixture {
protected:
    void SetUp() override
    {
        LevelEffectsFixture::SetUp();
        Write("Door.mor", AnimatedSpawnerTestBundle);
        for (const char* const pose : {"DoorShut.nsa", "DoorUp.nsa", "DoorPush.nsa"})
            Write(pose, AnimatedSpawnerTestPose);
    }

    // The door "[name]" with the keys as its game component; with an animation of the door's network, whose
    // arrival sets the door's ids up.
    AnimatedSpawnerComponent& MakeDoor(const char* name, const std::string& keys, const bool animated)
    {
        IniFile file;
        EXPECT_TRUE(file.ParseText(String(("[" + std::string(name) + "]\n" + keys).c_str()), String("test"), false));
        Object* const object = scene.CreateObject(String(name));
        object->SetRelevant(true);
        auto* const door = new AnimatedSpawnerComponent();
        object->SetGameComponent(door);
        door->LoadSettings(*file.GetSection(String(name)));
        if (animated) {
            auto* const animation = new AnimationComponent();
            object->SetAnimationComponent(animation);
            EXPECT_TRUE(animation->SetNetwork(BundlePath("Door"), true));
            object->OnAnimationComponentChanged();
        }
        return *door;
    }
    static AnimationComponent& AnimationOf(AnimatedSpawnerComponent& door)
    {
        return *dynamic_cast<AnimationComponent*>(door.GetOwner()->GetAnimationComponent());
    }
    static std::uint16_t StateAfterFrames(AnimationComponent& animation)
    {
        for (int frame = 0; frame < 4; ++frame)
            animation.Tick(0.1f);
        return animation.GetActiveState(animation.GetNodeIDByName("Door"));
    }
};

// Every SetOpen applies the flag again, whatever it was: the control parameter follows, the network opens and
// closes, and the open or close effect plays each time on the door with the start value 4 (twice open, twice the
// open effect). The animation's arrival looks the ids up and applies the current flag.
TEST_F(AnimatedSpawnerComponentTest, EveryOpenAndCloseSetsTheParameterAndPlaysItsEffect)
{
    AnimatedSpawnerComponent& door = MakeDoor("Door", std::string(AnimatedSpawnerTestKeys) + "AnimOnSpawnRequestStateName = Door\n",
                                              true);
    AnimationComponent& animation = AnimationOf(door);
    EXPECT_EQ(door.GetOpenParameterId(), animation.GetNodeIDByName(AnimatedSpawnerComponent::OpenParameterName));
    EXPECT_NE(door.GetOpenParameterId(), AnimatedSpawnerComponent::NoAnimationId);
    EXPECT_EQ(door.GetSpawnStateId(), animation.GetNodeIDByName("Door"));
    EXPECT_EQ(door.GetSpawnRequestId(), animation.GetMessageIDByName("OnSpawn"));
    EXPECT_FLOAT_EQ(door.GetTimeBeforeSpawnToPlayAnimation(), 0.75f);
    EXPECT_EQ(effects.Names(), std::vector<std::string>{"Closes@Door"}) << "set up closed";

    door.SetOpen(true);
    door.SetOpen(true);
    EXPECT_TRUE(door.IsOpen());
    EXPECT_TRUE(animation.GetControlParameterBool(door.GetOpenParameterId()));
    EXPECT_EQ(StateAfterFrames(animation), animation.GetNodeIDByName("Door|Open"));
    door.SetOpen(false);
    EXPECT_FALSE(animation.GetControlParameterBool(door.GetOpenParameterId()));
    EXPECT_EQ(StateAfterFrames(animation), animation.GetNodeIDByName("Door|Closed"));
    EXPECT_EQ(effects.Names(), (std::vector<std::string>{"Closes@Door", "Opens@Door", "Opens@Door", "Closes@Door"}));
    for (const RecordingObjectEffects::Start& start : effects.starts)
        EXPECT_EQ(start.value, 4u);
}

// The spawn animation is the request "OnSpawn" to the state "AnimOnSpawnRequestStateName" names: without the name,
// or with one the network does not hold, nothing is requested and the door stays as it was.
TEST_F(AnimatedSpawnerComponentTest, TheSpawnRequestGoesToTheNamedStateOnly)
{
    const struct {
        const char* keys;
        bool requested;
    } cases[] = {
        {"AnimOnSpawnRequestStateName = Door\n", true},
        {"AnimOnSpawnRequestStateName = Gate\n", false},
        {"", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.keys);
        AnimatedSpawnerComponent& door = MakeDoor("Door", test.keys, true);
        AnimationComponent& animation = AnimationOf(door);
        EXPECT_EQ(door.GetSpawnStateId() != AnimatedSpawnerComponent::NoAnimationId, test.requested);
        door.SetOpen(true);
        EXPECT_EQ(StateAfterFrames(animation), animation.GetNodeIDByName("Door|Open"));
        door.PlaySpawnAnimation();
        EXPECT_EQ(door.GetSpawnAnimationCount(), 1u);
        EXPECT_EQ(StateAfterFrames(animation), animation.GetNodeIDByName(test.requested ? "Door|Spawn" : "Door|Open"));
        scene.DestroyAllObjects();
        scene.Flush(true);
    }
}

// A door without an animation only plays its effects; the replicated "Open" arriving re-applies the flag (another
// effect), other names change nothing.
TEST_F(AnimatedSpawnerComponentTest, ADoorWithoutAnimationPlaysItsEffectsAndFollowsTheReplicatedFlag)
{
    AnimatedSpawnerComponent& door = MakeDoor("Hatch", std::string(AnimatedSpawnerTestKeys) + "AnimOnSpawnRequestStateName = Door\n",
                                              false);
    door.InitializeAnimationControlParameters();
    EXPECT_EQ(door.GetOpenParameterId(), AnimatedSpawnerComponent::NoAnimationId);
    EXPECT_EQ(door.GetSpawnStateId(), AnimatedSpawnerComponent::NoAnimationId);
    door.SetOpen(true);
    door.PlaySpawnAnimation();
    door.HandleEvent(HString("Open"));
    door.HandleEvent(HString("PositionCache"));
    EXPECT_EQ(effects.Names(), (std::vector<std::string>{"Closes@Hatch", "Opens@Hatch", "Opens@Hatch"}));
}

// The spawner finds its door by name in its scope and reads the lead time from it; it passes only changes on (a
// second open plays nothing) and closes the door when it is disabled for good. A name whose object has no door
// leaves the spawner without one.
TEST_F(AnimatedSpawnerComponentTest, TheSpawnerOpensItsDoorOnAChangeAndClosesItWhenDisabled)
{
    AnimatedSpawnerComponent& door = MakeDoor("Pen.Door", AnimatedSpawnerTestKeys, true);
    scene.CreateObject(String("Pen.Plain"));
    const auto makeSpawner = [this](const char* name, const char* doorName) {
        IniFile file;
        const std::string text = std::string("[Spawn_Pen]\nType=Robot\nSubType=TestBot\nAnimatedSpawnerObjectName=") +
                                 doorName + "\n";
        EXPECT_TRUE(file.ParseText(String(text.c_str()), String("test"), false));
        Object* const object = scene.CreateObject(String(name));
        auto* const spawner = new SpawnComponent();
        object->AddComponent(spawner);
        spawner->LoadSettings(*file.GetSection(String("Spawn_Pen")));
        spawner->ResolveObjectNames();
        return spawner;
    };
    SpawnComponent* const plain = makeSpawner("Pen.Spawn_Pen_2", "Plain");
    EXPECT_EQ(plain->GetAnimatedSpawner(), nullptr);
    EXPECT_FLOAT_EQ(plain->GetAnimatedSpawnerLeadTime(), 0.0f);

    SpawnComponent* const spawner = makeSpawner("Pen.Spawn_Pen_1", "Door");
    ASSERT_EQ(spawner->GetAnimatedSpawner(), &door);
    EXPECT_FLOAT_EQ(spawner->GetAnimatedSpawnerLeadTime(), 0.75f);
    effects.starts.clear();
    spawner->SetAnimatedSpawnerOpen(true);
    spawner->SetAnimatedSpawnerOpen(true);
    EXPECT_TRUE(door.IsOpen());
    spawner->DisablePermanently();
    spawner->DisablePermanently();
    EXPECT_FALSE(door.IsOpen());
    EXPECT_FALSE(spawner->IsAnimatedSpawnerOpen());
    EXPECT_EQ(effects.Names(), (std::vector<std::string>{"Opens@Pen.Door", "Closes@Pen.Door"}));
}

} // namespace
} // namespace Kestrum::Test
