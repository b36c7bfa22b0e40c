#include "RenderTestSupport.h"

#include "render/device/Effect.h"
#include "render/device/RenderTarget.h"
#include "render/draw/Material.h"
#include "render/draw/RenderCommandStream.h"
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

// Stands for many emitter components: posed by the particle renderer, it adds every instance, the first
// ending at the head of the group's list.
class EmittersObject : public IPoseable {
public:
    RenderTagMask GetRenderTags() const override { return RenderTagMask::FromName(HString("Opaque")); }
    void Pose(float, RenderPass& pass, RenderTagMask, Camera*) override
    {
        for (auto it = instances.rbegin(); it != instances.rend(); ++it)
            ParticleRenderer::OfPass(pass)->AddVisibleEmitter(*it->first, *it->second);
    }
    void Render(RenderPass&, RenderTagMask, Camera*) override {}
    std::vector<std::pair<ParticleEmitterState*, ParticleEmitterInstance*>> instances;
};

// A test's child of the particle draw command: what the instanced draw below it would be asked to draw.
std::vector<std::uint16_t> s_instancedDraws;
void CountInstancedDraw(RenderCommandStream&, RenderCommandNode&)
{
    s_instancedDraws.push_back(RenderCommands::GetCurrentInstanceCount());
}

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

// One group of far emitters (the first chunk of 64, placed left, red) and near ones (the second chunk, placed
// right, green), every record at its emitter's origin, all at one depth so the gathered order is the
// emitters' order. The vertex buffer holds fewer records than were gathered.
struct ShortBufferCase {
    const char* name;
    std::uint32_t farRecordsPerEmitter;  // each of the 64 emitters of the first chunk
    std::uint32_t nearEmitters;
    std::uint32_t nearRecordsPerEmitter; // at most 256, an instance's largest array
    std::uint32_t largeBuffersTakenFirst; // 2048-record buffers handed out earlier in the frame
    std::uint32_t capacity;
    std::uint16_t drawnFar;
    std::uint16_t drawnNear;
};

void PrintTo(const ShortBufferCase& row, std::ostream* out) { *out << row.name; }

class ParticleShortBufferTest : public ParticleReadBackTest,
                                public ::testing::WithParamInterface<ShortBufferCase> {};

TEST_P(ParticleShortBufferTest, OnlyTheCopiedRecordsAreDrawnWithTheirOwnEmitters)
{
    const ShortBufferCase& row = GetParam();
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

    EmittersObject object;
    const auto addEmitters = [&](std::uint32_t emitters, std::uint32_t records, float x, std::uint32_t colour) {
        std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
        ParticleEmitterState* const state = storage.AcquireEmitterState(key, stateHandle);
        state->maximumParticleCount = static_cast<std::int32_t>(records);
        state->coordinateSpace = ParticleCoordinateSpace::Emitter;
        for (std::uint32_t e = 0; e < emitters; ++e) {
            std::uint16_t handle = ParticleSystem::InvalidHandle;
            ParticleEmitterInstance* const instance = storage.AcquireEmitterInstance(stateHandle, handle);
            ASSERT_NE(instance, nullptr);
            ASSERT_GE(instance->capacity, records);
            instance->world = Matrix4D::CreateTranslation(x, 0.0f, 0.0f);
            instance->visibleCount = instance->liveCount = static_cast<std::int32_t>(records);
            for (std::uint32_t i = 0; i < records; ++i) {
                instance->particles[i].size = Vector2D(0.5f, 0.5f);
                instance->particles[i].color = colour;
            }
            object.instances.emplace_back(state, instance);
        }
    };
    ASSERT_NO_FATAL_FAILURE(addEmitters(ParticleRenderer::ChunkEmitters, row.farRecordsPerEmitter, -0.5f, 0xFFFF0000u));
    ASSERT_NO_FATAL_FAILURE(addEmitters(row.nearEmitters, row.nearRecordsPerEmitter, 0.5f, 0xFF00FF00u));
    const std::uint32_t gathered =
        ParticleRenderer::ChunkEmitters * row.farRecordsPerEmitter + row.nearEmitters * row.nearRecordsPerEmitter;
    ASSERT_GT(gathered, row.capacity);

    auto* const particles = dynamic_cast<ParticleRenderer*>(m_renderer->GetParticleRenderer());
    ASSERT_NE(particles, nullptr);
    particles->SetCamera(&m_camera);
    particles->SetParticleSystem(&storage);
    constexpr std::uint32_t Frame = 7;
    particles->SetFrameNumber(Frame);
    std::uint32_t capacity = 0;
    for (std::uint32_t i = 0; i < row.largeBuffersTakenFirst; ++i) {
        ASSERT_NE(storage.GetVertexBuffer(gathered, Frame, capacity), nullptr);
        ASSERT_EQ(capacity, 2048u);
    }
    OneObjectScene scene;
    scene.object = &object;
    RenderScene::SetCurrent(&scene);
    DrawFrame();

    // The records left out are the farthest: the first chunk's, whose emitters sit left. Records of the
    // second chunk never land on the first chunk's emitters.
    const Pixel left = ReadAt(0.25f, 0.5f);
    const Pixel right = ReadAt(0.75f, 0.5f);
    const Pixel between = ReadAt(0.5f, 0.5f);
    ASSERT_EQ(left.size(), 4u);
    const bool farDrawn = row.drawnFar > 0;
    EXPECT_EQ(left[0], farDrawn ? 255 : 0);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], farDrawn ? 0 : 255);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], 255);
    EXPECT_EQ(right[2], 0);
    EXPECT_EQ(between[2], 255);

    // The group's draw again, over a child that counts what the instanced draw would draw: one draw per chunk
    // that kept records, exactly the copied records in all.
    ParticleRenderGroup* const group = object.instances.front().first->renderGroup.Get();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->vertexBuffer, nullptr);
    ASSERT_EQ(group->chunkSizes.GetSize(), 2u);
    RenderCommandStream stream;
    const std::uint16_t draw =
        stream.AddChild(0, &ParticleRenderer::DrawGroup, reinterpret_cast<std::uintptr_t>(group), 0.0f);
    stream.AddChild(draw, &CountInstancedDraw, 0, 0.0f);
    s_instancedDraws.clear();
    stream.Execute();
    std::vector<std::uint16_t> expected;
    for (const std::uint16_t drawn : {row.drawnFar, row.drawnNear}) {
        if (drawn > 0)
            expected.push_back(drawn);
    }
    EXPECT_EQ(s_instancedDraws, expected);
    EXPECT_EQ(static_cast<std::uint32_t>(row.drawnFar) + row.drawnNear, row.capacity);

    RenderScene::SetCurrent(nullptr);
    particles->SetParticleSystem(nullptr);
    particles->SetCamera(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleShortBufferTest,
    ::testing::Values(
        // 1,500 records when the 2048-record buffers are gone: a 1,024-record buffer, 476 records left out.
        ShortBufferCase{"PoolsRunShort", 10, 4, 215, 4, 1024, 640 - 476, 860},
        // 5,000 records, more than the largest pool's 4,096.
        ShortBufferCase{"MoreThanTheLargestBuffer", 20, 15, 248, 0, 4096, 1280 - 904, 3720},
        // The 476 records left out cover the whole first chunk of 320: it draws nothing.
        ShortBufferCase{"AWholeChunkLeftOut", 5, 5, 236, 4, 1024, 0, 1024}),
    [](const ::testing::TestParamInfo<ShortBufferCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum
