/*
 * Drives an effect component by named events and compares every effect start that the fixture
 * records with the expected list. The component is built from settings text, started through
 * OnPostLoad and then sent events by Fire, while IsActive shows whether a further start event
 * would be ignored. The fixture's scene and its list of starts are shared by all steps of a test,
 * so each round has to clear both.
 */
#include "fx/engine/FxParticleComponent.h"
#include "game/level/ParticleEventComponent.h"
#include "tests/game/characters/AnimTriggeredEventTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using ParticleEventComponentTest = LevelEffectsFixture;

// Fired twice the effect starts once; the deactivate event lets the next firing start it again. Both ways of
// naming the effect give the same effect, and the owner gets a particle component to play it.
TEST_F(ParticleEventComponentTest, FiredTwiceItStartsOnceUntilDeactivated)
{
    const char* const namings[] = {
        "Effect=(EffectBank=Effects\\\\Level.fxb, EffectName=Sparks)\n",
        "BankName=Effects\\\\Level.fxb\nEffectName=Sparks\n",
    };
    for (const char* const naming : namings) {
        SCOPED_TRACE(naming);
        effects.starts.clear();
        // The event names in the keys carry no scope, yet the steps fire "Room.Open" and
        // "Room.Close": the prefix comes from the component's own name, "Room.Sparks".
        ParticleEventComponent* const sparks = Make<ParticleEventComponent>(
            "Room.Sparks", std::string(naming) + "EventName=Open\nDeactivateEventName=Close\n");
        ASSERT_NE(sparks, nullptr);
        sparks->OnPostLoad();
        ASSERT_TRUE(sparks->GetEffect().IsValid());
        EXPECT_NE(dynamic_cast<FxParticleComponent*>(sparks->GetOwner()->GetParticleComponent()), nullptr);
        EXPECT_TRUE(effects.starts.empty()) << "nothing at level start without ActivateAtLevelStart";

        struct Step {
            const char* fire;
            std::size_t starts;
            bool active;
        };
        // The second "Room.Open" finds the effect active and leaves the count at 1; only after
        // "Room.Close" does the next one raise it to 2.
        const Step steps[] = {
            {"Room.Open", 1, true}, {"Room.Open", 1, true}, {"Room.Close", 1, false}, {"Room.Open", 2, true},
        };
        for (const Step& step : steps) {
            Fire(step.fire);
            EXPECT_EQ(effects.starts.size(), step.starts) << step.fire;
            EXPECT_EQ(sparks->IsActive(), step.active) << step.fire;
        }
        EXPECT_EQ(effects.Names(), std::vector<std::string>(2, "Sparks@Room.Sparks"));
        EXPECT_EQ(effects.starts[0].value, ParticleEventComponent::EffectStartValue);
        // The next naming makes a "Room.Sparks" again, so the old one must be gone first, or it
        // could answer the same events and add starts of its own.
        scene.DestroyAllObjects();
        scene.Flush(true);
    }
}

// At level start with "ActivateAtLevelStart"; a copy plays and stops by the same events on its own object.
TEST_F(ParticleEventComponentTest, LevelStartAndCopies)
{
    ParticleEventComponent* const smoke = Make<ParticleEventComponent>(
        "Smoke", "Effect=(EffectBank=Effects\\\\Level.fxb, EffectName=Smoke)\nActivateAtLevelStart=true\n"
                 "EventName=global.Puff\nDeactivateEventName=global.Calm\nHideParentObject=true\n");
    ASSERT_NE(smoke, nullptr);
    EXPECT_TRUE(smoke->GetOwner()->IsHidden());
    smoke->OnPostLoad();
    EXPECT_EQ(effects.Names(), (std::vector<std::string>{"Smoke@Smoke"}));

    // The original is playing when it is cloned, but the copy starts inactive and gets no
    // OnPostLoad here, so only an event can start it.
    Object* const other = scene.CreateObject(String("SmokeCopy"));
    auto* const copy = static_cast<ParticleEventComponent*>(smoke->Clone());
    ASSERT_NE(copy, nullptr);
    other->AddComponent(copy);
    EXPECT_FALSE(copy->IsActive());
    EXPECT_EQ(copy->GetEventName(), String("Puff"));
    EXPECT_EQ(copy->GetDeactivateEventName(), String("Calm"));

    // Smoke is still active from the level start, so "Puff" adds a single start, that of the copy.
    Fire("Puff");
    EXPECT_EQ(effects.Names(), (std::vector<std::string>{"Smoke@Smoke", "Smoke@SmokeCopy"}));
    Fire("Calm");
    EXPECT_FALSE(smoke->IsActive());
    EXPECT_FALSE(copy->IsActive());
}

} // namespace
} // namespace Kestrum::Test
