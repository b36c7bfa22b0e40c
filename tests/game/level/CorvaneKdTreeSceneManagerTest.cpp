#include "core/jobs/JobManager.h"
#include "core/math/Matrix4D.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/CorvaneKdTreeSceneManager.h"
#include "render/draw/Camera.h"
#include "tests/world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Kestrum::Test {
namespace {

// A model part with fixed local bounds; it ticks, so its object joins the update list the relevance pass walks.
class SceneBoundsPart : public Component, public IPoseable {
public:
    explicit SceneBoundsPart(const AABB& bounds)
        : Component(ComponentTypes::Model, String("SceneBoundsPart"))
        , m_bounds(bounds)
    {
    }
    Component* Clone() const override { return new SceneBoundsPart(m_bounds); }
    bool NeedsTick() const override { return true; }
    RenderTagMask GetRenderTags() const override { return RenderTagMask(1u); }
    void Render(RenderPass&, RenderTagMask, Camera*) override {}
    bool GetLocalBounds(AABB& bounds) const override
    {
        bounds = m_bounds;
        return true;
    }

private:
    AABB m_bounds;
};

// The scene manager with players the test places instead of the game's.
class PlacedPlayersScene : public CorvaneKdTreeSceneManager {
public:
    std::vector<Vector3D> players;

protected:
    std::uint32_t GatherPlayerPositions(std::array<Vector3D, MaxTrackedPlayers>& positions) const override
    {
        std::uint32_t count = 0;
        for (const Vector3D& player : players)
            if (count < MaxTrackedPlayers)
                positions[count++] = player;
        return count;
    }
};

class CorvaneKdTreeSceneManagerTest : public WorldTest::WorldFixture {
protected:
    Object* AddBox(const Vector3D& min, const Vector3D& max)
    {
        String name;
        name.Printf("Box%d", m_count++);
        Object* const object = m_scene.CreateObject(name);
        object->SetPosition((min + max) * 0.5f);
        const Vector3D half = (max - min) * 0.5f;
        object->SetModelComponent(new SceneBoundsPart(AABB{half * -1.0f, half}));
        return object;
    }
    void RunFrame()
    {
        m_scene.Update(false);
        m_scene.BeginTick(1.0f / 30.0f);
        for (const std::uint16_t limit : {100, 200, 300, 65535})
            m_scene.TickUpTo(limit);
        m_scene.EndTick();
    }

    JobManager m_jobs{2};
    PlacedPlayersScene m_scene;
    std::int32_t m_count = 0;
};

struct BoundsCase {
    const char* what;
    std::vector<AABB> boxes;
    bool compact;
    Vector3D centre;
    float radius;
};

// The level's boxes give the scene's centre and size: a level within 5,500 of its centre in x and z is compact
// with the half extents' length as radius, a wider one takes half its depth (at least 1,000), and boxes
// reaching past 5,500 in y add only their other corner.
TEST_F(CorvaneKdTreeSceneManagerTest, TheTreeBoundsTheScene)
{
    const float wideDepth = 1500.0f;
    const BoundsCase cases[] = {
        {"10,000 wide is compact",
         {AABB{{-5000.0f, -200.0f, -100.0f}, {5000.0f, 200.0f, 900.0f}}},
         true,
         {0.0f, 0.0f, 400.0f},
         Vector3D(5000.0f, 200.0f, 500.0f).Length()},
        {"12,000 wide follows the camera",
         {AABB{{0.0f, -wideDepth, 0.0f}, {12000.0f, wideDepth, 1000.0f}}},
         false,
         {6000.0f, 0.0f, 500.0f},
         wideDepth},
        {"a wide, shallow level keeps the least radius",
         {AABB{{0.0f, -100.0f, 0.0f}, {12000.0f, 100.0f, 1000.0f}}},
         false,
         {6000.0f, 0.0f, 500.0f},
         1000.0f},
        {"a tiny level keeps the least radius",
         {AABB{{-10.0f, -10.0f, -10.0f}, {10.0f, 10.0f, 10.0f}}},
         true,
         {0.0f, 0.0f, 0.0f},
         1000.0f},
        {"backdrop beyond 5,500 in y is ignored",
         {AABB{{-10.0f, -10.0f, -10.0f}, {10.0f, 10.0f, 10.0f}}, AABB{{-9000.0f, 6000.0f, -9000.0f}, {9000.0f, 7000.0f, 9000.0f}},
          AABB{{-9000.0f, -8000.0f, -9000.0f}, {9000.0f, -6000.0f, 9000.0f}}},
         true,
         {0.0f, 0.0f, 0.0f},
         1000.0f},
        // A box straddling the limit counts with the corner inside it only.
        {"a box across the far limit adds its near corner",
         {AABB{{0.0f, 0.0f, 0.0f}, {2000.0f, 2000.0f, 2000.0f}},
          AABB{{-300.0f, -200.0f, -300.0f}, {300.0f, 6000.0f, 300.0f}}},
         true,
         {850.0f, 900.0f, 850.0f},
         Vector3D(1150.0f, 1100.0f, 1150.0f).Length()},
    };
    for (const BoundsCase& entry : cases) {
        SCOPED_TRACE(entry.what);
        m_scene.ClearScene();
        for (const AABB& box : entry.boxes)
            AddBox(box.min, box.max);
        m_scene.RebuildTree();
        EXPECT_EQ(m_scene.HasCompactBounds(), entry.compact);
        EXPECT_NEAR(m_scene.GetSceneCenter().x, entry.centre.x, 0.01f);
        EXPECT_NEAR(m_scene.GetSceneCenter().y, entry.centre.y, 0.01f);
        EXPECT_NEAR(m_scene.GetSceneCenter().z, entry.centre.z, 0.01f);
        EXPECT_NEAR(m_scene.GetSceneRadius(), entry.radius, 0.01f);
    }

    // Nothing to bound (an empty level, or only backdrop): the least volume at the origin, following the camera.
    for (const bool withBackdrop : {false, true}) {
        m_scene.ClearScene();
        if (withBackdrop)
            AddBox({-9000.0f, 6000.0f, -9000.0f}, {9000.0f, 7000.0f, 9000.0f});
        m_scene.RebuildTree();
        EXPECT_FALSE(m_scene.HasCompactBounds());
        EXPECT_EQ(m_scene.GetSceneCenter().x, 0.0f);
        EXPECT_EQ(m_scene.GetSceneCenter().z, 0.0f);
        EXPECT_EQ(m_scene.GetSceneRadius(), 1000.0f);
        EXPECT_TRUE(std::isfinite(m_scene.GetSceneRadius()));
    }
}

// Every query of a wide level moves the scene centre to the camera's x and z (the game camera's position on
// the players' plane), keeping its y; a compact level's centre stays put.
TEST_F(CorvaneKdTreeSceneManagerTest, TheCentreOfAWideLevelFollowsTheCamera)
{
    CorvaneCamera gameCamera;
    Camera plainCamera;
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "wide");
        m_scene.ClearScene();
        const float width = compact ? 10000.0f : 12000.0f;
        AddBox({0.0f, -800.0f, 0.0f}, {width, 800.0f, 1000.0f});
        m_scene.RebuildTree();
        const Vector3D built = m_scene.GetSceneCenter();
        ASSERT_EQ(m_scene.HasCompactBounds(), compact);

        gameCamera.ResetToPosition(Vector3D(2500.0f, 40.0f, 300.0f));
        m_scene.SetFollowedCamera(&gameCamera);
        RunFrame();
        const Vector3D followed = gameCamera.GetPosition();
        EXPECT_FLOAT_EQ(m_scene.GetSceneCenter().x, compact ? built.x : followed.x);
        EXPECT_FLOAT_EQ(m_scene.GetSceneCenter().y, built.y);
        EXPECT_FLOAT_EQ(m_scene.GetSceneCenter().z, compact ? built.z : followed.z);

        // A plain camera is followed by its own position.
        plainCamera.SetPosition(Vector3D(9000.0f, -3000.0f, 750.0f));
        m_scene.SetFollowedCamera(&plainCamera);
        RunFrame();
        EXPECT_FLOAT_EQ(m_scene.GetSceneCenter().x, compact ? built.x : 9000.0f);
        EXPECT_FLOAT_EQ(m_scene.GetSceneCenter().y, built.y);
        EXPECT_FLOAT_EQ(m_scene.GetSceneCenter().z, compact ? built.z : 750.0f);
    }
    m_scene.SetFollowedCamera(nullptr);
}

struct RelevanceCase {
    const char* what;
    Vector3D centre;
    bool relevant;
};

// An object is relevant while the centre of its bounds is within 7,000 of a player. The query job reads the
// players' positions as the main thread copied them when the query began: players that move or leave later
// change nothing until the next query.
TEST_F(CorvaneKdTreeSceneManagerTest, RelevanceIsTheDistanceToThePlayersCopiedWhenTheQueryBegins)
{
    const RelevanceCase cases[] = {
        {"at the player", {0.0f, 0.0f, 0.0f}, true},
        {"just inside", {6999.0f, 0.0f, 0.0f}, true},
        {"on the radius", {0.0f, 0.0f, 7000.0f}, true},
        {"just outside", {7001.0f, 0.0f, 0.0f}, false},
        {"inside along a diagonal", {4900.0f, 4900.0f, 0.0f}, true},
        {"outside along a diagonal", {5000.0f, 5000.0f, 0.0f}, false},
        {"near the second player", {30500.0f, 0.0f, 0.0f}, true},
    };
    std::vector<Object*> objects;
    for (const RelevanceCase& entry : cases)
        objects.push_back(AddBox(entry.centre - Vector3D(5.0f, 5.0f, 5.0f), entry.centre + Vector3D(5.0f, 5.0f, 5.0f)));
    m_scene.players = {Vector3D::Zero, Vector3D(30000.0f, 0.0f, 0.0f)};
    RunFrame();
    RunFrame();
    ASSERT_EQ(m_scene.GetPlayerSnapshotCount(), 2u);
    for (std::size_t index = 0; index < objects.size(); ++index)
        EXPECT_EQ(objects[index]->IsRelevant(), cases[index].relevant) << cases[index].what;

    // The query started at the end of the last frame holds the old places; the players leave meanwhile.
    m_scene.players.clear();
    m_scene.FinishTickQuery();
    for (std::size_t index = 0; index < objects.size(); ++index)
        EXPECT_EQ(objects[index]->IsRelevant(), cases[index].relevant) << cases[index].what;
    EXPECT_EQ(m_scene.GetPlayerSnapshotCount(), 2u);

    // The next query copies no player: nothing is relevant.
    RunFrame();
    RunFrame();
    EXPECT_EQ(m_scene.GetPlayerSnapshotCount(), 0u);
    for (std::size_t index = 0; index < objects.size(); ++index)
        EXPECT_FALSE(objects[index]->IsRelevant()) << cases[index].what;
}

// The key light's matrices: an orthographic box of 0.8 r about the centre along the light, from 1 to 1.1 r
// in depth, shifted after the projection so that the world origin falls on a whole texel of the 512-texel map.
TEST(CorvaneKeyLightMatrices, TheVolumeSitsOnTheSceneAndSnapsToTexels)
{
    struct Case {
        Vector3D direction;
        Vector3D centre;
        float radius;
    };
    const Case cases[] = {
        {Vector3D(0.0f, 0.0f, -1.0f), Vector3D(0.0f, 0.0f, 0.0f), 1000.0f},
        {Vector3D(0.3f, 0.2f, -0.9f), Vector3D(1234.5f, 17.0f, 321.0f), 2500.0f},
        {Vector3D(-0.6f, 0.1f, -0.5f), Vector3D(-77.7f, 400.0f, 91.3f), 1000.0f},
    };
    for (const Case& entry : cases) {
        Vector3D direction = entry.direction;
        direction.Normalize();
        Matrix4D view;
        Matrix4D projection;
        CorvaneKdTreeSceneManager::BuildKeyLightMatrices(direction, entry.centre, entry.radius, view, projection);
        // The eye sits 0.8 r before the centre, against the light.
        const Vector3D eye = view.OrthonormalInverse().GetTranslation();
        const Vector3D expectedEye = entry.centre - direction * (0.8f * entry.radius);
        EXPECT_NEAR((eye - expectedEye).Length(), 0.0f, 0.01f);
        // The origin on a texel.
        const Vector3D origin = projection.TransformPosition(view.TransformPosition(Vector3D::Zero));
        EXPECT_NEAR(origin.x * 256.0f, std::round(origin.x * 256.0f), 1e-3f);
        EXPECT_NEAR(origin.y * 256.0f, std::round(origin.y * 256.0f), 1e-3f);
        // The centre stays within half a texel of the volume's middle, 0.8 r deep.
        const Vector3D centre = projection.TransformPosition(view.TransformPosition(entry.centre));
        EXPECT_LE(std::fabs(centre.x), 0.5f / 256.0f + 1e-5f);
        EXPECT_LE(std::fabs(centre.y), 0.5f / 256.0f + 1e-5f);
        float near = 0.0f;
        float far = 0.0f;
        Matrix4D::GetNearFarFromProjection(projection, near, far);
        EXPECT_NEAR(near, 1.0f, 1e-3f);
        EXPECT_NEAR(far, 1.1f * entry.radius, 0.05f);
        // Points 0.8 r to the sides of the centre are on the box's edges.
        const Frustum frustum = Frustum::CreateFromViewProjection(projection, view);
        EXPECT_NE(frustum.Intersects(entry.centre), Frustum::Outside);
        EXPECT_EQ(frustum.Intersects(entry.centre - direction * (0.8f * entry.radius + 10.0f)), Frustum::Outside);
        EXPECT_EQ(frustum.Intersects(entry.centre + direction * (0.3f * entry.radius + 10.0f)), Frustum::Outside);
    }
}

} // namespace
} // namespace Kestrum::Test
