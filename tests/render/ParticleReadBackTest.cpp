#include "RenderTestSupport.h"

#include "render/device/Effect.h"
#include "render/device/RenderTarget.h"
#include "render/draw/Material.h"
#include "render/draw/RenderPass.h"
#include "render/particles/ParticleRenderer.h"
#include "render/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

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

class ParticleReadBackTest : public RenderFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartRenderer("particle read-back test"));
        WriteEffect("Test/FlatParticle.fx", FlatParticleEffect);
        WriteEffect("Test/Composite.fx", CopyEffect);
        WriteConfiguration(SceneTargetConfiguration(
            "[ParticlesPose]\nPassRootType=ParticleRenderer\nPrePose=true\nPoseableGroups=Opaque\n"
            "[Particles]\nPassRootType=ParticleRenderer\nSurface=Scene\n"
            "ClearFlags=Color, Depth\nClearColor=0 0 1 1\nPassEffectTechnique=Main\n"
            "PoseableGroups=Opaque\nResolveTarget0=true\n" +
            CompositePass()));
        Configure();
        m_renderer->GetRenderTarget(HString("SceneColor"))->OnResetDevice();
        m_renderer->GetDepthStencilSurface(HString("SceneDepth"))->OnResetDevice();
    }
    void TearDown() override { StopRenderer(); }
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
    FrameUnitSquare(m_camera);
    // The emitter sits right of the centre; its particles spawn at its origin.
    ParticleEmitterInstance* instance = nullptr;
    ParticleEmitterState* const state = StartSteadyEmitter(
        storage, key, 0xFFFF0000u, Matrix4D::CreateTranslation(0.5f, 0.0f, 0.0f), m_camera, instance);
    ASSERT_EQ(instance->visibleCount, 2);

    auto* const particles = dynamic_cast<ParticleRenderer*>(m_renderer->GetParticleRenderer());
    ASSERT_NE(particles, nullptr);
    particles->SetCamera(&m_camera);
    particles->SetParticleSystem(&storage);
    EmitterObject object(RenderTagMask::FromName(HString("Opaque")));
    object.state = state;
    object.instance = instance;
    OneObjectScene scene;
    scene.object = &object;
    RenderScene::SetCurrent(&scene);

    const Viewport& viewport = m_device.GetBackBufferViewport();
    DrawFrame();
    const Pixel particle = ReadPixel(viewport.x + viewport.width * 3 / 4, viewport.y + viewport.height / 2);
    const Pixel left = ReadPixel(viewport.x + viewport.width / 4, viewport.y + viewport.height / 2);
    ASSERT_EQ(particle.size(), 4u);
    EXPECT_EQ(particle[0], 255);
    EXPECT_EQ(particle[2], 0);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[2], 255);

    // Without the object nothing gathers, and the pass only clears.
    scene.object = nullptr;
    particles->SetFrameNumber(1);
    DrawFrame();
    const Pixel cleared = ReadPixel(viewport.x + viewport.width * 3 / 4, viewport.y + viewport.height / 2);
    EXPECT_EQ(cleared[0], 0);
    EXPECT_EQ(cleared[2], 255);
    particles->SetParticleSystem(nullptr);
    particles->SetCamera(nullptr);
}

} // namespace
} // namespace Kestrum
