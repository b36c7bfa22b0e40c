#include "RenderTestSupport.h"

#include "render/device/Texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

// The shipped render files of configurations with weather, with passes that only clear: the G-buffer to a
// chosen value and the scene to (0.2, 0.4, 0.6), which the shipped composite of the weather passes then
// draws to the back buffer through the renderer's global fog, grade and tint.
class GradedCompositeReadBackTest : public RenderFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartRenderer("graded composite read-back test"));
        WriteSampleEffects({"Renderer/GradedComposite.fx"});
        FrameUnitSquare(m_camera);
        UseCameraRoot("SceneCamera", m_camera);
        RenderScene::SetCurrent(&m_scene);
    }
    void TearDown() override
    {
        if (m_renderer)
            m_renderer->ResetGlobalMaterialParameters();
        delete m_lut;
        StopRenderer();
    }

    // The G-buffer clear colour ("red green blue alpha"): albedo, view-space position and normal all take it.
    void ConfigureWithGBuffer(const std::string& gbufferClear)
    {
        ConfigurationFiles files;
        for (const char* name : {"Renderer.ini", "RenderDevice.ini", "DepthStencilSurfaces.ini", "RenderTargets.ini",
                                 "RenderSurfaces.ini", "RenderPassMaterials.ini"})
            files[name] = ReadSampleEffect(std::string("../../Config/Renderer/") + name);
        const std::string weather = ReadSampleEffect("../../Config/Renderer/RenderPassesWeather.ini");
        const std::size_t composite = weather.find("[Composite]");
        ASSERT_NE(composite, std::string::npos);
        files["RenderPassesWeather.ini"] =
            "[GBuffer]\nPassRootType=SceneCamera\nSurface=GBuffer\nClearFlags=Color, Depth\nClearColor=" +
            gbufferClear +
            "\nEffectTechniques=GBuffer\nPoseableGroups=GBuffer\nResolveTarget0=true\nResolveTarget1=true\nResolveTarget2=true\n"
            "[Scene]\nPassRootType=SceneCamera\nSurface=Scene\nClearFlags=Color, Depth, Stencil\n"
            "ClearColor=0.2 0.4 0.6 1.0\nPassEffectTechnique=Opaque\nPoseableGroups=Opaque\nResolveTarget0=true\n" +
            weather.substr(composite);
        WriteConfiguration(files);
        Configure("Renderer", "WeatherConfig");
        ASSERT_EQ(m_renderer->GetPassCount(), 3u);
        for (std::uint32_t index = 0; index < 3; ++index)
            ASSERT_TRUE(m_renderer->GetPass(index)->IsValid()) << index;
    }

    // A look-up table of size x size x size entries laid out as the campfire grade is: size slices of
    // size x size side by side, red across a slice, green down, blue from slice to slice. Each entry holds
    // (1 - red, blue, green).
    TextureHandle MakeSwappingLut(std::uint32_t size, std::uint32_t rows)
    {
        m_lut = m_device.CreateTexture(String("Lut"), size * size, rows, 1, PixelFormats::A8R8G8B8);
        EXPECT_NE(m_lut, nullptr);
        if (!m_lut)
            return TextureHandle();
        TextureLockInfo info;
        EXPECT_TRUE(m_lut->Lock(0, 0, info));
        const float step = 1.0f / static_cast<float>(size - 1);
        for (std::uint32_t y = 0; y < rows; ++y) {
            for (std::uint32_t x = 0; x < size * size; ++x) {
                const float red = static_cast<float>(x % size) * step;
                const float blue = static_cast<float>(x / size) * step;
                const float green = static_cast<float>(y) * step;
                info.SetPixel(x, y, Vector4D(1.0f - red, blue, green, 1.0f));
            }
        }
        m_lut->Unlock(0);
        return TextureHandle(m_lut);
    }

    void ExpectCentre(const int expected[3], const char* what)
    {
        DrawFrame();
        const Pixel pixel = ReadCentre();
        ASSERT_EQ(pixel.size(), 4u) << what;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_LE(std::abs(static_cast<int>(pixel[channel]) - expected[channel]), 3)
                << what << ": channel " << channel << " is " << static_cast<int>(pixel[channel]) << ", expected "
                << expected[channel];
    }

    OneObjectScene m_scene;
    D3D9Texture2d* m_lut = nullptr;
};

constexpr int SceneColour[3] = {51, 102, 153};

// With the renderer's defaults, the composite shows the scene as it is, geometry in the G-buffer or not.
TEST_F(GradedCompositeReadBackTest, TheDefaultsLeaveTheSceneUnchanged)
{
    for (const char* gbuffer : {"0 0 1 1", "0 0 0 0"}) {
        m_renderer->Reset();
        ASSERT_NO_FATAL_FAILURE(ConfigureWithGBuffer(gbuffer));
        m_renderer->ResetGlobalMaterialParameters();
        ExpectCentre(SceneColour, gbuffer);
    }
}

// A red fog over geometry one unit from the eye (the G-buffer's position (0, 0, 1)); the density counts per
// hundred units, the density range bounds how much of the scene shows through, the distance offset moves
// where the fog starts, and the fog thins with height above its offset.
TEST_F(GradedCompositeReadBackTest, FogMixesTheFogColourInByDistanceHeightAndDensityRange)
{
    struct Case {
        const char* what;
        const char* gbuffer;
        float density;
        Vector2D minMax;
        float distanceOffset;
        float heightFalloff;
        int expected[3];
    };
    const Case cases[] = {
        // e^-1 of the scene shows through.
        {"plain", "0 0 1 1", 100.0f, Vector2D(1.0f, 0.0f), 0.0f, 0.0f, {180, 38, 56}},
        {"no density is no fog", "0 0 1 1", 0.0f, Vector2D(0.0f, 0.0f), 0.0f, 0.0f, {51, 102, 153}},
        {"starts beyond the geometry", "0 0 1 1", 100.0f, Vector2D(1.0f, 0.0f), 1.0f, 0.0f, {51, 102, 153}},
        // A density range of (0.1, 0.25): at most a quarter fog, at least a tenth.
        {"at most the range's top", "0 0 1 1", 100.0f, Vector2D(0.9f, 0.75f), 0.0f, 0.0f, {102, 77, 115}},
        {"at least the range's bottom", "0 0 1 1", 1.0f, Vector2D(0.9f, 0.75f), 0.0f, 0.0f, {71, 92, 138}},
        // The ranges's ends in either order.
        {"range reversed", "0 0 1 1", 100.0f, Vector2D(0.75f, 0.9f), 0.0f, 0.0f, {102, 77, 115}},
        // The eye 5 above the fog's offset, the geometry 6: the density thins to e^-1.2 .. e^-1 of itself.
        {"thinner higher up", "0 0 1 1", 100.0f, Vector2D(1.0f, 0.0f), 0.0f, 0.2f, {109, 73, 110}},
        // Without geometry in the G-buffer only the range's least fog.
        {"background, least of the range", "0 0 0 0", 100.0f, Vector2D(0.9f, 0.75f), 0.0f, 0.0f, {71, 92, 138}},
        {"background, no range", "0 0 0 0", 100.0f, Vector2D(1.0f, 0.0f), 0.0f, 0.0f, {51, 102, 153}},
    };
    std::string configured;
    for (const Case& test : cases) {
        if (configured != test.gbuffer) {
            m_renderer->Reset();
            ASSERT_NO_FATAL_FAILURE(ConfigureWithGBuffer(test.gbuffer));
            configured = test.gbuffer;
        }
        m_renderer->ResetGlobalMaterialParameters();
        m_renderer->SetGlobalMaterialParameter(HString("FogColor"), Vector3D(1.0f, 0.0f, 0.0f));
        m_renderer->SetGlobalMaterialParameter(HString("FogGlobalDensity"), test.density);
        m_renderer->SetGlobalMaterialParameter(HString("FogDensityMinMax"), test.minMax);
        m_renderer->SetGlobalMaterialParameter(HString("FogDistanceOffset"), test.distanceOffset);
        m_renderer->SetGlobalMaterialParameter(HString("FogHeightFalloff"), test.heightFalloff);
        ExpectCentre(test.expected, test.what);
    }
}

// The look-up table turns (0.2, 0.4, 0.6) into (0.8, 0.6, 0.4) only while the flag is on and the table has
// the shape of one; the tint's alpha mixes its colour in after the grade.
TEST_F(GradedCompositeReadBackTest, TheLookUpTableAndTintGradeTheScene)
{
    ASSERT_NO_FATAL_FAILURE(ConfigureWithGBuffer("0 0 0 0"));
    struct Case {
        const char* what;
        bool useLut;
        std::uint32_t lutRows; // 0: no table
        Vector4D tint;
        int expected[3];
    };
    const Case cases[] = {
        {"graded", true, 8, Vector4D(0.0f, 0.0f, 0.0f, 0.0f), {204, 153, 102}},
        {"flag off", false, 8, Vector4D(0.0f, 0.0f, 0.0f, 0.0f), {51, 102, 153}},
        {"flag on, no table", true, 0, Vector4D(0.0f, 0.0f, 0.0f, 0.0f), {51, 102, 153}},
        {"table not of slices", true, 4, Vector4D(0.0f, 0.0f, 0.0f, 0.0f), {51, 102, 153}},
        {"tint half", false, 0, Vector4D(0.0f, 0.0f, 1.0f, 0.5f), {26, 51, 204}},
        {"tint without alpha", false, 0, Vector4D(1.0f, 1.0f, 1.0f, 0.0f), {51, 102, 153}},
        {"graded then tinted", true, 8, Vector4D(0.0f, 0.0f, 1.0f, 0.25f), {153, 115, 140}},
    };
    for (const Case& test : cases) {
        m_renderer->ResetGlobalMaterialParameters();
        delete m_lut;
        m_lut = nullptr;
        const TextureHandle lut = test.lutRows != 0 ? MakeSwappingLut(8, test.lutRows) : TextureHandle();
        m_renderer->SetGlobalMaterialParameter(HString("UseColorCorrectionLUT"), test.useLut);
        m_renderer->SetGlobalMaterialParameter(HString("ColorCorrectionLUT"), lut);
        m_renderer->SetGlobalMaterialParameter(HString("ColorCorrectionTintColor"), test.tint);
        ExpectCentre(test.expected, test.what);
    }
}

} // namespace
} // namespace Kestrum
