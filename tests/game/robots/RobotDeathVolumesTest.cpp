/*
 * Shoots rays at robots before and after their death to see whether their damage volumes still
 * answer. Each case puts one robot in the physics scene, proves that a ray hits it alive, kills it
 * and fires again, at once and after a physics step. The cases differ in the robot's settings:
 * none at all, settings without a corpse, and settings that leave one.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/level/NutTableSupport.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXScene.h"

#include <gtest/gtest.h>

#include <memory>

namespace Kestrum::Test {
namespace {

// Robots of 100 health in a physics scene, each with one damage volume, a box around its middle, outside any game
// scene (a death mode leaves the body in place) and offline.
class RobotDeathVolumesTest : public PhysicsWorldFixture {
protected:
    // NoDamageStates gives the robot no settings record at all; the other two differ only in
    // leaveCorpse.
    enum class Kind { NoDamageStates, NoCorpse, Corpse };

    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        UseSampleNutTable();
    }
    void TearDown() override
    {
        // The robots go first because they were given the addresses of the records, and both go
        // before the event manager and the physics world.
        objects.clear();
        records.clear();
        GameEventManager::Destroy();
        PhysicsWorldFixture::TearDown();
    }

    GroundRobot& AddRobot(const Kind kind, const Vector3D& centre)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(centre);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        if (kind != Kind::NoDamageStates) {
            // Held by pointer, so a record keeps its address when a later robot makes the vector
            // grow.
            records.push_back(std::make_unique<RobotSettings>());
            RobotSettings& record = *records.back();
            record.SetName(String("VolumeRobot"));
            // Every difficulty and player count gets the same values, so the outcome doesn't
            // depend on which entry is picked.
            for (std::uint32_t difficulty = 0; difficulty < RobotSettings::DifficultyCount; ++difficulty) {
                RobotDifficultySettings row;
                for (std::uint32_t players = 0; players < RobotDifficultySettings::PlayerCounts; ++players) {
                    row.health[players] = 100.0f;
                    row.corpseHealth[players] = 100.0f;
                    row.deathBlowGibThreshold[players] = 1000.0f;
                }
                record.difficultyRows.PushBack(row);
            }
            record.damage.leaveCorpse = kind == Kind::Corpse;
            robot->SetSettings(&record);
            robot->ApplyRobotSettings();
        }
        // Set after the settings are applied, so they can't replace these values. For a robot
        // without settings this is its only source of health.
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        auto* const volumes = new PhysXDamageCollisionComponent();
        object.AddComponent(volumes);
        volumes->AddVolume(String("Body"), scene->CreateShapeActor(Box(centre, Vector3D(20.0f, 20.0f, 40.0f))), -1);
        return *robot;
    }
    // What a rifle round along +X through the point hits first.
    ObjectHandle Shoot(const Vector3D& through) const
    {
        String part;
        Vector3D point;
        Vector3D normal;
        return scene->Raycast(through - Vector3D(500.0f, 0.0f, 0.0f), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f, part,
                              &point, &normal, 0xFFFFFFFFu);
    }

    std::vector<std::unique_ptr<RobotSettings>> records;
};

// Once a robot is dead its damage volumes stop answering shots, unless it leaves a corpse that can still be shot
// (and shed nuts).
TEST_F(RobotDeathVolumesTest, OnlyACorpseStillTakesShots)
{
    const struct {
        const char* name;
        Kind kind;
        bool hitWhenDead;
    } cases[] = {
        {"no damage states", Kind::NoDamageStates, false},
        {"no corpse: a death effect, then debris", Kind::NoCorpse, false},
        {"a corpse", Kind::Corpse, true},
    };
    float x = 0.0f;
    for (const auto& c : cases) {
        const Vector3D centre(x, 0.0f, 100.0f);
        // Robots stand 1000 apart, so the ray for the one at 1000 runs from 500 to 1500 and can't
        // meet the one at 0.
        x += 1000.0f;
        GroundRobot& robot = AddRobot(c.kind, centre);
        const ObjectHandle body = robot.GetOwner()->GetHandle();
        ASSERT_EQ(Shoot(centre), body) << c.name;

        robot.Died();
        ASSERT_TRUE(robot.HasDied()) << c.name;
        // The object must still exist, or a miss would only show that the body was removed and not
        // that its volumes stopped answering.
        ASSERT_NE(body.GetPtr(), nullptr) << c.name;
        EXPECT_EQ(Shoot(centre) == body, c.hitWhenDead) << c.name;
        // Asked again after a step, so a volume can't come back, or a corpse's volume drop out,
        // once the physics scene has advanced.
        Frame();
        EXPECT_EQ(Shoot(centre) == body, c.hitWhenDead) << c.name << ", a step later";
    }
}

} // namespace
} // namespace Kestrum::Test
