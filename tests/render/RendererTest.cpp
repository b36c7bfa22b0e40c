/*
 * Runs the renderer on a real device and reads its results back, from the configuration files to
 * the pixels of the back buffer. The fixture starts the render stack, registers the pass root
 * "SceneCamera" and writes two effects; a test then writes its ini files, calls Configure and
 * looks at passes, targets, meshes or pixels. The full frame goes through two passes: the scene
 * pass draws into SceneColor, and the composite pass copies that target to the back buffer. Other
 * tests cover failed configurations, the settings of single passes, resets, injection meshes and
 * global parameters.
 */
#include "RenderTestSupport.h"

#include "core/settings/IniFile.h"
#include "render/debug/DebugRenderer.h"
#include "render/device/Effect.h"
#include "render/device/InjectionMesh.h"
#include "render/device/RenderTarget.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderPass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

// Placement scales the quad by its first two numbers and then moves it by the last two, so a test
// can choose where the quad lands by text alone. Tint is the plain output colour, which lets
// pixels be compared exactly.
constexpr const char* SceneEffect = R"(
parameter float4x4 ViewProjection : kestrum_ViewProjection;
parameter float4 Tint : kestrum_Tint;
parameter float4 Placement : kestrum_Placement;
technique Main { pass P0 {
    CullMode = None; ZEnable = False;
    vertex {{
        layout(location = KESTRUM_POSITION) in vec3 inPosition;
        void main() { gl_Position = ViewProjection * vec4(inPosition.xy * Placement.xy + Placement.zw, 0.0, 1.0); }
    }}
    fragment {{ out vec4 c; void main() { c = Tint; } }}
} }
)";

class RendererTest : public RenderFixture<> {
protected:
    void SetUp() override
    {
        // The renderer must run before anything else here. The effects can follow it, since they
        // are read when a configuration or a test asks for them, but they have to be on disk
        // before Configure.
        ASSERT_NO_FATAL_FAILURE(StartRenderer("renderer test"));
        UseCameraRoot("SceneCamera", m_camera);
        WriteEffect("Test/Scene.fx", SceneEffect);
        WriteEffect("Test/Composite.fx", CopyEffect);
    }
    void TearDown() override { StopRenderer(); }

    // The configuration files; the top file is Renderer.ini.
    static ConfigurationFiles FrameConfiguration()
    {
        // The scene pass stands before the composite because the composite samples what it leaves
        // behind: it clears SceneColor to blue, draws the Opaque objects and resolves target 0.
        // The clear colour is what the tests expect wherever no object covers the view.
        return SceneTargetConfiguration(
            "[Scene]\nPassRootType=SceneCamera\nSurface=Scene\nClearFlags=Color, Depth\n"
            "ClearColor=0 0 1 1\nPassEffectTechnique=Main\nPoseableGroups=Opaque\nResolveTarget0=true\n" +
            CompositePass());
    }
};

TEST_F(RendererTest, AConfiguredFrameDrawsTheMeshIntoItsTargetAndComposesItToTheBackBuffer)
{
    WriteConfiguration(FrameConfiguration());
    Configure();
    ASSERT_EQ(m_renderer->GetPassCount(), 2u);
    ASSERT_TRUE(m_renderer->GetPass(0)->IsValid());
    EXPECT_NE(m_effects->GetEffect(EffectKey(FilePath::CreateContentFilePath("Effects\\Test\\Composite.fx"))).Get(), nullptr);
    EXPECT_NE(m_renderer->GetPassMaterial(HString("Composite")), nullptr);
    EXPECT_NE(m_renderer->GetMesh(HString("ScreenSpaceUnitQuad")), nullptr);
    ASSERT_TRUE(m_renderer->GetPass(1)->IsValid());
    EXPECT_EQ(m_renderer->GetConfigurationSection(), "DefaultConfig");
    // Without an engine the device makes its surfaces at the next reset.
    m_renderer->GetRenderTarget(HString("SceneColor"))->OnResetDevice();
    m_renderer->GetDepthStencilSurface(HString("SceneDepth"))->OnResetDevice();

    EffectKey key(FilePath::CreateContentFilePath("Effects\\Test\\Scene.fx"));
    SharedPtr<Effect> effect = m_effects->GetEffect(key);
    ASSERT_NE(effect.Get(), nullptr);
    // The test keeps this reference until its end, because the object and its draw record hold
    // only the raw pointer.
    SharedPtr<Material> material(new (MemoryBudgets::Rendering) Material(String("Red"), HString("Opaque"), effect.Get()));
    material->SetParameterFromText(HString("kestrum_Tint"), String("1 0 0 1"));
    material->SetParameterFromText(HString("kestrum_Placement"), String("0.5 0.5 0 0"));
    OneObjectScene scene;
    RenderScene::SetCurrent(&scene);
    FrameUnitSquare(m_camera);

    // The object draws with its own effect, the technique its record names and its material.
    struct EffectObject : IPoseable {
        // Has to share a tag with the scene pass's PoseableGroups=Opaque; otherwise the scene's
        // query passes the object over and only the clear is seen.
        RenderTagMask GetRenderTags() const override { return RenderTagMask::FromName(HString("Opaque")); }
        void Render(RenderPass& pass, RenderTagMask, Camera* camera) override
        {
            DrawRecord record = MakeUnitQuadRecord(material, camera);
            record.flags = DrawRecord::UseRecordTechnique;
            record.effect = material->GetEffect();
            record.technique = HString("Main");
            SubmitDraw(record, pass);
        }
        Material* material = nullptr;
    } drawn;
    drawn.material = material.Get();
    scene.object = &drawn;

    const Viewport& viewport = m_device.GetBackBufferViewport();
    DrawFrame();
    // Placement 0.5 0.5 0 0 shrinks the quad to -0.5 to 0.5 in a view of -1 to 1. The centre is
    // therefore red from the material, and a pixel two in from the corner is blue from the clear.
    const Pixel centre = ReadCentre();
    const Pixel corner = ReadPixel(viewport.x + 2, viewport.y + 2);
    ASSERT_EQ(centre.size(), 4u);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[2], 255);
    // The scene adds one for each query, so 1 means that the scene pass asked once and the
    // composite pass did not ask.
    EXPECT_EQ(m_renderer->GetStats().counters[0], 1);

    // The composite samples the target as it is stored, top row first: a quad in the upper half of the
    // view arrives in the upper half of the back buffer.
    material->SetParameterFromText(HString("kestrum_Placement"), String("0.5 0.25 0 0.5"));
    // Height 0.25 moved up by 0.5 covers y from 0.25 to 0.75. A quarter of the way down the view
    // is y = 0.5, inside the quad and red; three quarters down is y = -0.5, where the clear stays
    // blue.
    DrawFrame();
    EXPECT_EQ(ReadAt(0.5f, 0.25f), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadAt(0.5f, 0.75f), (Pixel{0, 0, 255, 255}));

    // Every frame draws again; with the object gone only the scene's clear reaches the back buffer.
    scene.object = nullptr;
    DrawFrame();
    const Pixel cleared = ReadCentre();
    EXPECT_EQ(cleared[0], 0);
    EXPECT_EQ(cleared[2], 255);
}

// Each case replaces one file of a configuration that works, so the outcome hangs on that file
// alone. A failure must leave nothing half made: passes, built-in meshes and targets are all
// checked to be there or gone together.
TEST_F(RendererTest, ConfigurationFailuresLeaveTheRendererReset)
{
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        bool configured;
    };
    // A copy, since the map it comes from is a temporary that ends with this statement.
    const std::string passes = FrameConfiguration()["Passes.ini"];
    // The back buffer's name is reserved for targets and depth surfaces in whatever case it is
    // written. An empty text stands for a file that is not there, not for an empty one. PrePose
    // passes may follow each other at the start, but one behind a drawing pass fails the whole
    // configuration.
    const Case cases[] = {
        {"as given", "Passes.ini", passes, true},
        {"a reserved target name", "Targets.ini", "[backBUFFER]\nWidth=4\nHeight=4\n", false},
        {"a reserved depth name", "Depth.ini", "[BackBuffer]\nWidth=4\nHeight=4\n", false},
        {"no passes key", "Renderer.ini",
         "[DefaultConfig]\nDepthStencilSurfaces=Depth.ini\nRenderTargets=Targets.ini\nRenderSurfaces=Surfaces.ini\n"
         "RenderPassMaterials=Materials.ini\n",
         false},
        {"a missing named file", "Surfaces.ini", "", false},
        {"PrePose after a drawing pass", "Passes.ini",
         passes + "[Pose]\nPassRootType=SceneCamera\nPrePose=true\nPoseableGroups=Opaque\n", false},
        {"PrePose first", "Passes.ini",
         "[Pose]\nPassRootType=SceneCamera\nPrePose=true\nPoseableGroups=Opaque\n[Pose2]\nPassRootType=SceneCamera\n"
         "PrePose=true\nPoseableGroups=Opaque\n" + passes,
         true},
    };
    std::uint32_t number = 0;
    for (const Case& test : cases) {
        auto files = FrameConfiguration();
        if (test.text.empty())
            files.erase(test.file);
        else
            files[test.file] = test.text;
        // A folder of its own for each case keeps files of an earlier case from standing in for
        // the one that was left out.
        const std::string folder = "Case" + std::to_string(number++);
        WriteConfiguration(files, folder);
        Configure(folder);
        // The first case succeeds, so the second also shows that a failure drops what the
        // configuration before it had made.
        EXPECT_EQ(m_renderer->GetPassCount() > 0, test.configured) << test.name;
        EXPECT_EQ(m_renderer->GetMesh(HString("UnitSphere")) != nullptr, test.configured) << test.name;
        EXPECT_EQ(m_renderer->GetRenderTarget(HString("SceneColor")) != nullptr, test.configured) << test.name;
    }
    // A section that does not exist fails alike.
    WriteConfiguration(FrameConfiguration());
    Configure("Renderer", "NoSuchConfig");
    // The files are the good ones here, so the missing section is the only cause. The path is
    // cleared along with the passes.
    EXPECT_EQ(m_renderer->GetPassCount(), 0u);
    EXPECT_EQ(m_renderer->GetConfigurationPath(), "");
}

// Configures one pass at a time and checks whether it is valid and which flags it keeps. An
// invalid pass does not fail the configuration: it stays in the list, marked as invalid.
TEST_F(RendererTest, PassSettingsDecideValidityAndFlags)
{
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t flags;
    };
    // Clear words are read without regard to case, and color with depth gives 0x3; the misspelt
    // Colour makes the pass invalid and leaves no flag. A technique is required unless each
    // command brings its own, and so is PoseableGroups, though a group nobody registered is
    // accepted. Materials, effects, meshes and root types that cannot be found make the pass
    // invalid.
    const Case cases[] = {
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nPassEffectTechnique=Main\nClearFlags=color, DEPTH\n", true, 0x3},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nPassEffectTechnique=Main\nClearFlags=Colour\n", false, 0},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\n", false, 0},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nUsePerCommandEffectTechnique=true\n", true, 0},
        {"PassRootType=SceneCamera\nPassEffectTechnique=Main\n", false, 0},
        {"PassRootType=Unregistered\nPoseableGroups=Opaque\nPassEffectTechnique=Main\n", false, 0},
        {"PassRootType=SceneCamera\nPoseableGroups=Nothing\nPassEffectTechnique=Main\n", true, 0},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nPassEffectTechnique=Main\nPassMesh=Injection_64p_64p\n", true, 0},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nPassEffectTechnique=Main\nPassMesh=Injection_64\n", false, 0},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nPassEffectTechnique=Main\nPassMaterial=None\n", false, 0},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nPassEffectTechnique=Main\nSurface=Scene\nClearFlags=Stencil\n"
         "ResolveTarget0=true\nResolveDepth=true\n",
         true, 0x4 | 0x10000 | 0x8000},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nPassEffectTechnique=Main\nSurface=Plain\nClearFlags=Stencil\n",
         false, 0x4},
        {"PassRootType=SceneCamera\nPoseableGroups=Opaque\nPassEffect=Effects\\\\Test\\\\Missing.fx\nPassEffectTechnique=Main\n",
         false, 0},
    };
    std::uint32_t number = 0;
    for (const Case& test : cases) {
        auto files = FrameConfiguration();
        // The two surfaces differ in their depth format: D24S8 has stencil bits and D24X8 has
        // none. Clearing stencil is thus valid on Scene but not on Plain, where the flag 0x4 is
        // still reported.
        files["Depth.ini"] = "[SceneDepth]\nWidth=32\nHeight=32\nFormat=D24S8\n[PlainDepth]\nWidth=32\nHeight=32\nFormat=D24X8\n";
        files["Surfaces.ini"] = "[Scene]\nTarget0=SceneColor\nDepthStencil=SceneDepth\n[Plain]\nDepthStencil=PlainDepth\n";
        // These two lines go behind the settings of each case, so the checks on colour and
        // iteration count hold for valid and invalid passes alike.
        files["Passes.ini"] = std::string("[Only]\n") + test.text + "ClearColor=1 2 3\nRenderIterationCount=2\n";
        const std::string folder = "Pass" + std::to_string(number++);
        WriteConfiguration(files, folder);
        Configure(folder);
        // Stops the test if the pass is not there, because the next line dereferences it.
        ASSERT_EQ(m_renderer->GetPassCount(), 1u) << test.text;
        const RenderPass& pass = *m_renderer->GetPass(0);
        EXPECT_EQ(pass.IsValid(), test.valid) << test.text;
        EXPECT_EQ(pass.GetFlags(), test.flags) << test.text;
        // ClearColor=1 2 3 has three numbers instead of four and is dropped as a whole: x stays 0
        // rather than becoming 1, and w stays 1.
        EXPECT_EQ(pass.GetClearColor().x, 0.0f) << test.text;
        EXPECT_EQ(pass.GetClearColor().w, 1.0f) << test.text;
        EXPECT_EQ(pass.GetIterationCount(), 2u) << test.text;
    }
}

// The level flow resets the renderer when a level ends: the debug drawings of the level go with it,
// whatever their lifetime, and so do those a new configuration replaces.
TEST_F(RendererTest, AResetDeletesTheDebugRenderersDrawings)
{
    // Constructing it makes it the current debug renderer, which is how the renderer's reset finds
    // it without being handed a pointer.
    DebugRenderer debug(m_device);
    ASSERT_EQ(DebugRenderer::GetCurrent(), &debug);
    // Lifetimes of 1000 are far longer than the test, and no frame is drawn, so the shapes can
    // only vanish through the reset.
    debug.AddLine(Vector4D(1, 1, 1, 1), Vector3D(), Vector3D(1, 0, 0), 1000.0f);
    debug.AddSphere(Vector4D(1, 0, 0, 1), Sphere(Vector3D(0, 0, -5), 1.0f), 1000.0f);
    ASSERT_EQ(debug.GetShapeCount(), 2u);
    m_renderer->Reset();
    EXPECT_EQ(debug.GetShapeCount(), 0u);

    // A new shape is needed because the reset has emptied the list; this time it is Configure that
    // has to remove it.
    debug.AddBox(Vector4D(0, 1, 0, 1), AABB(Vector3D(-1, -1, -1), Vector3D(1, 1, 1)), false, 1000.0f);
    WriteConfiguration(FrameConfiguration());
    Configure();
    EXPECT_EQ(m_renderer->GetPassCount(), 2u);
    EXPECT_EQ(debug.GetShapeCount(), 0u);
}

TEST_F(RendererTest, InjectionMeshNamesAndGlobalParameters)
{
    Mesh* const mesh = m_renderer->GetMesh(HString("Injection_32p_0.25"));
    ASSERT_NE(mesh, nullptr);
    // Asking again for the same name must return the mesh already built, not a second one.
    EXPECT_EQ(m_renderer->GetMesh(HString("Injection_32p_0.25")), mesh);
    // Built on the ready device, the renderer's own, to the grid its back buffer gives.
    const auto* const injection = dynamic_cast<const InjectionMesh*>(mesh);
    ASSERT_NE(injection, nullptr);
    // Works the grid out again from the size of the back buffer and compares it with the mesh,
    // which shows that the mesh was built for this device. More than one cell rules out a grid
    // that was never sized.
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    injection->ComputeGridSize(m_device.GetBackBufferViewport().width, m_device.GetBackBufferViewport().height, columns,
                               rows);
    EXPECT_GT(columns * rows, 1u);
    EXPECT_EQ(injection->GetColumns(), columns);
    EXPECT_EQ(injection->GetRows(), rows);
    // The name needs two readable values after the prefix. These have one value only, a letter in
    // place of a number, and an empty first value; each yields null instead of a mesh with a
    // guessed size.
    EXPECT_EQ(m_renderer->GetMesh(HString("Injection_32")), nullptr);
    EXPECT_EQ(m_renderer->GetMesh(HString("Injection_x_1")), nullptr);
    EXPECT_EQ(m_renderer->GetMesh(HString("Injection__1")), nullptr);

    const IMaterialParameter* fog = m_renderer->FindGlobalMaterialParameter(HString("FogGlobalDensity"));
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->GetType(), MaterialParameterKind::Float);
    // Setting a Vector3D over a float parameter changes its kind, so the parameter is looked up
    // again before its type is read.
    m_renderer->SetGlobalMaterialParameter(HString("FogGlobalDensity"), Vector3D(1.0f, 2.0f, 3.0f));
    fog = m_renderer->FindGlobalMaterialParameter(HString("FogGlobalDensity"));
    EXPECT_EQ(fog->GetType(), MaterialParameterKind::Vector3);
    // The test never sets IndirectLightingScale, so 0.85 has to come from the defaults.
    // FogGlobalDensity being a float again shows that the reset also undoes a change of kind, not
    // just of value.
    m_renderer->ResetGlobalMaterialParameters();
    const auto* const scale =
        static_cast<const FloatMaterialParameter*>(m_renderer->FindGlobalMaterialParameter(HString("IndirectLightingScale")));
    EXPECT_FLOAT_EQ(scale->GetValue(), 0.85f);
    EXPECT_EQ(m_renderer->FindGlobalMaterialParameter(HString("FogGlobalDensity"))->GetType(), MaterialParameterKind::Float);
}

} // namespace
} // namespace Kestrum
