#include "../core/files/FileTestSupport.h"

#include "core/files/FileManager.h"
#include "core/jobs/JobManager.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/device/Texture.h"
#include "render/device/RenderTarget.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Camera.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/Renderer.h"
#include "render/particles/ParticleRenderer.h"
#include "render/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

// The effects as the game ships them.
std::string ReadSampleEffect(const char* name)
{
    std::ifstream file(std::string(KESTRUM_SAMPLE_EFFECTS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The scene's one object stands for an effects-layer emitter component: posed by the particle renderer,
// it adds its emitter.
class EmitterObject : public IPoseable {
public:
    RenderTagMask GetRenderTags() const override { return RenderTagMask::FromName(HString("Particles")); }
    void Pose(float, RenderPass& pass, RenderTagMask, Camera*) override
    {
        ParticleRenderer::OfPass(pass)->AddVisibleEmitter(*state, *instance);
    }
    void Render(RenderPass&, RenderTagMask, Camera*) override {}
    ParticleEmitterState* state = nullptr;
    ParticleEmitterInstance* instance = nullptr;
};

class EmitterScene : public RenderScene {
public:
    void QueryObjects(const Camera&, RenderTagMask tags, Callback callback, void* data, RenderStats& stats) override
    {
        ++stats.counters[0];
        if (object && (object->GetRenderTags().GetBits() & tags.GetBits()) != 0)
            callback(*object, data);
    }
    IPoseable* object = nullptr;
};

Camera* s_sceneCamera = nullptr;

IPoseable* SceneCameraRoot(const IniSection&, bool& owned)
{
    owned = false;
    return s_sceneCamera;
}

class SampleEffectsReadBackTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileManager::Create([](FileManager& files) { files.MountDiskFileSystem(); }));
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String("sample effects read-back test"), 0, nullptr, error)) << error.CStr();
        ASSERT_TRUE(m_device.RecoverIfNeeded());
        CreateStandardVertexFormats(m_device);
        m_jobs = std::make_unique<JobManager>(2);
        m_effects = std::make_unique<EffectManager>(m_device);
        m_renderer = std::make_unique<Renderer>(m_device);
        for (const char* name : {"Particles/UnlitParticle.fx", "Engine/Common.fxh", "Renderer/Composite.fx"})
            m_folder.WriteFile(std::string("game/Data/Content/Effects/") + name, ReadSampleEffect(name));
        const std::vector<std::pair<std::string, std::string>> files = {
            {"Renderer.ini", "[DefaultConfig]\nDepthStencilSurfaces=Depth.ini\nRenderTargets=Targets.ini\n"
                             "RenderSurfaces=Surfaces.ini\nRenderPassMaterials=Materials.ini\nRenderPasses=Passes.ini\n"},
            {"Depth.ini", "[SceneDepth]\nWidth=32\nHeight=32\nFormat=D24S8\n"},
            {"Targets.ini", "[SceneColor]\nWidth=32\nHeight=32\nFormat=A8R8G8B8\n"},
            {"Surfaces.ini", "[Scene]\nTarget0=SceneColor\nDepthStencil=SceneDepth\n"},
            {"Materials.ini", "[Composite]\nkestrum_SourceTexture=SceneColor\nkestrum_Tint=" + (m_sampleConfiguration ? std::string("1 1 1 1") : std::string(GetParam())) + "\n"},
            {"Passes.ini", "[ParticlesPose]\nPassRootType=ParticleRenderer\nPrePose=true\nPoseableGroups=Particles\n"
                           "[Particles]\nPassRootType=ParticleRenderer\nSurface=Scene\n"
                           "ClearFlags=Color, Depth\nClearColor=0 0 1 1\nPassEffectTechnique=Main\n"
                           "PoseableGroups=Particles\nResolveTarget0=true\n"
                           "[Composite]\nPassRootType=PostProcess\nPassEffect=Effects\\\\Renderer\\\\Composite.fx\n"
                           "PassMaterial=Composite\nPassMesh=ScreenSpaceUnitQuad\nPassEffectTechnique=Composite\n"
                           "PoseableGroups=PostProcess\nClearFlags=Color\n"},
        };
        if (m_sampleConfiguration) {
            // The game's render configuration as shipped, its surfaces the size of the back buffer, its scene
            // pass drawing for a camera of its own.
            for (const char* name : {"Renderer.ini", "RenderDevice.ini", "DepthStencilSurfaces.ini", "RenderTargets.ini",
                                     "RenderSurfaces.ini", "RenderPassMaterials.ini", "RenderPasses.ini"})
                m_folder.WriteFile(std::string("game/Data/Config/Renderer/") + name,
                                   ReadSampleEffect((std::string("../../Config/Renderer/") + name).c_str()));
            m_folder.WriteFile("game/Data/Content/Effects/Lights/DeferredLight.fx", ReadSampleEffect("Lights/DeferredLight.fx"));
            Renderer::RegisterPassRootType(HString("SceneCamera"), &SceneCameraRoot);
            s_sceneCamera = &m_sceneCamera;
        } else {
            for (const auto& [name, text] : files)
                m_folder.WriteFile("game/Data/Config/Renderer/" + name, text);
        }
        m_renderer->Configure(String("Renderer\\Renderer.ini"), String("DefaultConfig"));
        ASSERT_NE(m_renderer->GetRenderTarget(HString("SceneColor")), nullptr) << m_renderer->GetPassCount();
        ASSERT_NE(m_renderer->GetDepthStencilSurface(HString("SceneDepth")), nullptr);
        // The device is ready, so the renderer's surfaces exist already.
        EXPECT_TRUE(m_renderer->GetRenderTarget(HString("SceneColor"))->IsCreated());
        EXPECT_TRUE(m_renderer->GetDepthStencilSurface(HString("SceneDepth"))->IsCreated());
    }
    void TearDown() override
    {
        if (m_sampleConfiguration) {
            Renderer::RegisterPassRootType(HString("SceneCamera"), nullptr);
            s_sceneCamera = nullptr;
        }
        delete m_white;
        RenderScene::SetCurrent(nullptr);
        m_renderer.reset();
        m_effects.reset();
        m_jobs.reset();
        FileManager::Destroy();
    }
    void DrawFrame()
    {
        m_renderer->PreparePasses(1.0f / 30.0f);
        m_device.BeginScene();
        m_renderer->ExecutePasses();
        RenderSurface::SelectBackBuffer();
        m_device.EndScene();
    }
    std::vector<std::uint8_t> Read(std::uint32_t x, std::uint32_t y)
    {
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(m_device.GetGfxDevice().ReadPixels(nullptr, x, y, 1, 1, pixels));
        return pixels;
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
        std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
        ParticleEmitterState* const state = storage.AcquireEmitterState(key, stateHandle);
        state->maximumParticleCount = 4;
        FillTable(state->emitRate, 8.0f);
        FillTable(state->lifetime, Vector2D(100.0f, 100.0f));
        FillTable(state->size, Vector2D(0.5f, 0.5f));
        FillTable(state->color, 0xFFFF8000u);
        ParticleSystem::SetUpdateFunction(*state);
        std::uint16_t instanceHandle = ParticleSystem::InvalidHandle;
        ParticleEmitterInstance* const instance = storage.AcquireEmitterInstance(stateHandle, instanceHandle);
        instance->Start(*state, Matrix4D::CreateTranslation(EmitterPosition));
        m_camera.SetOrthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        m_camera.SetPosition(Vector3D(0.0f, 0.0f, 5.0f));
        ParticleSystem::RunUpdate(*state, m_camera, 0.25f, 0.5f, *instance);
        ParticleSystem::RunUpdate(*state, m_camera, 0.25f, 0.5f, *instance);
        ASSERT_GT(instance->visibleCount, 0);
    
        auto* const particles = dynamic_cast<ParticleRenderer*>(m_renderer->GetParticleRenderer());
        ASSERT_NE(particles, nullptr);
        particles->SetCamera(&m_camera);
        particles->SetParticleSystem(&storage);
        EmitterObject object;
        object.state = state;
        object.instance = instance;
        EmitterScene scene;
        scene.object = &object;
        RenderScene::SetCurrent(&scene);
    
        const Viewport& viewport = m_device.GetBackBufferViewport();
        DrawFrame();
        const Vector4D clip = m_camera.GetViewProjectionMatrix().Transform(
            Vector4D(EmitterPosition.x, EmitterPosition.y, EmitterPosition.z, 1.0f));
        const float u = (clip.x / clip.w + 1.0f) / 2.0f;
        const float v = (1.0f - clip.y / clip.w) / 2.0f;
        // The projection lands a quarter of the way in from two edges, inside the particle's quad.
        ASSERT_NEAR(u, 0.75f, 0.01f);
        ASSERT_NEAR(v, 0.25f, 0.01f);
        const auto at = [&](float x, float y) {
            return Read(viewport.x + static_cast<std::uint32_t>(x * static_cast<float>(viewport.width)),
                        viewport.y + static_cast<std::uint32_t>(y * static_cast<float>(viewport.height)));
        };
        readings.particle = at(u, v);
        readings.mirroredLeft = at(1.0f - u, v);
        readings.mirroredDown = at(u, 1.0f - v);
        ASSERT_EQ(readings.particle.size(), 4u);
        ASSERT_EQ(readings.mirroredLeft.size(), 4u);
        ASSERT_EQ(readings.mirroredDown.size(), 4u);
        particles->SetParticleSystem(nullptr);
        particles->SetCamera(nullptr);
    }

    static inline const Vector3D EmitterPosition{0.5f, 0.5f, 0.0f};

    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};
    D3D9Device m_device;
    std::unique_ptr<JobManager> m_jobs;
    std::unique_ptr<EffectManager> m_effects;
    std::unique_ptr<Renderer> m_renderer;
    Camera m_camera;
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
    DrawOrangeParticle(11, readings);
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
