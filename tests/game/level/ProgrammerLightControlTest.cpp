#include "core/math/GlobalRandom.h"
#include "core/objects/Object.h"
#include "game/level/CorvaneDependencyComponent.h"
#include "game/level/ProgrammerLightControlComponent.h"
#include "tests/game/characters/AnimTriggeredEventTestSupport.h"
#include "world/components/DependencyComponent.h"
#include "world/components/DirectionalLightComponent.h"
#include "world/components/PointLightComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

using ProgrammerLightControlTest = LevelEffectsFixture;

// The factory's torch component on the object, loaded from "[name]" with the keys.
ProgrammerLightControlComponent* ProgrammerLightTestLoadTorch(Object& object, const std::string& keys)
{
    IniFile file;
    if (!file.ParseText(String(("[Torch]\n" + keys).c_str()), String("test"), false))
        return nullptr;
    auto* const control =
        dynamic_cast<ProgrammerLightControlComponent*>(ProgrammerLightControlComponent::CreateForLevelObject(object));
    control->LoadSettings(*file.GetSection(String("Torch")));
    return control;
}

// Only "TorchFlicker", exactly, makes a light: a point light named "TorchLight", made the owner's light component
// (replacing one it had), with the torch's colour, position, ranges and diffuse and specular flags. Any other value
// makes none, and then the tick changes nothing.
TEST_F(ProgrammerLightControlTest, OnlyTorchFlickerGivesTheOwnerATorchLight)
{
    const struct {
        const char* keys;
        bool torch;
    } cases[] = {
        {"LightEffect = TorchFlicker\n", true},
        {"LightEffect = torchflicker\n", false},
        {"LightEffect = Flicker\n", false},
        {"", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.keys);
        Object* const owner = scene.CreateObject(String("Torch"));
        auto* const placed = new PointLightComponent(LevelLightRecord());
        owner->SetLightComponent(placed);
        ProgrammerLightControlComponent* const control = ProgrammerLightTestLoadTorch(*owner, test.keys);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetType(), ComponentTypes::ProgrammerLightControl);
        EXPECT_EQ(control->GetMode() == ProgrammerLightControlComponent::Mode::TorchFlicker, test.torch);
        EXPECT_EQ(control->GetLight() != nullptr, test.torch);
        EXPECT_EQ(owner->GetLightComponent() != placed, test.torch);
        control->Tick(0.5f);
        if (!test.torch) {
            EXPECT_FLOAT_EQ(placed->GetIntensity(), 1.0f);
        }
        if (test.torch) {
            auto* const light = dynamic_cast<PointLightComponent*>(control->GetLight());
            ASSERT_NE(light, nullptr);
            EXPECT_EQ(owner->GetLightComponent(), light);
            EXPECT_EQ(light->GetName(), String("TorchLight"));
            EXPECT_EQ(light->GetLightType(), 5);
            EXPECT_EQ(light->GetFlags(), LightComponent::FlagDiffuse | LightComponent::FlagSpecular);
            EXPECT_FLOAT_EQ(light->GetColor().x, 93333.336f);
            EXPECT_FLOAT_EQ(light->GetColor().y, 57254.906f);
            EXPECT_FLOAT_EQ(light->GetLightPosition().z, 8.86f);
            EXPECT_FLOAT_EQ(light->GetRanges().w, 900.0f);
        }
        scene.DestroyAllObjects();
        scene.Flush(true);
    }
}

// The torch's intensity is 0.7 at t = 0 and stays within 0.4 to 1.0; each tick moves the torch's own clock on and
// sets the intensity for it. A torch starts at a random time below 7 s, drawn from the generator: the same draw
// gives the same flicker, and two torches loaded one after the other start apart and do not flicker in step.
TEST_F(ProgrammerLightControlTest, TheFlickerDependsOnlyOnEachTorchsOwnClock)
{
    EXPECT_FLOAT_EQ(ProgrammerLightControlComponent::ComputeTorchIntensity(0.0f), 0.7f);
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int step = 0; step < 20000; ++step) {
        const float intensity = ProgrammerLightControlComponent::ComputeTorchIntensity(step * 0.01f);
        lowest = std::fmin(lowest, intensity);
        highest = std::fmax(highest, intensity);
    }
    EXPECT_GE(lowest, 0.4f - 1e-5f);
    EXPECT_LE(highest, 1.0f + 1e-5f);
    EXPECT_LT(lowest, 0.5f) << "it wanders over most of its range";
    EXPECT_GT(highest, 0.9f);

    const std::string keys = "LightEffect = TorchFlicker\n";
    GlobalRandom::Seed(1234);
    ProgrammerLightControlComponent* const first = ProgrammerLightTestLoadTorch(*scene.CreateObject(String("TorchA")), keys);
    ProgrammerLightControlComponent* const second = ProgrammerLightTestLoadTorch(*scene.CreateObject(String("TorchB")), keys);
    GlobalRandom::Seed(1234);
    ProgrammerLightControlComponent* const again = ProgrammerLightTestLoadTorch(*scene.CreateObject(String("TorchC")), keys);
    ASSERT_TRUE(first && second && again);
    for (const auto* const torch : {first, second, again}) {
        EXPECT_GE(torch->GetTime(), 0.0f);
        EXPECT_LT(torch->GetTime(), ProgrammerLightControlComponent::TorchStartSpread);
    }
    EXPECT_FLOAT_EQ(again->GetTime(), first->GetTime());
    EXPECT_GT(std::fabs(second->GetTime() - first->GetTime()), 1e-3f);

    first->SetTime(0.0f);
    first->Tick(0.0f);
    EXPECT_FLOAT_EQ(first->GetLight()->GetIntensity(), 0.7f);
    const float secondStart = second->GetTime();
    for (int frame = 0; frame < 3; ++frame) {
        first->Tick(0.25f);
        second->Tick(0.25f);
    }
    EXPECT_FLOAT_EQ(first->GetTime(), 0.75f);
    EXPECT_FLOAT_EQ(first->GetLight()->GetIntensity(), ProgrammerLightControlComponent::ComputeTorchIntensity(0.75f));
    EXPECT_FLOAT_EQ(second->GetLight()->GetIntensity(),
                    ProgrammerLightControlComponent::ComputeTorchIntensity(secondStart + 0.75f));
    EXPECT_NE(first->GetLight()->GetIntensity(), second->GetLight()->GetIntensity());
}

// A light that is no longer the owner's (replaced by another) is left alone: the tick does not touch it.
TEST_F(ProgrammerLightControlTest, ATorchWhoseLightWasReplacedLeavesTheNewLightAlone)
{
    ProgrammerLightControlComponent* const torch =
        ProgrammerLightTestLoadTorch(*scene.CreateObject(String("Torch")), "LightEffect=TorchFlicker\n");
    ASSERT_NE(torch, nullptr);
    Object* const owner = torch->GetOwner();
    owner->RemoveLightComponent();
    auto* const other = new PointLightComponent(LevelLightRecord());
    owner->SetLightComponent(other);
    torch->Tick(0.5f);
    EXPECT_EQ(torch->GetLight(), nullptr);
    EXPECT_FLOAT_EQ(other->GetIntensity(), 1.0f);
}

// A light record left at its defaults is a directional light (type 4) pointing down with the 43 and 45 degree cones.
TEST(LightRecordTest, ADefaultRecordMakesADirectionalLight)
{
    const LevelLightRecord record;
    EXPECT_EQ(record.type, 4);
    EXPECT_EQ(record.flags, 0);
    EXPECT_FLOAT_EQ(record.direction.z, -1.0f);
    EXPECT_FLOAT_EQ(record.attenuation.z, 1.0f);
    EXPECT_NEAR(record.coneAngles.x, 43.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(record.coneAngles.y, 45.0f * 0.017453292f, 1e-6f);
    EXPECT_FLOAT_EQ(record.ranges.x, 1.0f);
}

// "Objects" is a list of parenthesised attachments, each with its own file, bone and offsets, kept in order; no key,
// or a list whose parentheses do not balance, gives none. An object that already has a dependency component gets
// no second one from the factory.
TEST_F(ProgrammerLightControlTest, AttachedObjectsReadTheirListAndJoinOnlyOnce)
{
    auto* const carrier = MakeLevelComponent<CorvaneDependencyComponent>(
        scene, "Cart",
        "Objects = (QuenFile=Levels\\\\Sample\\\\Flag.quen, TargetBone=Mast, PositionOffset=0 0 40), "
        "(QuenFile=Levels\\\\Sample\\\\Lamp.quen, TargetBone=Hook, PositionOffset=10 0 5, RotationOffset=0 0 90)\n");
    ASSERT_NE(carrier, nullptr);
    ASSERT_EQ(carrier->GetAttachmentCount(), 2u);
    EXPECT_EQ(carrier->GetAttachment(0).targetBone, String("Mast"));
    EXPECT_FLOAT_EQ(carrier->GetAttachment(0).positionOffset.z, 40.0f);
    EXPECT_TRUE(carrier->GetAttachment(0).objectFile.IsValid());
    EXPECT_EQ(carrier->GetAttachment(1).targetBone, String("Hook"));
    EXPECT_FLOAT_EQ(carrier->GetAttachment(1).positionOffset.x, 10.0f);
    EXPECT_FALSE(carrier->GetAttachment(0).objectFile == carrier->GetAttachment(1).objectFile);

    for (const char* const keys : {"", "Objects = (QuenFile=Levels\\\\Sample\\\\Flag.quen\n"}) {
        SCOPED_TRACE(keys);
        auto* const empty = MakeLevelComponent<CorvaneDependencyComponent>(scene, "Post", keys);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->GetAttachmentCount(), 0u);
        empty->OnPostLoad();
        EXPECT_EQ(empty->GetCreatedObjectCount(), 0u);
    }

    Object* const owner = carrier->GetOwner();
    EXPECT_EQ(CorvaneDependencyComponent::CreateForLevelObject(*owner), nullptr);
    Object* const plain = scene.CreateObject(String("Plain"));
    plain->AddComponent(new DependencyComponent());
    EXPECT_EQ(CorvaneDependencyComponent::CreateForLevelObject(*plain), nullptr);
}

} // namespace
} // namespace Kestrum::Test
