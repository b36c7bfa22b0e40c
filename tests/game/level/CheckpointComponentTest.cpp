/*
 * Tests checkpoints and the events that activate them, from settings through post-load to
 * activation. A test makes its objects with Make, MakeFlag and AddPlayer, calls OnPostLoad once
 * the objects a component refers to exist, then activates the checkpoint directly or fires a level
 * event. Results are read from the players' health state and positions, the spawn manager's active
 * checkpoint, the flag's animation state, the captured log and a recording effect service. That
 * service is registered globally for the length of a test, so the fixture must withdraw it before
 * its members go.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/CheckpointEventComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/PlayerSettings.h"
#include "online/NetworkManager.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/EventNames.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A flag whose state machine "Flag" idles until the request "Raise" raises it.
const char* const FlagBundle = "kbundle 1\n"
                               "asset 1 400\n"
                               "bone Root -1 1 0 0 0 0 0 0\nbone Cloth 0 1 0 0 0 0 0 1\n"
                               "end\n"
                               "asset 9 401\nfile 0 FlagIdle\nfile 1 FlagRaise\nend\n"
                               "asset 0 402\n"
                               "rig 400\nanimationset 0 0 1\n"
                               "animation 10 Flag|Idle 0 loop\nanimation 11 Flag|Raised 1\n"
                               "statemachine 20 Flag 10 11\n"
                               "request 0 Raise\n"
                               "transition Flag Flag|Idle Flag|Raised request Raise\n"
                               "root 20\n"
                               "end\n";
// Both clips move the track "Cloth", a bone of the bundle's rig. The idle clip has the same values
// at both keys, while the raising one ends on a different last value.
const char* const FlagIdleText = "nsa 1\nduration 1\ntrack Cloth\nkey 0 1 0 0 0 0 0 1\nkey 1 1 0 0 0 0 0 1\n";
const char* const FlagRaiseText = "nsa 1\nduration 1\ntrack Cloth\nkey 0 1 0 0 0 0 0 1\nkey 1 1 0 0 0 0 0 3\n";

// The effect names matter to the tests, since the recorder stores them and the expected lists are
// written with them; the bank is not recorded.
const char* const IdleEffect = "(EffectBank=Effects\\Checkpoint.fxb, EffectName=FlagIdle)";
const char* const ActivatedEffect = "(EffectBank=Effects\\Checkpoint.fxb, EffectName=FlagRaised)";

// Every effect asked for, by effect name and the object it plays on.
class RecordingCheckpointEffects : public EffectService {
public:
    // The names are copied into strings, so a record can still be read after its object has been
    // destroyed.
    struct Start {
        std::string effect;
        std::string object;
        std::uint32_t owner;
    };
    // Starts through this overload, or at a position, report failure and leave no record, so the
    // expected lists cover only effects played on objects.
    bool StartEffect(const EffectSettings&, FxParticleComponent*, std::uint32_t) override { return false; }
    // Reports success, so the caller sees the effect as started. A null object is recorded with an
    // empty name instead of being dereferenced.
    bool StartEffectOnObject(const EffectSettings& settings, Object* object, const std::uint32_t owner) override
    {
        starts.push_back({settings.effect.name.CStr(), object ? object->GetName().CStr() : "", owner});
        return true;
    }
    Object* StartEffectAtPosition(const EffectSettings&, const Vector3D&, const Quaternion&, std::uint32_t) override
    {
        return nullptr;
    }
    FxManager* GetFxManager() const override { return nullptr; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Start& start : starts)
            names.push_back(start.effect + "@" + start.object);
        return names;
    }
    // Grows until a test clears it; a test with several cases has to empty it before each one.
    std::vector<Start> starts;
};

// Level objects of a scene of their own, offline (this machine decides), with the spawn manager and the game's
// named events; players on objects of their own.
class CheckpointTest : public AnimationTest::AnimationFixture, protected ScenePlayers {
protected:
    // The network and its clips are written before any test can call MakeFlag, which loads them.
    // If the scene fails to open, the ASSERT leaves SetUp before the services are registered.
    void SetUp() override
    {
        AnimationFixture::SetUp();
        Write("Flag.mor", FlagBundle);
        Write("FlagIdle.nsa", FlagIdleText);
        Write("FlagRaise.nsa", FlagRaiseText);
        ASSERT_TRUE(OpenScene());
        services.effects = &effects;
        GameServices::Set(&services);
    }
    // The scene closes while the services are still registered, so objects that go with it can
    // still reach them. The global pointer is then cleared, because it points to a member of this
    // fixture and would outlive it.
    void TearDown() override
    {
        CloseScene();
        GameServices::Set(nullptr);
        AnimationFixture::TearDown();
    }

    // The component of the section "[name]" with the keys, on a new object of that name; loaded, not post-loaded.
    template <class Type>
    Type* Make(const std::string& name, const std::string& keys, const Vector3D& position = Vector3D())
    {
        return MakeLevelComponent<Type>(scene, name, keys, position);
    }
    // An effect object of that name with the flag's animation network.
    Object& MakeFlag(const char* name, const Vector3D& position)
    {
        Object* const object = scene.CreateObject(String(name));
        object->SetPosition(position);
        object->SetRelevant(true);
        auto* const animation = new AnimationComponent();
        object->SetAnimationComponent(animation);
        EXPECT_TRUE(animation->SetNetwork(BundlePath("Flag"), true));
        return *object;
    }
    // The machine number matters only for remote players; one given for a local player is ignored.
    // Remote players with the same non-zero number are partners for a revival.
    Player& AddPlayer(const bool local, const std::uint64_t machine, const Vector3D& position)
    {
        Player& player = AddScenePlayer(scene, playerSettings, position, local);
        // Machine 0: a remote player whose machine is not known.
        if (!local && machine != 0)
            player.SetOwnerPeer(Net::NetworkGuid{machine});
        return player;
    }
    // The event as a trigger of the level fires it.
    static void Fire(const char* name) { FireLevelEvent(name); }
    // Health goes to zero before Died is called, so the player is already without health when its
    // death is handled.
    static void Down(Player& player)
    {
        player.SetHealth(0.0f);
        player.Died();
    }

    // A new manager for each test means no checkpoint is active at the start. The checkpoints are
    // not handed this object, yet their activations are read back from it.
    SpawnManager spawns;
    RecordingCheckpointEffects effects;
    GameServices services;
};

// Activation with the players as the table gives them: the dead are downed before every activation. The first
// activation revives each dead player, in list order, beside the first living player of its machine or at the
// checkpoint (x 1000); later ones revive nobody but replay the effect. Without an effect object the activation
// effect plays on the checkpoint itself and no idle effect ever plays.
TEST_F(CheckpointTest, ActivationRevivesOnceAndPlaysItsEffects)
{
    // The position x is where the player starts and finalX where it must be after the last
    // activation. The x values are chosen so that a revival beside a partner and one at the
    // checkpoint can usually be told apart by position alone.
    struct PlayerCase {
        bool local;
        std::uint64_t machine;
        bool dead;
        float x;
        // After the last activation.
        bool alive;
        float finalX;
    };
    struct Case {
        const char* name;
        bool effectObject;
        int activations;
        std::vector<PlayerCase> players;
        std::vector<std::string> effects;
        // Names of players whose revival the log must report as being at a partner. This is needed
        // where the position alone does not tell, as when the partner itself stands at the
        // checkpoint.
        std::vector<std::string> revivedBesidePartner;
    };
    // The usual outcome of one activation with a flag: the idle effect, then the raised one, both
    // on the flag and not on the checkpoint.
    const std::vector<std::string> flagOnce = {"FlagIdle@Room.Flag", "FlagRaised@Room.Flag"};
    // When activated twice, Player_1 is revived at x 100, downed again and left there dead, while
    // the raised effect plays a second time. With all dead, Player_0 finds nobody living and
    // appears at 1000; Player_2, local too, then finds Player_0 alive and is revived beside it,
    // also at 1000, so only the log shows the difference. Two remote players of unknown machines
    // are not partners: the dead one goes to 1000 and not to 300.
    const Case cases[] = {
        {"activated twice",
         true,
         2,
         {{true, 0, false, 100.0f, true, 100.0f}, {true, 0, true, -50.0f, false, 100.0f}},
         {"FlagIdle@Room.Flag", "FlagRaised@Room.Flag", "FlagRaised@Room.Flag"},
         {"Player_1"}},
        {"no effect object",
         false,
         1,
         {{true, 0, false, 100.0f, true, 100.0f}},
         {"FlagRaised@Room.Checkpoint"},
         {}},
        {"two local players, one dead",
         true,
         1,
         {{true, 0, true, -50.0f, true, 100.0f}, {true, 0, false, 100.0f, true, 100.0f}},
         flagOnce,
         {"Player_0"}},
        {"a dead remote player with no partner on its machine",
         true,
         1,
         {{true, 0, false, 100.0f, true, 100.0f}, {false, 7, true, -50.0f, true, 1000.0f},
          {false, 8, false, 300.0f, true, 300.0f}},
         flagOnce,
         {}},
        {"two remote players of one machine, one dead",
         true,
         1,
         {{false, 7, false, 300.0f, true, 300.0f}, {true, 0, false, 100.0f, true, 100.0f},
          {false, 7, true, -50.0f, true, 300.0f}},
         flagOnce,
         {"Player_2"}},
        {"two remote players of machines not known, one dead",
         true,
         1,
         {{false, 0, false, 300.0f, true, 300.0f}, {false, 0, true, -50.0f, true, 1000.0f}},
         flagOnce,
         {}},
        {"all dead",
         true,
         1,
         {{true, 0, true, -50.0f, true, 1000.0f}, {false, 7, true, -60.0f, true, 1000.0f},
          {true, 0, true, -70.0f, true, 1000.0f}},
         flagOnce,
         {"Player_2"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        effects.starts.clear();
        std::string keys = "Spawns=Spawn_Player01\nIdleEffect=" + std::string(IdleEffect) +
                           "\nActivatedEffect=" + ActivatedEffect + "\n";
        // The key says only "Flag", while the object is "Room.Flag"; the checkpoint
        // "Room.Checkpoint" finds it through its own scope. The case without a flag leaves these
        // keys out but keeps both effect keys.
        if (test.effectObject) {
            MakeFlag("Room.Flag", Vector3D(1000.0f, 50.0f, 0.0f));
            keys += "ActivatedEffectObjectName=Flag\nActivatedRequestName=Raise\nActivatedRequestNodeName=Flag\n";
        }
        CheckpointComponent* const checkpoint =
            Make<CheckpointComponent>("Room.Checkpoint", keys, Vector3D(1000.0f, 0.0f, 0.0f));
        ASSERT_NE(checkpoint, nullptr);
        std::vector<Player*> players;
        for (const PlayerCase& player : test.players)
            players.push_back(&AddPlayer(player.local, player.machine, Vector3D(player.x, 0.0f, 0.0f)));
        // Comes after the flag is on the scene, so that the checkpoint can find it by name.
        checkpoint->OnPostLoad();
        EXPECT_TRUE(checkpoint->GetOwner()->IsHidden());

        testing::internal::CaptureStderr();
        for (int activation = 0; activation < test.activations; ++activation) {
            // Runs before each activation, because a player revived by the first one must be dead
            // again for the second to prove anything. Players still dead are skipped, so Died is
            // not called twice for one death.
            for (std::size_t index = 0; index < players.size(); ++index) {
                if (test.players[index].dead && !players[index]->IsDead())
                    Down(*players[index]);
            }
            checkpoint->Activate();
            EXPECT_EQ(spawns.GetActiveCheckpoint(), checkpoint->GetOwner());
        }
        // The capture has to end before the checks, since they search the text for who was revived
        // and how.
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(checkpoint->IsActivated());
        for (std::size_t index = 0; index < players.size(); ++index) {
            EXPECT_EQ(!players[index]->IsDead(), test.players[index].alive) << "player " << index;
            EXPECT_FLOAT_EQ(players[index]->GetOwner()->GetPosition().x, test.players[index].finalX)
                << "player " << index;
        }
        EXPECT_EQ(effects.Names(), test.effects);
        for (const std::string& player : test.revivedBesidePartner)
            EXPECT_NE(log.find("revives \"" + player + "\" at its partner"), std::string::npos) << log;
        EXPECT_NE(log.find("\"Room.Checkpoint\" activated (first time)"), std::string::npos) << log;
        // The two sides are compared as booleans, so the line must appear after a second
        // activation and must be absent after a single one.
        EXPECT_EQ(log.find("activated (again)") != std::string::npos, test.activations > 1) << log;
        for (const RecordingCheckpointEffects::Start& start : effects.starts)
            EXPECT_EQ(start.owner, 4u) << "effects of the level belong to no player";

        // The next case uses the same object names and expects players numbered from Player_0
        // again. Players go first, then their objects, and the flush completes the removal, so
        // nothing of this case can be found by the next.
        Player::DestroyAll();
        scene.DestroyAllObjects();
        scene.Flush(true);
    }
}

// On a client the checkpoint becomes the active one and plays its effects, but only the host revives.
TEST_F(CheckpointTest, AClientRevivesNobody)
{
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    ASSERT_TRUE(client.StartClient());
    // The checkpoint is given no network manager, so this makes sure that the global one is the
    // client. Otherwise the test would run under the offline rules, where the dead player is
    // revived.
    ASSERT_EQ(NetworkManager::GetInstance(), &client);
    CheckpointComponent* const checkpoint = Make<CheckpointComponent>(
        "Room.Checkpoint", std::string("ActivatedEffect=") + ActivatedEffect + "\n", Vector3D(1000.0f, 0.0f, 0.0f));
    ASSERT_NE(checkpoint, nullptr);
    // The living local player is a partner the dead one could be revived beside, at x 100, if this
    // machine decided. The unchanged -50 below therefore shows that the client held back, not that
    // a partner was lacking.
    Player& living = AddPlayer(true, 0, Vector3D(100.0f, 0.0f, 0.0f));
    Player& dead = AddPlayer(true, 0, Vector3D(-50.0f, 0.0f, 0.0f));
    checkpoint->OnPostLoad();
    Down(dead);

    checkpoint->Activate();
    EXPECT_EQ(spawns.GetActiveCheckpoint(), checkpoint->GetOwner());
    // The two states differ on a client: the spawn manager already holds this checkpoint as the
    // active one, while the component does not count itself as activated.
    EXPECT_FALSE(checkpoint->IsActivated());
    EXPECT_TRUE(dead.IsDead());
    EXPECT_FALSE(living.IsDead());
    EXPECT_FLOAT_EQ(dead.GetOwner()->GetPosition().x, -50.0f);
    EXPECT_EQ(effects.Names(), std::vector<std::string>{"FlagRaised@Room.Checkpoint"});
}

// The effect object's request raises the flag when the checkpoint is reached; names its network lacks leave the
// request out. The effect object is looked for in the checkpoint's scope.
TEST_F(CheckpointTest, TheActivationRequestReachesTheEffectObjectsAnimation)
{
    Object& flag = MakeFlag("Room.Flag", Vector3D(1000.0f, 50.0f, 0.0f));
    // A second flag outside the room, with the same short name. The handle check below fails if
    // the checkpoint takes this one instead of "Room.Flag".
    MakeFlag("Flag", Vector3D(0.0f, 50.0f, 0.0f));
    auto* const animation = static_cast<AnimationComponent*>(flag.GetAnimationComponent());
    CheckpointComponent* const checkpoint = Make<CheckpointComponent>(
        "Room.Checkpoint", "ActivatedEffectObjectName=Flag\nActivatedRequestName=Raise\nActivatedRequestNodeName=Flag\n");
    // The network has the node "Flag" but no request "Lower", so the request id stays at
    // NoAnimationId although the flag itself is found.
    CheckpointComponent* const unknown = Make<CheckpointComponent>(
        "Room.Other", "ActivatedEffectObjectName=Flag\nActivatedRequestName=Lower\nActivatedRequestNodeName=Flag\n");
    ASSERT_TRUE(checkpoint && unknown);
    checkpoint->OnPostLoad();
    unknown->OnPostLoad();
    EXPECT_EQ(checkpoint->GetEffectObject(), flag.GetHandle());
    EXPECT_EQ(checkpoint->GetRequestNodeId(), animation->GetNodeIDByName("Flag"));
    EXPECT_EQ(checkpoint->GetActivationRequestId(), animation->GetMessageIDByName("Raise"));
    EXPECT_EQ(unknown->GetActivationRequestId(), CheckpointComponent::NoAnimationId);

    const std::uint16_t machine = animation->GetNodeIDByName("Flag");
    animation->Tick(0.02f);
    // The checkpoint with the unknown request goes first, while the flag is still idle. Both share
    // the flag, so after the real request a wrongly sent one could no longer be seen.
    unknown->Activate();
    // Six ticks of 0.1 s give the network 0.6 s to act on a request, the same time as after the
    // real one below, so staying idle means that none arrived.
    for (int frame = 0; frame < 6; ++frame)
        animation->Tick(0.1f);
    EXPECT_EQ(animation->GetActiveState(machine), animation->GetNodeIDByName("Flag|Idle"));
    checkpoint->Activate();
    for (int frame = 0; frame < 6; ++frame)
        animation->Tick(0.1f);
    EXPECT_EQ(animation->GetActiveState(machine), animation->GetNodeIDByName("Flag|Raised"));
}

// Settings: spawn names join the owner's scope; an override below 0 means none, and one that is not a whole
// number in range is refused with a message; an effect object that names nothing leaves the effects on the
// checkpoint, with a message.
TEST_F(CheckpointTest, SettingsAndTheirRefusals)
{
    // Quiet and refused values both end as -1, so the flag tells them apart: -5 simply means no
    // override, while 99999999999 is beyond the 32-bit maximum of 2147483647 and "three" is no
    // number.
    const struct {
        const char* keys;
        std::int32_t order;
        bool refused;
    } orders[] = {
        {"", -1, false},
        {"OrderOverride=-5\n", -1, false},
        {"OrderOverride=0\n", 0, false},
        {"OrderOverride=3\n", 3, false},
        {"OrderOverride=99999999999\n", -1, true},
        {"OrderOverride=three\n", -1, true},
    };
    for (const auto& order : orders) {
        // The capture surrounds Make because a refusal is logged while the settings load, before
        // any post-load.
        testing::internal::CaptureStderr();
        CheckpointComponent* const checkpoint = Make<CheckpointComponent>("Room.Checkpoint", order.keys);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(checkpoint, nullptr);
        EXPECT_EQ(checkpoint->GetOrderOverride(), order.order) << order.keys;
        EXPECT_EQ(log.find("OrderOverride") != std::string::npos, order.refused) << log;
    }

    // The scope is the part of the owner's name before the dot: "Room.Checkpoint" turns
    // "Spawn_Player02" into "Room.Spawn_Player02", while "Checkpoint" has no scope and keeps its
    // names as written. An index past the list, here 2, gives an empty name.
    CheckpointComponent* const scoped =
        Make<CheckpointComponent>("Room.Checkpoint", "Spawns=Spawn_Player01, Spawn_Player02\nBeginLevel=true\n");
    CheckpointComponent* const global = Make<CheckpointComponent>("Checkpoint", "Spawns=Spawn_Player01\n");
    ASSERT_TRUE(scoped && global);
    EXPECT_EQ(scoped->GetSpawnNames().GetSize(), 2u);
    EXPECT_EQ(scoped->GetSpawnName(1), String("Room.Spawn_Player02"));
    EXPECT_EQ(scoped->GetSpawnName(2), String());
    EXPECT_TRUE(scoped->IsBeginLevel());
    EXPECT_EQ(global->GetSpawnName(0), String("Spawn_Player01"));
    EXPECT_FALSE(global->IsBeginLevel());

    CheckpointComponent* const lost = Make<CheckpointComponent>(
        "Room.Lost", std::string("ActivatedEffectObjectName=Nowhere\nIdleEffect=") + IdleEffect + "\nActivatedEffect=" +
                         ActivatedEffect + "\n");
    ASSERT_NE(lost, nullptr);
    // Covers post-load and activation together, so the message about the missing object is caught
    // in either.
    testing::internal::CaptureStderr();
    lost->OnPostLoad();
    lost->Activate();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"Nowhere\" names nothing"), std::string::npos) << log;
    // An idle effect is configured too, but without an effect object it does not play; only the
    // raised one falls back to the checkpoint.
    EXPECT_EQ(effects.Names(), std::vector<std::string>{"FlagRaised@Room.Lost"});
}

// A checkpoint event activates the checkpoint its "Checkpoint" names in its scope when its event fires; one that
// names an object without a checkpoint keeps no target and does nothing.
TEST_F(CheckpointTest, ACheckpointEventActivatesItsCheckpoint)
{
    CheckpointComponent* const checkpoint = Make<CheckpointComponent>("Room.Checkpoint", "");
    CheckpointEventComponent* const event =
        Make<CheckpointEventComponent>("Room.Reach", "EventName=Reached\nCheckpoint=Checkpoint\n");
    // "Reach" does exist in the room, as the object of the other event, but it carries no
    // checkpoint. This tests a target of the wrong kind, not a missing one.
    CheckpointEventComponent* const stray =
        Make<CheckpointEventComponent>("Room.Stray", "EventName=Stray\nCheckpoint=Reach\n");
    ASSERT_TRUE(checkpoint && event && stray);
    checkpoint->OnPostLoad();
    event->OnPostLoad();
    testing::internal::CaptureStderr();
    stray->OnPostLoad();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("names no checkpoint"), std::string::npos) << log;
    EXPECT_EQ(event->GetCheckpointObject(), checkpoint->GetOwner()->GetHandle());
    EXPECT_FALSE(stray->GetCheckpointObject().GetPtr());

    // The stray event fires first, while no checkpoint is active, so any activation by it would
    // show. The event names carry the scope as well: "EventName=Reached" on "Room.Reach" answers
    // to "Room.Reached".
    Fire("Room.Stray");
    EXPECT_FALSE(checkpoint->IsActivated());
    EXPECT_EQ(spawns.GetActiveCheckpoint(), nullptr);
    Fire("Room.Reached");
    EXPECT_TRUE(checkpoint->IsActivated());
    EXPECT_EQ(spawns.GetActiveCheckpoint(), checkpoint->GetOwner());
}

} // namespace
} // namespace Kestrum::Test
