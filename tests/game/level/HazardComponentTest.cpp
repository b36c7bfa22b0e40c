/*
 * Puts hazards through damage, contact, explosion and queued damage, and checks the level, health,
 * explosions and effects that follow. The fixture sets up the engine tables and registers
 * recording services; each test fills the shared settings with damage levels, adds hazards and
 * dealers as bare objects and calls the component directly. A hit given to ProcessDamage changes
 * the level at once or leaves it pending until UpdateState has run the delay down. Only the last
 * test goes through TakeDamage, with a queue it makes active itself. Settings and recorded calls
 * last for a whole test, so cases that share them clear what would carry over.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/level/HazardComponent.h"
#include "game/level/HazardDamageQueue.h"
#include "game/services/GameServices.h"
#include "game/settings/HazardSettings.h"
#include "world/components/LifetimeComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Counts the area effects a hazard deals and remembers their damage.
class CountingAreaEffects final : public AreaEffectService {
public:
    // Reports no hits and touches no object, so an explosion in a test never takes health from
    // another hazard.
    std::uint32_t ApplyAreaEffect(Object*, Character*, const Vector3D&, const AreaOfEffectDamageSettings& settings,
                                  std::uint32_t mask, AreaEffectHits&, Object*, std::int32_t damageType,
                                  float) override
    {
        damageMax.push_back(settings.damageMax);
        masks.push_back(mask);
        types.push_back(damageType);
        return 0;
    }
    // Each call adds one entry to all three vectors. A test that clears only damageMax can no
    // longer match them by index, which is why masks and types are read through back().
    std::vector<float> damageMax;
    std::vector<std::uint32_t> masks;
    std::vector<std::int32_t> types;
};

// Counts the effects started on objects and at positions.
class CountingEffects final : public EffectService {
public:
    bool StartEffect(const EffectSettings&, FxParticleComponent*, std::uint32_t) override { return false; }
    bool StartEffectOnObject(const EffectSettings&, Object*, std::uint32_t) override
    {
        ++onObject;
        return true;
    }
    // The call is counted although it returns null, so callers get no effect object to work with.
    Object* StartEffectAtPosition(const EffectSettings&, const Vector3D&, const Quaternion&, std::uint32_t) override
    {
        ++atPosition;
        return nullptr;
    }
    FxManager* GetFxManager() const override { return nullptr; }
    std::uint32_t onObject = 0;
    std::uint32_t atPosition = 0;
};

// A plain character to deal damage from an object of some type.
class Dealer final : public Character {};

// healthPercent is the share of full health at which the level is reached. With the default zero
// radius and damage a level deals no area effect: the test that advances level by level passes
// "Leaking" and records only the explosion of "Gone".
HazardDamageState Level(const char* name, float percent, float outerRadius = 0.0f, float damageMax = 0.0f)
{
    HazardDamageState level;
    level.name = String(name);
    level.healthPercent = percent;
    level.explosion.outerRadius = outerRadius;
    level.explosion.damageMax = damageMax;
    return level;
}

// Hazards on objects outside any scene, offline (so this machine is the host), with counting services and no
// queue (damage is processed as it is taken).
class HazardComponentTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tables must exist before the first object is made, and a failed ASSERT here keeps
        // the test body from running.
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        m_services.areaEffects = &m_area;
        m_services.effects = &m_effects;
        GameServices::Set(&m_services);
        // With a single maximum of 100, health points and percent are the same number: a hit of 90
        // leaves 10 %.
        m_settings.maxHealth.Clear();
        m_settings.maxHealth.PushBack(100.0f);
        m_settings.impactParticleEffect.LoadFromString(String("(EffectBank=Fx\\Corvane.fxb, EffectName=Spark)"));
    }
    void TearDown() override
    {
        // The objects go first, while the services, event manager and handle table they were made
        // under still exist. The services are withdrawn before the fixture that holds them is
        // destroyed.
        m_objects.clear();
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    // m_objects owns the object through a pointer, so the returned reference stays valid when the
    // vector grows. It ends with TearDown, or earlier if a test erases the entry.
    Object& AddObject(const ObjectType type)
    {
        m_objects.push_back(std::make_unique<Object>(true));
        Object& object = *m_objects.back();
        object.SetObjectType(type);
        return object;
    }
    // Tests fill m_settings.damageStates before calling this, so the hazard is handed settings
    // that already have their levels. Hazards of earlier cases stay in m_objects until TearDown.
    HazardComponent& AddHazard()
    {
        Object& object = AddObject(ObjectType_Unknown);
        object.SetName(String("Barrel"));
        // The death delay test looks this component up on the hazard's object to see whether the
        // delay was started.
        object.AddComponent(new LifetimeComponent());
        auto* const hazard = static_cast<HazardComponent*>(HazardComponent::CreateForLevelObject(object));
        hazard->SetHazardSettings(&m_settings);
        return *hazard;
    }
    // The object's type tells the hazard who dealt the damage. The dealer has to be attached
    // before Hit uses it, because Hit takes the source object from GetOwner().
    Dealer& AddDealer(const ObjectType type)
    {
        Object& object = AddObject(type);
        auto* const dealer = new Dealer();
        object.SetGameComponent(dealer);
        return *dealer;
    }
    // A null source leaves both the source and the source object null, which is the "no source"
    // case.
    static DamageInfo Hit(Character* source, float amount, std::int32_t type = DamageType_Projectile)
    {
        DamageInfo hit;
        hit.Source = source;
        hit.SourceObject = source ? source->GetOwner() : nullptr;
        hit.Amount = amount;
        hit.Type = type;
        return hit;
    }

    // GoogleTest builds a new fixture for each test, so the damage levels start out empty every
    // time. Only tests that refill them per case need to clear them.
    HazardComponentSettings m_settings;
    CountingAreaEffects m_area;
    CountingEffects m_effects;
    // Points at m_area and m_effects, so it must not stay registered once the fixture is gone.
    GameServices m_services;
    std::vector<std::unique_ptr<Object>> m_objects;
};

// 100 % to 10 % in one hit over levels at 75, 50 and 25 %: the 25 % level applies with the explosions of every
// level passed and one particle start; when the 25 % level is delayed, the 50 % level applies at once and the
// 25 % one follows when its delay has run.
TEST_F(HazardComponentTest, OneHitPassesSeveralLevels)
{
    const EffectSettings sparks = [] {
        EffectSettings effect;
        effect.LoadFromString(String("(EffectBank=Fx\\Corvane.fxb, EffectName=Smoke)"));
        return effect;
    }();
    // levelAfterHit is an index into damageStates: 0 is "Intact", 2 "Burning", 3 "Critical" and 4
    // "Gone".
    struct Case {
        const char* what;
        float delay;
        std::int32_t levelAfterHit;
        std::size_t explosionsAfterHit;
    };
    const Case cases[] = {{"no delay", 0.0f, 3, 3u}, {"the 25 % level delayed by 1 s", 1.0f, 2, 2u}};
    for (const Case& test : cases) {
        m_settings.damageStates.Clear();
        m_settings.damageStates.PushBack(Level("Intact", 100.0f));
        for (const auto& [name, percent, damage] :
             {std::tuple{"Cracked", 75.0f, 10.0f}, std::tuple{"Burning", 50.0f, 20.0f},
              std::tuple{"Critical", 25.0f, 30.0f}}) {
            HazardDamageState level = Level(name, percent, 100.0f, damage);
            level.particleEffect = sparks;
            m_settings.damageStates.PushBack(level);
        }
        // Has to come before "Gone" is added, while Back() is still the 25 % level. Equal ends of
        // the range fix the delay at exactly 0 or 1 s.
        m_settings.damageStates.Back().delayRange = Vector2D(test.delay, test.delay);
        m_settings.damageStates.PushBack(Level("Gone", 0.0f));
        // The recorders outlive a case, so without this the second case would count the first
        // one's explosions and effects too.
        m_area.damageMax.clear();
        m_effects.onObject = 0;

        HazardComponent& hazard = AddHazard();
        Dealer& player = AddDealer(ObjectType_Player);
        // 100 - 90 leaves 10 %, which is below 75, 50 and 25 but above 0, so the hazard ends at
        // level 3 and stays alive.
        hazard.ProcessDamage(Hit(&player, 90.0f));
        EXPECT_EQ(hazard.GetCurrentLevel(), test.levelAfterHit) << test.what;
        EXPECT_EQ(m_area.damageMax.size(), test.explosionsAfterHit) << test.what;
        // All three passed levels carry the smoke effect, yet only one start may come from the
        // hit.
        EXPECT_EQ(m_effects.onObject, 1u) << test.what;
        EXPECT_EQ(hazard.GetReplicatedLevel(), test.levelAfterHit) << test.what;
        // 1.1 s is enough to run out the 1 s delay. In the case without a delay nothing is
        // pending, and the level and the explosion count must stay as they were.
        hazard.UpdateState(1.1f);
        EXPECT_EQ(hazard.GetCurrentLevel(), 3) << test.what;
        EXPECT_EQ(m_area.damageMax.size(), 3u) << test.what;
        // One step plays its explosions from the new level downwards. Without a delay that is 30,
        // 20, 10; with one, the hit gives 20, 10 for levels 2 and 1, and the update adds 30 for
        // level 3.
        EXPECT_EQ(m_area.damageMax, test.delay > 0.0f ? (std::vector<float>{20.0f, 10.0f, 30.0f})
                                                        : (std::vector<float>{30.0f, 20.0f, 10.0f}))
            << "each passed level's explosion, the highest first: " << test.what;
        EXPECT_EQ(m_area.masks.back(), 0x28E21000u) << test.what;
        EXPECT_EQ(m_area.types.back(), DamageType_Explosive) << test.what;
        EXPECT_FALSE(hazard.IsDead()) << test.what;
    }
}

// A delay range of 0 to 0 applies at once; a delay meant only for hazard damage is skipped for other damage.
TEST_F(HazardComponentTest, DelaysApplyWhereTheyShould)
{
    struct Case {
        const char* what;
        Vector2D range;
        bool onlyForHazards;
        ObjectType source;
        bool atOnce;
    };
    const Case cases[] = {
        {"0 to 0", Vector2D(0.0f, 0.0f), false, ObjectType_Player, true},
        {"0.5 to 1", Vector2D(0.5f, 1.0f), false, ObjectType_Player, false},
        {"hazard-only delay, player's hit", Vector2D(0.5f, 1.0f), true, ObjectType_Player, true},
        {"hazard-only delay, a hazard's hit", Vector2D(0.5f, 1.0f), true, ObjectType_DamageableGeometry, false},
    };
    for (const Case& test : cases) {
        m_settings.damageStates.Clear();
        m_settings.damageStates.PushBack(Level("Intact", 100.0f));
        HazardDamageState dented = Level("Dented", 50.0f);
        dented.delayRange = test.range;
        dented.delayAppliesOnlyToHazardDamage = test.onlyForHazards;
        m_settings.damageStates.PushBack(dented);
        m_settings.damageStates.PushBack(Level("Gone", 0.0f));
        HazardComponent& hazard = AddHazard();
        // 60 points leave 40 %, past the 50 % level but short of the last, so "Dented" at index 1
        // is the only level the hit can lead to.
        hazard.ProcessDamage(Hit(&AddDealer(test.source), 60.0f));
        EXPECT_EQ(hazard.GetCurrentLevel(), test.atOnce ? 1 : 0) << test.what;
        // The pending level is 1 in both outcomes; whether the change has happened shows only in
        // the current level.
        EXPECT_EQ(hazard.GetPendingLevel(), 1) << test.what;
        // The delay may be any value in the range, so the test checks its bounds and not an exact
        // number.
        if (!test.atOnce) {
            EXPECT_GE(hazard.GetDelayTimer(), test.range.x) << test.what;
            EXPECT_LE(hazard.GetDelayTimer(), test.range.y) << test.what;
        }
    }
}

// Who may damage a hazard, and where the impact effect plays even for refused damage.
TEST_F(HazardComponentTest, DamageSourcesAndFlags)
{
    m_settings.damageStates.PushBack(Level("Intact", 100.0f));
    m_settings.damageStates.PushBack(Level("Gone", 0.0f));
    m_settings.damagedByRobots = false;
    m_settings.damagedByPlayers = true;
    m_settings.damagedByHazardObjects = false;
    enum Source { Player, Robot, OtherHazard, OwnObject, NoSource, Other };
    struct Case {
        const char* what;
        Source source;
        bool impactEvenIfRefused;
        bool accepted;
        // Hit effects expected from the one hit. They are separate from acceptance: a refused
        // robot's hit still plays one when the impact flag is set.
        std::uint32_t effects;
    };
    const Case cases[] = {
        {"player", Player, false, true, 1u},
        {"robot, refused", Robot, false, false, 0u},
        {"robot, refused with the impact flag", Robot, true, false, 1u},
        {"another hazard, refused", OtherHazard, false, false, 0u},
        {"its own object as the second object", OwnObject, false, true, 1u},
        {"no source", NoSource, false, false, 0u},
        {"an object of another type", Other, false, true, 1u},
    };
    for (const Case& test : cases) {
        m_settings.playImpactEffectEvenForDamageFromNonDamagingTypes = test.impactEvenIfRefused;
        // A new hazard per case starts at 100 health with no effects counted, so an accepted hit
        // of 10 must read 90 and a refused one 100.
        HazardComponent& hazard = AddHazard();
        DamageInfo hit;
        switch (test.source) {
        case Player:
            hit = Hit(&AddDealer(ObjectType_Player), 10.0f);
            break;
        case Robot:
            hit = Hit(&AddDealer(ObjectType_Robot), 10.0f);
            break;
        case OtherHazard:
            // The second hazard is itself the source, since a HazardComponent can be passed as a
            // Character.
            hit = Hit(&AddHazard(), 10.0f);
            break;
        case OwnObject:
            hit = Hit(&AddDealer(ObjectType_Player), 10.0f);
            // Replaces the player's object that Hit filled in, so the source is still the player
            // while the source object is the hazard being hit.
            hit.SourceObject = hazard.GetOwner();
            break;
        case NoSource:
            hit = Hit(nullptr, 10.0f);
            break;
        case Other:
            hit = Hit(&AddDealer(ObjectType_Pickup), 10.0f);
            break;
        }
        hazard.ProcessDamage(hit);
        EXPECT_EQ(hazard.GetHealth(), test.accepted ? 90.0f : 100.0f) << test.what;
        EXPECT_EQ(hazard.GetHitEffectCount(), test.effects) << test.what;
    }
}

// The hit effect plays once per update; the hit sound only for projectile damage.
TEST_F(HazardComponentTest, HitEffectOncePerUpdateAndSoundOnlyForProjectiles)
{
    m_settings.damageStates.PushBack(Level("Intact", 100.0f));
    m_settings.damageStates.PushBack(Level("Gone", 0.0f));
    HazardComponent& hazard = AddHazard();
    Dealer& player = AddDealer(ObjectType_Player);
    hazard.ProcessDamage(Hit(&player, 1.0f, DamageType_Projectile));
    // The second hit falls in the same update as the first, so it adds neither an effect nor a
    // sound.
    hazard.ProcessDamage(Hit(&player, 1.0f, DamageType_Projectile));
    EXPECT_EQ(hazard.GetHitEffectCount(), 1u);
    EXPECT_EQ(hazard.GetHitSoundCount(), 1u);
    // Ends the update and lets the next hit play its effect again.
    hazard.UpdateState(0.1f);
    hazard.ProcessDamage(Hit(&player, 1.0f, DamageType_Explosive));
    EXPECT_EQ(hazard.GetHitEffectCount(), 2u);
    EXPECT_EQ(hazard.GetHitSoundCount(), 1u) << "no hit sound for explosive damage";
    // Both hit effects went to the effect service as starts at a position; the suppressed one
    // never reached it.
    EXPECT_EQ(m_effects.atPosition, 2u);
}

// A contact detonates a hazard whose level says so: never a player's, never within 0.25 s of its start, and only
// for a start of touch.
TEST_F(HazardComponentTest, TouchDetonation)
{
    m_settings.damageStates.PushBack(Level("Intact", 100.0f));
    // Set before "Gone" is added, so that the flag lands on "Intact", the level the hazard is in
    // when it is touched.
    m_settings.damageStates.Back().detonateOnCollision = true;
    m_settings.damageStates.PushBack(Level("Gone", 0.0f, 100.0f, 50.0f));
    struct Case {
        const char* what;
        ObjectType other;
        float activeFor;
        std::uint32_t flags;
        bool detonates;
    };
    const Case cases[] = {
        {"a player", ObjectType_Player, 1.0f, 0x2u, false},
        {"a robot right away", ObjectType_Robot, 0.1f, 0x2u, false},
        {"a robot after 0.3 s", ObjectType_Robot, 0.3f, 0x2u, true},
        {"a robot above the force threshold", ObjectType_Robot, 0.3f, 0x100u, true},
        {"a robot staying in touch", ObjectType_Robot, 0.3f, 0x4u, false},
    };
    for (const Case& test : cases) {
        HazardComponent& hazard = AddHazard();
        // Brings the hazard's running time to the case's value: 0.1 s is still inside the 0.25 s
        // guard, 0.3 s is past it.
        hazard.UpdateState(test.activeFor);
        Object& other = AddObject(test.other);
        hazard.OnContact(&other, "", "", test.flags, Vector3D(), Vector3D(), Vector3D());
        EXPECT_EQ(hazard.IsDead(), test.detonates) << test.what;
        // Detonating takes the hazard straight to its last level, so being dead and being at that
        // level must agree in every case.
        EXPECT_EQ(hazard.IsAtLastLevel(), test.detonates) << test.what;
    }
}

// After the explosion the hazard goes at once, after its death delay, or stays for good.
TEST_F(HazardComponentTest, DeathDelayAndPersistAfterDeath)
{
    m_settings.damageStates.PushBack(Level("Intact", 100.0f));
    m_settings.damageStates.PushBack(Level("Gone", 0.0f));
    struct Case {
        const char* what;
        float deathDelay;
        bool persists;
        bool pendingDeletion;
        bool lifetimeActive;
    };
    const Case cases[] = {
        {"no delay", 0.0f, false, true, false},
        {"a delay of 2 s", 2.0f, false, false, true},
        {"persisting", 2.0f, true, false, false},
    };
    for (const Case& test : cases) {
        m_settings.deathDelay = test.deathDelay;
        m_settings.persistAfterDeath = test.persists;
        HazardComponent& hazard = AddHazard();
        hazard.ExplodeNow();
        // The object can still be read after the explosion, since deletion is only marked as
        // pending and m_objects keeps owning it.
        Object& object = *hazard.GetOwner();
        EXPECT_TRUE(hazard.HasDied()) << test.what;
        EXPECT_EQ(object.IsPendingDeletion(), test.pendingDeletion) << test.what;
        auto* const lifetime = dynamic_cast<LifetimeComponent*>(object.GetComponentByType(ComponentTypes::Lifetime));
        ASSERT_NE(lifetime, nullptr);
        EXPECT_EQ(lifetime->IsActive(), test.lifetimeActive) << test.what;
        if (test.lifetimeActive) {
            // The death delay becomes the lifetime of the object.
            EXPECT_FLOAT_EQ(lifetime->GetLifetime(), 2.0f) << test.what;
        }
    }
}

// The suicide chopper's calls: one level at a time with the level's share of health, or straight to the last.
TEST_F(HazardComponentTest, AdvancingLevelsSetsTheirHealth)
{
    m_settings.damageStates.PushBack(Level("Intact", 100.0f));
    m_settings.damageStates.PushBack(Level("Leaking", 50.0f));
    m_settings.damageStates.PushBack(Level("Gone", 0.0f, 100.0f, 40.0f));
    HazardComponent& hazard = AddHazard();
    hazard.AdvanceOneLevel();
    EXPECT_EQ(hazard.GetCurrentLevel(), 1);
    // Half of the maximum of 100, taken from the level's 50 % and not from any damage dealt.
    EXPECT_FLOAT_EQ(hazard.GetHealth(), 50.0f);
    EXPECT_FALSE(hazard.IsDead());
    hazard.AdvanceToLastLevel();
    EXPECT_TRUE(hazard.IsAtLastLevel());
    EXPECT_TRUE(hazard.HasDied());
    // Only "Gone" has an explosion; the step to "Leaking" dealt none.
    EXPECT_EQ(m_area.damageMax.size(), 1u);
    hazard.AdvanceOneLevel();
    EXPECT_EQ(hazard.GetCurrentLevel(), 2) << "nothing past the last level";
}

// The deferred queue: the engine's pump takes pending / 3 + 1 entries a wait, and entries whose hazard or
// objects went away are dropped without taking a turn.
TEST_F(HazardComponentTest, TheQueuePumpsAThirdAndDropsStaleEntries)
{
    m_settings.damageStates.PushBack(Level("Intact", 100.0f));
    m_settings.damageStates.PushBack(Level("Gone", 0.0f));
    HazardDamageQueue queue;
    // The first function applies an entry, the second tells whether its hazard or objects are
    // gone.
    queue.SetApplier(HazardDamageQueue::Applier::FromFunction(&HazardComponent::ApplyQueuedDamage),
                     HazardDamageQueue::StaleCheck::FromFunction(&HazardComponent::IsQueuedDamageStale));
    // From here on TakeDamage queues its damage instead of applying it. The queue is a local, so
    // it must be made inactive again before the test returns.
    HazardDamageQueue::SetActive(&queue);
    HazardComponent& hazard = AddHazard();
    Dealer& player = AddDealer(ObjectType_Player);
    const auto pump = [&queue] {
        // Read once before the loop, because ProcessOne lowers the count. 5 pending give 5 / 3 + 1
        // = 2 turns, 2 pending give 1.
        const std::uint32_t pending = queue.GetPendingCount();
        for (std::uint32_t turn = 0; turn < pending / 3 + 1; ++turn)
            queue.ProcessOne();
    };
    struct Case {
        std::uint32_t queued;
        std::uint32_t applied;
    };
    for (const Case& test : {Case{5u, 2u}, Case{2u, 1u}}) {
        // The first case leaves 3 of its 5 entries behind, which would otherwise be applied in the
        // second.
        queue.Clear();
        hazard.SetHealth(100.0f);
        for (std::uint32_t index = 0; index < test.queued; ++index)
            hazard.TakeDamage(Hit(&player, 1.0f));
        EXPECT_EQ(GetHazardDamageQueueSize(), test.queued);
        pump();
        // Each applied entry costs 1 point, so the health shows how many were applied: 98 after
        // the first case, 99 after the second.
        EXPECT_FLOAT_EQ(hazard.GetHealth(), 100.0f - static_cast<float>(test.applied)) << test.queued;
    }

    queue.Clear();
    hazard.SetHealth(100.0f);
    // Must be the last object added, since the erase below removes the last entry of m_objects.
    Dealer& gone = AddDealer(ObjectType_Player);
    hazard.TakeDamage(Hit(&gone, 5.0f));
    hazard.TakeDamage(Hit(&player, 1.0f));
    m_objects.erase(m_objects.end() - 1);
    // A single call drops the 5 point entry of the erased dealer and goes on to the player's 1
    // point, giving 99 and not 94.
    queue.ProcessOne();
    EXPECT_FLOAT_EQ(hazard.GetHealth(), 99.0f) << "the stale entry is dropped and the next one applied";
    // Both entries have been used up, so the active queue has nothing left to process.
    EXPECT_FALSE(ProcessHazardDamageQueue());
    HazardDamageQueue::SetActive(nullptr);
}

} // namespace
} // namespace Kestrum::Test
