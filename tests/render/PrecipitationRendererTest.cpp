#include "core/math/GlobalRandom.h"
#include "render/particles/PrecipitationRenderer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace Kestrum {
namespace {

TEST(PrecipitationRenderer, NoiseAndWrapping)
{
    EXPECT_EQ(IntegerNoise(0), 1266122899);
    EXPECT_FLOAT_EQ(IntegerNoiseValue(0), 1266122899.0f / 1073741824.0f - 1.0f);
    // Integer points give the integer noise, halfway gives the mean.
    EXPECT_FLOAT_EQ(SmoothNoise1D(3 << 16), IntegerNoiseValue(3));
    EXPECT_NEAR(SmoothNoise1D((3 << 16) + 0x8000), 0.5f * (IntegerNoiseValue(3) + IntegerNoiseValue(4)), 1e-6f);
    EXPECT_FLOAT_EQ(SmoothNoise1D(-1 << 16), IntegerNoiseValue(-1));
    // The interpolation on its own: ends, middle, a quarter of the way (weight (1 - cos(pi / 4)) / 2).
    EXPECT_FLOAT_EQ(CosineInterpolate(2.0f, 6.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(CosineInterpolate(2.0f, 6.0f, 1.0f), 6.0f);
    EXPECT_FLOAT_EQ(CosineInterpolate(2.0f, 6.0f, 0.5f), 4.0f);
    EXPECT_NEAR(CosineInterpolate(2.0f, 6.0f, 0.25f), 2.0f + 4.0f * (1.0f - std::sqrt(0.5f)) / 2.0f, 1e-6f);
    // A quarter between two integer points is that interpolation of their noise values.
    EXPECT_FLOAT_EQ(SmoothNoise1D((5 << 16) + 0x4000), CosineInterpolate(IntegerNoiseValue(5), IntegerNoiseValue(6), 0.25f));
    const Vector3D wrapped = WrapToBox(Vector3D(-1.0f, 1600.0f, 700.0f), Vector3D(), Vector3D(1500, 1500, 1500));
    EXPECT_EQ(wrapped.x, 1500.0f);
    EXPECT_EQ(wrapped.y, 0.0f);
    EXPECT_EQ(wrapped.z, 700.0f);
}

TEST(PrecipitationRenderer, SettingsDriveTheLayersAndVisibility)
{
    GlobalRandom::Seed(1);
    PrecipitationRenderer renderer(nullptr);
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_EQ(renderer.GetSettings().cameraMovementFactor, 0.1f);
    EXPECT_EQ(renderer.GetSettings().subImageCount, 1u);
    for (std::uint32_t i = 0; i < PrecipitationRenderer::LayerCount; ++i) {
        const Vector4D& layer = renderer.GetLayerParameters(i);
        EXPECT_GE(layer.x, 0.0f);
        EXPECT_LT(layer.x, 1500.0f);
        EXPECT_GE(layer.w, 0.75f);
        EXPECT_LT(layer.w, 1.25f);
    }

    PrecipitationSettings settings;
    settings.alpha = 0.8f;
    settings.density = 4.7f;
    settings.fallVelocity = -100.0f;
    renderer.SetSettings(settings);
    EXPECT_TRUE(renderer.IsVisible());
    struct Step {
        float density;
        std::uint32_t layers;
    };
    const Step steps[] = {{4.7f, 4}, {0.5f, 0}, {-3.0f, 0}, {15.0f, 15}, {99.0f, 15}, {1e30f, 15}};
    for (const Step& step : steps) {
        settings.density = step.density;
        renderer.SetSettings(settings);
        renderer.MoveLayers(0.1f);
        EXPECT_EQ(renderer.GetActiveLayerCount(), step.layers) << step.density;
    }
    // Falling below the box floor wraps to its top: the offsets stay in the box.
    for (std::uint32_t i = 0; i < PrecipitationRenderer::LayerCount; ++i) {
        EXPECT_GT(renderer.GetLayerOffset(i).z, 1000.0f) << i;
        EXPECT_LE(renderer.GetLayerOffset(i).z, 1500.0f) << i;
    }

    // A phase at the top of the float range restarts from its start value.
    renderer.SetNoisePhase(Vector3D(FLT_MAX, 5.0f, FLT_MAX));
    renderer.MoveLayers(0.5f);
    EXPECT_EQ(renderer.GetNoisePhase().x, 0.0f);
    EXPECT_EQ(renderer.GetNoisePhase().y, 2505.0f);
    EXPECT_EQ(renderer.GetNoisePhase().z, 20000.0f);
}

} // namespace
} // namespace Kestrum
