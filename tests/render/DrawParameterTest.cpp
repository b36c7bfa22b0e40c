#include "../core/files/FileTestSupport.h"

#include "core/files/FileManager.h"
#include "core/jobs/JobManager.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Vector4D.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Camera.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/RenderTags.h"
#include "render/draw/Renderer.h"
#include "render/draw/SubmitDraw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

void MountDisk(FileManager& files)
{
    files.MountDiskFileSystem();
}

// Parameter names differ from their semantics, so a by-name setter that looked at semantics would miss.
constexpr const char* TintEffect = R"(
parameter float4x4 ViewProjection : kestrum_ViewProjection;
parameter float4 Tint : kestrum_Tint;
parameter float Strength : kestrum_Strength;
parameter float4 Bones[6] : kestrum_Bones;
technique Main { pass P0 {
    CullMode = None; ZEnable = False;
    vertex {{
        layout(location = KESTRUM_POSITION) in vec3 inPosition;
        void main() { gl_Position = ViewProjection * vec4(inPosition.xy * 0.5, 0.0, 1.0); }
    }}
    fragment {{ out vec4 c; void main() { c = vec4(Tint.rgb * Strength, 1.0); } }}
} }
)";

// What the per-draw callback of a record does, and what it saw.
struct DrawParameters {
    bool setTint = false;
    HString tintName{"Tint"};
    Vector4D tint{0.0f, 0.0f, 0.0f, 0.0f};
    bool setStrength = false;
    float strength = 1.0f;
    bool setMatrix = false;
    Matrix4D matrix;
    bool invokeChain = true;

    Material* expectedMaterial = nullptr;
    RenderDevice* device = nullptr;
    std::vector<std::string> log;
};

void SetDrawParameters(RenderCommandStream& stream, RenderCommandNode& node)
{
    DrawParameters& parameters = *reinterpret_cast<DrawParameters*>(node.data);
    Effect* const effect = RenderCommands::GetCurrentEffect();
    if (RenderCommands::GetCurrentMaterial() == parameters.expectedMaterial)
        parameters.log.push_back("material");
    parameters.log.push_back(effect ? "callback" : "callback without effect");
    if (effect && parameters.setTint)
        effect->SetVector4ByName(parameters.tintName, parameters.tint);
    if (effect && parameters.setStrength)
        effect->SetFloatByName(HString("Strength"), parameters.strength);
    if (effect && parameters.setMatrix)
        effect->SetMatrixByName(HString("ViewProjection"), parameters.matrix);
    if (!parameters.invokeChain)
        return;
    const std::int32_t before = parameters.device->GetDrawCalls();
    stream.ExecuteChildren(node);
    parameters.log.push_back("draws " + std::to_string(parameters.device->GetDrawCalls() - before));
}

// Draws the renderer's unit quad at half size with its own effect, material and per-draw callback.
class CallbackQuad : public IPoseable {
public:
    RenderTagMask GetRenderTags() const override { return RenderTagMask::FromName(HString("Opaque")); }
    void Render(RenderPass& pass, RenderTagMask, Camera* camera) override
    {
        Mesh* const mesh = Renderer::GetCurrent()->GetMesh(HString("ScreenSpaceUnitQuad"));
        DrawRecord record;
        record.flags = DrawRecord::UseRecordTechnique;
        record.effect = material->GetEffect();
        record.technique = HString("Main");
        record.material = material;
        record.vertexFormat = mesh->GetVertexFormat();
        record.vertexBuffer = mesh->GetVertexBuffer().Get();
        record.drawData = mesh->GetPrimitiveGroup(0);
        record.customCommand = &SetDrawParameters;
        record.customCommandData = reinterpret_cast<std::uintptr_t>(parameters);
        record.viewer = camera;
        SubmitDraw(record, pass);
    }

    Material* material = nullptr;
    DrawParameters* parameters = nullptr;
};

class OneObjectScene : public RenderScene {
public:
    void QueryObjects(const Camera&, RenderTagMask tags, Callback callback, void* data, RenderStats&) override
    {
        if (object && tags.Intersects(object->GetRenderTags()))
            callback(*object, data);
    }
    IPoseable* object = nullptr;
};

Camera* g_camera = nullptr;

IPoseable* CameraRoot(const IniSection&, bool& owned)
{
    owned = false;
    return g_camera;
}

class DrawParameterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileManager::Create(&MountDisk));
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String("draw parameter test"), 0, nullptr, error)) << error.CStr();
        ASSERT_TRUE(m_device.RecoverIfNeeded());
        CreateStandardVertexFormats(m_device);
        m_jobs.reset(new JobManager(2));
        m_effects.reset(new EffectManager(m_device));
        m_renderer.reset(new Renderer(m_device));
        g_camera = &m_camera;
        Renderer::RegisterPassRootType(HString("ParameterCamera"), &CameraRoot);
        m_folder.WriteFile("game/Data/Content/Effects/Test/Tint.fx", TintEffect);
        m_folder.WriteFile("game/Data/Config/Renderer/Renderer.ini",
                           "[DefaultConfig]\nDepthStencilSurfaces=None.ini\nRenderTargets=None.ini\n"
                           "RenderSurfaces=None.ini\nRenderPassMaterials=None.ini\nRenderPasses=Passes.ini\n");
        m_folder.WriteFile("game/Data/Config/Renderer/None.ini", "; nothing\n");
        m_folder.WriteFile("game/Data/Config/Renderer/Passes.ini",
                           "[Scene]\nPassRootType=ParameterCamera\nClearFlags=Color, Depth\nClearColor=0 0 1 1\n"
                           "PassEffectTechnique=Main\nPoseableGroups=Opaque\n");
        m_renderer->Configure(String("Renderer\\Renderer.ini"), String("DefaultConfig"));
        ASSERT_EQ(m_renderer->GetPassCount(), 1u);
        ASSERT_TRUE(m_renderer->GetPass(0)->IsValid());

        m_effect = m_effects->GetEffect(EffectKey(FilePath::CreateContentFilePath("Effects\\Test\\Tint.fx")));
        ASSERT_NE(m_effect.Get(), nullptr);
        m_material.Reset(new (MemoryBudgets::Rendering) Material(String("Red"), HString("Opaque"), m_effect.Get()));
        m_material->SetParameterFromText(HString("kestrum_Tint"), String("1 0 0 1"));
        m_material->SetParameterFromText(HString("kestrum_Strength"), String("1"));
        m_camera.SetOrthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        m_camera.SetPosition(Vector3D(0.0f, 0.0f, 5.0f));
        RenderScene::SetCurrent(&m_scene);
        m_quad.material = m_material.Get();
        m_scene.object = &m_quad;
    }
    void TearDown() override
    {
        RenderScene::SetCurrent(nullptr);
        m_material.Reset();
        m_effect.Reset();
        m_renderer.reset();
        m_effects.reset();
        m_jobs.reset();
        FileManager::Destroy();
    }

    // Draws one frame with the callback's settings and returns the colour at the centre of the back buffer.
    std::vector<std::uint8_t> DrawCentre(DrawParameters& parameters)
    {
        parameters.expectedMaterial = m_material.Get();
        parameters.device = &m_device;
        m_quad.parameters = &parameters;
        m_device.SetStatisticsEnabled(true);
        m_renderer->PreparePasses(1.0f / 30.0f);
        m_device.BeginScene();
        m_renderer->ExecutePasses();
        RenderSurface::SelectBackBuffer();
        m_device.EndScene();
        m_device.SetStatisticsEnabled(false);
        const Viewport& viewport = m_device.GetBackBufferViewport();
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(m_device.GetGfxDevice().ReadPixels(nullptr, viewport.x + viewport.width / 2,
                                                       viewport.y + viewport.height / 2, 1, 1, pixels));
        return pixels;
    }

    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};
    D3D9Device m_device;
    std::unique_ptr<JobManager> m_jobs;
    std::unique_ptr<EffectManager> m_effects;
    std::unique_ptr<Renderer> m_renderer;
    Camera m_camera;
    SharedPtr<Effect> m_effect;
    SharedPtr<Material> m_material;
    OneObjectScene m_scene;
    CallbackQuad m_quad;
};

TEST_F(DrawParameterTest, TheDrawCallbackRunsAfterTheMaterialAndItsByNameSettersReachTheDraw)
{
    struct Case {
        const char* name;
        void (*setUp)(DrawParameters&);
        std::uint8_t red;
        std::uint8_t green;
        std::uint8_t blue;
        std::vector<std::string> log;
    };
    const std::vector<std::string> drawn = {"material", "callback", "draws 1"};
    const Case cases[] = {
        {"nothing set: the material's colour", [](DrawParameters&) {}, 255, 0, 0, drawn},
        {"vector by name", [](DrawParameters& p) { p.setTint = true; p.tint = Vector4D(0.0f, 1.0f, 0.0f, 1.0f); },
         0, 255, 0, drawn},
        {"vector and float by name",
         [](DrawParameters& p) {
             p.setTint = true;
             p.tint = Vector4D(0.0f, 1.0f, 0.0f, 1.0f);
             p.setStrength = true;
             p.strength = 0.5f;
         },
         0, 128, 0, drawn},
        {"a semantic is not a name",
         [](DrawParameters& p) {
             p.setTint = true;
             p.tintName = HString("kestrum_Tint");
             p.tint = Vector4D(0.0f, 1.0f, 0.0f, 1.0f);
         },
         255, 0, 0, drawn},
        {"an unknown name sets nothing",
         [](DrawParameters& p) {
             p.setTint = true;
             p.tintName = HString("NoSuchParameter");
             p.tint = Vector4D(0.0f, 1.0f, 0.0f, 1.0f);
         },
         255, 0, 0, drawn},
        // A collapsed view-projection set after the camera's leaves nothing on screen but the clear.
        {"matrix by name after the camera parameters",
         [](DrawParameters& p) {
             p.setMatrix = true;
             p.matrix = Matrix4D::CreateScale(0.0f, 0.0f, 0.0f);
         },
         0, 0, 255, drawn},
        {"a callback that does not run the chain draws nothing", [](DrawParameters& p) { p.invokeChain = false; },
         0, 0, 255, {"material", "callback"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DrawParameters parameters;
        test.setUp(parameters);
        const std::vector<std::uint8_t> centre = DrawCentre(parameters);
        ASSERT_EQ(centre.size(), 4u);
        EXPECT_LE(std::abs(centre[0] - test.red), 1);
        EXPECT_LE(std::abs(centre[1] - test.green), 1);
        EXPECT_LE(std::abs(centre[2] - test.blue), 1);
        EXPECT_EQ(parameters.log, test.log);
    }
}

TEST_F(DrawParameterTest, ParameterArraysTakeEveryMatrixOfAVector)
{
    Vector<Matrix3x4, MemoryBudgets::Rendering> bones;
    for (std::uint32_t bone = 0; bone < 2; ++bone) {
        Matrix3x4 matrix;
        for (std::uint32_t element = 0; element < 12; ++element)
            matrix.m[element] = static_cast<float>(bone * 12 + element + 1);
        bones.PushBack(matrix);
    }
    const EffectParameter parameter = m_effect->GetParameterByName(HString("Bones"));
    ASSERT_TRUE(parameter.SetMatrix3x4Array(bones));
    float values[24] = {};
    ASSERT_TRUE(m_effect->GetNativeEffect()->GetFloatArray(parameter.GetHandle(), values, 24));
    for (std::uint32_t index = 0; index < 24; ++index)
        EXPECT_EQ(values[index], static_cast<float>(index + 1)) << index;

    // An empty vector and a name the effect lacks set nothing and say so.
    EXPECT_FALSE(parameter.SetMatrix3x4Array(Vector<Matrix3x4, MemoryBudgets::Rendering>()));
    EXPECT_FALSE(m_effect->GetParameterByName(HString("kestrum_Bones")).SetMatrix3x4Array(bones));
}

TEST(RenderTagMasks, CombineRegisteredNamesAndIgnoreOthers)
{
    RegisterRenderTags();
    const RenderTagMask opaque = RenderTagMask::FromName(HString("Opaque"));
    const RenderTagMask sprite = RenderTagMask::FromName(HString("Sprite"));
    EXPECT_TRUE(RenderTagMask::FromName(HString("NoSuchTag")).IsEmpty());
    ASSERT_FALSE(opaque.IsEmpty());
    EXPECT_FALSE(opaque.Intersects(sprite));

    RenderTagMask both = opaque | sprite | RenderTagMask::FromName(HString("NoSuchTag"));
    EXPECT_TRUE(both.Intersects(opaque) && both.Intersects(sprite));
    EXPECT_TRUE(both.Contains(HString("Opaque")) && both.Contains(HString("Sprite")));
    EXPECT_FALSE(both.Contains(HString("Transparent")));
    RenderTagMask added;
    added.Add(HString("Sprite"));
    added |= opaque;
    EXPECT_EQ(added, both);
}

TEST(PrimitiveCounts, FollowThePrimitiveTypeAndNeverWrapBelowZero)
{
    struct Case {
        std::int32_t type;
        std::uint32_t count;
        std::uint32_t primitives;
    };
    const Case cases[] = {{1, 4, 4}, {2, 5, 2}, {3, 4, 3}, {3, 1, 0}, {4, 6, 4}, {4, 0, 0}, {4, 1, 0},
                          {5, 7, 2}, {5, 2, 0}, {6, 5, 3}, {6, 1, 0}, {7, 9, 0}, {0, 9, 0}, {-1, 9, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.type) + " with " + std::to_string(test.count));
        EXPECT_EQ(GetPrimitiveCount(test.type, test.count), test.primitives);
        const MeshPrimitiveGroup group(nullptr, test.type, test.count, 0, test.count, -1, false);
        EXPECT_EQ(group.GetPrimitiveCount(), test.primitives);
    }
}

} // namespace
} // namespace Kestrum
