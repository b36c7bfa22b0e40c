#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/RobotBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A behaviour that writes down the contacts its robot passes on and the pushes it gives players.
class ContactRecordingBehavior : public RobotBehavior {
public:
    struct Contact {
        const Object* other;
        std::uint32_t events;
        Vector3D normal;
        Vector3D point;
    };

    explicit ContactRecordingBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
    void OnContact(Object* other, const char*, const char*, const std::uint32_t events, const Vector3D& normal,
                   const Vector3D& point, const Vector3D&) override
    {
        contacts.push_back({other, events, normal, point});
    }
    void ApplyContactKnockback(Character* player, const Vector3D& push) override
    {
        pushes.push_back(push);
        RobotBehavior::ApplyContactKnockback(player, push);
    }
    // The contacts the player's overlap test reported: no normal, at the player's position before its move.
    std::size_t CountOverlapReports(const Object& player, const Vector3D& position) const
    {
        std::size_t count = 0;
        for (const Contact& contact : contacts)
            count += contact.other == &player && contact.events == 8u && contact.normal.IsZero(1e-6f) &&
                     (contact.point - position).Length() < 0.01f;
        return count;
    }

    std::vector<Contact> contacts;
    std::vector<Vector3D> pushes;
};

// The host's local player standing on a floor at x 0 (box half extents 25 x 25 x 90) in a level whose
// "PlayersCollideWithRobots" a test sets, and walking robots whose bodies stand in the physics scene.
class RobotPlayerContactTest : public PhysicsWorldFixture {
protected:
    static constexpr float StandingHalfHeight = 90.0f;

    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        services.level = &level;
        GameServices::Set(&services);
        robotSettings.playerCollidedKnockbackVelocity = Vector3D(300.0f, 0.0f, 200.0f);
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        PlayerSetupContext context;
        context.sceneGravityZ = -981.0f;
        player->ApplySettings(playerSettings, context);
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        mover = new CorvaneMovementComponent(*scene, Vector3D(25.0f, 25.0f, StandingHalfHeight));
        object.SetMovementComponent(mover);
        player->SetBaseCollisionSize(mover->GetExtents());
        mover->SetPositionFromBase(Vector3D(0.0f, 0.0f, mover->GetSkinWidth()));
        Object& floor = MakeObject();
        floor.SetObjectType(ObjectType_WorldGeometry);
        StaticBox(Vector3D(0.0f, 0.0f, -10.0f), Vector3D(3000.0f, 200.0f, 10.0f), floor.GetHandle());
        player->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        Player::DestroyAll();
        GameServices::Set(nullptr);
        PhysicsWorldFixture::TearDown();
    }

    void SetPlayersCollideWithRobots(const bool collide)
    {
        IniFile globals;
        ASSERT_TRUE(globals.ParseText(String(collide ? "[Level]\nPlayersCollideWithRobots=true\n"
                                                     : "[Level]\nPlayersCollideWithRobots=false\n"),
                                      String("globals"), false));
        level.GetLevelSettings().LoadLevelSection(globals);
        ASSERT_EQ(level.GetLevelSettings().GetPlayersCollideWithRobots(), collide);
    }

    // A walking robot whose body (half extents 30 x 30 x 50) stands on the floor at x, in the collision group.
    ContactRecordingBehavior& AddRobot(const float x, const std::uint16_t group)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(Vector3D(x, 0.0f, 0.0f));
        auto* const robot = new GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&robotSettings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        auto* const behavior = new (MemoryBudgets::Game) ContactRecordingBehavior(*robot);
        robot->SetBehavior(behavior);
        body = StaticBox(Vector3D(x, 0.0f, 50.0f), Vector3D(30.0f, 30.0f, 50.0f), object.GetHandle(), group);
        EXPECT_NE(body, nullptr);
        return *behavior;
    }

    QuietLevel level;
    GameServices services;
    PlayerSettings playerSettings;
    RobotSettings robotSettings;
    Player* player = nullptr;
    CorvaneMovementComponent* mover = nullptr;
    // The body of the robot added last.
    Physics::Actor* body = nullptr;
};

} // namespace

// Each movement step of the player tells every robot its box overlaps of the contact, whatever the robot's group
// (a robot that fell onto the player, one the player's move passes through): the robot pushes the player away
// from itself. A robot apart from the player hears nothing, and nothing is reported where the level keeps players
// and robots apart.
TEST_F(RobotPlayerContactTest, EachMovementStepReportsTheRobotsThePlayerOverlaps)
{
    const struct {
        const char* name;
        bool playersCollideWithRobots;
        float robotX;
        std::uint16_t group;
        std::size_t reports;
        float pushX;
    } cases[] = {
        {"overlapping on the right", true, 40.0f, 6, 1, -300.0f},
        {"overlapping on the left, passing players", true, -40.0f, 11, 1, 300.0f},
        {"apart", true, 400.0f, 6, 0, 0.0f},
        {"overlapping where players and robots do not collide", false, 40.0f, 6, 0, 0.0f},
    };
    for (const auto& each : cases) {
        SetPlayersCollideWithRobots(each.playersCollideWithRobots);
        mover->SetPositionFromBase(Vector3D(0.0f, 0.0f, mover->GetSkinWidth()));
        ContactRecordingBehavior& robot = AddRobot(each.robotX, each.group);
        PhysicsWorldFixture::Frame();
        const Vector3D position = player->GetPosition();
        player->UpdateMovement(1.0f / 30.0f);
        EXPECT_EQ(robot.CountOverlapReports(*player->GetOwner(), position), each.reports) << each.name;
        ASSERT_EQ(robot.pushes.size(), each.reports) << each.name;
        if (each.reports > 0) {
            EXPECT_EQ(robot.pushes[0].x, each.pushX) << each.name;
            EXPECT_EQ(robot.pushes[0].z, 200.0f) << each.name;
        }
        scene->GetNxScene()->ReleaseActor(*body);
    }
}

// A living robot that meets players is in group 6, which the player's movement meets: a walk into it stops at its
// body. Group 11 (juggled, charging) lets the player through, as does a level that keeps players and robots apart.
TEST_F(RobotPlayerContactTest, ThePlayersMoveMeetsRobotsOfTheGroupThatMeetsPlayers)
{
    const struct {
        const char* name;
        std::uint16_t group;
        bool playersCollideWithRobots;
        bool stopped;
    } cases[] = {
        {"group 6", 6, true, true},
        {"group 11", 11, true, false},
        {"group 6, kept apart", 6, false, false},
    };
    for (const auto& each : cases) {
        SetPlayersCollideWithRobots(each.playersCollideWithRobots);
        mover->SetPositionFromBase(Vector3D(0.0f, 0.0f, mover->GetSkinWidth()));
        AddRobot(200.0f, each.group);
        PhysicsWorldFixture::Frame();
        player->MoveBy(Vector3D(400.0f, 0.0f, 0.0f));
        if (each.stopped)
            EXPECT_LT(mover->GetPosition().x, 200.0f - 30.0f - 25.0f + 0.5f) << each.name;
        else
            EXPECT_NEAR(mover->GetPosition().x, 400.0f, 0.5f) << each.name;
        scene->GetNxScene()->ReleaseActor(*body);
    }
}

} // namespace Kestrum::Test
