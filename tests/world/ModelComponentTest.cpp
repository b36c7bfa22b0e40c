/*
 * Checks ModelComponent with one quad from a level file built in memory. Most tests give the model
 * to an object, put it into a scene that holds a single component, draw one pass over a blue
 * background and read a pixel: red means the quad was drawn, blue that it wasn't. The last test
 * draws nothing and checks tags, material copies, bounds and smoothing directly. No scene update
 * runs here, so a test calls UpdateTransform itself once the owner is placed.
 */
#include "core/objects/Object.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderPass.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/world/LevelDataTestSupport.h"
#include "tools/quen/LevelDataWriter.h"
#include "world/animation/AnimationComponent.h"
#include "world/animation/AnimationPose.h"
#include "world/components/ModelComponent.h"
#include "world/level/LevelDataReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

// The output is Tint * Fade + Glow with alpha 1, so a faded model shows as a darker red and never
// mixes with the background. Tint comes from the level file's material; Fade and Glow come from
// the model unless the material sets them.
constexpr const char* ModelEffect = R"(
parameter float4x4 ViewProjection : kestrum_ViewProjection;
parameter float4x4 World : kestrum_World;
parameter float4 Tint : kestrum_Tint;
parameter float4 Glow : kestrum_EffectColor;
parameter float Fade : kestrum_Fade;
technique Main { pass P0 {
    CullMode = None; ZEnable = False;
    vertex {{
        layout(location = KESTRUM_POSITION) in vec3 inPosition;
        void main() { gl_Position = ViewProjection * World * vec4(inPosition, 1.0); }
    }}
    fragment {{ out vec4 c; void main() { c = vec4(Tint.rgb * Fade + Glow.rgb, 1.0); } }}
} }
)";

// A level file of one material and one quad mesh 0.5 wide around the origin.
std::vector<std::uint8_t> BuildModelFile(const char* technique, const char* effect = "Effects\\Test\\Model.fx",
                                         float materialFade = -1.0f)
{
    QuenTool::LevelDescription level;
    QuenTool::Material material;
    material.name = "Red";
    material.effect = effect;
    material.technique = technique;
    QuenTool::MaterialParameter tint;
    tint.name = "kestrum_Tint";
    tint.type = 4;
    tint.values = {1.0f, 0.0f, 0.0f, 1.0f};
    material.parameters.push_back(tint);
    // A negative fade leaves the parameter out of the file, and then the model's own fade reaches
    // the effect.
    if (materialFade >= 0.0f) {
        QuenTool::MaterialParameter fade;
        fade.name = "kestrum_Fade";
        // Type 1 goes with a single value, type 4 with the four of the tint.
        fade.type = 1;
        fade.values = {materialFade};
        material.parameters.push_back(fade);
    }
    level.materials.push_back(material);

    level.meshes.push_back(Test::MakeQuad("Quad", 0.25f, 0.0f));
    return QuenTool::WriteLevelData(level);
}

// Keeps the renderer, the camera and the one-object scene. The level data belongs to each test.
class ModelComponentTest : public RenderFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartRenderer("model test"));
        UseCameraRoot("ModelCamera", m_camera);
        WriteEffect("Test/Model.fx", ModelEffect);
        std::string culled = ModelEffect;
        // 15 is the length of "CullMode = None". The copy differs from ModelEffect in its culling
        // alone.
        culled.replace(culled.find("CullMode = None"), 15, "CullMode = CCW");
        WriteEffect("Test/Culled.fx", culled);
        // The one pass takes both the GBuffer and the Transparent group, so a model is still drawn
        // when fading moves it from one to the other.
        WriteConfiguration(PassesOnlyConfiguration("[Scene]\nPassRootType=ModelCamera\nClearFlags=Color\nClearColor=0 0 1 1\n"
                                                   "PassEffectTechnique=Main\nPoseableGroups=GBuffer, Transparent\n"),
                           "ModelTest");
        Configure("ModelTest");
        FrameUnitSquare(m_camera);
        RenderScene::SetCurrent(&m_scene);
    }
    void TearDown() override { StopRenderer(); }

    // The file object ends with this call, and the caller holds the only reference to the reader
    // made here. It must outlive the models built from it.
    SharedPtr<LevelDataReader> ReadModel(const char* technique, const char* effect = "Effects\\Test\\Model.fx",
                                         float materialFade = -1.0f)
    {
        FileTestSupport::MemorySyncFile file(BuildModelFile(technique, effect, materialFade));
        return SharedPtr<LevelDataReader>(
            new LevelDataReader(FilePath::CreateContentFilePath(String("Models\\Quad.quen")), file));
    }

    // The coordinates are fractions of the view, not world units: world x = 0.5 is read at 0.75.
    Pixel DrawAndRead(float x, float y)
    {
        DrawFrame();
        return ReadAt(x, y);
    }

    MaterialLibrary m_materials;
    OneObjectScene m_scene;
};

// Follows one model through its states: opaque, glowing, fading and hidden.
TEST_F(ModelComponentTest, ALevelMeshDrawsWithItsMaterialAtItsOwnersTransform)
{
    const SharedPtr<LevelDataReader> data = ReadModel("Opaque");
    ASSERT_EQ(data->GetState(), LevelDataReader::Valid) << data->GetError().CStr();
    Object object;
    object.SetPosition(Vector3D(0.5f, 0.0f, 0.0f));
    auto* const model = new ModelComponent(*data, 0, NamedIniKey());
    object.SetModelComponent(model);
    // Takes the owner's position into the model's world matrix. Without it the quad wouldn't be
    // drawn at x = 0.5.
    model->UpdateTransform();
    m_scene.object = model;
    ASSERT_EQ(m_renderer->GetPassCount(), 1u);
    ASSERT_TRUE(m_renderer->GetPass(0)->IsValid());
    EXPECT_TRUE(model->IsVisible());
    // A quad is two triangles.
    EXPECT_EQ(model->GetPrimitiveCount(), 2u);

    // Lit opaque geometry is a G-buffer shadow caster; it draws red where its owner put it.
    EXPECT_EQ(model->GetOwnRenderTags().GetBits(), (RenderTagMask::FromName(HString("GBuffer")) |
                                                    RenderTagMask::FromName(HString("ShadowCaster"))).GetBits());
    // The quad covers world x from 0.25 to 0.75, which is 0.625 to 0.875 of the view. So 0.75 hits
    // its middle and 0.25 shows the blue background.
    EXPECT_EQ(DrawAndRead(0.75f, 0.5f), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(DrawAndRead(0.25f, 0.5f), (Pixel{0, 0, 255, 255}));
    // The pass also draws transparent things, so it sorts far to near.
    EXPECT_LT(model->GetLastSortKey(), 0.0f);

    // The model's own parameters reach the effect per draw: the effect colour adds green.
    model->SetEffectColour(Vector4D(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(DrawAndRead(0.75f, 0.5f), (Pixel{255, 255, 0, 255}));

    // Fading, it goes to the transparent pass only, drawn at its fade.
    model->SetEffectColour(Vector4D());
    model->SetFade(0.5f);
    EXPECT_EQ(model->GetRenderTags(), RenderTagMask::FromName(HString("Transparent")));
    const Pixel faded = DrawAndRead(0.75f, 0.5f);
    // Full red times the fade of 0.5 is 128.
    EXPECT_NEAR(faded[0], 128, 2);

    // Hidden, it draws nothing.
    model->SetFade(1.0f);
    model->SetVisible(false);
    EXPECT_EQ(DrawAndRead(0.75f, 0.5f), (Pixel{0, 0, 255, 255}));
    // The object is local and takes its model with it, while the scene belongs to the fixture, so
    // the scene must let go of the pointer first.
    m_scene.object = nullptr;
}

TEST_F(ModelComponentTest, TheMaterialsOwnSettersWinOverTheModels)
{
    // Writes a fade of 0.5 into the material itself.
    const SharedPtr<LevelDataReader> data = ReadModel("Opaque", "Effects\\Test\\Model.fx", 0.5f);
    ASSERT_EQ(data->GetState(), LevelDataReader::Valid) << data->GetError().CStr();
    Object object;
    auto* const model = new ModelComponent(*data, 0, NamedIniKey());
    object.SetModelComponent(model);
    model->UpdateTransform();
    m_scene.object = model;
    // The model's fade is 1; the material's 0.5 is what the effect gets.
    const Pixel pixel = DrawAndRead(0.5f, 0.5f);
    EXPECT_NEAR(pixel[0], 128, 1);
    // No blue means the quad covers the pixel, so the darker red is the material's fade and not
    // the background.
    EXPECT_EQ(pixel[2], 0);
    m_scene.object = nullptr;
}

// The quad is symmetric about the origin, so mirroring leaves it in the same place and turns only
// its winding.
TEST_F(ModelComponentTest, AMirroredPoseFlipsTheCullingForItsDraw)
{
    // The quad winds counter-clockwise on screen, which the effect culls.
    const SharedPtr<LevelDataReader> data = ReadModel("Opaque", "Effects\\Test\\Culled.fx");
    ASSERT_EQ(data->GetState(), LevelDataReader::Valid) << data->GetError().CStr();
    Object object;
    auto* const model = new ModelComponent(*data, 0, NamedIniKey());
    object.SetModelComponent(model);
    auto* const animation = new AnimationComponent();
    object.SetAnimationComponent(animation);
    model->UpdateTransform();
    m_scene.object = model;
    EXPECT_EQ(DrawAndRead(0.5f, 0.5f), (Pixel{0, 0, 255, 255}));
    // No UpdateTransform follows, so the draw itself has to notice the new mirror mode.
    animation->SetMirrorMode(AnimationPose::MirrorX);
    EXPECT_EQ(DrawAndRead(0.5f, 0.5f), (Pixel{255, 0, 0, 255}));
    // The flip lasts for the mirrored draw only.
    animation->SetMirrorMode(AnimationPose::MirrorNone);
    EXPECT_EQ(DrawAndRead(0.5f, 0.5f), (Pixel{0, 0, 255, 255}));
    m_scene.object = nullptr;
}

TEST_F(ModelComponentTest, TagsClonesSmoothingAndBounds)
{
    const SharedPtr<LevelDataReader> data = ReadModel("Opaque");
    ASSERT_EQ(data->GetState(), LevelDataReader::Valid) << data->GetError().CStr();
    ModelComponent model(*data, 0, NamedIniKey());
    const RenderTagMask opaque = RenderTagMask::FromName(HString("Opaque"));
    // The alpha of the effect colour decides whether the model gets the Opaque tag: 0.01 isn't
    // enough, 0.02 is.
    model.SetEffectColour(Vector4D(1.0f, 0.0f, 0.0f, 0.01f));
    EXPECT_FALSE(model.GetRenderTags().Intersects(opaque));
    model.SetEffectColour(Vector4D(1.0f, 0.0f, 0.0f, 0.02f));
    EXPECT_TRUE(model.GetRenderTags().Intersects(opaque));
    // Anything short of a full fade counts as fading. Even 0.99 replaces all tags with
    // Transparent, including the Opaque tag just gained.
    model.SetFade(0.99f);
    EXPECT_EQ(model.GetRenderTags(), RenderTagMask::FromName(HString("Transparent")));

    AABB bounds;
    ASSERT_TRUE(model.GetLocalBounds(bounds));
    EXPECT_EQ(bounds.max.x, 1.0f); // the file keeps half extents of at least 1
    EXPECT_FALSE(model.IsUnbounded());

    // Own materials are copies: changing one leaves the shared file's material alone.
    model.CloneMaterials();
    ASSERT_TRUE(model.HasOwnMaterials());
    // The level file's material has no fade parameter, so this adds one to the model's copy.
    model.GetMaterialForGroup(0)->SetFloat(HString("kestrum_Fade"), 0.25f);
    EXPECT_EQ(data->GetMaterials()[0]->FindParameter(HString("kestrum_Fade")), nullptr);
    std::unique_ptr<ModelComponent> copy(static_cast<ModelComponent*>(model.Clone()));
    // A clone of a model with its own materials gets copies again, with the added fade in them.
    // The mesh is shared between the two.
    EXPECT_NE(copy->GetMaterialForGroup(0), model.GetMaterialForGroup(0));
    EXPECT_NE(copy->GetMaterialForGroup(0)->FindParameter(HString("kestrum_Fade")), nullptr);
    EXPECT_EQ(copy->GetMesh(), model.GetMesh());
    EXPECT_EQ(copy->GetFade(), 0.99f);

    // Smoothing: the first transform is taken as it is, the next moves halfway.
    Object object;
    auto* const owned = new ModelComponent(*data, 0, NamedIniKey());
    object.SetModelComponent(owned);
    // Smoothing needs an earlier transform to move from. The first update has none and jumps to 2;
    // the second goes from 2 halfway to 4, which is 3.
    owned->SetTransformSmoothing(true);
    object.SetPosition(Vector3D(2.0f, 0.0f, 0.0f));
    owned->UpdateTransform();
    EXPECT_EQ(owned->GetWorld().GetTranslation().x, 2.0f);
    object.SetPosition(Vector3D(4.0f, 0.0f, 0.0f));
    owned->UpdateTransform();
    EXPECT_EQ(owned->GetWorld().GetTranslation().x, 3.0f);
    // Both matrices have to follow the smoothed position, not the owner's 4.
    EXPECT_EQ(owned->GetWorldInverseTranspose().GetTranslation().x, 3.0f);

    // An empty component has nothing to draw or bound.
    ModelComponent empty(String("Model"));
    EXPECT_FALSE(empty.IsVisible());
    EXPECT_FALSE(empty.GetLocalBounds(bounds));
    EXPECT_EQ(empty.GetPrimitiveCount(), 0u);
}

} // namespace
} // namespace Kestrum
