#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/characters/DamageInfo.h"
#include "game/player/ComboInfo.h"
#include "game/robots/GroundRobot.h"
#include "game/services/GameServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace Kestrum::Test {
namespace {

std::uint32_t OnePlayer()
{
    return 1;
}

// The application's side of the combo meter as far as a robot's hits go: the meter itself.
class MeterService : public ComboService {
public:
    explicit MeterService(ComboInfo& meter) : m_meter(meter) {}
    ComboInfo* GetComboSettings() const override { return &m_meter; }
    void RewardRobotKill(std::int32_t points) override { m_meter.AddComboPoints(points); }
    void OnCharacterKilled(Character&, Character*) override {}
    std::uint32_t GetComboLevel() const override { return m_meter.GetComboLevel(); }
    void ResetComboMeter() override { m_meter.Reset(); }
    void ResetComboDecayDelay() override { m_meter.ResetDecayDelay(); }

private:
    ComboInfo& m_meter;
};

// One player's meter: level 2 needs 100 points, points drain at 10 a second once they have waited 1 second. A
// gorilla's 400 health and a thrown robot stand by, offline (this machine decides).
class RobotHitComboTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        IniSection section(String("Combos"));
        section.SetValue(String("ComboLevelCap"), String("5"));
        section.SetValue(String("ComboRequiredPoints_1Player"), String("100 200 300 400 500"));
        section.SetValue(String("ComboPointDecayRates_1Player"), String("10 10 10 10 10"));
        section.SetValue(String("ComboDelayBeforePointDecay_1Player"), String("1"));
        meter.LoadSettings(section);
        meter.SetPlayerCountFunction(&OnePlayer);
        meter.SetActive(true);
        services.combo = &combo;
        GameServices::Set(&services);
        gorilla = AddRobot(400.0f);
        thrown = AddRobot(100.0f);
        thrown->SetBeingThrown(true);
    }
    void TearDown() override
    {
        GameServices::Set(nullptr);
        objects.clear();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    GroundRobot* AddRobot(const float health)
    {
        objects.push_back(std::make_unique<Object>(true));
        objects.back()->SetObjectType(ObjectType_Robot);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        objects.back()->SetGameComponent(robot);
        robot->SetMaxHealth(health);
        robot->SetHealth(health);
        return robot;
    }
    static DamageInfo Round(const std::int32_t type = DamageType_Projectile)
    {
        DamageInfo damage;
        damage.Amount = 10.0f;
        damage.Type = type;
        return damage;
    }
    // Quarter-second meter ticks for the time given; a hit on the robot every half second when one is given.
    void Play(const float seconds, GroundRobot* const target)
    {
        for (int quarter = 1; quarter <= static_cast<int>(seconds * 4.0f + 0.5f); ++quarter) {
            meter.Tick(0.25f);
            if (target && quarter % 2 == 0)
                target->TakeDamage(Round());
        }
    }

    ComboInfo meter;
    MeterService combo{meter};
    GameServices services;
    std::vector<std::unique_ptr<Object>> objects;
    GroundRobot* gorilla = nullptr;
    GroundRobot* thrown = nullptr;
};

// While a player keeps hitting a robot that takes many hits, the meter keeps the kill's points; once the hits
// stop, the points wait the delay and then drain.
TEST_F(RobotHitComboTest, HitsOnALongLivedRobotKeepTheMeterFromDraining)
{
    meter.AddComboPoints(50);
    Play(3.0f, gorilla);
    EXPECT_FALSE(gorilla->IsDead());
    EXPECT_FLOAT_EQ(meter.GetPoints(), 50.0f) << "three seconds of hits, every half second";
    EXPECT_LT(gorilla->GetHealth(), 400.0f);

    Play(1.0f, nullptr);
    EXPECT_FLOAT_EQ(meter.GetPoints(), 50.0f) << "the delay after the last hit";
    Play(1.0f, nullptr);
    EXPECT_LT(meter.GetPoints(), 50.0f) << "no hits: the points drain";
}

// The hit resets the delay before the robot decides whether it takes it: a thrown robot, which ignores all but
// World damage, still keeps the meter up.
TEST_F(RobotHitComboTest, AHitTheRobotIgnoresStillResetsTheDelay)
{
    meter.AddComboPoints(50);
    Play(0.75f, nullptr);
    EXPECT_GT(meter.GetDecayDelayTimer(), 0.5f);
    thrown->TakeDamage(Round());
    EXPECT_FLOAT_EQ(thrown->GetHealth(), 100.0f);
    EXPECT_EQ(meter.GetDecayDelayTimer(), 0.0f);
}

} // namespace
} // namespace Kestrum::Test
