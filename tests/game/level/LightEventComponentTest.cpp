#include "core/objects/Object.h"
#include "game/level/CorvaneLightEventComponent.h"
#include "tests/game/characters/AnimTriggeredEventTestSupport.h"
#include "world/components/PointLightComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

class LightEventComponentTest : public LevelEffectsFixture {
protected:
    PointLightComponent& MakeLight(const char* name, const bool hidden)
    {
        Object* const object = scene.CreateObject(String(name));
        auto* const light = new PointLightComponent(LevelLightRecord());
        object->SetLightComponent(light);
        if (hidden)
            light->Hide();
        return *light;
    }
};

// Without a light effect the lights named in the owner's scope are switched: "On" shows, "Off" hides, any other
// action (or none) turns each over. A name that finds no light is skipped.
TEST_F(LightEventComponentTest, OnOffAndToggleSwitchTheNamedLights)
{
    struct Case {
        const char* action;
        bool expectedFirstHidden;
        bool expectedSecondHidden;
    };
    // The first light starts shown, the second hidden.
    const Case cases[] = {
        {"Action=On\n", false, false},
        {"Action=Off\n", true, true},
        {"Action=Toggle\n", true, false},
        {"", true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.action);
        PointLightComponent& first = MakeLight("Hall.LampA", false);
        PointLightComponent& second = MakeLight("Hall.LampB", true);
        CorvaneLightEventComponent* const lights = Make<CorvaneLightEventComponent>(
            "Hall.Switch", std::string(test.action) + "EventName=Flip\nLights=LampA, LampB, Missing\n");
        ASSERT_NE(lights, nullptr);
        lights->OnPostLoad();
        EXPECT_FALSE(lights->GetLightEffect().IsValid());
        Fire("Hall.Flip");
        EXPECT_EQ(first.IsHidden(), test.expectedFirstHidden);
        EXPECT_EQ(second.IsHidden(), test.expectedSecondHidden);
        scene.DestroyAllObjects();
        scene.Flush(true);
    }
}

// With a light effect the effect replaces the switching: the lights keep their state (no effects manager runs
// here, so nothing plays either).
TEST_F(LightEventComponentTest, ALightEffectTakesThePlaceOfTheSwitching)
{
    PointLightComponent& lamp = MakeLight("Hall.LampA", false);
    CorvaneLightEventComponent* const lights = Make<CorvaneLightEventComponent>(
        "Hall.Switch", "EventName=Flip\nLights=LampA\nAction=Off\n"
                       "LightEffect=(EffectBank=Effects\\\\Lights.fxb, EffectName=Flicker)\n");
    ASSERT_NE(lights, nullptr);
    lights->OnPostLoad();
    ASSERT_TRUE(lights->GetLightEffect().IsValid());
    EXPECT_EQ(lights->GetEffectTargetCount(), 1u);
    Fire("Hall.Flip");
    EXPECT_FALSE(lamp.IsHidden());
}

} // namespace
} // namespace Kestrum::Test
