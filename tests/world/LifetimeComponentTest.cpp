/*
 * Drives a lifetime component by hand with fixed tick lengths and checks its age, the deletion of
 * its owner and the fade or blink towards the end. Time counts only while the component is active,
 * so a test calls Activate or loads settings that do so before it ticks. The effects are read from
 * the owner's other components: the fade value of its model, or the hidden flag of a probe put in
 * as its light.
 */
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "tests/core/objects/ObjectTestSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/ModelComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

using LifetimeComponentTest = WorldFixture;

TEST_F(LifetimeComponentTest, CountsScaledTimeWhileActiveThenQueuesItsOwner)
{
    struct Case {
        float scale;
        int ticksToDestroy; // 0: never within 10 ticks
    };
    // A lifetime of 2 with ticks of 0.5 takes four ticks at scale 1. At scale 2 each tick counts
    // as 1.0, so two are enough, and at scale 0 the age never grows.
    for (const Case& c : {Case{1.0f, 4}, Case{2.0f, 2}, Case{0.0f, 0}}) {
        SCOPED_TRACE(c.scale);
        RecordingSceneManager scene;
        Object* const object = scene.CreateObject(String("Crate"));
        auto* const lifetime = new LifetimeComponent(2.0f);
        object->AddComponent(lifetime);
        lifetime->SetTimeScale(c.scale);
        lifetime->Tick(0.5f); // inactive: nothing counts
        EXPECT_EQ(lifetime->GetAge(), 0.0f);
        lifetime->Activate();
        int ticks = 0;
        // The limit of 10 ends the loop in the case where the owner is never queued.
        while (ticks < 10 && !object->IsPendingDeletion()) {
            lifetime->Tick(0.5f);
            ++ticks;
        }
        EXPECT_EQ(object->IsPendingDeletion() ? ticks : 0, c.ticksToDestroy);
    }

    LifetimeComponent endless;
    endless.Activate();
    endless.Tick(1.0e6f);
    // Without a lifetime argument the component does not run out: a million seconds leave the
    // remaining time practically unbounded.
    EXPECT_GT(endless.GetRemainingLifetime(), 1.0e30f);
    LifetimeComponent timed(5.0f);
    timed.SetRemainingLifetime(2.0f);
    // The remaining time is kept as an age: 5 - 2 = 3. Asking for 9 is more than the whole
    // lifetime and is limited to 5.
    EXPECT_EQ(timed.GetAge(), 3.0f);
    timed.SetRemainingLifetime(9.0f);
    EXPECT_EQ(timed.GetRemainingLifetime(), 5.0f);
    timed.Activate();
    // Gives the component an age of 1, so the zero below shows that Stop resets it.
    timed.Tick(1.0f);
    timed.Stop();
    EXPECT_FALSE(timed.IsActive());
    EXPECT_EQ(timed.GetAge(), 0.0f);
}

TEST_F(LifetimeComponentTest, FadesTheModelOrBlinksTheOwnerInTheLastPart)
{
    RecordingSceneManager scene;
    Object* const faded = scene.CreateObject(String("Faded"));
    auto* const model = new ModelComponent(String("Model"));
    faded->SetModelComponent(model);
    auto* const fader = new LifetimeComponent(2.0f);
    faded->AddComponent(fader);
    fader->SetFadeoutDuration(1.0f);
    fader->Activate();
    std::vector<float> fades;
    for (int frame = 0; frame < 3; ++frame) {
        // The tick that reaches remaining 1.0 already counts in full towards the fade, so the
        // model is at 0.0 one tick before the owner is queued.
        fader->Tick(0.5f);
        fades.push_back(model->GetFade());
    }
    // Remaining 1.5 (not yet), 1.0 (phase begins: half a second in), 0.5.
    EXPECT_EQ(fades, (std::vector<float>{1.0f, 0.5f, 0.0f}));
    fader->Tick(0.5f);
    EXPECT_TRUE(faded->IsPendingDeletion());

    Object* const blinked = scene.CreateObject(String("Blinked"));
    auto* const light = new ObjectTestSupport::ProbeComponent(ComponentTypes::Light);
    blinked->SetLightComponent(light);
    auto* const blinker = new LifetimeComponent(2.0f);
    blinked->AddComponent(blinker);
    IniFile settings;
    ASSERT_TRUE(settings.ParseText("[Lifetime]\nActive=true\nFadeoutDuration=1\nBlinkInterval=0.25\n", "t", false));
    // Activate is not called on this component; the Active entry alone starts it.
    blinker->LoadSettings(*settings.GetSection("Lifetime"));
    EXPECT_TRUE(blinker->IsActive());
    EXPECT_TRUE(blinker->IsBlinking());
    std::vector<bool> hidden;
    // Seven ticks of 0.25 end at 1.75, one short of the lifetime of 2, so the owner is still there
    // for the last check.
    for (int frame = 0; frame < 7; ++frame) {
        blinker->Tick(0.25f);
        hidden.push_back(light->hidden);
    }
    // Remaining 1.75 .. 0.25: from remaining 1.0 on, every quarter second toggles.
    EXPECT_EQ(hidden, (std::vector<bool>{false, false, false, true, false, true, false}));

    // "Active" false in the settings switches off an activation made before.
    LifetimeComponent factoryMade(1.0f);
    factoryMade.Activate();
    IniFile off;
    ASSERT_TRUE(off.ParseText("[Lifetime]\nActive=false\n", "t", false));
    factoryMade.LoadSettings(*off.GetSection("Lifetime"));
    EXPECT_FALSE(factoryMade.IsActive());
    // No object owns the clone, so the test frees it itself.
    std::unique_ptr<Component> copy(blinker->Clone());
    EXPECT_TRUE(static_cast<LifetimeComponent*>(copy.get())->IsBlinking());
    EXPECT_EQ(copy->GetName(), "Unknown LifetimeComponent");
}

} // namespace
} // namespace Kestrum::WorldTest
