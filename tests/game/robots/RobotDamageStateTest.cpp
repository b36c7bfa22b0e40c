/*
 * Drives robots' damage-state machines by hand, without a scene, a network or a frame loop, and
 * compares what they show with written expectations. One test plays tables of steps on the
 * deciding machine: each step does one thing to a robot, such as a hit or a slice of time, and may
 * then read one aspect of it as text. The other writes state numbers straight into the machine, as
 * if they had arrived at a client, and checks what the client update makes of them. Both build
 * robots through the same fixture, whose handle table and event manager must exist before the
 * first robot and outlast the last one.
 */
#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "tests/game/level/NutTableSupport.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/settings/RobotSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A behaviour that counts what the damage-state machine tells it.
class ListeningBehavior : public RobotBehavior {
public:
    // The behaviour type is only what the base class asks for; the tests read nothing from this
    // class but its two counters.
    explicit ListeningBehavior(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
    void OnEnterDamageState() override { ++enters; }
    void OnExitDamageState() override { ++exits; }
    int enters = 0;
    int exits = 0;
};

// Robots of 100 health on objects of their own, each with a settings record of its own, outside any scene and
// network (this machine decides, as offline).
class RobotDamageStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The global tables come up before a test can add an object, and TearDown takes them down
        // in the reverse order.
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        UseSampleNutTable();
    }
    void TearDown() override
    {
        // Objects go first, while the records their robots were given by address and the global
        // tables are all still there. Clearing the settings earlier would leave live robots with
        // addresses of freed records.
        objects.clear();
        settings.clear();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    // A robot of the record: 100 health, the corpse health, gib threshold and nut points of its rows.
    GroundRobot& AddRobot(const std::function<void(RobotSettings&)>& configure, const float corpseHealth = 100.0f,
                          const float gibThreshold = 1000.0f, const float nutPoints = 0.0f)
    {
        // The record is on the heap, so its address stays good when the vector grows. That matters
        // because the robot is handed this address below and one test adds hundreds of robots.
        settings.push_back(std::make_unique<RobotSettings>());
        RobotSettings& record = *settings.back();
        record.SetName(String("DamageStateRobot"));
        // The same numbers fill each difficulty and player count, so a result does not hinge on
        // which row the robot reads. The default gib threshold of 1000 lies far above the blows
        // used with it, so a test gets a gibbing death blow only by passing a lower one.
        for (std::uint32_t difficulty = 0; difficulty < RobotSettings::DifficultyCount; ++difficulty) {
            RobotDifficultySettings row;
            for (std::uint32_t players = 0; players < RobotDifficultySettings::PlayerCounts; ++players) {
                row.health[players] = 100.0f;
                row.corpseHealth[players] = corpseHealth;
                row.deathBlowGibThreshold[players] = gibThreshold;
            }
            row.nutPoints = nutPoints;
            // A multiplier of 1 makes the corpse worth the same as the robot: 4 nut points give a
            // corpse of 4 nuts.
            row.corpseNutMultiplier = 1.0f;
            record.difficultyRows.PushBack(row);
        }
        // Timelines with default settings pass nullptr, and calling an empty std::function would
        // throw. The hook runs after the rows are filled, so it could change those too, and before
        // the robot reads the record.
        if (configure)
            configure(record);
        objects.push_back(std::make_unique<Object>(true));
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        objects.back()->SetObjectType(ObjectType_Robot);
        objects.back()->SetGameComponent(robot);
        // The order counts here: the robot is attached to its object first, then gets its record,
        // then applies it, and only then is the listening behaviour put in, which later code
        // relies on when it casts.
        robot->SetSettings(&record);
        robot->ApplyRobotSettings();
        robot->SetBehavior(new (MemoryBudgets::Game) ListeningBehavior(*robot));
        return *robot;
    }

    // Both vectors hold pointers to heap objects, so references to earlier robots and records
    // survive later additions. Declared in this order, the objects would also be destroyed before
    // the settings.
    std::vector<std::unique_ptr<RobotSettings>> settings;
    std::vector<std::unique_ptr<Object>> objects;
};

// Turns a hit effect's number into text for comparison. A number outside the range, such as a
// negative one, gives "none" instead of reading past the table.
const char* HitEffectName(const std::int32_t effect)
{
    // The names are looked up by position, so they must stay in the order of the effect constants,
    // with one for each up to HitEffectCount.
    static const char* const names[] = {"ExitWound", "HeavyHit", "LightHit", "SlideHit",
                                        "SlamHit",   "CritHit",  "Corpse"};
    return effect >= 0 && effect < static_cast<std::int32_t>(RobotDamageBehavior::HitEffectCount) ? names[effect]
                                                                                                    : "none";
}

// One step of a timeline and what is seen after it.
struct Step {
    // What the step does. Hit, CritHit and LightHit use the value as the damage amount, Update as
    // seconds and Deaths as the number of robots to kill; the other kinds ignore it.
    enum Kind { Hit, CritHit, LightHit, Update, Juggle, Land, Stun, Deaths };
    // What is read afterwards. Share goes only with Deaths, which works out the text itself.
    enum Look { State, Effect, Corpse, Calls, Share };
    // The defaults allow steps that only act: with an empty expected text nothing is compared, as
    // in {S::Juggle} or {S::Update, 0.3f}.
    Step(const Kind kind_, const float value_ = 0.0f, const Look look_ = State, const char* const expected_ = "")
        : kind(kind_), value(value_), look(look_), expected(expected_)
    {
    }
    Kind kind;
    float value;
    Look look;
    std::string expected;
};

// The tables fill this by position, so a field added or moved here shifts the values in each
// timeline.
struct Timeline {
    const char* what;
    std::function<void(RobotSettings&)> configure;
    float corpseHealth;
    float gibThreshold;
    float nutPoints;
    std::vector<Step> steps;
};

// Adds two death effects of one second each. The weights are relative and need not add up to 1: 1
// and 3 give the first effect 1 / (1 + 3), a quarter of the deaths.
void Weighted(RobotSettings& record, const float first, const float second)
{
    for (const float weight : {first, second}) {
        RobotDeathEffectSettings effect;
        effect.duration = 1.0f;
        effect.probability = weight;
        record.damage.deathEffects.PushBack(effect);
    }
}

// The damage states a robot goes through as it is hit, updated, juggled and killed, with the hit effects, the
// corpse's nuts and the behaviour's notices along the way.
TEST_F(RobotDamageStateTest, TheDamageStateTimeline)
{
    using S = Step;
    const auto leaveCorpse = [](RobotSettings& r) {
        r.damage.leaveCorpse = true;
        r.damage.corpseLifetime = 5.0f;
    };
    // Corpse nuts left are the share of health left, rounded up. With 4 nuts on 100 health, one
    // nut stands for 25: at 70 health 2.8 gives 3, at 40 health 1.6 gives 2, and at 35 health 1.4
    // still gives 2, so that hit sheds nothing. The final blow releases the last 2 as a single
    // pickup, taking the count made from 4 to 5, and a further hit makes no more.
    const Timeline timelines[] = {
        {"default settings: a knocked-back robot recovers 0.5 s after it lands", nullptr, 100.0f, 1000.0f, 0.0f,
         {{S::Juggle},
          {S::Hit, 10.0f, S::State, "Knockback"},
          {S::Update, 0.1f, S::State, "Knockback"},
          {S::Land},
          {S::Update, 0.1f, S::State, "Stun Recovery"},
          {S::Update, 0.45f, S::State, "Stun Recovery"},
          {S::Update, 0.1f, S::State, "Not In Damage State"},
          {S::Update, 0.1f, S::Calls, "enter 1 exit 1"}}},
        {"ground impact, then a stun longer than its recovery",
         [](RobotSettings& r) {
             // The recovery's 0.5 s is part of the stun, so Stunned lasts 1.0 - 0.5 = 0.5 s: an
             // update of 0.45 s stays in it and 0.1 s more leaves it. The hit during the recovery
             // starts the chain again from Knockback, yet the behaviour still hears of one entry
             // and one exit, since the robot never left its damage states in between.
             r.damage.groundImpactDuration = 0.2f;
             r.damage.stunDuration = 1.0f;
         },
         100.0f, 1000.0f, 0.0f,
         {{S::Hit, 10.0f, S::State, "Knockback"},
          {S::Update, 0.1f, S::State, "Ground Impact"},
          {S::Update, 0.25f, S::State, "Stunned"},
          {S::Update, 0.45f, S::State, "Stunned"},
          {S::Update, 0.1f, S::State, "Stun Recovery"},
          {S::Hit, 10.0f, S::State, "Knockback"},
          {S::Update, 0.1f, S::State, "Ground Impact"},
          {S::Update, 0.25f, S::State, "Stunned"},
          {S::Update, 0.5f, S::State, "Stun Recovery"},
          {S::Update, 0.5f, S::State, "Not In Damage State"},
          {S::Update, 0.1f, S::Calls, "enter 1 exit 1"}}},
        {"a stun shorter than its recovery skips Stunned",
         [](RobotSettings& r) {
             // Here 0.3 s is less than the 0.5 s of recovery, so no time remains for Stunned and
             // the ground impact leads straight to the recovery. Another stun during the recovery
             // does not move it back.
             r.damage.groundImpactDuration = 0.2f;
             r.damage.stunDuration = 0.3f;
         },
         100.0f, 1000.0f, 0.0f,
         {{S::Hit, 10.0f, S::State, "Knockback"},
          {S::Update, 0.1f, S::State, "Ground Impact"},
          {S::Update, 0.25f, S::State, "Stun Recovery"},
          {S::Stun, 0.0f, S::State, "Stun Recovery"},
          {S::Update, 0.5f, S::State, "Not In Damage State"},
          {S::Stun, 0.0f, S::State, "Stun Recovery"}}},
        {"a stun from the robot enters Stunned", [](RobotSettings& r) { r.damage.stunDuration = 1.0f; }, 100.0f,
         1000.0f, 0.0f,
         {{S::Stun, 0.0f, S::State, "Stunned"},
          {S::Update, 0.6f, S::State, "Stun Recovery"},
          {S::Update, 0.5f, S::State, "Not In Damage State"}}},
        {"a robot that melee cannot push is not knocked back",
         [](RobotSettings& r) { r.damage.canBeKnockedBackFromMelee = false; }, 100.0f, 1000.0f, 0.0f,
         {{S::Hit, 10.0f, S::State, "Not In Damage State"}, {S::LightHit, 10.0f, S::State, "Not In Damage State"}}},
        {"a hit that does not stun does not knock back", nullptr, 100.0f, 1000.0f, 0.0f,
         {{S::LightHit, 10.0f, S::State, "Not In Damage State"}, {S::LightHit, 10.0f, S::Effect, "LightHit"}}},
        {"crit cooldown: every critical hit restarts the 0.5 s, a plain hit ends it", nullptr, 100.0f, 1000.0f, 0.0f,
         {{S::CritHit, 1.0f, S::Effect, "CritHit"},
          {S::Update, 0.3f},
          {S::CritHit, 1.0f, S::Effect, "HeavyHit"},
          {S::Update, 0.4f},
          {S::CritHit, 1.0f, S::Effect, "HeavyHit"},
          {S::Hit, 1.0f, S::Effect, "HeavyHit"},
          {S::CritHit, 1.0f, S::Effect, "CritHit"},
          {S::Update, 0.6f},
          {S::CritHit, 1.0f, S::Effect, "CritHit"},
          {S::LightHit, 1.0f, S::Effect, "LightHit"}}},
        {"a killing blow of 150 at or above the gib threshold of 120 gibs", nullptr, 100.0f, 120.0f, 0.0f,
         {{S::Hit, 150.0f, S::State, "Gibb"}, {S::Update, 0.1f, S::State, "Not In Damage State"}}},
        {"below a gib threshold of 200 a blow of no more than the health leaves the corpse", leaveCorpse, 100.0f,
         200.0f, 0.0f,
         {{S::Hit, 100.0f, S::State, "Corpse Decay"},
          {S::Update, 4.9f, S::State, "Corpse Decay"},
          {S::Update, 0.2f, S::State, "Not In Damage State"}}},
        {"a robot that cannot gib from its death blow ignores the threshold",
         [](RobotSettings& r) { r.damage.canGibFromDeathBlow = false; }, 100.0f, 120.0f, 0.0f,
         {{S::Hit, 150.0f, S::State, "Corpse Decay"}}},
        {"below the threshold a sure ragdoll",
         [](RobotSettings& r) {
             // A probability of 1 takes chance out of this case. The blow of 150 kills but stays
             // under the threshold of 200, so gibbing does not come first.
             r.damage.canRagdoll = true;
             r.damage.ragdollProbability = 1.0f;
             r.ragdollMesh = FilePath::CreateContentFilePath(String("Levels\\Sample\\TestBotDebris.quen"));
         },
         100.0f, 200.0f, 0.0f, {{S::Hit, 150.0f, S::State, "Ragdoll"}}},
        {"an overkill of a corpse of 100 destroys it in the killing blow",
         leaveCorpse, 100.0f, 200.0f, 0.0f,
         {{S::Hit, 130.0f, S::State, "Gibb"}, {S::Update, 0.1f, S::State, "Not In Damage State"}}},
        // The death drops the robot's own 4 nuts (two of 2); the corpse's come after them.
        {"a corpse worth 4 nuts sheds one per 25 health and the rest when it is destroyed", leaveCorpse, 100.0f,
         200.0f, 4.0f,
         {{S::Hit, 100.0f, S::Corpse, "Corpse Decay, corpse 100, 4 nuts left, 2 made"},
          {S::Hit, 30.0f, S::Corpse, "Corpse Decay, corpse 70, 3 nuts left, 3 made"},
          {S::Hit, 30.0f, S::Corpse, "Corpse Decay, corpse 40, 2 nuts left, 4 made"},
          {S::Hit, 5.0f, S::Corpse, "Corpse Decay, corpse 35, 2 nuts left, 4 made"},
          {S::Hit, 50.0f, S::Corpse, "Gibb, corpse 0, 0 nuts left, 5 made"},
          {S::Hit, 50.0f, S::Corpse, "Gibb, corpse 0, 0 nuts left, 5 made"}}},
        {"a corpse that may not gib decays once destroyed",
         [](RobotSettings& r) {
             r.damage.leaveCorpse = true;
             // The blow of 120 exceeds the corpse's 100, and its health stops at 0 rather than
             // going negative. The remaining nuts still come out, but the state stays Corpse
             // Decay.
             r.damage.canCorpseGib = false;
         },
         100.0f, 200.0f, 2.0f,
         {{S::Hit, 100.0f, S::Corpse, "Corpse Decay, corpse 100, 2 nuts left, 1 made"},
          {S::Hit, 120.0f, S::Corpse, "Corpse Decay, corpse 0, 0 nuts left, 2 made"}}},
        {"death effects of weights 1 and 3: about a quarter of deaths take the first",
         [](RobotSettings& r) { Weighted(r, 1.0f, 3.0f); }, 100.0f, 1000.0f, 0.0f,
         {{S::Deaths, 400.0f, S::Share, "about a quarter"}}},
        {"death effects of weights 3 and 1: about three quarters take the first",
         [](RobotSettings& r) { Weighted(r, 3.0f, 1.0f); }, 100.0f, 1000.0f, 0.0f,
         {{S::Deaths, 400.0f, S::Share, "about three quarters"}}},
    };

    // The share cases need a fixed sequence. Of 400 deaths at a quarter, 100 are expected with a
    // spread of about 9, and the accepted band is 81 to 119, so an unseeded run would miss it now
    // and then. Adding a timeline that draws random numbers before them changes their draws.
    GlobalRandom::Seed(4711);
    for (const Timeline& timeline : timelines) {
        // A pointer rather than a reference, because a Deaths step moves on to other robots.
        GroundRobot* robot = &AddRobot(timeline.configure, timeline.corpseHealth, timeline.gibThreshold,
                                       timeline.nutPoints);
        RobotDamageBehavior* damage = robot->GetDamageBehavior();
        ASSERT_NE(damage, nullptr) << timeline.what;
        std::size_t index = 0;
        for (const Step& step : timeline.steps) {
            // Built afresh for each step, so a crit flag or a cleared stun flag does not carry
            // over to the next hit. A plain Hit leaves the stun flag at its default, which is what
            // knocks the robot back.
            DamageInfo hit;
            hit.Type = DamageType_Projectile;
            hit.Amount = step.value;
            std::string seen;
            switch (step.kind) {
            case Step::CritHit:
                hit.IsCrit = true;
                robot->TakeDamage(hit);
                break;
            case Step::LightHit:
                hit.Stuns = false;
                robot->TakeDamage(hit);
                break;
            case Step::Hit:
                robot->TakeDamage(hit);
                break;
            case Step::Update:
                // Time passes for the robot only here, so the sums of these values decide when a
                // state runs out.
                robot->UpdateState(step.value);
                break;
            case Step::Juggle:
                // While this mode is on, updates leave the robot in Knockback; the Land step ends
                // it and lets the next update move on.
                robot->SetJugglePhysicsMode(true);
                break;
            case Step::Land:
                robot->SetJugglePhysicsMode(false);
                break;
            case Step::Stun:
                robot->Stun(0.0f, 0.0f);
                break;
            case Step::Deaths: {
                int first = 0;
                const int deaths = static_cast<int>(step.value);
                for (int death = 0; death < deaths; ++death) {
                    // A robot dies once, so each death needs a new one. They stay in the fixture
                    // until TearDown. Nut points are left at 0, as these deaths are only counted.
                    robot = &AddRobot(timeline.configure, timeline.corpseHealth, timeline.gibThreshold);
                    // The step's value was the number of deaths, so the amount is replaced by
                    // exactly the robot's full health.
                    hit.Amount = 100.0f;
                    robot->TakeDamage(hit);
                    first += robot->GetDamageBehavior()->GetCurDeathEffectIndex() == 0 ? 1 : 0;
                }
                const float share = static_cast<float>(first) / static_cast<float>(deaths);
                // Outside both bands the text gives the actual count, such as "131 of 400", so a
                // failed comparison shows how far off it was.
                seen = share > 0.2f && share < 0.3f    ? "about a quarter"
                       : share > 0.7f && share < 0.8f ? "about three quarters"
                                                       : std::to_string(first) + " of " + std::to_string(deaths);
                // Follows the robot pointer to the last one killed, so that both name the same
                // robot for whatever is read next.
                damage = robot->GetDamageBehavior();
                break;
            }
            }
            switch (step.look) {
            case Step::State:
                seen = RobotDamageBehavior::GetDamageStateName(damage->GetDamageState());
                break;
            case Step::Effect:
                seen = HitEffectName(damage->GetLastHitEffect());
                break;
            case Step::Corpse:
                // Health is cut to a whole number, so the expected texts can be written without
                // decimals.
                seen = std::string(RobotDamageBehavior::GetDamageStateName(damage->GetDamageState())) + ", corpse " +
                       std::to_string(static_cast<int>(damage->GetCorpseHealth())) + ", " +
                       std::to_string(damage->GetRemainingCorpseNuts()) + " nuts left, " +
                       std::to_string(robot->GetNutPickupsMade()) + " made";
                break;
            case Step::Calls: {
                // The cast is unchecked and holds because AddRobot gives each robot a
                // ListeningBehavior.
                const auto* const behavior = static_cast<const ListeningBehavior*>(robot->GetBehavior());
                seen = "enter " + std::to_string(behavior->enters) + " exit " + std::to_string(behavior->exits);
                break;
            }
            case Step::Share:
                // The text was already set by the Deaths step and must be left as it is.
                break;
            }
            if (!step.expected.empty()) {
                EXPECT_EQ(seen, step.expected) << timeline.what << ", step " << index;
            }
            ++index;
        }
    }
}

// A client runs the entry of each state that arrives once: the behaviour hears of the first damage state and of
// the return, once each, as on the host; a dead robot's corpse takes the corpse group, and its return to no damage
// state crumbles it.
TEST_F(RobotDamageStateTest, AClientRunsTheEntryOfEachStateThatArrivesOnce)
{
    struct Case {
        const char* what;
        bool dead;
        // State numbers in the order they reach the client; 0 is the return to no damage state.
        std::vector<std::int32_t> arriving;
        std::string expected;
    };
    // In 1, 4, 4, 0, 0 the repeats add nothing, and going from 1 to 4 is no new entry, so the
    // counts end at one each. For the dead robot, 8 then 0 crumbles the corpse and gives the
    // behaviour no exit notice.
    const Case cases[] = {
        {"a live robot's stun", false, {1, 4, 4, 0, 0}, "enter 1 exit 1, own group, crumbled 0"},
        {"a hit during the recovery", false, {4, 1, 4, 0}, "enter 1 exit 1, own group, crumbled 0"},
        {"a corpse that decays", true, {6, 8}, "enter 1 exit 0, corpse group, crumbled 0"},
        {"a corpse's end", true, {8, 0}, "enter 1 exit 0, corpse group, crumbled 1"},
    };
    for (const Case& test : cases) {
        // A new robot for each case starts the counters at zero. The corpse setting matters only
        // to the dead ones.
        GroundRobot& robot = AddRobot([](RobotSettings& r) { r.damage.leaveCorpse = true; });
        // Health is set directly instead of through a hit, so the killing blow's own state changes
        // do not run and the states come only from the list.
        if (test.dead)
            robot.SetHealth(0.0f);
        RobotDamageBehavior& damage = *robot.GetDamageBehavior();
        for (const std::int32_t state : test.arriving) {
            *damage.GetDamageStateAddress() = state;
            // Updating after each single write matters: two writes before one update would leave
            // only the second to be seen. The applied state must then match even when the number
            // was a repeat.
            damage.ClientUpdate();
            EXPECT_EQ(damage.GetAppliedState(), state) << test.what;
        }
        const auto& behavior = static_cast<const ListeningBehavior&>(*robot.GetBehavior());
        // All outcomes go into one text, so a failure shows the counters, the collision group and
        // the crumbling together.
        const std::string seen = "enter " + std::to_string(behavior.enters) + " exit " +
                                 std::to_string(behavior.exits) +
                                 (robot.GetCollisionGroup() == 17 ? ", corpse group" : ", own group") + ", crumbled " +
                                 std::to_string(robot.HasCrumbled() ? 1 : 0);
        EXPECT_EQ(seen, test.expected) << test.what;
    }
}

} // namespace
} // namespace Kestrum::Test
