/*
 * Draws a quad whose record carries a callback and reads back the centre pixel, to see which
 * parameter values the shader really used. Each case fills a DrawParameters, DrawCentre hands it
 * to CallbackQuad, and Render stores its address in the draw record. SetDrawParameters finds it
 * again in the command node while the frame is played, applies the requested values and logs what
 * it saw. The pixel and the log are then compared with the case. The remaining tests draw nothing:
 * they read matrix arrays back from the effect and check tag masks and primitive counts.
 */
#include "RenderTestSupport.h"

#include "core/math/Matrix3x4.h"
#include "core/math/Vector4D.h"
#include "render/device/Effect.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderTags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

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
    // The default is the name declared in TintEffect; two cases swap in a semantic and an unknown
    // name to see the lookup miss.
    HString tintName{"Tint"};
    Vector4D tint{0.0f, 0.0f, 0.0f, 0.0f};
    bool setStrength = false;
    float strength = 1.0f;
    bool setMatrix = false;
    Matrix4D matrix;
    // When false, the callback returns before running its child nodes, so the quad is not drawn
    // and no "draws" entry is logged.
    bool invokeChain = true;

    // DrawCentre fills in both pointers, so a case's setUp leaves them alone. The callback needs
    // device as soon as it runs the chain.
    Material* expectedMaterial = nullptr;
    RenderDevice* device = nullptr;
    std::vector<std::string> log;
};

// Runs while the stream is played, with the effect already current. Values set here win over those
// of the material and camera because they are written later, yet before the child nodes issue the
// draw.
void SetDrawParameters(RenderCommandStream& stream, RenderCommandNode& node)
{
    // The node carries the integer CallbackQuad::Render stored in customCommandData, so the
    // DrawParameters must live until the frame has been played.
    DrawParameters& parameters = *reinterpret_cast<DrawParameters*>(node.data);
    Effect* const effect = RenderCommands::GetCurrentEffect();
    // Logged only if the material is already current, which is how the log shows that the material
    // step came before this callback.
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
    // The difference is logged, not the total, so draws made before this node do not count.
    const std::int32_t before = parameters.device->GetDrawCalls();
    // Must come after the setters: the draw sits among the children and would otherwise go out
    // with the material's values.
    stream.ExecuteChildren(node);
    parameters.log.push_back("draws " + std::to_string(parameters.device->GetDrawCalls() - before));
}

// Draws the renderer's unit quad at half size with its own effect, material and per-draw callback.
class CallbackQuad : public IPoseable {
public:
    RenderTagMask GetRenderTags() const override { return RenderTagMask::FromName(HString("Opaque")); }
    void Render(RenderPass& pass, RenderTagMask, Camera* camera) override
    {
        DrawRecord record = MakeUnitQuadRecord(material, camera);
        // Makes the record's own technique count, here "Main", the single technique TintEffect
        // declares.
        record.flags = DrawRecord::UseRecordTechnique;
        record.effect = material->GetEffect();
        record.technique = HString("Main");
        record.customCommand = &SetDrawParameters;
        // Only the address travels with the record. Nothing is copied, so later changes to the
        // object are seen by the callback, and its log entries land in the caller's object.
        record.customCommandData = reinterpret_cast<std::uintptr_t>(parameters);
        SubmitDraw(record, pass);
    }

    Material* material = nullptr;
    DrawParameters* parameters = nullptr;
};

class DrawParameterTest : public RenderFixture<> {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper ends just that helper; the wrapper ends SetUp as well,
        // so no later line works on a renderer that did not start.
        ASSERT_NO_FATAL_FAILURE(StartRenderer("draw parameter test"));
        // The configuration below refers to ParameterCamera by name, so the root is registered
        // before Configure runs.
        UseCameraRoot("ParameterCamera", m_camera);
        WriteEffect("Test/Tint.fx", TintEffect);
        // The blue clear colour tells "nothing was drawn" (0, 0, 255) apart from the material's
        // red and the callback's green.
        WriteConfiguration(PassesOnlyConfiguration("[Scene]\nPassRootType=ParameterCamera\nClearFlags=Color, Depth\n"
                                                   "ClearColor=0 0 1 1\nPassEffectTechnique=Main\nPoseableGroups=Opaque\n"));
        Configure();
        ASSERT_EQ(m_renderer->GetPassCount(), 1u);
        ASSERT_TRUE(m_renderer->GetPass(0)->IsValid());

        m_effect = m_effects->GetEffect(EffectKey(FilePath::CreateContentFilePath("Effects\\Test\\Tint.fx")));
        ASSERT_NE(m_effect.Get(), nullptr);
        m_material.Reset(new (MemoryBudgets::Rendering) Material(String("Red"), HString("Opaque"), m_effect.Get()));
        // Material parameters are addressed by semantic, whereas the callback's setters use the
        // declared names. Together they reach the same shader value by two routes.
        m_material->SetParameterFromText(HString("kestrum_Tint"), String("1 0 0 1"));
        m_material->SetParameterFromText(HString("kestrum_Strength"), String("1"));
        FrameUnitSquare(m_camera);
        RenderScene::SetCurrent(&m_scene);
        m_quad.material = m_material.Get();
        m_scene.object = &m_quad;
    }
    void TearDown() override
    {
        // The scene is a member of the fixture, so it is withdrawn as the current one first. The
        // material and effect references are dropped before the renderer and device go down.
        RenderScene::SetCurrent(nullptr);
        m_material.Reset();
        m_effect.Reset();
        StopRenderer();
    }

    // Draws one frame with the callback's settings and returns the colour at the centre of the back buffer.
    std::vector<std::uint8_t> DrawCentre(DrawParameters& parameters)
    {
        parameters.expectedMaterial = m_material.Get();
        parameters.device = &m_device;
        m_quad.parameters = &parameters;
        // The callback reads the draw counter in the middle of DrawFrame, so statistics are
        // switched on around that call.
        m_device.SetStatisticsEnabled(true);
        DrawFrame();
        m_device.SetStatisticsEnabled(false);
        return ReadCentre();
    }

    SharedPtr<Effect> m_effect;
    SharedPtr<Material> m_material;
    OneObjectScene m_scene;
    // Holds plain pointers: the material from SetUp, and the parameters of whichever DrawCentre
    // call came last.
    CallbackQuad m_quad;
};

TEST_F(DrawParameterTest, TheDrawCallbackRunsAfterTheMaterialAndItsByNameSettersReachTheDraw)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and get everything
        // through their argument.
        void (*setUp)(DrawParameters&);
        std::uint8_t red;
        std::uint8_t green;
        std::uint8_t blue;
        std::vector<std::string> log;
    };
    // The expected log of a case that draws: material current, callback entered with an effect,
    // exactly one draw from the chain.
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
             // Green becomes 1.0 * 0.5 * 255 = 127.5, which may be stored as 127 or 128; the
             // tolerance of 1 below accepts both.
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
        // A new object gives each case default settings and an empty log. The effect is shared,
        // though: the red expected after the green cases depends on the material being applied
        // again in every frame.
        DrawParameters parameters;
        test.setUp(parameters);
        const std::vector<std::uint8_t> centre = DrawCentre(parameters);
        // An assertion, since the lines below index the bytes.
        ASSERT_EQ(centre.size(), 4u);
        // The bytes are promoted to int before subtracting, so 127 - 128 is -1 and not a wrapped
        // value.
        EXPECT_LE(std::abs(centre[0] - test.red), 1);
        EXPECT_LE(std::abs(centre[1] - test.green), 1);
        EXPECT_LE(std::abs(centre[2] - test.blue), 1);
        EXPECT_EQ(parameters.log, test.log);
    }
}

TEST_F(DrawParameterTest, ParameterArraysTakeEveryMatrixOfAVector)
{
    // Two matrices of 12 floats fill the six float4 elements of Bones exactly.
    Vector<Matrix3x4, MemoryBudgets::Rendering> bones;
    for (std::uint32_t bone = 0; bone < 2; ++bone) {
        Matrix3x4 matrix;
        // Bone 0 gets 1 to 12 and bone 1 gets 13 to 24, so a lost, repeated or reordered matrix
        // shows up at the index where it goes wrong.
        for (std::uint32_t element = 0; element < 12; ++element)
            matrix.m[element] = static_cast<float>(bone * 12 + element + 1);
        bones.PushBack(matrix);
    }
    const EffectParameter parameter = m_effect->GetParameterByName(HString("Bones"));
    ASSERT_TRUE(parameter.SetMatrix3x4Array(bones));
    float values[24] = {};
    // Reads from the native effect and not through the parameter object, so the check does not
    // rely on the setter's own view.
    ASSERT_TRUE(m_effect->GetNativeEffect()->GetFloatArray(parameter.GetHandle(), values, 24));
    for (std::uint32_t index = 0; index < 24; ++index)
        EXPECT_EQ(values[index], static_cast<float>(index + 1)) << index;

    // An empty vector and a name the effect lacks set nothing and say so.
    EXPECT_FALSE(parameter.SetMatrix3x4Array(Vector<Matrix3x4, MemoryBudgets::Rendering>()));
    // kestrum_Bones is the semantic of the array. The lookup still returns an object, and the
    // setter called on it returns false.
    EXPECT_FALSE(m_effect->GetParameterByName(HString("kestrum_Bones")).SetMatrix3x4Array(bones));
}

TEST(RenderTagMasks, CombineRegisteredNamesAndIgnoreOthers)
{
    // There is no fixture here to register the tags, and an unregistered name gives an empty mask,
    // so this comes first.
    RegisterRenderTags();
    const RenderTagMask opaque = RenderTagMask::FromName(HString("Opaque"));
    const RenderTagMask sprite = RenderTagMask::FromName(HString("Sprite"));
    EXPECT_TRUE(RenderTagMask::FromName(HString("NoSuchTag")).IsEmpty());
    // With an empty mask the next check would pass without proving anything.
    ASSERT_FALSE(opaque.IsEmpty());
    EXPECT_FALSE(opaque.Intersects(sprite));

    RenderTagMask both = opaque | sprite | RenderTagMask::FromName(HString("NoSuchTag"));
    EXPECT_TRUE(both.Intersects(opaque) && both.Intersects(sprite));
    EXPECT_TRUE(both.Contains(HString("Opaque")) && both.Contains(HString("Sprite")));
    EXPECT_FALSE(both.Contains(HString("Transparent")));
    // Builds the same set in the opposite order through Add and |=. Equality with both also shows
    // that the unknown name left no trace in it.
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
    // The rows fit these rules: type 1 gives the count, 2 half of it rounded down, 3 one less, 4
    // and 6 two less, 5 a third rounded down, and other types 0. Short counts matter because the
    // count is unsigned: 1 - 2 would wrap to 4294967295 where 0 is expected.
    const Case cases[] = {{1, 4, 4}, {2, 5, 2}, {3, 4, 3}, {3, 1, 0}, {4, 6, 4}, {4, 0, 0}, {4, 1, 0},
                          {5, 7, 2}, {5, 2, 0}, {6, 5, 3}, {6, 1, 0}, {7, 9, 0}, {0, 9, 0}, {-1, 9, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.type) + " with " + std::to_string(test.count));
        EXPECT_EQ(GetPrimitiveCount(test.type, test.count), test.primitives);
        // A group built from the same type and count has to agree with the free function.
        const MeshPrimitiveGroup group(nullptr, test.type, test.count, 0, test.count, -1, false);
        EXPECT_EQ(group.GetPrimitiveCount(), test.primitives);
    }
}

} // namespace
} // namespace Kestrum
