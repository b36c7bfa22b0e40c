/*
 * Checks how submitted draw records become a tree of command nodes, without playing that tree.
 * MakePass builds a pass from ini text, MakeRecord supplies numbered records, SubmitDraw adds them
 * to the pass's stream, and Describe turns the result into a string that shows both merging and
 * order. The records carry pointers that lead to no real format or buffer, so these streams may be
 * inspected but not executed. Further tests cover camera projection and aiming, and instance
 * batches, whose rings replace their oldest entry when full.
 */
#include "RenderTestSupport.h"

#include "core/files/FileManager.h"
#include "core/math/MathFunctions.h"
#include "core/settings/IniFile.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Camera.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderPass.h"
#include "render/draw/Renderer.h"
#include "render/draw/SubmitDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <map>
#include <string>

namespace Kestrum {
namespace {

// A light: its draws in shadow passes use the pass technique at its index.
class TestLight : public IPoseable {
public:
    explicit TestLight(std::int32_t index) : m_index(index) {}
    // Empty tags and an empty Render: the light takes part only as the viewer of other records.
    RenderTagMask GetRenderTags() const override { return RenderTagMask(); }
    void Render(RenderPass&, RenderTagMask, Camera*) override {}
    // Returning true reports that index was written. Submission uses it to pick an entry from the
    // pass's EffectTechniques list.
    bool GetShadowTechniqueIndex(std::int32_t& index) const override
    {
        index = m_index;
        return true;
    }

private:
    std::int32_t m_index;
};

class DrawSubmissionTest : public RenderTestSupport::RenderFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice("draw test"));
        m_renderer = std::make_unique<Renderer>(m_device);
        // MakePass writes TestRoot into its ini text, so the name has to be registered before a
        // pass is built.
        UseCameraRoot("TestRoot", m_camera);
        // Nodes identify their work by callback address, so this table is what makes a tree
        // readable. A callback without an entry here is printed as "?".
        m_names = {{reinterpret_cast<void*>(&RenderCommands::BeginPass), "Begin"},
                   {reinterpret_cast<void*>(&RenderCommands::ClearShadowDepth), "ClearDepth"},
                   {reinterpret_cast<void*>(&RenderCommands::SetEffect), "Effect"},
                   {reinterpret_cast<void*>(&RenderCommands::CameraParameters), "Camera"},
                   {reinterpret_cast<void*>(&RenderCommands::ApplyMaterial), "Material"},
                   {reinterpret_cast<void*>(&RenderCommands::Technique), "Technique"},
                   {reinterpret_cast<void*>(&RenderCommands::SetVertexFormat), "Format"},
                   {reinterpret_cast<void*>(&RenderCommands::SetStreamSource), "Stream"},
                   {reinterpret_cast<void*>(&RenderCommands::SetInstancing), "Instancing"},
                   {reinterpret_cast<void*>(&RenderCommands::SetIndicesAndDraw), "Draw"},
                   {reinterpret_cast<void*>(&RenderCommands::SetIndicesAndDrawInstanced), "DrawInstanced"}};
    }
    void TearDown() override { StopRenderer(); }

    std::unique_ptr<RenderPass> MakePass(const std::string& tags, const std::string& extra = "")
    {
        IniFile ini;
        // The extra lines are appended inside the [Pass] section, so each must be a complete
        // "key=value" line. A parse failure is reported but does not stop the helper.
        EXPECT_TRUE(ini.ParseText(String(("[Pass]\nPassRootType=TestRoot\nPassEffectTechnique=Main\nPoseableGroups=" +
                                           tags + "\n" + extra)
                                              .c_str()),
                                  String("passes"), false));
        return std::make_unique<RenderPass>(HString("Pass"), *ini.GetSection(String("Pass")));
    }

    // The tree as text, in execution order: each node's name and, for draws, the record they came from,
    // children in brackets.
    std::string Describe(RenderCommandStream& stream, std::uint16_t index)
    {
        // Sibling links follow execution order only after this call. It works on the stream
        // itself, so describing a pass also orders it.
        stream.OrderChildren();
        std::string text;
        for (std::uint16_t child = stream.GetNode(index)->firstChild; child != RenderCommandStream::NoNode;
             child = stream.GetNode(child)->nextSibling) {
            const RenderCommandNode& node = *stream.GetNode(child);
            const auto name = m_names.find(reinterpret_cast<void*>(node.callback));
            text += name == m_names.end() ? std::string("?") : name->second;
            // The number comes from looking up the node's data among the group addresses. Other
            // nodes use data for other things, so the name must start with "Draw" too; rfind with
            // position 0 is that prefix test and also accepts "DrawInstanced".
            if (m_draws.count(node.data) && name != m_names.end() && name->second.rfind("Draw", 0) == 0)
                text += std::to_string(m_draws[node.data]);
            if (node.firstChild != RenderCommandStream::NoNode)
                text += "(" + Describe(stream, child) + ")";
            if (node.nextSibling != RenderCommandStream::NoNode)
                text += " ";
        }
        return text;
    }

    // Builds a record that differs from its siblings in number, key and material only. Tests
    // change the effect, viewer or instance count afterwards.
    DrawRecord MakeRecord(std::int32_t number, float key, Material* material)
    {
        // The fixture keeps every group until the test ends, so the record's plain pointer stays
        // valid and no two records share an address.
        m_groups.emplace_back(std::make_unique<MeshPrimitiveGroup>(nullptr, 5, 3, 0, 3, -1, false));
        m_draws[reinterpret_cast<std::uintptr_t>(m_groups.back().get())] = number;
        DrawRecord record;
        record.material = material;
        // Every record gets the same two addresses, so format and stream nodes can merge. There is
        // no object behind them; they serve for comparison.
        record.vertexFormat = reinterpret_cast<VertexFormat*>(0x100);
        record.vertexBuffer = reinterpret_cast<VertexBuffer*>(0x200);
        record.drawData = m_groups.back().get();
        record.sortKey = key;
        record.viewer = &m_camera;
        return record;
    }

    // Callback address to the short name Describe prints.
    std::map<void*, std::string> m_names;
    // Address of a record's primitive group to the number given to MakeRecord.
    std::map<std::uintptr_t, std::int32_t> m_draws;
    std::vector<std::unique_ptr<MeshPrimitiveGroup>> m_groups;
};

TEST_F(DrawSubmissionTest, OpaqueDrawsShareTheirStateAndTransparentOnesSortByKey)
{
    Material shared;
    Material other;
    struct Case {
        const char* tags;
        // The trees have no Effect, Camera or Technique level because these records set no effect.
        std::string tree;
    };
    // Records 1 to 4 with keys 3, 1, 2, 2; records 1, 2 and 4 share a material, 3 has another. Opaque passes
    // merge equal state and order siblings by the largest key they saw; transparent ones keep a node per key.
    const Case cases[] = {
        {"Opaque", "Begin(Format(Material(Stream(Draw3)) Material(Stream(Draw2 Draw4 Draw1))))"},
        {"Transparent", "Begin(Format(Material(Stream(Draw2))) Format(Material(Stream(Draw3)) Material(Stream(Draw4))) "
                        "Format(Material(Stream(Draw1))))"},
        {"Camera", "Begin(Format(Material(Stream(Draw3)) Material(Stream(Draw4 Draw2 Draw1))))"},
    };
    // In the opaque tree the shared material has seen key 3 and the other only 2, so Draw3 comes
    // first, and the shared draws follow by keys 1, 2, 3. The transparent tree has one format node
    // per key, with Draw3 and Draw4 under key 2 in order of submission. The camera tree ignores
    // the keys and puts the latest submission first: 4, 2, 1 within the shared material.
    for (const Case& test : cases) {
        const auto pass = MakePass(test.tags);
        ASSERT_TRUE(pass->IsValid());
        // Forgets the previous case's numbers. The groups themselves stay alive, so new addresses
        // cannot collide with old ones.
        m_draws.clear();
        SubmitDraw(MakeRecord(1, 3.0f, &shared), *pass);
        SubmitDraw(MakeRecord(2, 1.0f, &shared), *pass);
        SubmitDraw(MakeRecord(3, 2.0f, &other), *pass);
        SubmitDraw(MakeRecord(4, 2.0f, &shared), *pass);
        EXPECT_EQ(Describe(pass->GetCommandStream(), 0), test.tree) << test.tags;
    }
}

TEST_F(DrawSubmissionTest, RecordEffectsTechniquesInstancingAndShadowLights)
{
    const auto pass = MakePass("Opaque");
    // A null native effect is enough, as submission only records which effect to use.
    Effect effect(nullptr, String("e"), 0);
    DrawRecord record = MakeRecord(1, 0.0f, nullptr);
    record.effect = &effect;
    // A non-zero instance count adds the Instancing node and turns the final draw into
    // DrawInstanced.
    record.instanceCount = 5;
    SubmitDraw(record, *pass);
    // Without an effect this record still shares the format node but gets its stream node directly
    // below it, beside the effect branch.
    SubmitDraw(MakeRecord(2, 0.0f, nullptr), *pass);
    EXPECT_EQ(Describe(pass->GetCommandStream(), 0),
              "Begin(Format(Effect(Camera(Technique(Stream(Instancing(DrawInstanced1))))) Stream(Draw2)))");

    const auto shadow = MakePass("ShadowSource", "EffectTechniques=First, Second\n");
    // The indices select "First" and "Second" from the list given to the pass.
    TestLight first(0);
    TestLight second(1);
    record = MakeRecord(3, 0.0f, nullptr);
    record.effect = &effect;
    record.viewer = &first;
    SubmitDraw(record, *shadow);
    record = MakeRecord(4, 0.0f, nullptr);
    record.effect = &effect;
    record.viewer = &second;
    SubmitDraw(record, *shadow);
    // Both records agree in format, effect and stream, yet each light keeps its own ClearDepth
    // branch, so one light's depth is not mixed with the other's. The later submission comes
    // first.
    EXPECT_EQ(Describe(shadow->GetCommandStream(), 0),
              "Begin(ClearDepth(Format(Effect(Camera(Technique(Stream(Draw4)))))) "
              "ClearDepth(Format(Effect(Camera(Technique(Stream(Draw3)))))))");
    // Each light's chain names the pass technique at its index.
    RenderCommandStream& stream = shadow->GetCommandStream();
    std::vector<std::string> techniques;
    // Node 0 is the root Describe starts from. Walking by index visits nodes in the order they
    // were made, not in execution order, so "First" is expected before "Second" although the tree
    // above shows the second light first.
    for (std::uint16_t index = 1; index < stream.GetCount(); ++index) {
        if (stream.GetNode(index)->callback == &RenderCommands::Technique) {
            HString name;
            // The node stores the bytes of the HString in its data field, so they are copied out
            // into a real object; the field has to be at least as large as an HString.
            std::memcpy(static_cast<void*>(&name), &stream.GetNode(index)->data, sizeof(HString));
            techniques.push_back(name.CStr());
        }
    }
    EXPECT_EQ(techniques, (std::vector<std::string>{"First", "Second"}));
}

TEST_F(DrawSubmissionTest, CameraProjectionFrustumAndScreenPositions)
{
    Camera fresh;
    EXPECT_FLOAT_EQ(fresh.GetNearPlane(), 1000.0f);
    EXPECT_FLOAT_EQ(fresh.GetFarPlane(), 100000.0f);
    EXPECT_FLOAT_EQ(fresh.GetFieldOfView(), Pi / 2.0f);
    EXPECT_TRUE(fresh.IsPerspective());
    // The far plane is cut to 1000 times the near plane: 0.1 allows 100, so the requested 1000 is
    // reduced, while a near plane of 1.0 allows the full 1000.
    fresh.SetPerspective(1.0f, 1.5f, 0.1f, 1000.0f);
    EXPECT_FLOAT_EQ(fresh.GetFarPlane(), 100.0f);
    fresh.SetPerspective(1.0f, 1.5f, 1.0f, 1000.0f);
    EXPECT_FLOAT_EQ(fresh.GetFarPlane(), 1000.0f);
    fresh.SetPosition(Vector3D(5.0f, 6.0f, 7.0f));
    // Seen as a poseable, the camera stays at the origin even after it has moved; its real place
    // comes from GetCameraPosition.
    const IPoseable& poseable = fresh;
    EXPECT_EQ(poseable.GetPosition().LengthSquared(), 0.0f);
    EXPECT_EQ(fresh.GetCameraPosition().x, 5.0f);
    EXPECT_EQ(fresh.GetCameraPosition().z, 7.0f);

    Camera plain(false);
    plain.SetEulerAngles(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(plain.GetRotation().w, 1.0f);
    // With true, zero angles already mean a quarter turn about x, whose quaternion has w and x
    // equal to the cosine and sine of 45 degrees, 0.7071. With false, zero angles give the
    // identity.
    Camera game(true);
    game.SetEulerAngles(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(game.GetRotation().w, 0.70710677f, 1e-6f);
    EXPECT_NEAR(game.GetRotation().x, 0.70710677f, 1e-6f);

    // LookAt turns the game camera's forward vector onto the target, from any side and height.
    const Vector3D targets[] = {{100, 0, 0}, {0, 100, 0}, {-50, -80, 30}, {10, -200, -120}};
    for (const Vector3D& target : targets) {
        // From the origin, the normalised target is itself the direction the forward vector should
        // have.
        game.SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
        game.LookAt(target);
        Vector3D direction = target;
        direction.Normalize();
        const Vector3D forward = game.GetForwardVector();
        EXPECT_NEAR(forward.x, direction.x, 1e-4f);
        EXPECT_NEAR(forward.y, direction.y, 1e-4f);
        EXPECT_NEAR(forward.z, direction.z, 1e-4f);
    }
    // Straight above: nothing changes.
    const Quaternion before = game.GetRotation();
    // A vertical direction has no heading, so LookAt leaves the rotation as the last target set
    // it. The comparison is exact because nothing may be recomputed.
    game.LookAt(Vector3D(0.0f, 0.0f, 50.0f));
    EXPECT_EQ(game.GetRotation().w, before.w);
    EXPECT_EQ(game.GetRotation().z, before.z);

    // The look-at point lands in the middle of the viewport; a point off to the right lands right of it.
    game.SetPerspective(Pi / 2.0f, 1.0f, 1.0f, 1000.0f);
    game.SetPosition(Vector3D(0.0f, -100.0f, 0.0f));
    game.LookAt(Vector3D::Zero);
    const Viewport& viewport = m_device.GetCurrentViewport();
    const Vector3D centre = game.WorldToScreen(Vector3D::Zero);
    EXPECT_NEAR(centre.x, viewport.width / 2.0f, 1e-3f);
    // Screen positions include the letterbox offset, so the vertical centre is shifted by it.
    EXPECT_NEAR(centre.y, viewport.height / 2.0f + m_device.GetLetterboxOffset(), 1e-3f);
    // 90 degrees of view: a point 100 ahead and 50 to the right is a quarter of the width right of centre.
    const Vector3D right = game.WorldToScreen(Vector3D(50.0f, 0.0f, 0.0f));
    // At 90 degrees the half width 100 ahead is 100, so 50 is half of that, and 0.5 + 0.25 gives
    // 0.75 of the width.
    EXPECT_NEAR(right.x, viewport.width * 0.75f, 1e-2f);
    EXPECT_EQ(game.GetFrustum().Intersects(Vector3D::Zero), Frustum::Containment::Inside);
    // The camera stands at y = -100 and looks towards larger y, so -200 is behind it.
    EXPECT_NE(game.GetFrustum().Intersects(Vector3D(0.0f, -200.0f, 0.0f)), Frustum::Containment::Inside);
    // A box around the look-at point lies beyond the near plane, one behind the camera before it.
    EXPECT_GT(game.GetNearPlaneDistance(AABB(Vector3D(-1, -1, -1), Vector3D(1, 1, 1))), 0.0f);
    EXPECT_LT(game.GetNearPlaneDistance(AABB(Vector3D(-1, -201, -1), Vector3D(1, -199, 1))), 0.0f);
}

} // namespace
} // namespace Kestrum

#include "render/draw/BatchRenderer.h"

namespace Kestrum {
namespace {

TEST_F(DrawSubmissionTest, BatchesDrawInstancedAndEmptyOnesStillClearThePass)
{
    BatchRenderer batches;
    MeshPrimitiveGroup* const group = new MeshPrimitiveGroup(nullptr, 5, 6, 0, 4, -1, false);
    Mesh mesh;
    mesh.AddPrimitiveGroup(group);
    Material material;
    InstanceBatchSettings settings;
    // A ring of three instances, each with one Vector4D in the first block and one in the second.
    settings.capacity = 3;
    settings.firstSize = 1;
    settings.secondSize = 1;
    settings.mesh = &mesh;
    settings.material = &material;
    std::vector<float> expired;
    settings.userData = &expired;
    // Called with the blocks of an instance that is being retired; the vector reaches it through
    // userData, and the x value shows which instance left.
    settings.expiry = [](InstanceBatch&, const Vector4D* first, const Vector4D*, void* data) {
        static_cast<std::vector<float>*>(data)->push_back(first->x);
    };
    InstanceBatch* const first = batches.AddBatch(HString("First"), settings);
    InstanceBatch* const second = batches.AddBatch(HString("Second"), settings);
    InstanceBatch* const third = batches.AddBatch(HString("Third"), settings);
    EXPECT_EQ(batches.GetBatch(HString("Second")), second);
    EXPECT_EQ(batches.GetBatch(HString("Unknown")), nullptr);
    EXPECT_FALSE(batches.RemoveBatch(HString("Unknown")));
    EXPECT_TRUE(batches.RemoveBatch(HString("First")));
    (void)first;
    EXPECT_EQ(batches.GetBatchCount(), 2u);
    // Removing one batch must leave the others where they are: the pointer from AddBatch still
    // matches and is used below.
    EXPECT_EQ(batches.GetBatch(HString("Third")), third);

    const auto pass = MakePass("BatchRenderer");
    batches.Render(*pass, pass->GetTagMask(), nullptr);
    // Batches without instances add no draws, but the pass still gets its Begin node.
    EXPECT_EQ(Describe(pass->GetCommandStream(), 0), "Begin");

    // A full ring retires its oldest instance to take a new one.
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f}) {
        const Vector4D data(value, 0.0f, 0.0f, 0.0f);
        // The fourth instance finds the ring full, so 1 is retired and 4 takes its slot 0. That
        // leaves three live instances with the oldest at slot 1.
        third->AddInstance(&data, &data);
    }
    EXPECT_EQ(expired, std::vector<float>{1.0f});
    EXPECT_EQ(third->GetLiveCount(), 3);
    EXPECT_EQ(third->GetOldestIndex(), 1);
    // Drops the Begin node of the empty render so the count below covers this render alone.
    pass->GetCommandStream().Reset();
    batches.Pose(0.0f, *pass, pass->GetTagMask(), nullptr);
    batches.Render(*pass, pass->GetTagMask(), nullptr);
    RenderCommandStream& stream = pass->GetCommandStream();
    std::uint32_t instanced = 0;
    for (std::uint16_t index = 1; index < stream.GetCount(); ++index) {
        if (stream.GetNode(index)->callback == &RenderCommands::SetInstancing) {
            // The low 16 bits of the node's data hold the instance count, here the three live
            // ones.
            EXPECT_EQ(stream.GetNode(index)->data & 0xFFFF, 3u);
            ++instanced;
        }
    }
    // The second batch is still empty, so only the third one contributes an Instancing node.
    EXPECT_EQ(instanced, 1u);
}

} // namespace
} // namespace Kestrum

namespace Kestrum {
namespace {

// Walking a wrapped ring from its oldest record to its newest, and nothing outside the live ones.
TEST(InstanceBatchRingTest, RecordsAreReachedInRingOrderAfterWrapping)
{
    InstanceBatchSettings settings;
    settings.capacity = 4;
    settings.firstSize = 1;
    settings.secondSize = 1;
    InstanceBatch batch(settings);
    // Six additions to four slots retire 1 and 2, and 5 and 6 take slots 0 and 1. After
    // RemoveOldest drops 3, the live records 4, 5, 6 lie in slots 3, 0, 1, so reading them crosses
    // the wrap.
    for (float value = 1.0f; value <= 6.0f; value += 1.0f) {
        const Vector4D first(value, 0.0f, 0.0f, 0.0f);
        const Vector4D second(-value, 0.0f, 0.0f, 0.0f);
        batch.AddInstance(&first, &second);
    }
    batch.RemoveOldest(1);
    ASSERT_EQ(batch.GetLiveCount(), 3);
    std::vector<float> firsts;
    std::vector<float> seconds;
    for (std::int32_t index = 0; index < batch.GetLiveCount(); ++index) {
        firsts.push_back(batch.GetFirstBlocks(index)->x);
        seconds.push_back(batch.GetSecondBlocks(index)->x);
    }
    EXPECT_EQ(firsts, (std::vector<float>{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(seconds, (std::vector<float>{-4.0f, -5.0f, -6.0f}));
    // Index 3 is below the capacity but past the three live records. Indices count from the oldest
    // live record, so it gives null, as does a negative one.
    EXPECT_EQ(batch.GetFirstBlocks(3), nullptr);
    EXPECT_EQ(batch.GetFirstBlocks(-1), nullptr);

    settings.secondSize = 0;
    InstanceBatch drawnOnly(settings);
    // Null sources still add a live instance. Its first block has an address to write to, while a
    // second size of 0 leaves no second block to return.
    drawnOnly.AddInstance(nullptr, nullptr);
    EXPECT_NE(drawnOnly.GetFirstBlocks(0), nullptr);
    EXPECT_EQ(drawnOnly.GetSecondBlocks(0), nullptr);
}

} // namespace
} // namespace Kestrum
