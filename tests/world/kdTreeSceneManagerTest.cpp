#include "core/jobs/JobManager.h"
#include "core/math/Matrix4D.h"
#include "tests/world/WorldTestSupport.h"
#include "render/draw/RenderTags.h"
#include "world/components/OnlineComponent.h"
#include "world/components/ParticleComponent.h"
#include "world/components/Sprite.h"
#include "world/scene/kdTreeSceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

// A light, model or particle component with a drawable part of configurable tags and bounds.
class DrawablePart : public Component, public IPoseable {
public:
    DrawablePart(std::int32_t type, std::uint32_t tags, bool hasBounds, const AABB& bounds = AABB())
        : Component(type, String("Drawable"))
        , m_tags(tags)
        , m_hasBounds(hasBounds)
        , m_bounds(bounds)
    {
    }
    Component* Clone() const override { return new DrawablePart(GetType(), m_tags, m_hasBounds, m_bounds); }
    bool NeedsTick() const override { return ticking; }
    std::int32_t GetUpdatePriority() const override { return priority; }
    RenderTagMask GetRenderTags() const override { return RenderTagMask(m_tags); }
    void Render(RenderPass&, RenderTagMask, Camera*) override {}
    bool IsVisible() const override { return visible; }
    std::uint32_t GetPrimitiveCount() const override { return 12; }
    bool GetLocalBounds(AABB& bounds) const override
    {
        bounds = m_bounds;
        return m_hasBounds;
    }

    bool ticking = false;
    bool visible = true;
    std::int32_t priority = 150;

private:
    std::uint32_t m_tags;
    bool m_hasBounds;
    AABB m_bounds;
};

constexpr float Huge = 3.4028235e38f;
const AABB UnitBox{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};

Frustum MakeFrustum(float left, float right)
{
    return Frustum::CreateFromViewProjection(
        Matrix4D::CreateOrthographicOffCenter(left, right, -10.0f, 10.0f, -100.0f, 100.0f), Matrix4D::Identity);
}

std::set<const IPoseable*> CollectParts(const kdTreeSceneManager& scene, const Frustum& frustum, std::uint32_t mask,
                                        bool skipUnpartitioned, kdTreeSceneManager::QueryStats* stats = nullptr)
{
    std::set<const IPoseable*> found;
    const auto collect = [](IPoseable* part, std::uintptr_t set, std::uintptr_t) {
        reinterpret_cast<std::set<const IPoseable*>*>(set)->insert(part);
    };
    const kdTreeSceneManager::QueryStats result = scene.QueryObjects(
        frustum, collect, RenderTagMask(mask), reinterpret_cast<std::uintptr_t>(&found), 0, skipUnpartitioned);
    if (stats)
        *stats = result;
    return found;
}

class kdTreeSceneManagerTest : public WorldFixture {
protected:
    Object* AddObject(const char* name, const Vector3D& position, Component* drawable, Component* ticking = nullptr)
    {
        Object* const object = m_scene.CreateObject(String(name));
        object->SetPosition(position);
        if (drawable) {
            if (drawable->GetType() == ComponentTypes::Light)
                object->SetLightComponent(drawable);
            else if (drawable->GetType() == ComponentTypes::Particle)
                object->SetParticleComponent(drawable);
            else
                object->SetModelComponent(drawable);
        }
        if (ticking)
            object->AddComponent(ticking);
        return object;
    }

    void RunFrame()
    {
        m_scene.Update(false);
        m_scene.BeginTick(0.1f);
        for (const std::uint16_t limit : {100, 200, 300, 65535})
            m_scene.TickUpTo(limit);
        m_scene.EndTick();
    }

    JobManager m_jobs{2};
    std::vector<std::string> m_ticks;
    kdTreeSceneManager m_scene;
};

TEST_F(kdTreeSceneManagerTest, PerFrameListsAndQueriesMatchABruteForcePass)
{
    const Frustum camera = MakeFrustum(-10.0f, 10.0f);
    const Frustum keyLight = MakeFrustum(0.0f, 30.0f);
    m_scene.SetCameraFrustum(camera);
    m_scene.SetKeyLightFrustum(keyLight);
    m_scene.SetKeyLightFrustumEnabled(true);

    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range) {
        seed = seed * 214013u + 2531011u;
        return ((seed >> 16) & 0x7FFF) % range;
    };
    struct Made {
        Object* object;
        DrawablePart* part;
        LoggingComponent* ticker;
    };
    std::vector<Made> made;
    for (int i = 0; i < 300; ++i) {
        const Vector3D position(static_cast<float>(next(80)) - 40.0f, static_cast<float>(next(40)) - 20.0f,
                                static_cast<float>(next(10)) - 5.0f);
        const std::int32_t types[] = {ComponentTypes::Model, ComponentTypes::Light, ComponentTypes::Particle};
        DrawablePart* const part =
            next(5) == 0 ? nullptr : new DrawablePart(types[next(3)], 1u << next(3), next(10) != 0, UnitBox);
        if (part)
            part->ticking = next(4) == 0;
        LoggingComponent* const ticker =
            next(2) == 0 ? new LoggingComponent(m_ticks, "t" + std::to_string(i), 100 + 50 * next(4)) : nullptr;
        const std::string name = "Object" + std::to_string(i);
        made.push_back({AddObject(name.c_str(), position, part, ticker), part, ticker});
    }
    m_scene.Update(false);
    m_scene.RebuildTree();
    EXPECT_GT(m_scene.GetTree().GetNodeCount(), 1u);
    made[3].object->MarkPendingDeletion();
    const std::int32_t pendingFlags = made[3].object->GetFlags();
    m_scene.Update(false);
    m_scene.BeginTick(0.1f);

    // The tick list: every ticking component of the objects not queued for destruction, in creation order,
    // stably sorted by priority.
    std::vector<std::pair<const Component*, std::int32_t>> expected;
    for (const Object* const listed : m_scene.GetUpdateList()) {
        const Made& entry = *std::find_if(made.begin(), made.end(), [&](const Made& m) { return m.object == listed; });
        if (entry.object->IsPendingDeletion())
            continue;
        if (entry.part && entry.part->ticking && entry.part->GetType() == ComponentTypes::Light)
            expected.emplace_back(entry.part, 150);
        if (entry.part && entry.part->ticking && entry.part->GetType() == ComponentTypes::Model)
            expected.emplace_back(entry.part, 150);
        if (entry.part && entry.part->ticking && entry.part->GetType() == ComponentTypes::Particle)
            expected.emplace_back(entry.part, 150);
        if (entry.ticker)
            expected.emplace_back(entry.ticker, entry.ticker->GetUpdatePriority());
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::pair<const Component*, std::int32_t>> actual;
    for (const SceneManager::TickEntry& entry : m_scene.GetTickList())
        actual.emplace_back(entry.component, entry.priority);
    EXPECT_EQ(actual, expected);

    // View flags of the update list; a light that ticks asks for a bounds refresh, a model does not.
    std::set<const Object*> updated(m_scene.GetUpdatedObjects().begin(), m_scene.GetUpdatedObjects().end());
    for (const Made& entry : made) {
        Object& object = *entry.object;
        if (object.IsPendingDeletion()) {
            EXPECT_EQ(object.GetFlags(), pendingFlags);
            continue;
        }
        if (!object.HasFlag(Object::FlagHasTickingComponent))
            continue;
        SCOPED_TRACE(object.GetName().CStr());
        EXPECT_EQ(object.IsInView(), camera.Intersects(object.GetBounds()) != Frustum::Outside);
        EXPECT_EQ(object.IsInSecondaryView(), keyLight.Intersects(object.GetBounds()) != Frustum::Outside);
        const bool lightTicks = entry.part && entry.part->ticking && entry.part->GetType() == ComponentTypes::Light;
        EXPECT_EQ(updated.count(&object) == 1, lightTicks);
    }

    // Queries: the tree's objects inside the frustum plus every unpartitioned one, by mask.
    for (const std::uint32_t mask : {1u, 2u, 6u, 7u}) {
        std::set<const IPoseable*> brute;
        for (const Made& entry : made) {
            if (!entry.part || (entry.part->GetRenderTags().GetBits() & mask) == 0)
                continue;
            const bool unpartitioned = entry.object->IsUnpartitioned();
            if (unpartitioned || camera.Intersects(entry.object->GetBounds()) != Frustum::Outside)
                brute.insert(entry.part);
        }
        EXPECT_EQ(CollectParts(m_scene, camera, mask, false), brute) << "mask " << mask;
    }
    for (std::uint16_t limit : {100, 200, 300, 65535})
        m_scene.TickUpTo(limit);
    m_scene.EndTick();
}

TEST_F(kdTreeSceneManagerTest, ObjectsWithoutUsableBoundsAreReturnedByEveryMatchingQuery)
{
    const AABB infinite{{-Huge, -Huge, -Huge}, {Huge, Huge, Huge}};
    auto* const noBounds = new DrawablePart(ComponentTypes::Model, 1, false);
    auto* const hugeBounds = new DrawablePart(ComponentTypes::Particle, 2, true, infinite);
    auto* const inside = new DrawablePart(ComponentTypes::Model, 1, true, UnitBox);
    Object* const a = AddObject("NoBounds", Vector3D(500.0f, 0.0f, 0.0f), noBounds);
    Object* const b = AddObject("HugeBounds", Vector3D(0.0f, 0.0f, 0.0f), hugeBounds);
    AddObject("Inside", Vector3D(0.0f, 0.0f, 0.0f), inside);
    Object* const plain = AddObject("Plain", Vector3D(0.0f, 0.0f, 0.0f), nullptr);
    m_scene.Update(false);

    EXPECT_TRUE(a->IsUnpartitioned());
    EXPECT_TRUE(b->IsUnpartitioned());
    EXPECT_EQ(m_scene.GetUnpartitionedObjects().GetSize(), 2u);
    EXPECT_EQ(m_scene.GetTree().GetEntryCount(), 1u);
    EXPECT_FALSE(m_scene.IsInTree(*plain));

    const Frustum farAway = MakeFrustum(1000.0f, 1010.0f);
    EXPECT_EQ(CollectParts(m_scene, farAway, 3, false), (std::set<const IPoseable*>{noBounds, hugeBounds}));
    EXPECT_EQ(CollectParts(m_scene, farAway, 2, false), (std::set<const IPoseable*>{hugeBounds}));
    EXPECT_EQ(CollectParts(m_scene, MakeFrustum(-10.0f, 10.0f), 1, true), (std::set<const IPoseable*>{inside}));

    kdTreeSceneManager::QueryStats stats;
    EXPECT_TRUE(CollectParts(m_scene, farAway, 0, false, &stats).empty());
    EXPECT_EQ(stats.queries, 1u);
    EXPECT_EQ(stats.entriesTested, 2u);
    EXPECT_EQ(stats.entriesAccepted, 0u);
    noBounds->visible = false;
    EXPECT_TRUE(CollectParts(m_scene, farAway, 1, false).empty());

    // Clear keeps the unpartitioned list (the base removes every object first).
    m_scene.Clear();
    EXPECT_EQ(m_scene.GetUnpartitionedObjects().GetSize(), 2u);
    EXPECT_EQ(m_scene.GetTree().GetEntryCount(), 0u);
    m_scene.RemoveObject(*a, true);
    m_scene.RemoveObject(*b, true);
    EXPECT_EQ(m_scene.GetUnpartitionedObjects().GetSize(), 0u);
}

TEST_F(kdTreeSceneManagerTest, ContainersFollowTickingAndKindChanges)
{
    auto* const model = new DrawablePart(ComponentTypes::Model, 1, true, UnitBox);
    Object* const object = AddObject("Changing", Vector3D(0.0f, 0.0f, 0.0f), model);
    m_scene.Update(false);
    EXPECT_TRUE(m_scene.IsInTree(*object));
    EXPECT_EQ(m_scene.GetUpdateList().GetSize(), 0u);

    model->ticking = true;
    object->RefreshFlags();
    m_scene.Update(false);
    EXPECT_EQ(m_scene.GetUpdateList().GetSize(), 1u);

    // A move is picked up once something asks for a refresh, also when only the query that Update starts
    // sees the request: its objects are refreshed before the tick ends.
    m_scene.FinishTickQuery();
    object->SetPosition(Vector3D(50.0f, 0.0f, 0.0f));
    object->RequestPose();
    RunFrame();
    EXPECT_NEAR(object->GetBounds().GetCenter().x, 50.0f, 1e-4f);
    EXPECT_EQ(CollectParts(m_scene, MakeFrustum(40.0f, 60.0f), 1, false).size(), 1u);
    EXPECT_TRUE(CollectParts(m_scene, MakeFrustum(-10.0f, 10.0f), 1, false).empty());

    // Losing the last drawable part takes the object out of the tree, and a new one puts it back.
    object->SetModelComponent(nullptr);
    m_scene.Update(false);
    EXPECT_EQ(m_scene.GetUpdateList().GetSize(), 0u);
    EXPECT_FALSE(m_scene.IsInTree(*object));
    object->SetModelComponent(model);
    m_scene.Update(false);
    EXPECT_TRUE(m_scene.IsInTree(*object));

    // An object that entered without drawable parts has no bounds and stays unpartitioned.
    Object* const late = AddObject("Late", Vector3D(0.0f, 0.0f, 0.0f), nullptr);
    m_scene.Update(false);
    late->SetModelComponent(new DrawablePart(ComponentTypes::Model, 1, true, UnitBox));
    m_scene.Update(false);
    EXPECT_FALSE(m_scene.IsInTree(*late));
    EXPECT_EQ(m_scene.GetUnpartitionedObjects().GetSize(), 1u);
}

TEST_F(kdTreeSceneManagerTest, DisabledKeyLightClearsItsFlagAndAGatedQueryGivesEmptyLists)
{
    auto* const model = new DrawablePart(ComponentTypes::Model, 1, true, UnitBox);
    model->ticking = true;
    Object* const object = AddObject("Lit", Vector3D(0.0f, 0.0f, 0.0f), model);
    object->SetInSecondaryView(true);
    m_scene.SetCameraFrustum(MakeFrustum(-10.0f, 10.0f));
    RunFrame();
    m_scene.Update(false);
    m_scene.BeginTick(0.1f);
    EXPECT_FALSE(object->IsInSecondaryView());
    EXPECT_TRUE(object->IsInView());
    EXPECT_EQ(m_scene.GetTickList().GetSize(), 1u);
    m_scene.EndTick();

    struct GatedScene : kdTreeSceneManager {
        bool CanBeginTickQuery() override { return false; }
    } gated;
    Object* const other = gated.CreateObject(String("Gated"));
    auto* const ticking = new DrawablePart(ComponentTypes::Model, 1, true, UnitBox);
    ticking->ticking = true;
    other->SetModelComponent(ticking);
    gated.Update(false);
    gated.BeginTick(0.1f);
    EXPECT_EQ(gated.GetTickList().GetSize(), 0u);
    gated.EndTick();
}

TEST_F(kdTreeSceneManagerTest, AWaitingServerPositionRefreshesTheObjectsBounds)
{
    Object* const object = AddObject("Remote", Vector3D(0.0f, 0.0f, 0.0f),
                                     new DrawablePart(ComponentTypes::Model, 1, true, UnitBox));
    auto* const online = new OnlineComponent();
    object->SetOnlineComponent(online);
    RunFrame();
    m_scene.Update(false);
    EXPECT_TRUE(m_scene.GetUpdatedObjects().IsEmpty());

    online->SetServerPosition(Vector3D(30.0f, 0.0f, 0.0f));
    m_scene.Update(false);
    m_scene.BeginTick(0.1f);
    EXPECT_EQ(m_scene.GetUpdatedObjects().GetSize(), 1u);
    EXPECT_TRUE(online->IsServerPositionPending()); // read, not cleared
    m_scene.EndTick();
    // While the position waits, each frame's query asks for the bounds to follow the object.
    object->SetPosition(Vector3D(20.0f, 0.0f, 0.0f));
    m_scene.Update(false);
    EXPECT_NEAR(object->GetBounds().GetCenter().x, 20.0f, 1e-4f);

    online->ApplyServerPosition();
    EXPECT_FALSE(online->IsServerPositionPending());
    EXPECT_NEAR(object->GetPosition().x, 30.0f, 1e-4f);
    m_scene.BeginTick(0.1f);
    m_scene.EndTick();
    m_scene.Update(false);
    m_scene.BeginTick(0.1f);
    EXPECT_TRUE(m_scene.GetUpdatedObjects().IsEmpty());
    m_scene.EndTick();
}

// A particle component standing for an effect emitter: a box of particles around its object.
class TestEmitter : public ParticleComponent {
public:
    ParticleComponent* CloneComponent() const override { return new TestEmitter(); }
    RenderTagMask GetRenderTags() const override { return RenderTagMask::FromName(HString("Particles")); }
    void Render(RenderPass&, RenderTagMask, Camera*) override {}
    bool GetLocalBounds(AABB& bounds) const override
    {
        bounds = UnitBox;
        return true;
    }
};

// Hiding an object hides its particle part, a sprite or an emitter, as it hides its model: no query hands
// it to a pass, so it draws nothing; shown again, it is found again. Its hidden state is that part's.
TEST_F(kdTreeSceneManagerTest, AHiddenObjectsSpriteAndEmitterAreHandedToNoPass)
{
    RegisterRenderTag(HString("Sprite"));
    RegisterRenderTag(HString("Particles"));
    const std::uint32_t mask = RenderTagMask::FromName(HString("Sprite")).GetBits() |
                               RenderTagMask::FromName(HString("Particles")).GetBits();
    ASSERT_NE(RenderTagMask::FromName(HString("Sprite")).GetBits(), 0u);
    ASSERT_NE(RenderTagMask::FromName(HString("Particles")).GetBits(), 0u);
    Object* const sprite = SpawnSpriteObject(m_scene, String("Glow"), 2.0f, 2.0f, 0.0f, FilePath(),
                                             Matrix4D::CreateTranslation(0.0f, 0.0f, 0.0f));
    ASSERT_NE(sprite, nullptr);
    Object* const emitter = AddObject("Sparks", Vector3D(2.0f, 0.0f, 0.0f), new TestEmitter());
    RunFrame();
    const Frustum view = MakeFrustum(-10.0f, 10.0f);
    const IPoseable* const spritePart = dynamic_cast<IPoseable*>(sprite->GetParticleComponent());
    const IPoseable* const emitterPart = dynamic_cast<IPoseable*>(emitter->GetParticleComponent());
    EXPECT_EQ(CollectParts(m_scene, view, mask, false), (std::set<const IPoseable*>{spritePart, emitterPart}));

    for (Object* const object : {sprite, emitter}) {
        EXPECT_FALSE(object->IsHidden());
        object->SetHidden(true);
        EXPECT_TRUE(object->IsHidden());
    }
    RunFrame();
    EXPECT_TRUE(CollectParts(m_scene, view, mask, false).empty());

    sprite->SetHidden(false);
    RunFrame();
    EXPECT_EQ(CollectParts(m_scene, view, mask, false), (std::set<const IPoseable*>{spritePart}));
    EXPECT_FALSE(sprite->IsHidden());
    EXPECT_TRUE(emitter->IsHidden());
}

} // namespace
} // namespace Kestrum::WorldTest
