/*
 * Runs light control effects against real objects and checks what they do to the object's light.
 * SetUp compiles two small banks and loads them into a runtime manager; a test then creates an
 * object, passes its handle as the effect's user data and steps time with Update. On each step the
 * curves set the light's colour and intensity. An object may also carry a component that lists the
 * controls acting on it, through which they can be advanced or stopped together.
 */
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxLightControl.h"
#include "fx/engine/FxLightControlComponent.h"
#include "fx/engine/FxUserData.h"
#include "tests/fx/runtime/FxTestSupport.h"
#include "world/components/LightComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

// Red to blue and intensity 2 to 4 over the component's two seconds.
constexpr const char* LightBank = R"(
    bank Lights
    type LightControl { property Color IntegerKeyFrame default { 0 0xFFFF0000 1 0xFF0000FF }
                        property IntensityMultiplier FloatKeyFrame default linear { 0 2 1 4 } }
    fx Fade id 1 duration 2 { component LightControl start 0 end 2 }
    fx Pulse id 2 duration 3 { phase A 1 repeat -1
                               phase B 1
                               phase C 1
                               component LightControl start 0 end 3
                               component LightControl start 0 end 3 })";

// A light control whose type binds neither curve.
constexpr const char* BareBank = R"(
    bank Bare
    type LightControl { }
    fx Plain id 3 duration 1 { component LightControl start 0 end 1 })";

// The factory is a member, so it exists before SetUp creates the manager and is destroyed after
// TearDown has removed it.
class FxLightControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because objects take their handles from this table.
        HandleTable::Create();
        m_lightImage = FxTest::BuildImage(LightBank);
        m_bareImage = FxTest::BuildImage(BareBank);
        m_manager = Lumora::CreateManager();
        ASSERT_TRUE(m_manager->LoadBank(m_lightImage.data(), m_lightImage.size()));
        ASSERT_TRUE(m_manager->LoadBank(m_bareImage.data(), m_bareImage.size()));
    }
    void TearDown() override
    {
        // The manager goes first, ending effects while the objects they drive still exist; the
        // objects follow, and the handle table goes last.
        Lumora::DestroyManager(m_manager);
        m_objects.clear();
        HandleTable::Destroy();
    }

    Object& AddLitObject(bool withControls)
    {
        // Each object has its own allocation, so references returned earlier stay valid when the
        // list grows.
        m_objects.push_back(std::make_unique<Object>());
        Object& object = *m_objects.back();
        LevelLightRecord record;
        record.name = String("Lamp");
        record.type = 2;
        record.flags = 2;
        // Unlike any colour the effects set, so a light that was left alone can be told from one
        // that was driven.
        record.colour = Vector4D(0.1f, 0.2f, 0.3f, 1.0f);
        object.SetLightComponent(LightComponent::Create(record));
        if (withControls)
            object.AddComponent(new FxLightControlComponent());
        return object;
    }

    // The cast is unchecked and the result dereferenced, so use it just for objects that have a
    // light.
    static LightComponent& LightOf(const Object& object)
    {
        return *static_cast<LightComponent*>(object.GetLightComponent());
    }

    // Looks at the first attachment alone, which is enough because AddLitObject attaches nothing
    // else. Null if there is none or it is of another type.
    static FxLightControlComponent* ControlsOf(const Object& object)
    {
        return object.GetAttachmentCount() ? dynamic_cast<FxLightControlComponent*>(object.GetAttachment(0)) : nullptr;
    }

    FxTest::RecordingErrorHandler m_errors;
    FxFactory<FxLightControl> m_factory;
    std::vector<std::uint8_t> m_lightImage;
    std::vector<std::uint8_t> m_bareImage;
    Lumora::Manager* m_manager = nullptr;
    std::vector<std::unique_ptr<Object>> m_objects;
};

TEST_F(FxLightControlTest, TheCurvesDriveTheLightsColourAndIntensity)
{
    Object& lamp = AddLitObject(true);
    FxObjHandleData data(lamp.GetHandle());
    Lumora::FxInstance fx = m_manager->CreateFx("Fade", ToFxUserData(&data));
    ASSERT_TRUE(fx.IsValid());
    // The control joins the list on creation, before any update.
    EXPECT_EQ(ControlsOf(lamp)->GetControlCount(), 1u);
    m_manager->Update(1.0f);
    // Half way: red 255 - trunc(127.5) = 128, blue trunc(127.5) = 127, intensity 3.
    const LightComponent& light = LightOf(lamp);
    EXPECT_FLOAT_EQ(light.GetColor().x, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(light.GetColor().y, 0.0f);
    EXPECT_FLOAT_EQ(light.GetColor().z, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(light.GetColor().w, 1.0f);
    EXPECT_FLOAT_EQ(light.GetIntensity(), 3.0f);
    // Colour times intensity, about 1.51 here, so the product is not clamped to 1.
    EXPECT_FLOAT_EQ(light.GetEffectiveColor().x, 3.0f * 128.0f / 255.0f);

    // When the effect ends its control leaves the list; the light keeps the last values.
    m_manager->Update(1.5f);
    // 2.5 s have passed in an effect of two seconds.
    EXPECT_FALSE(fx.IsValid());
    EXPECT_EQ(ControlsOf(lamp)->GetControlCount(), 0u);
    EXPECT_GT(light.GetIntensity(), 3.0f);
}

// The lamp starts at 0.1, 0.2, 0.3, so white shows that the control wrote its fallback values. It
// has no control list either, which shows that the light is driven without one.
TEST_F(FxLightControlTest, UnboundCurvesGiveOpaqueWhiteAtOne)
{
    Object& lamp = AddLitObject(false);
    FxObjHandleData data(lamp.GetHandle());
    Lumora::FxInstance fx = m_manager->CreateFx("Plain", ToFxUserData(&data));
    ASSERT_TRUE(fx.IsValid());
    m_manager->Update(0.5f);
    const LightComponent& light = LightOf(lamp);
    EXPECT_EQ(light.GetColor().x, 1.0f);
    EXPECT_EQ(light.GetColor().z, 1.0f);
    EXPECT_EQ(light.GetColor().w, 1.0f);
    EXPECT_EQ(light.GetIntensity(), 1.0f);
}

TEST_F(FxLightControlTest, NoObjectOrNoLightChangesNothing)
{
    Lumora::FxInstance orphan = m_manager->CreateFx("Fade", nullptr);
    ASSERT_TRUE(orphan.IsValid());
    // Built by hand, since AddLitObject would give it a light.
    m_objects.push_back(std::make_unique<Object>());
    Object& dark = *m_objects.back();
    FxObjHandleData data(dark.GetHandle());
    Lumora::FxInstance unlit = m_manager->CreateFx("Fade", ToFxUserData(&data));
    m_manager->Update(0.5f);
    m_manager->Update(0.5f);
    // One second of two has passed, so both effects must still be playing, with nothing to act on.
    EXPECT_TRUE(orphan.IsValid());
    EXPECT_TRUE(unlit.IsValid());
    EXPECT_EQ(dark.GetLightComponent(), nullptr);
}

TEST_F(FxLightControlTest, TheObjectsControlsAdvanceEachFxOnceAndStopThemAtShutdown)
{
    Object& lamp = AddLitObject(true);
    FxLightControlComponent& controls = *ControlsOf(lamp);
    FxObjHandleData data(lamp.GetHandle());
    Lumora::FxInstance pulse = m_manager->CreateFx("Pulse", ToFxUserData(&data));
    ASSERT_TRUE(pulse.IsValid());
    // Both components belong to one effect, yet each has its own entry.
    EXPECT_EQ(controls.GetControlCount(), 2u);
    // Null is ignored both when adding and when removing, so the count stays at 2.
    controls.AddControl(nullptr);
    controls.RemoveControl(nullptr);
    EXPECT_EQ(controls.GetControlCount(), 2u);

    m_manager->Update(0.5f);
    controls.LeavePhase(true, true);
    // Two components of one Fx: one step, from A to B.
    EXPECT_EQ(pulse.GetPhaseIndex(), 1u);
    EXPECT_TRUE(pulse.GetRepeatsDisabled());

    controls.BeginShutdown();
    EXPECT_EQ(controls.GetControlCount(), 0u);
    m_manager->Update(0.1f);
    // At 0.6 s of three the effect would still be playing by itself, so its end comes from the
    // shutdown.
    EXPECT_FALSE(pulse.IsValid());

    // Without the object's controls the effect still drives the light, and shutting the object down
    // does not stop it.
    Object& plain = AddLitObject(false);
    FxObjHandleData plainData(plain.GetHandle());
    Lumora::FxInstance fade = m_manager->CreateFx("Fade", ToFxUserData(&plainData));
    plain.BeginShutdown();
    m_manager->Update(1.0f);
    EXPECT_TRUE(fade.IsValid());
    // 3 is the halfway value of the curve from 2 to 4, reached after the object was shut down.
    EXPECT_FLOAT_EQ(LightOf(plain).GetIntensity(), 3.0f);
}

} // namespace
} // namespace Kestrum
