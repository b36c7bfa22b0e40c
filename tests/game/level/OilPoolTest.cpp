#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/OilPool.h"
#include "game/services/GameServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float OilTestPi = 3.14159265f;

// A pool whose fire box finds nothing (no physics here); it counts its attacks. Tests write the replicated state
// as the online component would.
class CountingOilPool final : public OilPool {
public:
    void FindObjectsInFireBox(Vector<ObjectHandle, MemoryBudgets::Physics>& found) const override { (void)found; }
    void ReceiveReplicatedState(const std::int32_t state)
    {
        m_iState = state;
        HandleEvent(HString("OilState"));
    }
};

// Pools on objects of their own, outside any scene and offline, so this machine decides.
class OilPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        GameServices::Set(&services);
    }
    void TearDown() override
    {
        objects.clear();
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    // A placed pool at x, loaded from the keys (one "Key = value" a line).
    CountingOilPool& AddPool(const float x, const std::string& keys = "", const float xExtent = -1.0f)
    {
        objects.push_back(std::make_unique<Object>());
        Object& object = *objects.back();
        object.SetName(String(("Pool" + std::to_string(objects.size() - 1)).c_str()));
        auto* const pool = new (MemoryBudgets::Game) CountingOilPool();
        object.SetGameComponent(pool);
        IniFile data;
        EXPECT_TRUE(data.ParseText(String(("[Pool]\nObjectType = OilPool\n" + keys).c_str()), String("pool"), false));
        if (const IniSection* const section = data.GetSection(String("Pool")))
            pool->LoadSettings(*section);
        pool->Place(Vector3D(x, 0.0f, 0.0f), xExtent, nullptr);
        return *pool;
    }
    CountingOilPool& Pool(const std::size_t index) const
    {
        return *static_cast<CountingOilPool*>(objects[index]->GetGameComponent());
    }
    void TickAll(const float seconds) const
    {
        for (const auto& object : objects)
            Pool(static_cast<std::size_t>(&object - objects.data())).Tick(seconds);
    }

    GameServices services;
    std::vector<std::unique_ptr<Object>> objects;
};

// Five pools linked in a row, ignited at the middle: the fire takes one "OilFireIgniteNeighborDelay" (0.5 s) per
// step each way and each pool burns "OilFireDuration" (2 s). A pool that was never spilled stops the spread on its
// side.
TEST_F(OilPoolTest, TheFireSpreadsAlongTheChainOneDelayPerStep)
{
    const struct {
        const char* what;
        const char* spilled;
        float lit[5];
    } cases[] = {
        {"all spilled", "ooooo", {1.0f, 0.5f, 0.0f, 0.5f, 1.0f}},
        {"the fourth left dry", "ooo-o", {1.0f, 0.5f, 0.0f, -1.0f, -1.0f}},
        {"the first left dry", "-oooo", {-1.0f, 0.5f, 0.0f, 0.5f, 1.0f}},
    };
    constexpr float Dt = 0.05f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        objects.clear();
        for (int index = 0; index < 5; ++index) {
            OilPool& pool = AddPool(100.0f * static_cast<float>(index));
            if (index > 0)
                OilPool::LinkPools(&Pool(static_cast<std::size_t>(index - 1)), &pool);
            if (c.spilled[index] == 'o')
                pool.Spill();
        }
        Pool(2).Ignite();
        float litAt[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        float goneAt[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        for (int step = 0; step <= 100; ++step) {
            const float now = Dt * static_cast<float>(step);
            for (std::size_t index = 0; index < 5; ++index) {
                const OilPool::State state = Pool(index).GetState();
                if (state == OilPool::Burning && litAt[index] < 0.0f)
                    litAt[index] = now;
                if (state == OilPool::Gone && litAt[index] >= 0.0f && goneAt[index] < 0.0f)
                    goneAt[index] = now;
            }
            TickAll(Dt);
        }
        for (std::size_t index = 0; index < 5; ++index) {
            if (c.lit[index] < 0.0f) {
                EXPECT_LT(litAt[index], 0.0f) << "pool " << index << " never burns";
                continue;
            }
            EXPECT_NEAR(litAt[index], c.lit[index], 2.0f * Dt + 1.0e-4f) << "pool " << index;
            EXPECT_NEAR(goneAt[index] - litAt[index], 2.0f, 2.0f * Dt + 1.0e-4f) << "pool " << index << " burns 2 s";
        }
    }
}

// A pool attacks every "OilAttackFrequency" once it has burnt for longer than "FireFadeInTime": with a fade-in of
// 1 s no attack comes in the first second.
TEST_F(OilPoolTest, NoAttackDuringTheFadeIn)
{
    const struct {
        const char* keys;
        float firstAttackFrom;
        float firstAttackTo;
        std::uint32_t attacks;
    } cases[] = {
        {"OilAttackFrequency = 0.25\n", 0.25f, 0.35f, 7},
        {"OilAttackFrequency = 0.25\nFireFadeInTime = 1\n", 1.25f, 1.35f, 3},
        {"", 1.0f, 1.1f, 2},
    };
    constexpr float Dt = 0.05f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        objects.clear();
        OilPool& pool = AddPool(0.0f, c.keys);
        pool.Spill();
        pool.Ignite();
        float firstAttack = -1.0f;
        float now = 0.0f;
        while (pool.GetState() == OilPool::Burning && now < 5.0f) {
            pool.Tick(Dt);
            now += Dt;
            if (firstAttack < 0.0f && pool.GetAttackCount() > 0)
                firstAttack = now;
        }
        EXPECT_GE(firstAttack, c.firstAttackFrom - 1.0e-4f);
        EXPECT_LE(firstAttack, c.firstAttackTo + 1.0e-4f);
        EXPECT_NEAR(pool.GetAttackCount(), c.attacks, 1) << "about one attack a period after the fade-in";
        EXPECT_EQ(pool.GetState(), OilPool::Gone);
    }
}

// The decal angle at a safe edge keeps to "OilDecalRotationSafeEdgeRange" (degrees) when the limit is on; otherwise
// it is anywhere in a full turn.
TEST_F(OilPoolTest, DecalAnglesAtASafeEdgeKeepToTheirRange)
{
    const struct {
        const char* what;
        bool atSafeEdge;
        bool limit;
        float bound;
    } cases[] = {
        {"limited at a safe edge", true, true, 30.0f},
        {"not at a safe edge", false, true, 180.0f},
        {"no limit", true, false, 180.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        objects.clear();
        OilPool& pool = AddPool(0.0f, std::string("OilDecalRotationSafeEdgeRange = -30, 30\n") +
                                          "LimitOilDecalRotationAtSafeEdge = " + (c.limit ? "true" : "false") + "\n");
        pool.SetAtSafeEdge(c.atSafeEdge);
        float lowest = 1000.0f;
        float highest = -1000.0f;
        for (int spill = 0; spill < 300; ++spill) {
            pool.Spill();
            const float degrees = pool.GetDecalAngle() * 180.0f / OilTestPi;
            lowest = std::min(lowest, degrees);
            highest = std::max(highest, degrees);
            pool.Remove();
        }
        EXPECT_GE(lowest, -c.bound - 1.0e-3f);
        EXPECT_LT(highest, c.bound + 1.0e-3f);
        EXPECT_LT(lowest, -0.8f * c.bound) << "the draws cover the range";
        EXPECT_GT(highest, 0.8f * c.bound);
    }
}

// Placing: the nudge raises the pool, an x extent of 0 or more replaces the configured half width, -1 keeps it; the
// new pool grows in over "OilMeshScaleUpDuration" when spilled and shrinks away when gone.
TEST_F(OilPoolTest, PlacingSetsTheFireBoxAndTheMeshGrowsAndShrinks)
{
    const struct {
        float xExtent;
        float half;
    } cases[] = {{50.0f, 50.0f}, {-1.0f, 20.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        objects.clear();
        OilPool& pool = AddPool(100.0f, "OilFireExtents = 20 30 40\nOilMeshZNudgeDistance = 5\n", c.xExtent);
        EXPECT_FLOAT_EQ(pool.GetFireBox().min.x, 100.0f - c.half) << c.xExtent;
        EXPECT_FLOAT_EQ(pool.GetFireBox().max.x, 100.0f + c.half) << c.xExtent;
        EXPECT_FLOAT_EQ(pool.GetFireBox().max.y, 30.0f);
        EXPECT_FLOAT_EQ(pool.GetFireBox().min.z, 5.0f - 40.0f) << "raised by the nudge";
        EXPECT_FLOAT_EQ(pool.GetOwner()->GetPosition().z, 5.0f);
    }
    OilPool& pool = Pool(0);
    pool.Spill();
    pool.Tick(0.1f);
    EXPECT_NEAR(pool.GetCurrentScale(), 0.0f, 1.0e-5f) << "the first tick starts the growth";
    pool.Tick(0.1f);
    EXPECT_NEAR(pool.GetCurrentScale(), 0.5f, 1.0e-4f);
    pool.Tick(0.1f);
    pool.Tick(0.1f);
    EXPECT_FLOAT_EQ(pool.GetCurrentScale(), 1.0f);
    pool.Remove();
    pool.Tick(0.1f);
    EXPECT_FLOAT_EQ(pool.GetCurrentScale(), 1.0f) << "the shrink starts";
    pool.Tick(0.1f);
    pool.Tick(0.1f);
    pool.Tick(0.1f);
    EXPECT_FLOAT_EQ(pool.GetCurrentScale(), OilPool::TinyScale);
}

// A client takes the replicated "OilState" only when it names a state; any other value keeps the state applied last.
TEST_F(OilPoolTest, AReplicatedStateOutsideTheThreeIsIgnored)
{
    CountingOilPool& pool = AddPool(0.0f);
    pool.Spill();
    const struct {
        std::int32_t received;
        OilPool::State kept;
        std::uint32_t refused;
    } cases[] = {
        {3, OilPool::Oil, 1}, {-1, OilPool::Oil, 2}, {0x7FFFFFFF, OilPool::Oil, 3}, {1, OilPool::Burning, 3},
        {2, OilPool::Gone, 3},
    };
    for (const auto& c : cases) {
        pool.ReceiveReplicatedState(c.received);
        EXPECT_EQ(pool.GetState(), c.kept) << c.received;
        EXPECT_EQ(pool.GetRefusedStateCount(), c.refused) << c.received;
        pool.Tick(0.01f);
        EXPECT_EQ(pool.GetState(), c.kept) << c.received;
    }
}

// Every key converts; angles to radians, and values that cannot be times keep the defaults.
TEST_F(OilPoolTest, SettingsReadEveryKey)
{
    OilPool& pool = AddPool(0.0f, "OilDecalRotationSafeEdgeRange = -90, 45\nOilFireIgniteNeighborDelay = 0.75\n"
                                  "OilFireDuration = 3\nFireFadeInTime = 0.5\nOilAttackFrequency = -2\n"
                                  "OilMeshScaleUpDuration = 0.4\nMeshScale = 2\nOilFireBurnPlayerDuration = 4\n"
                                  "OilAttackDamage = 12\nLimitOilDecalRotationAtSafeEdge = true\n"
                                  "OilBurningEffect = (EffectBank=Fx\\\\Corvane.fxb, EffectName=Sparks.Fountain)\n");
    const OilPoolConfig& config = pool.GetConfig();
    EXPECT_NEAR(config.decalRotationSafeEdgeRange[0], -0.5f * OilTestPi, 1.0e-5f);
    EXPECT_NEAR(config.decalRotationSafeEdgeRange[1], 0.25f * OilTestPi, 1.0e-5f);
    EXPECT_FLOAT_EQ(config.igniteNeighbourDelay, 0.75f);
    EXPECT_FLOAT_EQ(config.fireDuration, 3.0f);
    EXPECT_FLOAT_EQ(config.fireFadeInTime, 0.5f);
    EXPECT_FLOAT_EQ(config.attackFrequency, 1.0f) << "a negative period keeps the default";
    EXPECT_FLOAT_EQ(config.meshScaleUpDuration, 0.4f);
    EXPECT_FLOAT_EQ(config.meshScale, 2.0f);
    EXPECT_FLOAT_EQ(config.burnPlayerDuration, 4.0f);
    EXPECT_FLOAT_EQ(config.attackDamage, 12.0f);
    EXPECT_TRUE(config.limitDecalRotationAtSafeEdge);
    EXPECT_TRUE(config.burningEffect.IsValid());
    EXPECT_FALSE(config.splashEffect.IsValid());
    EXPECT_EQ(pool.GetTypeName(), HString("OilPool"));
    std::unique_ptr<GameComponent> copy(pool.CloneGameComponent());
    const auto* const clone = dynamic_cast<const OilPool*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_FLOAT_EQ(clone->GetConfig().fireDuration, 3.0f);
    EXPECT_TRUE(clone->IsPlaced());
}

} // namespace
} // namespace Kestrum::Test
