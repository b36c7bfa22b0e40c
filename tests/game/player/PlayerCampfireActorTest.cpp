#include "core/events/GameEventManager.h"
#include "core/math/Quaternion.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/ICampfireActor.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "online/ReplicatedVariableSet.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float ActorTestDegrees = 57.29578f;

// A moment as its actors see it, turned by a given angle: it records what it is told, and a release ends the
// actor's control and makes it forget the moment.
class TurnedCampfireHolder : public ICampfireActorHolder {
public:
    void ReleaseActor(ICampfireActor& actor) override
    {
        released.push_back(&actor);
        actor.EndCampfireControl();
        actor.SetCampfireMoment(nullptr);
    }
    void OnActorLeftPrematurely(ICampfireActor& actor) override
    {
        leftEarly.push_back(&actor);
        ReleaseActor(actor);
    }
    void OnActorDestroyed(ICampfireActor& actor) override { destroyed.push_back(&actor); }
    float GetRotationAngle() const override { return radians; }

    float radians = 30.0f / ActorTestDegrees;
    std::vector<const ICampfireActor*> released;
    std::vector<const ICampfireActor*> leftEarly;
    std::vector<const ICampfireActor*> destroyed;
};

// A player or a robot on an object of its own, with a model and a flipbook, held by a moment turned 30 degrees.
class CampfireActorStates : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        settings.SetName(String("TestRobot"));
    }
    void TearDown() override
    {
        player.reset();
        objects.clear();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    struct Made {
        ICampfireActor* actor;
        Object* object;
    };

    Made MakePlayer()
    {
        player = std::make_unique<PlayerOnObject>(0, true, nullptr);
        Dress(*player->object);
        return {player->player, player->object.get()};
    }

    Made MakeRobot()
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetBehavior(new (MemoryBudgets::Game) RobotBehavior(*robot, RobotBehaviorType_Shooter));
        Dress(object);
        return {robot, &object};
    }

    static void Dress(Object& object)
    {
        auto* const model = new ModelComponent(String("Body"));
        model->SetVisible(true);
        object.SetModelComponent(model);
        object.AddComponent(new FlipbookComponent());
    }

    static FlipbookComponent& FlipbookOf(const Object& object)
    {
        return *dynamic_cast<FlipbookComponent*>(object.GetComponentByType(ComponentTypes::Flipbook));
    }

    RobotSettings settings;
    std::unique_ptr<PlayerOnObject> player;
    std::vector<std::unique_ptr<Object>> objects;
};

TEST_F(CampfireActorStates, PlayersAndRobotsTakeTheirStates)
{
    struct Kind {
        const char* name;
        bool isPlayer;
    };
    const Kind kinds[] = {{"player", true}, {"robot", false}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Made made = kind.isPlayer ? MakePlayer() : MakeRobot();
        ICampfireActor& actor = *made.actor;
        TurnedCampfireHolder holder;
        actor.SetCampfireMoment(&holder);
        ASSERT_EQ(actor.GetObject(), made.object);
        const auto* const model = dynamic_cast<const ModelComponent*>(made.object->GetModelComponent());

        // Bool states: 0 the model, 2 the model and the (missing) physics actor; others read false.
        EXPECT_TRUE(actor.GetActorStateBool(0));
        EXPECT_TRUE(actor.GetActorStateBool(1)) << "no physics actor counts as colliding";
        actor.SetActorStateBool(0, false);
        EXPECT_FALSE(model->IsVisible());
        EXPECT_FALSE(actor.GetActorStateBool(2));
        actor.SetActorStateBool(2, true);
        EXPECT_TRUE(model->IsVisible());
        EXPECT_FALSE(actor.GetActorStateBool(7));

        // Float states: facing relative to the moment, read absolute; flipbook frames truncated.
        const struct {
            std::int32_t state;
            float value;
            float readBack;
        } floats[] = {{0, 90.0f, 120.0f}, {1, 3.9f, 3.0f}, {2, 7.5f, 7.0f}, {1, -1.0f, 0.0f}, {5, 4.0f, 0.0f}};
        for (const auto& f : floats) {
            actor.SetActorStateFloat(f.state, f.value);
            EXPECT_NEAR(actor.GetActorStateFloat(f.state), f.readBack, 1e-3f) << f.state << " " << f.value;
        }
        EXPECT_EQ(FlipbookOf(*made.object).GetPendingEndFrame(), 7u);
        EXPECT_NEAR(made.object->GetRotation().GetRotationAngleZ() * ActorTestDegrees, 120.0f, 0.5f);
        actor.SetActorStateFloat(1, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(FlipbookOf(*made.object).GetPendingStartFrame(), 0u) << "not finite: unchanged";

        // A target that is not finite is not taken.
        actor.SetCampfireTargetPosition(Vector3D(10.0f, 0.0f, 20.0f));
        actor.SetCampfireTargetPosition(Vector3D(std::numeric_limits<float>::infinity(), 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(actor.GetCampfireTargetPosition().x, 10.0f);

        // Events: other values are ignored, 1 releases.
        actor.OnCampfireActorEvent(4);
        EXPECT_TRUE(holder.released.empty());
        actor.OnCampfireActorEvent(1);
        ASSERT_EQ(holder.released.size(), 1u);
        EXPECT_EQ(actor.GetCampfireMoment(), nullptr);

        // Going away tells the holding moment, once.
        actor.SetCampfireMoment(&holder);
        made.object->BeginShutdown();
        ASSERT_EQ(holder.destroyed.size(), 1u);
        EXPECT_EQ(holder.destroyed[0], &actor);
        EXPECT_EQ(actor.GetCampfireMoment(), nullptr);
        if (kind.isPlayer)
            player.reset();
        else
            objects.clear();
        EXPECT_EQ(holder.destroyed.size(), 1u);
    }
}

TEST_F(CampfireActorStates, APlayersEventZeroReleasesItAndItsDestructorTellsTheMoment)
{
    const Made made = MakePlayer();
    TurnedCampfireHolder holder;
    made.actor->SetCampfireMoment(&holder);
    made.actor->OnCampfireActorEvent(0);
    EXPECT_EQ(holder.released.size(), 1u);
    EXPECT_EQ(made.actor->GetCampfireMoment(), nullptr);

    made.actor->SetCampfireMoment(&holder);
    const ICampfireActor* const gone = made.actor;
    player.reset();
    ASSERT_EQ(holder.destroyed.size(), 1u);
    EXPECT_EQ(holder.destroyed[0], gone);
}

// A robot that must leave the scene goes through the moment's premature-leave rule, and its release ends its
// campfire control.
TEST_F(CampfireActorStates, ARobotLeavingEarlyGoesThroughTheMoment)
{
    const Made made = MakeRobot();
    auto* const robot = static_cast<GroundRobot*>(made.actor);
    TurnedCampfireHolder holder;
    robot->SetCampfireMoment(&holder);
    ASSERT_TRUE(robot->BeginCampfireControl());
    robot->LeaveCampfirePrematurely();
    EXPECT_EQ(holder.leftEarly.size(), 1u);
    EXPECT_EQ(holder.released.size(), 1u);
    EXPECT_EQ(robot->GetCampfireMoment(), nullptr);
    EXPECT_EQ(robot->GetBehavior()->GetFlags(), 0u);
}

// Every reading a second later than the last, so that every send is due.
double CampfireLateClock()
{
    static double now = 1000.0;
    now += 1.0;
    return now;
}

// Two managers on 127.0.0.1: while a moment on the host takes a client's player whole (animation and movement),
// the host's values of that player reach its owner too; released, the owner is left out of them again.
class PlayerCampfireTakeover : public testing::Test, protected LoopbackPlayers {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(ConnectPlayers());
        ASSERT_TRUE(AttachPlayers(7300, 3300));
        ReplicatedVariableSet::SetClock(&CampfireLateClock);
    }
    void TearDown() override
    {
        ReplicatedVariableSet::SetClock(nullptr);
        ReleasePlayers();
        GameEventManager::Destroy();
    }

    bool SendUntil(const std::function<bool()>& done)
    {
        return UpdateUntil([&] {
            hostsCopy->Set().Tick(0.1f);
            return done();
        });
    }
};

TEST_F(PlayerCampfireTakeover, TheOwnerTakesItsOwnValuesOnlyWhileFullyTaken)
{
    Player& held = *hostsCopy->player;
    Player& own = *clientsOwn->player;
    ASSERT_TRUE(held.BeginCampfireControl());
    ASSERT_TRUE(held.BeginMovementControl());
    EXPECT_TRUE(hostsCopy->Set().IsExclusionTestOn()) << "movement alone is not the whole player";
    ASSERT_TRUE(held.BeginAnimationControl());
    EXPECT_TRUE(held.IsFullyTakenByCampfire());
    EXPECT_EQ(held.GetNetCampfireMomentFlags(), 0x7u);
    EXPECT_FALSE(hostsCopy->Set().IsExclusionTestOn());
    EXPECT_TRUE(hostsCopy->online->GetApplyOrientation());

    held.SetNetMovementState(5);
    held.SetTouchingFloor(true);
    held.GetLevelStats().m_uRevives = 2;
    ASSERT_TRUE(SendUntil([&] { return own.GetLevelStats().m_uRevives == 2 && own.IsFullyTakenByCampfire(); }));
    EXPECT_EQ(own.GetNetMovementState(), 5u) << "its own value, from the host";
    EXPECT_TRUE(own.IsTouchingFloor());
    EXPECT_TRUE(own.IsCampfireControlled());
    EXPECT_TRUE(clientsOwn->online->GetApplyOrientation());
    EXPECT_EQ(own.GetNetCampfireMomentFlags(), 0x7u);
    EXPECT_EQ(own.GetCampfireFlags(), 0x7u);

    // Its movement is the host's: it goes where the host's position puts it, at once.
    clientsOwn->online->SetServerPosition(Vector3D(300.0f, 0.0f, 40.0f));
    own.UpdateMovement(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(clientsOwn->object->GetPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(clientsOwn->object->GetPosition().z, 40.0f);

    // Released: back to the owner being left out.
    held.EndMovementControl();
    EXPECT_TRUE(hostsCopy->Set().IsExclusionTestOn());
    EXPECT_FALSE(hostsCopy->online->GetApplyOrientation());
    held.EndAnimationControl();
    held.EndCampfireControl();
    EXPECT_EQ(held.GetNetCampfireMomentFlags(), 0u);
    held.SetNetMovementState(6);
    held.SetTouchingFloor(false);
    held.GetLevelStats().m_uRevives = 3;
    const bool arrived = SendUntil([&] { return own.GetLevelStats().m_uRevives == 3 && own.GetCampfireFlags() == 0; });
    ASSERT_TRUE(arrived) << own.GetLevelStats().m_uRevives << " flags " << own.GetCampfireFlags() << " net "
                         << own.GetNetCampfireMomentFlags();
    EXPECT_EQ(own.GetNetMovementState(), 5u) << "not sent back to its owner any more";
    EXPECT_TRUE(own.IsTouchingFloor());
    EXPECT_FALSE(clientsOwn->online->GetApplyOrientation());
}

} // namespace
} // namespace Kestrum::Test
