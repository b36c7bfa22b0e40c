#include "core/math/GlobalRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/progress/MissionKey.h"
#include "game/robots/GroundRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// The level's side of a robot's loot: the mission drops asked for, with their pickup type and launch.
class MissionDropLevel final : public Test::QuietLevel {
public:
    void SpawnMissionDrop(const String& pickupName, const Vector3D& position, const Vector3D& velocity) override
    {
        m_drops.push_back({pickupName.CStr(), position, velocity});
    }

    struct Drop {
        std::string pickup;
        Vector3D position;
        Vector3D velocity;
    };
    std::vector<Drop> m_drops;
};

} // namespace

// A robot's second loot chance asks the level for the mission's drop at the robot, with its own pickup type and
// drop velocity: always at a chance of 1, never at 0 or below the smallest chance, never for a robot that drops
// nothing (one that fell out of the level).
TEST(RobotMissionDropTest, TheRobotsChanceAsksForTheMissionDropAtTheRobot)
{
    ASSERT_TRUE(HandleTable::Create());
    {
        MissionDropLevel level;
        GameServices services;
        services.level = &level;
        GameServices::Set(&services);
        const struct {
            float chance;
            bool dropsNuts;
            std::size_t drops;
        } cases[] = {{1.0f, true, 1}, {0.0f, true, 0}, {1.0e-8f, true, 0}, {1.0f, false, 0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "chance " << c.chance << ", drops nuts " << c.dropsNuts);
            RobotSettings settings;
            settings.chanceToDropRPGItems = c.chance;
            settings.rpgPickupName = String("RPGPickup");
            settings.pickupDropVelocity = Vector3D(0.0f, 0.0f, 400.0f);
            auto object = std::make_unique<Object>();
            object->SetPosition(Vector3D(120.0f, 0.0f, 30.0f));
            auto* const robot = new (MemoryBudgets::Game) GroundRobot();
            object->SetGameComponent(robot);
            robot->SetSettings(&settings);
            robot->SetDropsNuts(c.dropsNuts);
            level.m_drops.clear();
            GlobalRandom::Seed(7);
            robot->DropLoot(DamageInfo());
            ASSERT_EQ(level.m_drops.size(), c.drops);
            if (c.drops > 0) {
                EXPECT_EQ(level.m_drops[0].pickup, "RPGPickup");
                EXPECT_FLOAT_EQ(level.m_drops[0].position.x, robot->GetPosition().x);
                EXPECT_FLOAT_EQ(level.m_drops[0].velocity.z, 400.0f);
            }
            robot->SetSettings(nullptr);
        }
        GameServices::Set(nullptr);
    }
    HandleTable::Destroy();
}

} // namespace Kestrum
