#pragma once

#include "core/jobs/Job.h"
#include "core/math/Frustum.h"
#include "render/draw/IPoseable.h"
#include "world/scene/SceneManager.h"
#include "world/scene/kdTree.h"

#include <cstdint>

namespace Kestrum {

class DirectionalLightComponent;

// The engine's spatial scene manager. Drawable objects with usable world bounds live in a kd-tree, the
// others in an unpartitioned list that every query returns; objects with ticking components live in the
// update list. Once per frame a worker job tests the update list against the camera and key-light frusta,
// sets the view flags and gathers the sorted tick list and the objects whose bounds must be refreshed.
// The game layer may refine the hooks (whether a query may start, relevance, what follows a rebuild).
class kdTreeSceneManager : public SceneManager, public RenderScene {
public:
    using Tree = kdTree<Object>;
    using QueryStats = Tree::QueryStats;
    using ObjectList = Vector<Object*, MemoryBudgets::Game>;
    using PartCallback = void (*)(IPoseable* part, std::uintptr_t userA, std::uintptr_t userB);

    static constexpr std::uint32_t DrawableKinds = 0x58;
    static constexpr std::uint32_t ReservedRecords = 1000;

    explicit kdTreeSceneManager(const Engine* engine = nullptr);
    ~kdTreeSceneManager() override;

    // Calls the callback for every matching drawable part: first the unpartitioned objects' (light, model,
    // particle; no frustum test) unless skipped, then the tree's objects inside the frustum (model,
    // particle, light).
    QueryStats QueryObjects(const Frustum& frustum, PartCallback callback, RenderTagMask queryMask,
                            std::uintptr_t userA, std::uintptr_t userB, bool skipUnpartitioned) const;
    // The renderer's view of the scene: the camera's frustum, counters queries, tested, visited, accepted.
    void QueryObjects(const Camera& camera, RenderTagMask tags, RenderScene::Callback callback, void* data,
                      RenderStats& stats) override;
    // Adds a query's counts to the pass counters 0 to 3 in that order.
    static void AddQueryStats(const QueryStats& found, RenderStats& stats);
    Vector4D GetAmbientLight() const override { return GetAmbientColour(); }

    void Clear() override;
    void AddObject(Object& object) override;
    void RemoveObject(Object& object, bool force) override;
    void FinishTickQuery() override;
    // Objects whose bounds no pending-change pass has refreshed yet are refreshed first: a move caught by
    // the query that Update starts would otherwise be dropped at the end of the tick.
    void ClearUpdatedObjects() override;
    void BeginTickQuery() override;
    void ProcessPendingChanges() override;

    // Finishes the frame's work, rebuilds the tree from all its entries and starts a new query.
    void RebuildTree();

    // Hooks for the game layer. By default a query may always start, no object is relevant and a rebuild
    // needs no follow-up. CanBeginTickQuery runs on the main thread while no query runs.
    virtual bool CanBeginTickQuery() { return true; }
    virtual void OnTreeRebuilt() {}
    // Called on the worker: only read shared state.
    virtual bool IsObjectRelevant(const Object&) const { return false; }

    // The frusta the next query tests against, copied when it starts.
    void SetCameraFrustum(const Frustum& frustum) { m_gameCameraFrustum = frustum; }
    void SetKeyLightFrustum(const Frustum& frustum) { m_keyLightFrustum = frustum; }
    void SetKeyLightFrustumEnabled(bool enabled) { m_keyLightFrustumEnabled = enabled; }
    bool IsKeyLightFrustumEnabled() const { return m_keyLightFrustumEnabled; }
    const Frustum& GetKeyLightFrustum() const { return m_keyLightFrustum; }

    // Fits the key light's volume to the viewer and writes its view and projection: an orthographic box
    // along the light's world direction around the part of the viewer's frustum within the key-light range
    // of its near plane. Sets the global parameters "KeyLightColor", "KeyLightWorldDirection",
    // "KeyLightInverseViewTransform", "KeyLightProjectionTransform", "KeyLightVolumeExtents" (the box's half
    // extents) and "KeyLightVolumeWorldSpaceCenter", and enables the key-light frustum. Without a viewer the
    // matrices are left as they are.
    virtual void SetKeyLight(const IPoseable* viewer, const DirectionalLightComponent& light, Matrix4D& view,
                             Matrix4D& projection);
    void SetKeyLightRange(float range) { m_keyLightRange = range; }
    float GetKeyLightRange() const { return m_keyLightRange; }

    const ObjectList& GetUpdatedObjects() const { return m_updatedObjects; }
    const ObjectList& GetUnpartitionedObjects() const { return m_unpartitionedObjects; }
    const ObjectList& GetUpdateList() const { return m_updateList; }
    const Tree& GetTree() const { return m_tree; }
    bool IsInTree(const Object& object) const;

    // The drawable parts of an object (light, model, particle), null where absent or not poseable.
    static IPoseable* GetDrawablePart(const Object& object, std::int32_t type);
    // The OR of the drawable parts' render tags; 0 without parts.
    static std::uint32_t GetQueryMask(const Object& object);
    // The sum of the drawable parts' primitive counts.
    static std::int32_t GetWeight(const Object& object);
    // The merged local bounds of the drawable parts in world space; false without usable bounds.
    static bool ComputeWorldBounds(const Object& object, AABB& bounds);
    static bool IsDegenerate(const AABB& box);

    // The tick query itself, as the job runs it; public for measuring it against the job.
    void RunTickQuery();

protected:
    void ApplyObjectFlagsChange(Object& object, std::int32_t oldFlags, std::int32_t newFlags) override;
    void ApplyObjectKindsChange(Object& object, std::uint32_t oldMask, std::uint32_t newMask) override;

private:
    class TickQueryJob : public Job {
    public:
        explicit TickQueryJob(kdTreeSceneManager& manager);
        ~TickQueryJob() override;

    protected:
        JobState Execute() override;
        void OnResetJob() override {}

    private:
        kdTreeSceneManager& m_manager;
    };

    void EnterContainer(Object& object);
    void LeaveContainer(Object& object);
    void RefreshUpdatedBounds();
    static bool RemoveFromList(ObjectList& list, const Object* object);
    static bool HasLocalBounds(const Object& object, AABB& local);

    ObjectList m_updatedObjects;
    bool m_updatedObjectsRefreshed = true;
    TickList m_backTickList;
    ObjectList m_backUpdatedObjects;
    TickList m_sortScratch;
    ObjectList m_unpartitionedObjects;
    Tree m_tree;
    ObjectList m_updateList;
    Frustum m_keyLightFrustum{};
    bool m_keyLightFrustumEnabled = false;
    Frustum m_queryKeyLightFrustum{};
    bool m_queryKeyLightFrustumEnabled = false;
    float m_keyLightRange = 5000.0f;
    Frustum m_gameCameraFrustum{};
    Frustum m_cameraFrustum{};
    TickQueryJob m_job;
};

} // namespace Kestrum
