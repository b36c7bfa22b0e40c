/*
 * Runs the draw commands of models and directional lights on an off-screen device and then reads
 * back the effect parameters they have set; no picture is looked at. Each test compiles a small
 * effect from source, wraps it in an Effect and executes the command through a command stream. The
 * first test is about parameter handles: they must belong to the effect now in use, even when it
 * sits at the address of an earlier one. The second compares a light's shadow matrix with one
 * computed in the test.
 */
#include "core/math/Matrix4D.h"
#include "platform/gfx/GfxEffect.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/draw/Camera.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/SubmitDraw.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/engine/EngineTestSupport.h"
#include "world/components/DirectionalLightComponent.h"
#include "world/components/ModelComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Being constexpr, this is ready before the strings below are built from it at start-up. Doubled
// braces enclose the shader source, single ones the technique and the pass.
constexpr const char* Vertex = "vertex {{ layout(location = KESTRUM_POSITION) in vec3 p; "
                               "void main() { gl_Position = vec4(p, 1.0); } }}\n";

// The model's fade and colour; the second effect declares two other parameters first, so that its handles
// of those two differ from the first's.
const std::string FirstModelEffect = std::string("parameter float Fade : kestrum_Fade;\n"
                                                 "parameter float4 Colour : kestrum_EffectColor;\n"
                                                 "technique T { pass P {\n") +
                                     Vertex +
                                     "fragment {{ out vec4 c; void main() { c = Colour * Fade; } }} } }\n";
const std::string SecondModelEffect = std::string("parameter float4 Other : kestrum_Other;\n"
                                                  "parameter float Dim : kestrum_Dim;\n"
                                                  "parameter float Fade : kestrum_Fade;\n"
                                                  "parameter float4 Colour : kestrum_EffectColor;\n"
                                                  "technique T { pass P {\n") +
                                      Vertex +
                                      "fragment {{ out vec4 c; void main() { c = Colour * Fade * Dim + Other; } }} } }\n";
// Expected exists only for the test, which stores its own matrix there. Both matrices are then
// read back in the same way, so the storage layout cannot cause a difference.
const std::string LightEffect = std::string("parameter float4x4 Shadow : kestrum_LightShadowTransform;\n"
                                            "parameter float4x4 Expected : kestrum_TestExpected;\n"
                                            "technique T { pass P {\n") +
                                Vertex +
                                "fragment {{ out vec4 c; void main() { c = Shadow * Expected[0]; } }} } }\n";

// An off-screen device; effects are compiled from source and drawn through a command stream.
class DrawCallbackParameterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user directory is set before the device starts, so that it points into the temporary
        // folder.
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String("draw parameter test"), 0, nullptr, error)) << error.CStr();
    }

    // Compiles the source and creates the native effect, which callers hand to an Effect. EXPECT
    // is used because gtest's ASSERT macros need a function that returns void; after a failure the
    // result may be null.
    Gfx::Effect* Compile(const std::string& source)
    {
        std::vector<std::uint8_t> compiled;
        std::string errors;
        EXPECT_TRUE(Gfx::CompileEffectSource(source.data(), static_cast<std::uint32_t>(source.size()), {}, nullptr,
                                             compiled, errors))
            << errors;
        Gfx::Effect* const effect = Gfx::Effect::Create(m_device.GetGfxDevice(), compiled.data(),
                                                        static_cast<std::uint32_t>(compiled.size()), errors);
        EXPECT_NE(effect, nullptr) << errors;
        return effect;
    }

    // Runs the command for the data with the effect current (and the viewer, when given).
    static void Run(Effect& effect, RenderCommand command, const void* data, const IPoseable* viewer = nullptr)
    {
        // Builds a single branch: the effect, then the viewer if there is one, then the command.
        // Each entry is a child of the one before, so the command runs with the effect and the
        // camera already set. The stream holds bare addresses, so the objects must live until
        // Execute returns.
        RenderCommandStream stream;
        std::uint16_t parent =
            stream.AddChild(0, &RenderCommands::SetEffect, reinterpret_cast<std::uintptr_t>(&effect), 0.0f);
        if (viewer)
            parent = stream.AddChild(parent, &RenderCommands::CameraParameters,
                                     reinterpret_cast<std::uintptr_t>(viewer), 0.0f);
        // The command receives only an address and has to know the type behind it, so the caller
        // must pass a pointer to exactly the type that command draws.
        stream.AddChild(parent, command, reinterpret_cast<std::uintptr_t>(data), 0.0f);
        stream.Execute();
    }

    static std::vector<float> Read(const Effect& effect, const char* name, std::uint32_t count)
    {
        // The values start at -1, which no test expects, so elements that were never filled cannot
        // pass for a result.
        std::vector<float> values(count, -1.0f);
        const Gfx::Effect& native = *effect.GetNativeEffect();
        // Parameters are looked up by their declared name, such as Fade, not by the kestrum_ name
        // after the colon.
        EXPECT_TRUE(native.GetFloatArray(native.GetParameterByName(name), values.data(), count)) << name;
        return values;
    }

    FileTestSupport::TemporaryFolder m_folder;
    // The folder is declared first because the paths are built from it; it is also destroyed last,
    // after the device.
    FileTestSupport::ScopedGamePaths m_paths{m_folder};
    D3D9Device m_device;
};

TEST_F(DrawCallbackParameterTest, AnEffectMadeWhereAFreedOneLivedGetsItsOwnHandles)
{
    ModelComponent model(String("Model"));
    model.SetFade(0.75f);
    model.SetEffectColour(Vector4D(0.25f, 0.5f, 1.0f, 1.0f));

    // Both effects live in the same storage in turn, so the second has the first one's address.
    alignas(Effect) unsigned char storage[sizeof(Effect)];
    // Placement new puts the effect into the local buffer, which is what lets the second one take
    // the same address.
    Effect* const first = ::new (storage) Effect(Compile(FirstModelEffect), String("First"), 0);
    Run(*first, &ModelComponent::DrawModel, &model);
    EXPECT_EQ(Read(*first, "Fade", 1)[0], 0.75f);
    // The serial has to be saved now, because the object is gone after the next line.
    const std::uint64_t firstSerial = first->GetSerial();
    // Storage filled by placement new is not deleted, so the destructor is called by hand, and
    // before the buffer is used again.
    first->~Effect();

    Effect* const second = ::new (storage) Effect(Compile(SecondModelEffect), String("Second"), 0);
    // The test means something only if the address really is the same.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    // The serial tells the two effects apart where the address cannot.
    EXPECT_NE(second->GetSerial(), firstSerial);
    Run(*second, &ModelComponent::DrawModel, &model);
    EXPECT_EQ(Read(*second, "Fade", 1)[0], 0.75f);
    EXPECT_EQ(Read(*second, "Colour", 4), (std::vector<float>{0.25f, 0.5f, 1.0f, 1.0f}));
    // Dim and Other come first in this effect, where Fade and Colour stood in the earlier one.
    // That they are still zero shows that nothing was written through the earlier effect's
    // handles.
    EXPECT_EQ(Read(*second, "Dim", 1)[0], 0.0f);
    EXPECT_EQ(Read(*second, "Other", 4), (std::vector<float>(4, 0.0f)));

    // Another model drawn with the same effect takes the values it brings.
    ModelComponent faded(String("Faded"));
    faded.SetFade(0.25f);
    // The effect is unchanged but the model is new, so the values have to be set again: Fade goes
    // from 0.75 to 0.25.
    Run(*second, &ModelComponent::DrawModel, &faded);
    EXPECT_EQ(Read(*second, "Fade", 1)[0], 0.25f);
    second->~Effect();
}

TEST_F(DrawCallbackParameterTest, AShadowedDirectionalLightWithoutAShadowTargetBiasesFor512By512)
{
    LevelLightRecord record;
    record.name = String("Sun");
    record.type = 1;
    record.flags = static_cast<std::int32_t>(LightComponent::FlagShadow | LightComponent::FlagDiffuse);
    record.colour = Vector4D(1.0f, 1.0f, 1.0f, 1.0f);
    DirectionalLightComponent light(record);
    Camera viewer;
    // A position off every axis makes the view matrix far from the identity, so leaving it out
    // would show in the comparison.
    viewer.SetPosition(Vector3D(3.0f, -2.0f, 7.0f));
    viewer.LookAt(Vector3D(0.0f, 0.0f, 0.0f));

    SharedPtr<Effect> effect(new Effect(Compile(LightEffect), String("Light"), 0));
    // No pass draws, so none offers a shadow target. The light's view-projection is still the identity.
    Run(*effect, &DirectionalLightComponent::DrawLight, &light, &viewer);
    // With no shadow target to take a size from, the light is expected to assume 512 by 512.
    const Matrix4D bias = LightComponent::CreateBiasMatrix(512.0f, 512.0f);
    // Read from right to left: the inverse view takes a point from view space back to the world,
    // the light's identity changes nothing, and the bias moves the result into texture
    // coordinates. The orthonormal inverse is enough because a view matrix holds only a rotation
    // and a translation.
    effect->GetParameterHandle(HString("kestrum_TestExpected"))
        .SetMatrix4D(bias * viewer.GetViewMatrix().OrthonormalInverse());
    const std::vector<float> shadow = Read(*effect, "Shadow", 16);
    const std::vector<float> expected = Read(*effect, "Expected", 16);
    for (std::uint32_t index = 0; index < 16; ++index)
        EXPECT_NEAR(shadow[index], expected[index], 1e-5f) << index;
    // The bias's own translation: half a texel of a 512-texel side.
    EXPECT_FLOAT_EQ(bias.GetTranslation().x, 0.5f + 0.5f / 512.0f);
    // 0.5 / 512 is 0.0009765625, so the centre of the light's view lands at 0.5009765625 on both
    // axes.
    EXPECT_FLOAT_EQ(bias.GetTranslation().y, 0.5f + 0.5f / 512.0f);
}

} // namespace
} // namespace Kestrum
