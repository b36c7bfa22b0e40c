/*
 * Runs light components in two ways: drawn through a small deferred renderer, and on their own as
 * plain objects. The drawn tests load a ground and a caster quad from a level file built in
 * memory, render them into a G-buffer and shadow maps, add the lights in full-screen passes, and
 * check single pixels of the back buffer. In both groups a light starts as a LevelLightRecord
 * handed to LightComponent::Create. Drawing depends on order: effects and configuration come
 * first, then the targets and the scene, and in each frame the lights are posed before the passes
 * that use them.
 */
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "render/device/RenderTarget.h"
#include "render/draw/Material.h"
#include "render/draw/RenderPass.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "tests/world/LevelDataTestSupport.h"
#include "tools/quen/LevelDataWriter.h"
#include "world/components/DirectionalLightComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/PointLightComponent.h"
#include "world/components/SpotLightComponent.h"
#include "world/level/LevelDataFormat.h"
#include "world/level/LevelDataReader.h"
#include "world/scene/kdTreeSceneManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <typeinfo>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

using namespace RenderTestSupport;

// Writes albedo, view-space position and view-space normal for the deferred lights; its depth technique
// writes the viewer's depth for the shadow maps.
constexpr const char* LitEffect = R"(
parameter float4x4 ViewProjection : kestrum_ViewProjection;
parameter float4x4 View : kestrum_View;
parameter float4x4 World : kestrum_World;
parameter float4 Tint : kestrum_Tint;
technique GBuffer { pass P0 {
    CullMode = None; ZEnable = True; ZWriteEnable = True; AlphaBlendEnable = False;
    vertex {{
        layout(location = KESTRUM_POSITION) in vec3 inPosition;
        out vec3 viewPosition;
        out vec3 viewNormal;
        void main() {
            vec4 world = World * vec4(inPosition, 1.0);
            viewPosition = (View * world).xyz;
            viewNormal = (View * (World * vec4(0.0, 0.0, 1.0, 0.0))).xyz;
            gl_Position = ViewProjection * world;
        }
    }}
    fragment {{
        in vec3 viewPosition;
        in vec3 viewNormal;
        layout(location = 0) out vec4 albedo;
        layout(location = 1) out vec4 position;
        layout(location = 2) out vec4 normal;
        void main() { albedo = vec4(Tint.rgb, 1.0); position = vec4(viewPosition, 1.0); normal = vec4(normalize(viewNormal), 0.0); }
    }}
} }
technique ShadowDepth { pass P0 {
    CullMode = None; ZEnable = True; ZWriteEnable = True; AlphaBlendEnable = False;
    vertex {{
        layout(location = KESTRUM_POSITION) in vec3 inPosition;
        out vec2 depth;
        void main() { gl_Position = ViewProjection * World * vec4(inPosition, 1.0); depth = gl_Position.zw; }
    }}
    fragment {{ in vec2 depth; out vec4 c; void main() { c = vec4(depth.x / depth.y); } }}
} }
)";

// Position and normal need float formats, because view-space coordinates can be negative or larger
// than 1, which an 8-bit target can't hold. The three G-buffer targets share one size, and so do
// the two shadow maps, so that each group fits its depth surface below.
constexpr const char* Targets = R"(
[Albedo]
Format=A8R8G8B8
Width=128
Height=128
[Position]
Format=A32B32G32R32F
Width=128
Height=128
[Normal]
Format=A16B16G16R16F
Width=128
Height=128
[SpotShadowMap]
Format=R32F
Width=256
Height=256
[KeyShadowMap]
Format=R32F
Width=256
Height=256
)";

// The two shadow maps share one 256 by 256 depth surface. That works because both shadow passes
// clear depth before they draw.
constexpr const char* DepthSurfaces = R"(
[SceneDepth]
Format=D24S8
Width=128
Height=128
[ShadowDepth]
Format=D24S8
Width=256
Height=256
)";

// The target numbers follow the fragment outputs of the GBuffer technique: location 0 is albedo, 1
// position and 2 normal. Changing the order here without changing the effect would feed the lights
// the wrong data.
constexpr const char* Surfaces = R"(
[GBuffer]
Target0=Albedo
Target1=Position
Target2=Normal
DepthStencil=SceneDepth
[SpotShadow]
Target0=SpotShadowMap
DepthStencil=ShadowDepth
[KeyShadow]
Target0=KeyShadowMap
DepthStencil=ShadowDepth
)";

// The three materials bind the same G-buffer targets and differ in kestrum_LightKind alone: 0 for
// point, 1 for directional and 2 for spot lights.
constexpr const char* Materials = R"(
[PointLight]
kestrum_GBufferAlbedo=Albedo
kestrum_GBufferPosition=Position
kestrum_GBufferNormal=Normal
kestrum_LightKind=0.0
[DirectionalLight]
kestrum_GBufferAlbedo=Albedo
kestrum_GBufferPosition=Position
kestrum_GBufferNormal=Normal
kestrum_LightKind=1.0
[SpotLight]
kestrum_GBufferAlbedo=Albedo
kestrum_GBufferPosition=Position
kestrum_GBufferNormal=Normal
kestrum_LightKind=2.0
)";

// LightPose comes first, so the lights are posed and hold their shadow slots before anything is
// drawn. Geometry and shadow maps follow, and the light passes come last because they read both.
// Only PointLights clears the colour, to black; the spot and directional passes leave it, so their
// light comes on top of what is there. ShadowMapCount=1 leaves one slot for the lights to compete
// for. Tests fetch passes by index, 0 for LightPose and 1 for GBuffer, so the order here matters
// to them too.
constexpr const char* Passes = R"(
[LightPose]
PassRootType=LightTestCamera
PrePose=true
PoseableGroups=PointLight, SpotLight, DirectionalLight
ShadowMapCount=1

[GBuffer]
PassRootType=LightTestCamera
Surface=GBuffer
ClearFlags=Color, Depth
ClearColor=0 0 0 0
EffectTechniques=GBuffer
PoseableGroups=GBuffer
ResolveTarget0=true
ResolveTarget1=true
ResolveTarget2=true

[SpotShadow]
PassRootType=LightTestCamera
Surface=SpotShadow
ClearFlags=Color, Depth
ClearColor=1 1 1 1
EffectTechniques=ShadowDepth
PoseableGroups=ShadowSource
ResolveTarget0=true

[KeyShadow]
PassRootType=LightTestCamera
Surface=KeyShadow
ClearFlags=Color, Depth
ClearColor=1 1 1 1
EffectTechniques=ShadowDepth
PoseableGroups=RsmSource
ResolveTarget0=true

[PointLights]
PassRootType=LightTestCamera
ClearFlags=Color
ClearColor=0 0 0 1
PassEffect=Effects\\Lights\\DeferredLight.fx
PassMaterial=PointLight
PassMesh=ScreenSpaceUnitQuad
UsePerCommandEffectTechnique=true
PoseableGroups=PointLight

[SpotLights]
PassRootType=LightTestCamera
PassEffect=Effects\\Lights\\DeferredLight.fx
PassMaterial=SpotLight
PassMesh=ScreenSpaceUnitQuad
ShadowTarget=SpotShadowMap
UsePerCommandEffectTechnique=true
PoseableGroups=SpotLight

[DirectionalLights]
PassRootType=LightTestCamera
PassEffect=Effects\\Lights\\DeferredLight.fx
PassMaterial=DirectionalLight
PassMesh=ScreenSpaceUnitQuad
ShadowTarget=KeyShadowMap
UsePerCommandEffectTechnique=true
PoseableGroups=DirectionalLight
)";

using Test::MakeQuad;

// A white ground quad filling the view at z = 0 and a small caster quad above it at z = 1.
std::vector<std::uint8_t> BuildSceneFile()
{
    // Both quads use the one white material, so a pixel shows the light's colour and strength and
    // nothing of the surface. The order of the meshes matters: Ground is mesh 0 and Caster mesh 1,
    // the numbers SetUp gives to AddModel.
    QuenTool::LevelDescription level;
    QuenTool::Material material;
    material.name = "White";
    material.effect = "Effects\\Test\\Lit.fx";
    material.technique = "Opaque";
    QuenTool::MaterialParameter tint;
    tint.name = "kestrum_Tint";
    tint.type = 4;
    tint.values = {1.0f, 1.0f, 1.0f, 1.0f};
    material.parameters.push_back(tint);
    level.materials.push_back(material);
    level.meshes.push_back(MakeQuad("Ground", 1.0f, 0.0f));
    level.meshes.push_back(MakeQuad("Caster", 0.1f, 1.0f));
    return QuenTool::WriteLevelData(level);
}

// Holds the renderer, the camera and a scene with the two quads. A test adds its lights, calls
// Draw and checks colours with Read.
class LitSceneTest : public RenderFixture<WorldFixture> {
protected:
    // Effects and ini files are written before Configure, which builds the passes from them. The
    // models come last, since they need the parsed level data.
    void SetUp() override
    {
        // A fatal failure inside a called function leaves only that function, so the macro is
        // needed to stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(StartRenderer("light test"));
        UseCameraRoot("LightTestCamera", m_camera);
        WriteEffect("Test/Lit.fx", LitEffect);
        const std::string light = ReadSampleEffect("Lights/DeferredLight.fx");
        ASSERT_FALSE(light.empty());
        WriteEffect("Lights/DeferredLight.fx", light);
        ConfigurationFiles files = SceneTargetConfiguration(Passes);
        files["Depth.ini"] = DepthSurfaces;
        files["Targets.ini"] = Targets;
        files["Surfaces.ini"] = Surfaces;
        files["Materials.ini"] = Materials;
        WriteConfiguration(files, "LightTest");
        Configure("LightTest");
        // Targets are made at the device's next reset; make them now.
        for (const char* target : {"Albedo", "Position", "Normal", "SpotShadowMap", "KeyShadowMap"})
            m_renderer->GetRenderTarget(HString(target))->OnResetDevice();
        for (const char* depth : {"SceneDepth", "ShadowDepth"})
            m_renderer->GetDepthStencilSurface(HString(depth))->OnResetDevice();
        // Checking the passes here makes a mistake in the ini text or in an effect fail with the
        // name of the pass, instead of showing up later as an unexplained black pixel.
        ASSERT_EQ(m_renderer->GetPassCount(), 7u);
        for (std::uint32_t index = 0; index < m_renderer->GetPassCount(); ++index)
            ASSERT_TRUE(m_renderer->GetPass(index)->IsValid()) << m_renderer->GetPass(index)->GetName().CStr();
        FrameUnitSquare(m_camera);
        RenderScene::SetCurrent(&m_scene);

        // This file object ends with SetUp, while the reader lives on in m_data until TearDown.
        FileTestSupport::MemorySyncFile file(BuildSceneFile());
        m_data = SharedPtr<LevelDataReader>(
            new LevelDataReader(FilePath::CreateContentFilePath(String("Levels\\Lit.quen")), file));
        ASSERT_EQ(m_data->GetState(), LevelDataReader::Valid) << m_data->GetError().CStr();
        AddModel("Ground", 0);
        AddModel("Caster", 1);
    }
    void TearDown() override
    {
        // The models were built from *m_data, so the scene is emptied before the reader is
        // released. The renderer stops last, after everything that was drawn with it.
        m_scene.ClearScene();
        RenderScene::SetCurrent(nullptr);
        m_data.Reset();
        StopRenderer();
    }

    // The mesh number is an index into the level file's meshes. The new component is handed to the
    // object, and the fixture keeps no pointer to it.
    void AddModel(const char* name, std::uint32_t mesh)
    {
        Object* const object = m_scene.CreateObject(String(name));
        object->SetModelComponent(new ModelComponent(*m_data, mesh, NamedIniKey()));
    }

    // The light is handed to its object, so the returned pointer is only borrowed and must not be
    // deleted or used after the scene is cleared.
    LightComponent* AddLight(const LevelLightRecord& record)
    {
        Object* const object = m_scene.CreateObject(record.name);
        LightComponent* const light = LightComponent::Create(record);
        object->SetLightComponent(light);
        return light;
    }

    // Runs a full scene step of a thirtieth of a second between two updates and then renders one
    // frame. Tests add, move or hide objects first and then call this to see the effect.
    void Draw()
    {
        m_scene.Update(false);
        m_scene.BeginTick(1.0f / 30.0f);
        m_scene.EndTick();
        m_scene.Update(false);
        DrawFrame();
    }

    // The back buffer's pixel at world x and y (the view spans -1 to 1 on both). Surfaces keep their top
    // row first, and world +y is up in the view.
    Pixel Read(float worldX, float worldY = 0.0f)
    {
        // World x goes from -1..1 to 0..1 of the width, and y is turned over because rows count
        // from the top. For x = 0.5 and y = 0.5 this gives 0.75 of the width and 0.25 of the
        // height. A coordinate of x = 1 would land one pixel past the right edge, so callers stay
        // inside the view.
        const Viewport& viewport = m_device.GetBackBufferViewport();
        return ReadPixel(viewport.x + static_cast<std::uint32_t>(viewport.width * (worldX + 1.0f) * 0.5f),
                         viewport.y + static_cast<std::uint32_t>(viewport.height * (1.0f - worldY) * 0.5f));
    }

    MaterialLibrary m_materials;
    kdTreeSceneManager m_scene;
    // Members are destroyed from the last one up, so m_data would go before m_scene. Clearing the
    // scene in TearDown keeps the models from outliving this reference to the reader.
    SharedPtr<LevelDataReader> m_data;
};

// Fills in what every light here needs; position, direction, ranges and cone angles keep the
// record's defaults unless the caller sets them. Type 1 makes a directional light, 2 a point light
// and 3 a spot light. In the flags, 1 stands for shadow, 2 for diffuse, 4 for specular and 8 for
// gobo.
LevelLightRecord MakeRecord(const char* name, std::int32_t type, std::int32_t flags, const Vector4D& colour)
{
    LevelLightRecord record;
    record.name = String(name);
    record.type = type;
    record.flags = flags;
    record.colour = colour;
    return record;
}

TEST_F(LitSceneTest, APointLightLightsTheModelWithinItsRange)
{
    LevelLightRecord record = MakeRecord("Lamp", 2, LightComponent::FlagDiffuse, Vector4D(1.0f, 0.5f, 0.0f, 1.0f));
    record.position = Vector3D(0.5f, 0.0f, 0.5f);
    // The last two ranges are the start and end of the fade-out, 0.4 and 0.8.
    record.ranges = Vector4D(0.0f, 0.0f, 0.4f, 0.8f);
    AddLight(record);
    Draw();
    // Straight below at 0.5: a quarter into the fade from 0.4 to 0.8.
    const Pixel below = Read(0.5f);
    // The fade leaves (0.8 - 0.5) / (0.8 - 0.4) = 0.75 of the light. Red is 255 * 0.75 = 191, and
    // green, at half the colour, is 96.
    EXPECT_NEAR(below[0], 191, 4);
    EXPECT_NEAR(below[1], 96, 4);
    EXPECT_EQ(below[2], 0);
    // Beyond the far end of its range the ground stays dark.
    EXPECT_EQ(Read(-0.5f), (Pixel{0, 0, 0, 255}));

    // Moved up the view, it lights the upper half only.
    Object* const lamp = m_scene.FindObjectByPath(String("Lamp"), String());
    // The object's position is added to the light's own (0.5, 0, 0.5), which puts the lamp at (0,
    // 0.5, 0.5). The ground right below it is again 0.5 away, hence 191 once more, while the point
    // at y = -0.5 is about 1.12 away and out of range.
    lamp->SetPosition(Vector3D(-0.5f, 0.5f, 0.0f));
    Draw();
    EXPECT_NEAR(Read(0.0f, 0.5f)[0], 191, 4);
    EXPECT_EQ(Read(0.0f, -0.5f), (Pixel{0, 0, 0, 255}));
    // Back at the origin, the lamp stands over x = 0.5 again, so the last check can be compared
    // with the first: half of 191 is 96.
    lamp->SetPosition(Vector3D::Zero);

    // The global direct-lighting scale dims every light's shader colour.
    m_renderer->SetGlobalMaterialParameter(HString("DirectLightingScale"), 0.5f);
    Draw();
    EXPECT_NEAR(Read(0.5f)[0], 96, 4);
}

// Covers the shadow itself and then what happens when two spot lights want the only slot.
TEST_F(LitSceneTest, ASpotLightCastsTheCastersShadowOnTheGround)
{
    LevelLightRecord record = MakeRecord("Spot", 3, LightComponent::FlagDiffuse | LightComponent::FlagShadow,
                                         Vector4D(1.0f, 1.0f, 1.0f, 1.0f));
    record.position = Vector3D(-0.6f, 0.0f, 3.0f);
    // The axis runs from (-0.6, 0, 3) through the middle of the caster at z = 1 and meets the
    // ground at x = 0.3. A ray through the caster at x = c reaches the ground at -0.6 + 1.5 * (c +
    // 0.6), so the edges -0.1 and 0.1 land at 0.15 and 0.45.
    record.direction = Vector3D(0.9f, 0.0f, -3.0f);
    record.coneAngles = Vector3D(1.0f, 1.2f, 0.0f);
    record.ranges = Vector4D(0.5f, 0.5f, 8.0f, 10.0f);
    auto* const spot = static_cast<SpotLightComponent*>(AddLight(record));
    Draw();
    Draw(); // the shadow map is drawn again each frame
    EXPECT_EQ(spot->GetShadowIndex(), 0);
    // The caster at x -0.1..0.1, z = 1, shades the ground from 0.15 to 0.45.
    const Pixel lit = Read(0.65f);
    EXPECT_GT(lit[0], 180);
    EXPECT_EQ(Read(0.3f), (Pixel{0, 0, 0, 255}));
    EXPECT_GT(Read(0.05f)[0], 180); // the caster itself is lit

    // Without a free slot the light draws unshadowed: the ground under the caster is lit too.
    Object* const second = m_scene.CreateObject(String("Second"));
    LevelLightRecord dim = record;
    // A tenth of full white adds at most about 26 to a pixel, so the limits of 40 and 180 below
    // tell this light from the bright one.
    dim.colour = Vector4D(0.1f, 0.1f, 0.1f, 1.0f);
    dim.position = Vector3D(-0.6f, 0.0f, 30.0f); // far above, posed first or second
    second->SetLightComponent(LightComponent::Create(dim));
    Draw();
    const std::int32_t slots[] = {spot->GetShadowIndex(),
                                  static_cast<LightComponent*>(second->GetLightComponent())->GetShadowIndex()};
    // The light with the slot reports 0 and the other -1, which add up to -1. Two lights with the
    // slot would give 0, and none would give -2. The sum leaves open which of them was posed
    // first, so both outcomes are handled below.
    EXPECT_EQ(slots[0] + slots[1], -1) << "one slot for two lights";
    if (spot->GetShadowIndex() < 0) {
        EXPECT_GT(Read(0.3f)[0], 180);
    } else {
        // The light without a slot renders no casters, so the first light's shadow map stays its own:
        // under the caster only the dim light's unshadowed share arrives.
        EXPECT_LT(Read(0.3f)[0], 40);
    }
}

// Swaps x and y of the light's position and direction, so the shadow should cover y from 0.15 to
// 0.45 around x = 0.
TEST_F(LitSceneTest, TheSpotShadowFallsWhereTheCasterHidesTheLightAcrossTheView)
{
    // The first arrangement turned a quarter about the view axis: the shadow runs up the view.
    LevelLightRecord record = MakeRecord("Spot", 3, LightComponent::FlagDiffuse | LightComponent::FlagShadow,
                                         Vector4D(1.0f, 1.0f, 1.0f, 1.0f));
    record.position = Vector3D(0.0f, -0.6f, 3.0f);
    record.direction = Vector3D(0.0f, 0.9f, -3.0f);
    record.coneAngles = Vector3D(1.0f, 1.2f, 0.0f);
    record.ranges = Vector4D(0.5f, 0.5f, 8.0f, 10.0f);
    AddLight(record);
    Draw();
    // The four points are the middle of the shadow, the ground beyond it, the ground before it and
    // a spot beside it. The caster's half width of 0.1 grows to 0.15 on the ground, so x = 0.3 is
    // clear of the shadow.
    EXPECT_EQ(Read(0.0f, 0.3f), (Pixel{0, 0, 0, 255}));
    EXPECT_GT(Read(0.0f, 0.65f)[0], 180);
    EXPECT_GT(Read(0.0f, -0.3f)[0], 150);
    EXPECT_GT(Read(0.3f, 0.3f)[0], 150);
}

// Poses two lights by hand, without a scene or a draw, to watch how a pass gives out its slots.
TEST_F(LitSceneTest, EveryPosedSpotLightTakesASlotWhileThePassHasOne)
{
    RenderPass& pose = *m_renderer->GetPass(0);
    ASSERT_EQ(pose.GetShadowMapCount(), 1u);
    // Flags 2 lack the shadow bit, yet this light takes the slot when it is posed first. Slots go
    // by the order of posing and not by the shadow flag.
    const std::unique_ptr<LightComponent> plain(LightComponent::Create(MakeRecord("A", 3, 2, Vector4D(1, 1, 1, 1))));
    const std::unique_ptr<LightComponent> shadowed(LightComponent::Create(MakeRecord("B", 3, 3, Vector4D(1, 1, 1, 1))));
    pose.Pose(0.0f); // a new frame hands out slots from 0
    plain->Pose(0.0f, pose, pose.GetTagMask(), &m_camera);
    shadowed->Pose(0.0f, pose, pose.GetTagMask(), &m_camera);
    EXPECT_EQ(plain->GetShadowIndex(), 0);
    EXPECT_EQ(shadowed->GetShadowIndex(), -1);
    // Posing the pass starts the count again, so the light that came away empty now gets slot 0.
    pose.Pose(0.0f);
    shadowed->Pose(0.0f, pose, pose.GetTagMask(), &m_camera);
    EXPECT_EQ(shadowed->GetShadowIndex(), 0);
    // A pass without slots gives none.
    m_renderer->GetPass(1)->Pose(0.0f);
    // The light still holds 0 from the pose before, so this also shows that an old slot isn't kept
    // when the pass has none to give.
    shadowed->Pose(0.0f, *m_renderer->GetPass(1), RenderTagMask(), &m_camera);
    EXPECT_EQ(shadowed->GetShadowIndex(), -1);
}

// Draws a sun with the shadow flag and then one without it, and checks the light's matrix, the
// scene's key light state and the pixels for each.
TEST_F(LitSceneTest, TheKeyLightShadowsThroughTheVolumeTheSceneManagerFits)
{
    LevelLightRecord record = MakeRecord("Sun", 1, LightComponent::FlagDiffuse | LightComponent::FlagShadow,
                                         Vector4D(1.0f, 1.0f, 1.0f, 1.0f));
    record.direction = Vector3D(0.5f, 0.0f, -1.0f);
    auto* const sun = static_cast<DirectionalLightComponent*>(AddLight(record));
    // The view matrix stays the identity until a frame is drawn and the scene manager has fitted
    // the light's volume.
    EXPECT_TRUE(sun->GetViewMatrix().Equals(Matrix4D::Identity, 0.0f));
    Draw();
    EXPECT_FALSE(sun->GetViewMatrix().Equals(Matrix4D::Identity, 1e-6f));
    EXPECT_TRUE(m_scene.IsKeyLightFrustumEnabled());
    // The key light's frustum holds the whole view.
    EXPECT_NE(m_scene.GetKeyLightFrustum().Intersects(Vector3D(1.0f, 1.0f, 0.0f)), Frustum::Outside);
    // Two opposite corners of the ground quad stand for the whole view.
    EXPECT_NE(m_scene.GetKeyLightFrustum().Intersects(Vector3D(-1.0f, -1.0f, 0.0f)), Frustum::Outside);
    const IMaterialParameter* const colour = m_renderer->FindGlobalMaterialParameter(HString("KeyLightColor"));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetType(), MaterialParameterKind::Vector4);
    // Lit at N.L = 0.894; the caster's shadow falls 0.5 further along x, from 0.4 to 0.6.
    EXPECT_NEAR(Read(-0.5f)[0], 228, 4);
    EXPECT_EQ(Read(0.5f), (Pixel{0, 0, 0, 255}));

    // Without the shadow flag the sun never sets the key light and lights everything.
    m_scene.SetKeyLightFrustumEnabled(false);
    // The shadowed sun left the key light frustum enabled, so it was switched off by hand just
    // before. If it is still off after the next Draw, the plain sun didn't turn it on.
    LevelLightRecord plain = record;
    plain.flags = LightComponent::FlagDiffuse;
    plain.name = String("Plain");
    // The first sun stays in the scene. Were it visible, it would light the ground a second time
    // and enable the key light frustum again.
    sun->Hide();
    auto* const unshadowed = static_cast<DirectionalLightComponent*>(AddLight(plain));
    Draw();
    EXPECT_TRUE(unshadowed->GetViewMatrix().Equals(Matrix4D::Identity, 0.0f));
    EXPECT_FALSE(m_scene.IsKeyLightFrustumEnabled());
    // This is the point that was black in the first sun's shadow.
    EXPECT_NEAR(Read(0.5f)[0], 228, 4);
}

// These tests need no renderer. Lights are held in unique_ptr and queried directly, without an
// object or a scene.
class LightComponentTest : public WorldFixture {};

// A name needs diffuse or specular; shadow and gobo only add to it, so 1, 8 and 9 give an empty
// name. For example, 11 is 8 + 2 + 1 and gives kestrum_DiffuseGoboShadow. A bit from 16 up empties
// the name even when the lower bits have one, as 18 shows.
TEST_F(LightComponentTest, TheFlagWordNamesTheTechnique)
{
    const std::map<std::uint32_t, const char*> names = {
        {0, ""}, {1, ""}, {2, "kestrum_Diffuse"}, {3, "kestrum_DiffuseShadow"}, {4, "kestrum_Specular"},
        {5, "kestrum_SpecularShadow"}, {6, "kestrum_SpecularDiffuse"}, {7, "kestrum_SpecularDiffuseShadow"},
        {8, ""}, {9, ""}, {10, "kestrum_DiffuseGobo"}, {11, "kestrum_DiffuseGoboShadow"},
        {12, "kestrum_SpecularGobo"}, {13, "kestrum_SpecularGoboShadow"}, {14, "kestrum_SpecularDiffuseGobo"},
        {15, "kestrum_SpecularDiffuseGoboShadow"}, {16, ""}, {18, ""}, {0xFFFFFFFFu, ""}};
    for (const auto& [flags, name] : names)
        EXPECT_STREQ(LightComponent::GetTechniqueName(flags).CStr(), name) << flags;
}

// Types 4, 5 and 6 make the same three classes as 1, 2 and 3, and GetLightType still returns the
// number from the record.
TEST_F(LightComponentTest, CreateMakesTheKindOfTheRecordsType)
{
    for (std::int32_t type = 0; type <= 7; ++type) {
        const std::unique_ptr<LightComponent> light(LightComponent::Create(MakeRecord("L", type, 2, Vector4D(1, 1, 1, 1))));
        const bool directional = type == 1 || type == 4;
        const bool point = type == 2 || type == 5;
        const bool spot = type == 3 || type == 6;
        EXPECT_EQ(dynamic_cast<DirectionalLightComponent*>(light.get()) != nullptr, directional) << type;
        EXPECT_EQ(dynamic_cast<PointLightComponent*>(light.get()) != nullptr, point) << type;
        EXPECT_EQ(dynamic_cast<SpotLightComponent*>(light.get()) != nullptr, spot) << type;
        // Types 0 and 7 match none of the three kinds, so there may be no light to ask.
        if (light) {
            EXPECT_EQ(light->GetType(), ComponentTypes::Light);
            EXPECT_EQ(light->GetName(), String("L"));
            EXPECT_EQ(light->GetLightType(), type);
        }
    }
}

// The limit is exclusive: a luminance of exactly 0.01 is invisible and 0.0101 is visible. Bit 0x10
// hides a light that would otherwise be seen.
TEST_F(LightComponentTest, VisibilityNeedsATechniqueNoHidingAndLuminanceAboveOnePercent)
{
    struct Case {
        std::int32_t flags;
        Vector4D colour;
        float intensity;
        bool visible;
    };
    // 0.299 r + 0.587 g + 0.114 b; (0.01 / 0.299, 0, 0) is exactly 0.01.
    const Case cases[] = {
        {2, Vector4D(1, 1, 1, 1), 1.0f, true},
        {2, Vector4D(0.01f / 0.299f, 0, 0, 1), 1.0f, false},
        {2, Vector4D(0.0101f / 0.299f, 0, 0, 1), 1.0f, true},
        {2, Vector4D(0, 0, 0, 1), 1.0f, false},
        {6, Vector4D(1, 1, 1, 1), 0.0f, false},
        {0, Vector4D(1, 1, 1, 1), 1.0f, false}, // neither diffuse nor specular
        {8, Vector4D(1, 1, 1, 1), 1.0f, false}, // gobo without a texture: cleared, nothing left
        {2 | 0x10, Vector4D(1, 1, 1, 1), 1.0f, false},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<LightComponent> light(LightComponent::Create(MakeRecord("L", 2, c.flags, c.colour)));
        // The intensity scales the colour before the luminance test, so a white light at intensity
        // 0 counts as black.
        light->SetIntensity(c.intensity);
        EXPECT_EQ(light->IsVisible(), c.visible) << c.flags << " " << c.colour.x << " " << c.intensity;
        EXPECT_EQ(light->GetFlags() & LightComponent::FlagGobo, 0u);
    }
    // Without a technique the light carries no render tags at all, so no pass group can match it.
    const std::unique_ptr<LightComponent> none(LightComponent::Create(MakeRecord("L", 2, 0, Vector4D(1, 1, 1, 1))));
    EXPECT_EQ(none->GetRenderTags().GetBits(), 0u);
}

// The effective colour is colour times intensity in all four components, alpha included. The
// values are exact in binary, which is why they can be compared without a tolerance.
TEST_F(LightComponentTest, ColourAndIntensityMakeTheEffectiveColour)
{
    const std::unique_ptr<LightComponent> light(LightComponent::Create(MakeRecord("L", 2, 2, Vector4D(0.5f, 1, 0, 1))));
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    EXPECT_EQ(light->GetEffectiveColor().x, 0.5f);
    light->SetIntensity(2.0f);
    EXPECT_EQ(light->GetEffectiveColor().x, 1.0f);
    EXPECT_EQ(light->GetEffectiveColor().w, 2.0f);
    // Setting a colour keeps the intensity of 2, so 0.25 becomes 0.5 and 1 becomes 2.
    light->SetColor(Vector4D(0.25f, 0, 1, 1));
    EXPECT_EQ(light->GetEffectiveColor().x, 0.5f);
    EXPECT_EQ(light->GetEffectiveColor().z, 2.0f);
    // Without a renderer's "DirectLightingScale" the shaders get the effective colour.
    EXPECT_EQ(light->GetShaderColor().z, 2.0f);
}

TEST_F(LightComponentTest, RangeAttenuationAndBias)
{
    // Equal ranges would mean dividing by zero; the result is 1 instead.
    const Vector2D equal = LightComponent::ComputeRangeAttenuation(Vector4D(1, 1, 1, 1));
    EXPECT_EQ(equal.x, 1.0f);
    EXPECT_EQ(equal.y, 1.0f);
    // The results are 1 / (r1 - r0) = 1 / 2 and 1 / (r3 - r2) = 1 / 4.
    const Vector2D ranges = LightComponent::ComputeRangeAttenuation(Vector4D(0, 2, 4, 8));
    EXPECT_EQ(ranges.x, 0.5f);
    EXPECT_EQ(ranges.y, 0.25f);
    // The matrix takes clip space to texture space with half a texel added. The top left corner
    // (-1, 1) becomes (0, 0) plus 0.5 / 512 and 0.5 / 256, and depth passes through unchanged.
    const Matrix4D bias = LightComponent::CreateBiasMatrix(512.0f, 256.0f);
    const Vector4D corner = bias.Transform(Vector4D(-1, 1, 0.25f, 1));
    EXPECT_FLOAT_EQ(corner.x, 0.5f / 512.0f);
    EXPECT_FLOAT_EQ(corner.y, 0.5f / 256.0f);
    EXPECT_FLOAT_EQ(corner.z, 0.25f);
}

// A clone takes over the state but not the name, which is replaced by a fixed one.
TEST_F(LightComponentTest, ClonesKeepHiddenIntensityAndKind)
{
    LevelLightRecord record = MakeRecord("Spot", 3, 3, Vector4D(1, 0.5f, 0.25f, 1));
    record.ranges = Vector4D(0.5f, 1, 2, 4);
    record.position = Vector3D(1, 2, 3);
    std::unique_ptr<LightComponent> spot(LightComponent::Create(record));
    spot->Hide();
    spot->SetIntensity(0.5f);
    const std::unique_ptr<Component> copy(spot->Clone());
    auto* const clone = dynamic_cast<SpotLightComponent*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), String("Unknown Cloned Light"));
    EXPECT_TRUE(clone->IsHidden());
    EXPECT_EQ(clone->GetIntensity(), 0.5f);
    // Green 0.5 times intensity 0.5 gives 0.25, so the clone carries both values over.
    EXPECT_EQ(clone->GetEffectiveColor().y, 0.25f);
    EXPECT_EQ(clone->GetRanges().y, 1.0f);
    EXPECT_EQ(clone->GetLightPosition().z, 3.0f);
    EXPECT_EQ(clone->GetShadowIndex(), -1);
    for (const std::int32_t type : {1, 2}) {
        const std::unique_ptr<LightComponent> light(LightComponent::Create(MakeRecord("L", type, 2, Vector4D(1, 1, 1, 1))));
        const std::unique_ptr<Component> other(light->Clone());
        // typeid on a dereferenced polymorphic pointer gives the real class, so this fails if
        // Clone returns a mere base light.
        EXPECT_EQ(typeid(*other), typeid(*light));
    }
}

// The tags decide which pass groups a light joins. The shadow flag adds RsmSource to a directional
// light and ShadowSource to a spot light, but nothing to a point light. Alone it gives no tags,
// since there is no technique.
TEST_F(LightComponentTest, TagsFollowTheShadowFlag)
{
    const RenderTagMask directional = RenderTagMask::FromName(HString("DirectionalLight"));
    const RenderTagMask rsm = RenderTagMask::FromName(HString("RsmSource"));
    const RenderTagMask spot = RenderTagMask::FromName(HString("SpotLight"));
    const RenderTagMask shadow = RenderTagMask::FromName(HString("ShadowSource"));
    const RenderTagMask point = RenderTagMask::FromName(HString("PointLight"));
    struct Case {
        std::int32_t type;
        std::int32_t flags;
        RenderTagMask tags;
    };
    const Case cases[] = {{1, 2, directional}, {1, 3, directional | rsm}, {3, 2, spot}, {3, 3, spot | shadow},
                          {2, 3, point},       {2, 4, point},             {2, 1, RenderTagMask()}};
    for (const Case& c : cases) {
        const std::unique_ptr<LightComponent> light(LightComponent::Create(MakeRecord("L", c.type, c.flags, Vector4D(1, 1, 1, 1))));
        EXPECT_EQ(light->GetRenderTags().GetBits(), c.tags.GetBits()) << c.type << " " << c.flags;
    }
    // A directional light has no bounds; a point light's box reaches r3 from its position.
    AABB bounds;
    const std::unique_ptr<LightComponent> sun(LightComponent::Create(MakeRecord("L", 1, 2, Vector4D(1, 1, 1, 1))));
    EXPECT_FALSE(sun->GetLocalBounds(bounds));
    LevelLightRecord record = MakeRecord("L", 2, 2, Vector4D(1, 1, 1, 1));
    record.position = Vector3D(1, 0, 0);
    record.ranges = Vector4D(0, 0, 1, 3);
    const std::unique_ptr<LightComponent> lamp(LightComponent::Create(record));
    ASSERT_TRUE(lamp->GetLocalBounds(bounds));
    // The centre is x = 1 and the reach 3, so the box starts at 1 - 3 = -2; on y it ends at 0 + 3.
    EXPECT_EQ(bounds.min.x, -2.0f);
    EXPECT_EQ(bounds.max.y, 3.0f);
}

// Covers the projection used for the shadow and the bounds built from the cone.
TEST_F(LightComponentTest, SpotLightsProjectToTheirRanges)
{
    LevelLightRecord record = MakeRecord("Spot", 3, 2, Vector4D(1, 1, 1, 1));
    record.ranges = Vector4D(2.0f, 3.0f, 2.5f, 10.0f); // r2 < r0 + 1: the shadow far plane is r0 + 1
    record.coneAngles = Vector3D(0.5f, 1.0f, 0.0f);
    std::unique_ptr<LightComponent> light(LightComponent::Create(record));
    auto& spot = static_cast<SpotLightComponent&>(*light);
    AABB bounds;
    ASSERT_TRUE(spot.GetLocalBounds(bounds));
    EXPECT_GT(bounds.max.x, 1e30f); // infinite until the first refresh
    // The projection and the finite box are both read after this call; before it the box is
    // practically endless.
    spot.UpdateTransform();
    float near = 0.0f;
    float far = 0.0f;
    Matrix4D::GetNearFarFromProjection(spot.GetProjectionMatrix(), near, far);
    EXPECT_NEAR(near, 2.0f, 1e-4f);
    EXPECT_NEAR(far, 3.0f, 1e-3f);
    ASSERT_TRUE(spot.GetLocalBounds(bounds));
    EXPECT_NEAR(bounds.min.z, -10.0f, 1e-3f); // looks down -z to r3
    // The second cone angle is the full outer angle, so half of it, 0.5, sets the radius at the
    // far end: 10 * tan(0.5), about 5.46.
    EXPECT_NEAR(bounds.max.x, 10.0f * std::tan(0.5f), 1e-3f);

}

} // namespace
} // namespace Kestrum::WorldTest
