#include "RenderTestSupport.h"

#include "render/device/Effect.h"
#include "render/device/RenderTarget.h"
#include "render/device/Texture.h"
#include "render/draw/Material.h"
#include "render/draw/RenderPass.h"
#include "render/particles/ParticleRenderer.h"
#include "render/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

class SampleEffectsReadBackTest : public RenderFixture<::testing::TestWithParam<const char*>> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartRenderer("sample effects read-back test"));
        WriteSampleEffects({"Particles/UnlitParticle.fx", "Engine/Common.fxh", "Renderer/Composite.fx"});
        if (m_sampleConfiguration) {
            // The game's render configuration as shipped, its surfaces the size of the back buffer, its scene
            // pass drawing for a camera of its own.
            ConfigurationFiles files;
            for (const char* name : {"Renderer.ini", "RenderDevice.ini", "DepthStencilSurfaces.ini", "RenderTargets.ini",
                                     "RenderSurfaces.ini", "RenderPassMaterials.ini", "RenderPasses.ini"})
                files[name] = ReadSampleEffect(std::string("../../Config/Renderer/") + name);
            WriteConfiguration(files);
            WriteSampleEffects({"Lights/DeferredLight.fx"});
            UseCameraRoot("SceneCamera", m_sceneCamera);
        } else {
            ConfigurationFiles files = SceneTargetConfiguration(
                "[ParticlesPose]\nPassRootType=ParticleRenderer\nPrePose=true\nPoseableGroups=Particles\n"
                "[Particles]\nPassRootType=ParticleRenderer\nSurface=Scene\n"
                "ClearFlags=Color, Depth\nClearColor=0 0 1 1\nPassEffectTechnique=Main\n"
                "PoseableGroups=Particles\nResolveTarget0=true\n" +
                CompositePass("Effects\\\\Renderer\\\\Composite.fx", "Composite"));
            files["Materials.ini"] += std::string("kestrum_Tint=") + GetParam() + "\n";
            WriteConfiguration(files);
        }
        Configure();
        ASSERT_NE(m_renderer->GetRenderTarget(HString("SceneColor")), nullptr) << m_renderer->GetPassCount();
        ASSERT_NE(m_renderer->GetDepthStencilSurface(HString("SceneDepth")), nullptr);
        // The device is ready, so the renderer's surfaces exist already.
        EXPECT_TRUE(m_renderer->GetRenderTarget(HString("SceneColor"))->IsCreated());
        EXPECT_TRUE(m_renderer->GetDepthStencilSurface(HString("SceneDepth"))->IsCreated());
    }
    void TearDown() override
    {
        delete m_white;
        StopRenderer();
    }

    // What the back buffer shows where the particle should be, and at that point mirrored across the
    // vertical and the horizontal centre lines.
    struct Readings {
        std::vector<std::uint8_t> particle;
        std::vector<std::uint8_t> mirroredLeft;
        std::vector<std::uint8_t> mirroredDown;
    };

    // Draws one particle of an orange (red 255, green 128, blue 0) emitter above and right of the centre
    // with the shipped particle effect over a white texture, and reads the back buffer where the camera
    // projects it (top-left origin) and at its mirror images.
    void DrawOrangeParticle(std::uint32_t passCount, Readings& readings)
    {
        ASSERT_EQ(m_renderer->GetPassCount(), passCount);
        for (std::uint32_t index = 0; index < passCount; ++index)
            ASSERT_TRUE(m_renderer->GetPass(index)->IsValid()) << index;
        const SharedPtr<Effect> effect = m_effects->GetEffect(
            EffectKey(FilePath::CreateContentFilePath(String("Effects\\Particles\\UnlitParticle.fx"))));
        ASSERT_NE(effect.Get(), nullptr);
        m_white = m_device.CreateTexture(String("White"), 1, 1, 1, PixelFormats::A8R8G8B8);
        ASSERT_NE(m_white, nullptr);
        TextureLockInfo info;
        ASSERT_TRUE(m_white->Lock(0, 0, info));
        info.SetPixel(0, 0, Vector4D(1.0f, 1.0f, 1.0f, 1.0f));
        m_white->Unlock(0);
        SharedPtr<Material> material(new (MemoryBudgets::Rendering) Material(String("Unlit"), HString("Transparent"), effect.Get()));
        material->SetTexture(HString("kestrum_DiffuseTexture"), TextureHandle(m_white));

        ParticleSystem storage(&m_device);
        ParticleRenderGroupKey key;
        key.material = material.Get();
        // The engine's blend codes (0 zero, 1 one, 2 source colour, ...): source alpha over its inverse.
        key.srcBlend = 4;
        key.destBlend = 5;
        FrameUnitSquare(m_camera);
        ParticleEmitterInstance* instance = nullptr;
        ParticleEmitterState* const state = StartSteadyEmitter(
            storage, key, 0xFFFF8000u, Matrix4D::CreateTranslation(EmitterPosition), m_camera, instance);
        ASSERT_GT(instance->visibleCount, 0);

        auto* const particles = dynamic_cast<ParticleRenderer*>(m_renderer->GetParticleRenderer());
        ASSERT_NE(particles, nullptr);
        particles->SetCamera(&m_camera);
        particles->SetParticleSystem(&storage);
        EmitterObject object(RenderTagMask::FromName(HString("Particles")));
        object.state = state;
        object.instance = instance;
        OneObjectScene scene;
        scene.object = &object;
        RenderScene::SetCurrent(&scene);

        DrawFrame();
        const Vector4D clip = m_camera.GetViewProjectionMatrix().Transform(
            Vector4D(EmitterPosition.x, EmitterPosition.y, EmitterPosition.z, 1.0f));
        const float u = (clip.x / clip.w + 1.0f) / 2.0f;
        const float v = (1.0f - clip.y / clip.w) / 2.0f;
        // The projection lands a quarter of the way in from two edges, inside the particle's quad.
        ASSERT_NEAR(u, 0.75f, 0.01f);
        ASSERT_NEAR(v, 0.25f, 0.01f);
        readings.particle = ReadAt(u, v);
        readings.mirroredLeft = ReadAt(1.0f - u, v);
        readings.mirroredDown = ReadAt(u, 1.0f - v);
        ASSERT_EQ(readings.particle.size(), 4u);
        ASSERT_EQ(readings.mirroredLeft.size(), 4u);
        ASSERT_EQ(readings.mirroredDown.size(), 4u);
        particles->SetParticleSystem(nullptr);
        particles->SetCamera(nullptr);
    }

    static inline const Vector3D EmitterPosition{0.5f, 0.5f, 0.0f};

    D3D9Texture2d* m_white = nullptr;
    bool m_sampleConfiguration = false;
    // The scene pass's root, apart from the particles' camera.
    Camera m_sceneCamera;
};

// The shipped composite copies the particle pass's target to the back buffer; its tint, which the
// material sets, changes what arrives.
TEST_P(SampleEffectsReadBackTest, TheShippedParticleAndCompositeEffectsDrawAParticle)
{
    Readings readings;
    DrawOrangeParticle(3, readings);
    const bool tinted = std::string(GetParam()) != "1 1 1 1";
    // The tint drops red and halves blue; without it the colours pass unchanged.
    EXPECT_EQ(readings.particle[0], tinted ? 0 : 255);
    EXPECT_NEAR(readings.particle[1], 128, 2);
    EXPECT_EQ(readings.particle[2], 0);
    for (const std::vector<std::uint8_t>* const clear : {&readings.mirroredLeft, &readings.mirroredDown}) {
        EXPECT_EQ((*clear)[0], 0);
        EXPECT_EQ((*clear)[1], 0);
        EXPECT_NEAR((*clear)[2], tinted ? 128 : 255, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Tints, SampleEffectsReadBackTest, ::testing::Values("1 1 1 1", "0 1 0.5 1"));

class SampleConfigurationReadBackTest : public SampleEffectsReadBackTest {
protected:
    SampleConfigurationReadBackTest() { m_sampleConfiguration = true; }
};

// The game's render configuration as shipped: the scene clears its back-buffer-sized target, the particles
// draw over it and reach the back buffer, the right way up, through the composite.
TEST_F(SampleConfigurationReadBackTest, TheGamesConfigurationDrawsParticlesOverTheScene)
{
    const Viewport& backBuffer = m_device.GetBackBufferViewport();
    EXPECT_EQ(m_renderer->GetRenderTarget(HString("SceneColor"))->GetWidth(), backBuffer.width);
    EXPECT_EQ(m_renderer->GetRenderTarget(HString("SceneColor"))->GetHeight(), backBuffer.height);
    EXPECT_EQ(m_renderer->GetDepthStencilSurface(HString("SceneDepth"))->GetWidth(), backBuffer.width);
    EXPECT_EQ(m_renderer->GetDepthStencilSurface(HString("SceneDepth"))->GetHeight(), backBuffer.height);
    Readings readings;
    DrawOrangeParticle(13, readings);
    EXPECT_EQ(readings.particle[0], 255);
    EXPECT_NEAR(readings.particle[1], 128, 2);
    EXPECT_EQ(readings.particle[2], 0);
    // The scene pass's clear colour (0.1, 0.12, 0.16).
    for (const std::vector<std::uint8_t>* const clear : {&readings.mirroredLeft, &readings.mirroredDown}) {
        EXPECT_NEAR((*clear)[0], 26, 2);
        EXPECT_NEAR((*clear)[1], 31, 2);
        EXPECT_NEAR((*clear)[2], 41, 2);
    }
}

} // namespace
} // namespace Kestrum
