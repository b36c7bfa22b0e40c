#include "RenderTestSupport.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "render/device/Texture.h"
#include "render/draw/RenderPass.h"
#include "render/particles/PrecipitationRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

// The shipped precipitation effect drawn by the renderer's precipitation root straight onto the back buffer,
// over a black clear: a pose pass moves the layers, the next pass draws them.
class PrecipitationReadBackTest : public RenderFixture<> {
protected:
    void SetUp() override
    {
        // The renderer makes its precipitation root, which loads the effect, as it is created.
        WriteSampleEffects({"EnvironmentalEffects/Precipitation.fx", "Engine/Common.fxh"});
        WriteConfiguration(PassesOnlyConfiguration(
            "[PrecipitationPose]\nPassRootType=PrecipitationRenderer\nPrePose=true\n"
            "PoseableGroups=PostProcess\n"
            "[Precipitation]\nPassRootType=PrecipitationRenderer\nClearFlags=Color, Depth\n"
            "ClearColor=0 0 0 1\nPassEffectTechnique=Main\nPoseableGroups=PostProcess\n"));
        GlobalRandom::Seed(7);
        ASSERT_NO_FATAL_FAILURE(StartRenderer("precipitation read-back test"));
        Configure();
        ASSERT_EQ(m_renderer->GetPassCount(), 2u);
        ASSERT_TRUE(m_renderer->GetPass(0)->IsValid());
        ASSERT_TRUE(m_renderer->GetPass(1)->IsValid());
        m_precipitation = dynamic_cast<PrecipitationRenderer*>(m_renderer->GetPrecipitationRenderer());
        ASSERT_NE(m_precipitation, nullptr);

        // Orange streaks, so the texture's colour is what shows.
        m_texture = m_device.CreateTexture(String("Streak"), 1, 1, 1, PixelFormats::A8R8G8B8);
        ASSERT_NE(m_texture, nullptr);
        TextureLockInfo info;
        ASSERT_TRUE(m_texture->Lock(0, 0, info));
        info.SetPixel(0, 0, Vector4D(1.0f, 0.5f, 0.0f, 1.0f));
        m_texture->Unlock(0);

        m_camera.SetPerspective(Pi / 2.0f, 4.0f / 3.0f, 10.0f, 10000.0f);
        m_camera.SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
        m_camera.LookAt(Vector3D(0.0f, 100.0f, 0.0f));
        m_precipitation->SetCamera(&m_camera);
    }
    void TearDown() override
    {
        if (m_precipitation)
            m_precipitation->SetCamera(nullptr);
        delete m_texture;
        StopRenderer();
    }

    PrecipitationSettings MakeSettings(float alpha, float density) const
    {
        PrecipitationSettings settings;
        settings.alpha = alpha;
        settings.cameraMovementFactor = 0.1f;
        settings.density = density;
        settings.fallVelocity = -400.0f;
        settings.forwardOffset = 0.0f;
        settings.length = 4.0f;
        settings.subImageCount = 1;
        settings.texture = TextureHandle(m_texture);
        settings.turbulence = 50.0f;
        settings.width = 0.5f;
        return settings;
    }

    struct Coverage {
        std::uint32_t streak = 0;  // the texture's colour at the settings' alpha
        std::uint32_t clear = 0;   // untouched black
        std::uint32_t other = 0;   // overlaps and edges
    };

    // Draws a frame with the settings and sorts the back buffer's pixels; streak pixels are those of the
    // orange texture at the given alpha over black.
    Coverage DrawAndCount(const PrecipitationSettings& settings)
    {
        m_precipitation->SetSettings(settings);
        DrawFrame();
        const std::vector<std::uint8_t> pixels = ReadBackBuffer();
        Coverage coverage;
        const float red = 255.0f * settings.alpha;
        const float green = 127.5f * settings.alpha;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            if (pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 0)
                ++coverage.clear;
            else if (Abs(pixels[i] - red) <= 2.0f && Abs(pixels[i + 1] - green) <= 2.0f && pixels[i + 2] == 0)
                ++coverage.streak;
            else
                ++coverage.other;
        }
        return coverage;
    }

    PrecipitationRenderer* m_precipitation = nullptr;
    D3D9Texture2d* m_texture = nullptr;
};

TEST_F(PrecipitationReadBackTest, StreaksShowInTheTexturesColourAndFollowAlphaAndDensity)
{
    const Coverage full = DrawAndCount(MakeSettings(1.0f, 15.0f));
    const std::uint32_t total = full.streak + full.clear + full.other;
    // Rain over part of the frame, with black between the streaks.
    EXPECT_GT(full.streak, total / 100) << full.streak << " of " << total;
    EXPECT_GT(full.clear, total / 10);

    // Half the alpha blends the same streaks half way to the clear colour.
    const Coverage half = DrawAndCount(MakeSettings(0.5f, 15.0f));
    EXPECT_GT(half.streak, total / 100);

    // Fewer layers, fewer streaks.
    const Coverage light = DrawAndCount(MakeSettings(1.0f, 2.0f));
    EXPECT_GT(light.streak, 0u);
    EXPECT_LT(light.streak, full.streak);

    // No alpha or no density: the frame stays clear.
    for (const PrecipitationSettings& settings : {MakeSettings(0.0f, 15.0f), MakeSettings(1.0f, 0.0f)}) {
        const Coverage none = DrawAndCount(settings);
        EXPECT_EQ(none.clear, total) << settings.alpha << " " << settings.density;
    }
}

// A level's weather ends with it: the global reset the level flow runs gives the renderer default settings.
TEST_F(PrecipitationReadBackTest, TheGlobalResetEndsTheWeather)
{
    const Coverage rain = DrawAndCount(MakeSettings(1.0f, 15.0f));
    ASSERT_GT(rain.streak, 0u);
    const std::uint32_t total = rain.streak + rain.clear + rain.other;

    m_renderer->ResetGlobalMaterialParameters();
    const PrecipitationSettings& settings = m_precipitation->GetSettings();
    EXPECT_EQ(settings.alpha, 0.0f);
    EXPECT_FLOAT_EQ(settings.cameraMovementFactor, 0.1f);
    EXPECT_EQ(settings.density, 0.0f);
    EXPECT_EQ(settings.fallVelocity, 0.0f);
    EXPECT_EQ(settings.length, 0.0f);
    EXPECT_EQ(settings.subImageCount, 1u);
    EXPECT_TRUE(settings.texture.IsEmpty());
    EXPECT_EQ(settings.turbulence, 0.0f);
    EXPECT_EQ(settings.width, 0.0f);
    EXPECT_FALSE(m_precipitation->IsVisible());

    DrawFrame();
    const std::vector<std::uint8_t> pixels = ReadBackBuffer();
    std::uint32_t clear = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        clear += pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 0 ? 1u : 0u;
    EXPECT_EQ(clear, total);
}

// The layers fall between frames: the same settings drawn a frame later put the streaks elsewhere.
TEST_F(PrecipitationReadBackTest, StreaksMoveFromFrameToFrame)
{
    const PrecipitationSettings settings = MakeSettings(1.0f, 4.0f);
    m_precipitation->SetSettings(settings);
    std::vector<std::uint8_t> frames[2];
    for (std::vector<std::uint8_t>& frame : frames) {
        DrawFrame();
        frame = ReadBackBuffer();
        ASSERT_FALSE(frame.empty());
    }
    std::uint32_t changed = 0;
    for (std::size_t i = 0; i < frames[0].size(); i += 4)
        changed += frames[0][i] != frames[1][i] ? 1u : 0u;
    EXPECT_GT(changed, 1000u);
}

} // namespace
} // namespace Kestrum
