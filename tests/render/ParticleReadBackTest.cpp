#include "../core/files/FileTestSupport.h"

#include "core/files/FileManager.h"
#include "core/jobs/JobManager.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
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

#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

// Flat-coloured particle quads: corner from stream 0, the record from stream 1, the emitter's rows from
// the skinning constants.
constexpr const char* FlatParticleEffect = R"(
parameter float4x4 ViewProjection : kestrum_ViewProjection;
parameter float4 Skinning[192] : kestrum_Skinning;
technique Main { pass P0 {
    CullMode = None; ZEnable = False;
    vertex {{
        layout(location = KESTRUM_BLENDINDICES) in float inCorner;
        layout(location = KESTRUM_POSITION) in vec4 inPositionRotation;
        layout(location = KESTRUM_TEXCOORD1) in vec2 inSize;
        layout(location = KESTRUM_COLOR0) in vec4 inColour;
        layout(location = KESTRUM_TEXCOORD3) in vec2 inFrameAndMatrix;
        out vec4 colourIn;
        void main()
        {
            int corner = int(inCorner + 0.5);
            vec2 local = (vec2(float(corner & 1), float(corner >> 1)) - vec2(0.5)) * inSize;
            int m = int(inFrameAndMatrix.y + 0.5) * 3;
            vec4 p = vec4(inPositionRotation.xyz, 1.0);
            vec3 world = vec3(dot(Skinning[m], p), dot(Skinning[m + 1], p), dot(Skinning[m + 2], p));
            colourIn = inColour;
            gl_Position = ViewProjection * vec4(world + vec3(local, 0.0), 1.0);
        }
    }}
    fragment {{ in vec4 colourIn; out vec4 c; void main() { c = colourIn; } }}
} }
)";

constexpr const char* CompositeEffect = R"(
parameter texture Source : kestrum_SourceTexture;
technique Main { pass P0 {
    CullMode = None; ZEnable = False;
    sampler SourceSampler = Source { MinFilter = Point; MagFilter = Point; }
    vertex {{
        layout(location = KESTRUM_POSITION) in vec3 inPosition;
        layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
        out vec2 texCoord;
        void main() { texCoord = inTexCoord; gl_Position = vec4(inPosition, 1.0); }
    }}
    fragment {{ in vec2 texCoord; out vec4 c; void main() { c = texture(SourceSampler, texCoord); } }}
} }
)";

// The scene's one object stands for an effects-layer emitter component: posed by the particle renderer,
// it adds its emitter.
class EmitterObject : public IPoseable {
public:
    RenderTagMask GetRenderTags() const override { return RenderTagMask(); }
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
    void QueryObjects(const Camera&, RenderTagMask, Callback callback, void* data, RenderStats& stats) override
    {
        ++stats.counters[0];
        if (object)
            callback(*object, data);
    }
    IPoseable* object = nullptr;
};

class ParticleReadBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileManager::Create([](FileManager& files) { files.MountDiskFileSystem(); }));
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String("particle read-back test"), 0, nullptr, error)) << error.CStr();
        ASSERT_TRUE(m_device.RecoverIfNeeded());
        CreateStandardVertexFormats(m_device);
        m_jobs = std::make_unique<JobManager>(2);
        m_effects = std::make_unique<EffectManager>(m_device);
        m_renderer = std::make_unique<Renderer>(m_device);
        m_folder.WriteFile("game/Data/Content/Effects/Test/FlatParticle.fx", FlatParticleEffect);
        m_folder.WriteFile("game/Data/Content/Effects/Test/Composite.fx", CompositeEffect);
        const std::vector<std::pair<std::string, std::string>> files = {
            {"Renderer.ini", "[DefaultConfig]\nDepthStencilSurfaces=Depth.ini\nRenderTargets=Targets.ini\n"
                             "RenderSurfaces=Surfaces.ini\nRenderPassMaterials=Materials.ini\nRenderPasses=Passes.ini\n"},
            {"Depth.ini", "[SceneDepth]\nWidth=32\nHeight=32\nFormat=D24S8\n"},
            {"Targets.ini", "[SceneColor]\nWidth=32\nHeight=32\nFormat=A8R8G8B8\n"},
            {"Surfaces.ini", "[Scene]\nTarget0=SceneColor\nDepthStencil=SceneDepth\n"},
            {"Materials.ini", "[Composite]\nkestrum_SourceTexture=SceneColor\n"},
            {"Passes.ini", "[ParticlesPose]\nPassRootType=ParticleRenderer\nPrePose=true\nPoseableGroups=Opaque\n"
                           "[Particles]\nPassRootType=ParticleRenderer\nSurface=Scene\n"
                           "ClearFlags=Color, Depth\nClearColor=0 0 1 1\nPassEffectTechnique=Main\n"
                           "PoseableGroups=Opaque\nResolveTarget0=true\n"
                           "[Composite]\nPassRootType=PostProcess\nPassEffect=Effects\\\\Test\\\\Composite.fx\n"
                           "PassMaterial=Composite\nPassMesh=ScreenSpaceUnitQuad\nPassEffectTechnique=Main\n"
                           "PoseableGroups=PostProcess\nClearFlags=Color\n"},
        };
        for (const auto& [name, text] : files)
            m_folder.WriteFile("game/Data/Config/Renderer/" + name, text);
        m_renderer->Configure(String("Renderer\\Renderer.ini"), String("DefaultConfig"));
        m_renderer->GetRenderTarget(HString("SceneColor"))->OnResetDevice();
        m_renderer->GetDepthStencilSurface(HString("SceneDepth"))->OnResetDevice();
    }
    void TearDown() override
    {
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

    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};
    D3D9Device m_device;
    std::unique_ptr<JobManager> m_jobs;
    std::unique_ptr<EffectManager> m_effects;
    std::unique_ptr<Renderer> m_renderer;
    Camera m_camera;
};

TEST_F(ParticleReadBackTest, AnEmitterOfTheSceneIsDrawnByTheParticlePass)
{
    ASSERT_EQ(m_renderer->GetPassCount(), 3u);
    ASSERT_TRUE(m_renderer->GetPass(0)->IsValid());
    ASSERT_TRUE(m_renderer->GetPass(1)->IsValid());
    const SharedPtr<Effect> effect =
        m_effects->GetEffect(EffectKey(FilePath::CreateContentFilePath(String("Effects\\Test\\FlatParticle.fx"))));
    ASSERT_NE(effect.Get(), nullptr);
    SharedPtr<Material> material(new (MemoryBudgets::Rendering) Material(String("Flat"), HString("Transparent"), effect.Get()));

    ParticleSystem storage(&m_device);
    ParticleRenderGroupKey key;
    key.material = material.Get();
    key.srcBlend = 1;  // one
    key.destBlend = 0; // zero
    std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
    ParticleEmitterState* const state = storage.AcquireEmitterState(key, stateHandle);
    state->maximumParticleCount = 4;
    FillTable(state->emitRate, 8.0f);
    FillTable(state->lifetime, Vector2D(100.0f, 100.0f));
    FillTable(state->size, Vector2D(0.5f, 0.5f));
    FillTable(state->color, 0xFFFF0000u);
    ParticleSystem::SetUpdateFunction(*state);
    std::uint16_t instanceHandle = ParticleSystem::InvalidHandle;
    ParticleEmitterInstance* const instance = storage.AcquireEmitterInstance(stateHandle, instanceHandle);
    // The emitter sits right of the centre; its particles spawn at its origin.
    instance->Start(*state, Matrix4D::CreateTranslation(0.5f, 0.0f, 0.0f));
    m_camera.SetOrthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    m_camera.SetPosition(Vector3D(0.0f, 0.0f, 5.0f));
    ParticleSystem::RunUpdate(*state, m_camera, 0.25f, 0.5f, *instance);
    ParticleSystem::RunUpdate(*state, m_camera, 0.25f, 0.5f, *instance);
    ASSERT_EQ(instance->visibleCount, 2);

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
    const std::vector<std::uint8_t> particle =
        Read(viewport.x + viewport.width * 3 / 4, viewport.y + viewport.height / 2);
    const std::vector<std::uint8_t> left = Read(viewport.x + viewport.width / 4, viewport.y + viewport.height / 2);
    ASSERT_EQ(particle.size(), 4u);
    EXPECT_EQ(particle[0], 255);
    EXPECT_EQ(particle[2], 0);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[2], 255);

    // Without the object nothing gathers, and the pass only clears.
    scene.object = nullptr;
    particles->SetFrameNumber(1);
    DrawFrame();
    const std::vector<std::uint8_t> cleared = Read(viewport.x + viewport.width * 3 / 4, viewport.y + viewport.height / 2);
    EXPECT_EQ(cleared[0], 0);
    EXPECT_EQ(cleared[2], 255);
    particles->SetParticleSystem(nullptr);
    particles->SetCamera(nullptr);
}

} // namespace
} // namespace Kestrum
