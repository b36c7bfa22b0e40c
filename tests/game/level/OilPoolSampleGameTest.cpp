#include "core/objects/Object.h"
#include "game/level/OilPool.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "world/components/LightComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The gameplay test level ("Adventure4"), whose chain of five pools lies on the floor from x 4305 to 4795 with its
// trigger at the left end.
class OilPoolSampleGameTest : public SampleGameTest {
protected:
    OilPoolSampleGameTest() : SampleGameTest("oil-pool-chain", "mission Adventure4 0\n") {}

    static OilPool* ChainPool(const int number)
    {
        const std::string name = "OilPool" + std::to_string(number);
        Object* const object = FindLevelObjectNamed(name.c_str());
        return object ? dynamic_cast<OilPool*>(object->GetGameComponent()) : nullptr;
    }
};

} // namespace

// The level's pools are spilled and linked in order when the level starts. A player walking into the trigger lights
// the middle pool; the ends catch fire about a second later, each pool burns about two seconds, and the player, who
// stands in the first pool, takes 10 about once a second while it burns and stays on fire 7 s after the last hit.
TEST_F(OilPoolSampleGameTest, TheSampleChainBurnsFromTheMiddleAndSetsThePlayerOnFire)
{
    std::vector<OilPool*> pools;
    for (int number = 1; number <= 5; ++number) {
        OilPool* const pool = ChainPool(number);
        ASSERT_NE(pool, nullptr) << number;
        EXPECT_TRUE(pool->IsPlaced());
        EXPECT_EQ(pool->GetState(), OilPool::Oil) << number;
        EXPECT_FALSE(pool->GetOwner()->IsHidden()) << number;
        if (!pools.empty()) {
            EXPECT_EQ(pool->GetPreviousPool(), pools.back()) << number;
            EXPECT_EQ(pools.back()->GetNextPool(), pool) << number;
        }
        pools.push_back(pool);
    }
    EXPECT_EQ(pools.front()->GetPreviousPool(), nullptr);
    EXPECT_EQ(pools.back()->GetNextPool(), nullptr);

    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    player->TeleportToPosition(Vector3D(4320.0f, 0.0f, 20.0f), true, false);
    int frame = 0;
    int litAt[5] = {-1, -1, -1, -1, -1};
    int goneAt[5] = {-1, -1, -1, -1, -1};
    std::vector<int> hits;
    std::vector<float> amounts;
    int lastOnFire = -1;
    float health = player->GetHealth();
    testing::internal::CaptureStderr();
    for (; frame < 30 * 14; ++frame) {
        RunFrames(1);
        for (std::size_t index = 0; index < 5; ++index) {
            if (pools[index]->GetState() == OilPool::Burning && litAt[index] < 0)
                litAt[index] = frame;
            if (pools[index]->GetState() == OilPool::Gone && litAt[index] >= 0 && goneAt[index] < 0)
                goneAt[index] = frame;
        }
        if (player->GetHealth() < health) {
            hits.push_back(frame);
            amounts.push_back(health - player->GetHealth());
        }
        health = player->GetHealth();
        if (player->IsOnFire())
            lastOnFire = frame;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_GE(litAt[2], 0) << "the trigger lit the middle pool\n" << log;
    for (std::size_t index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        const int steps = index == 2 ? 0 : index == 1 || index == 3 ? 1 : 2;
        EXPECT_NEAR(litAt[index] - litAt[2], 15 * steps, 2);
        EXPECT_NEAR(goneAt[index] - litAt[index], 60, 2) << "two seconds of fire";
        EXPECT_TRUE(pools[index]->GetOwner()->IsHidden()) << "shrunk away";
    }
    ASSERT_EQ(hits.size(), 2u) << "about once a second while the first pool burns";
    EXPECT_NEAR(hits[1] - hits[0], 30, 2);
    for (const float amount : amounts)
        EXPECT_NEAR(amount, 10.0f, 0.01f);
    EXPECT_GE(hits[0], litAt[0]);
    EXPECT_LE(hits[1], goneAt[0]);
    EXPECT_NEAR(lastOnFire - hits[1], 7 * 30, 2) << "on fire 7 s after the last hit";
    for (const char* const line : {"Oil: pool \"OilPool3\" state burning", "Oil: pool \"OilPool1\" state gone",
                                   "Player: player 0 is on fire"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A fire light file that makes one object with a light gives the pool its light, dark until it burns; a file that
// makes several objects gives none, and the objects it made are gone.
TEST_F(OilPoolSampleGameTest, OnlyAFileOfOneLightGivesAFireLight)
{
    const struct {
        const char* file;
        bool light;
    } cases[] = {
        {"(QuenFile=Weapons\\\\MuzzleLight.quen, PositionOffset=0 0 30)", true},
        {"(QuenFile=Levels\\\\Sample\\\\SampleEast.quen)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Object* const object = GetScene().CreateObject(String("LightPool"));
        auto* const pool = new (MemoryBudgets::Game) OilPool();
        object->SetGameComponent(pool);
        pool->GetConfig().fireLight.Load(String(c.file));
        ASSERT_TRUE(pool->GetConfig().fireLight.objectFile.IsValid());
        std::uint32_t before = 0;
        for (Object* each = Object::GetFirstObject(); each; each = each->GetNextObject())
            ++before;
        testing::internal::CaptureStderr();
        pool->Place(Vector3D(1000.0f, 0.0f, 0.0f), -1.0f, nullptr);
        RunFrames(1);
        const std::string log = testing::internal::GetCapturedStderr();
        std::uint32_t after = 0;
        for (Object* each = Object::GetFirstObject(); each; each = each->GetNextObject())
            ++after;
        Object* const light = pool->GetFireLight().GetPtr();
        EXPECT_EQ(light != nullptr, c.light) << log;
        if (light) {
            const auto* const component = static_cast<const LightComponent*>(light->GetLightComponent());
            ASSERT_NE(component, nullptr);
            EXPECT_EQ(component->GetIntensity(), 0.0f);
            EXPECT_EQ(after, before + 1);
        } else {
            EXPECT_EQ(after, before) << "every object the file made is destroyed";
            EXPECT_NE(log.find("is not one object with a light"), std::string::npos) << log;
        }
        Object* doomed = object;
        GetScene().DestroyObject(doomed);
        RunFrames(1);
    }
}

} // namespace Kestrum::Test
