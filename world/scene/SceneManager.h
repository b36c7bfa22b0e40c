#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/SharedPtr.h"
#include "core/content/ContentEntry.h"
#include "core/content/ContentId.h"
#include "core/files/FilePath.h"
#include "core/math/Matrix4D.h"
#include "core/objects/ObjectHandle.h"
#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Vector4D.h"
#include "core/objects/IObjectOwner.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class BaseContentLoader;
class Component;
class Engine;
class LevelDataReader;
class LevelInstance;
class NurbsCurve;
class Object;
class PhysXScene;
struct CharacterControllerDesc;
enum class LevelInstanceKind : std::int32_t;

// The abstract owner of the world's objects. It creates objects (also as copies of per-type prototypes),
// brings them into the scene and takes them out again only at a flush point of the frame, ticks their
// components in priority groups and keeps the curves of the loaded levels. Where objects live in space
// and which of them tick this frame is left to the implementation. The engine holds the one scene manager
// and calls ClearScene before deleting it. Main thread only.
//
// Frame: Update(false), BeginTick(dt), TickUpTo(100), TickUpTo(200), TickUpTo(300), TickUpTo(65535),
// EndTick().
class SceneManager : public IObjectOwner {
public:
    struct TickEntry {
        Component* component = nullptr;
        std::int32_t priority = 0;
    };
    using TickList = Vector<TickEntry, MemoryBudgets::Game>;

    // The tick time while no frame is ticked.
    static constexpr float NoTickTime = 3.4028235e38f;
    static constexpr std::int32_t NoTickCursor = -1;

    using LevelFileList = Vector<FilePath, MemoryBudgets::Game>;
    using ObjectHandleList = Vector<ObjectHandle, MemoryBudgets::Game>;

    // The world box of a map whose levels give no bounds: 2 km a side around the origin.
    static const AABB DefaultWorldBounds;

    // The engine, when given, supplies GetEngineTime and the physics scene. Made while a content load
    // manager exists, it becomes the handler of "QuenData" content, taking the role and the loaded levels
    // over from the scene manager that had it.
    explicit SceneManager(const Engine* engine = nullptr);
    // Gives up the "QuenData" handling and the loaded levels, then deletes whatever it still owns (objects,
    // prototypes, curves, deferred components, the level instances) without asking the implementation;
    // ClearScene is the orderly way out.
    ~SceneManager() override;

    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Objects. Every object made here is owned by this scene manager and starts outside the scene.

    // A new named object, added to the scene at the next flush.
    Object* CreateObject(const String& name);
    // The prototype of a type: made once (FlagNew | FlagNotListed, never in the scene); null while the type
    // has one. A destroyed prototype leaves its type free once it is deleted.
    Object* CreatePrototype(HString type);
    bool HasPrototype(HString type) const { return m_prototypes.Contains(type); }
    // A copy of the type's prototype: object type, inherited flags, local matrix, rotation, position,
    // bounds and clones of its components. Null when the type has no live prototype.
    Object* CreateObjectFromPrototype(HString type, const String& name);
    // Clears the caller's pointer. The first call for an object of this manager sets FlagPendingDeletion,
    // shuts its components down and queues it; it is taken out of the scene and deleted at a later flush.
    void DestroyObject(Object*& object) override;
    // DestroyObject on every listed object this manager owns.
    void DestroyAllObjects();
    // Brings pending objects into the scene, deletes deferred components, and takes out and deletes the
    // objects queued for destruction, until nothing is pending.
    void Flush(bool destroyAll);
    // The first listed object whose name is JoinDottedName(context, name).
    Object* FindObjectByPath(const String& name, const String& context) const;
    // FindObjectByPath in the scene manager that owns the context object, relative to the context's path: how a
    // level object finds the objects its data names. Null when the context is in no scene manager.
    static Object* FindObjectNear(const Object& context, const String& name);
    // The first curve named JoinDottedName(context, name); with searchParents, then in each shorter
    // context (GetTextBeforeLastDot) down to the empty one.
    NurbsCurve* FindCurve(const String& name, const String& context, bool searchParents) const;
    // Takes ownership.
    void AddCurve(NurbsCurve* curve);
    std::uint32_t GetCurveCount() const { return m_curves.GetSize(); }
    NurbsCurve* GetCurve(std::uint32_t index) const { return m_curves[index]; }

    // What objects report (IObjectOwner); passed on only while the object is in the scene and not queued
    // for destruction, and applied at the next ProcessPendingChanges.
    void OnObjectFlagsChanged(Object& object, std::int32_t oldFlags, std::int32_t newFlags) final;
    void OnObjectComponentMaskChanged(Object& object, std::uint32_t oldMask, std::uint32_t newMask) final;
    // Deleted at the next flush.
    void DestroyComponentLater(Component* component) final;

    // For implementations, from any thread: sets the bits in the object's flag word (an atomic OR).
    static void SetObjectFlags(Object& object, std::int32_t bits);

    // Frame.
    // Finishes the tick query and starts ticking its list with the given step.
    void BeginTick(float seconds);
    // Ticks the next priority groups whose priority does not exceed the limit: every member of a group
    // that is not shutting down gets Tick, then every member gets PostTick.
    void TickUpTo(std::uint16_t maximumPriority);
    // Forgets this frame's list, flushes and starts the next query.
    void EndTick();
    // Finishes the query, applies pending changes, flushes and starts the next query.
    void Update(bool destroyAll);
    // Destroys every prototype and object, flushes them out, deletes the curves and empties the
    // implementation (Clear). Used at level end, at shutdown and when the engine replaces the manager.
    void ClearScene();

    float GetTickTime() const { return m_tickTime; }
    std::int32_t GetTickCursor() const { return m_tickCursor; }
    // Bit (type index mod 32) set for every component type ticked since BeginTick.
    std::uint32_t GetTickedTypes() const { return m_tickedTypes; }
    const TickList& GetTickList() const { return m_tickList; }

    const Vector4D& GetAmbientColour() const { return m_ambientColour; }
    void SetAmbientColour(const Vector4D& colour) { m_ambientColour = colour; }
    const AABB& GetWorldBounds() const { return m_worldBounds; }
    void SetWorldBounds(const AABB& bounds) { m_worldBounds = bounds; }

    // The engine's time in seconds; 0 without an engine.
    virtual double GetEngineTime() const;

    // Levels.

    // The loaded level data of the file; when there is none, the file is loaded now. Null when it did not
    // load. The table keeps its reference; a caller keeping the pointer takes one of its own.
    LevelDataReader* FindOrLoadAsset(const FilePath& file);
    // Null when the file is not loaded.
    LevelDataReader* FindLoadedLevel(const FilePath& file) const;
    std::uint32_t GetLoadedLevelCount() const;
    bool HandlesLevelData() const { return m_handlesLevelData; }
    // The "QuenData" content callbacks.
    static BaseContentLoader* CreateLevelLoader(const ContentId& id, ContentState* state);
    static void OnLevelLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* state);
    static bool OnLevelUnloaded(const ContentId& id);

    // The world bounds of a map: its levels chained at their stitch points, every mesh of every level and
    // of the files they place, grown by the margin (the larger of 100 and the largest extent times the
    // margin scale) on every side. A map that gives no bounds gets DefaultWorldBounds.
    void ComputeWorldBounds(const LevelFileList& map, float marginScale);
    // Adds the meshes of one level placed by transform and, recursively, of the files it places. A file
    // that places itself, directly or through others, is reported and counted once.
    void AccumulateLevelBounds(AABB& bounds, const FilePath& file, const Matrix4D& transform, LevelInstanceKind kind);
    // Deletes the current level instances; for a map that is not empty, makes the root and loads the map
    // into it.
    void LoadLevels(const LevelFileList& map);
    LevelInstance* GetRootInstance() const { return m_rootInstance; }
    // Instances the file once under a short-lived instance "Dynamic_<n>"; out receives every object made.
    void SpawnLevelFile(const FilePath& file, const Matrix4D& transform, std::int32_t collisionGroup,
                        ObjectHandleList& out, bool disablePhysics);
    // Instances the file as a character under a short-lived instance "Controller_<n>": turned by the
    // controller's rotation at the position, with its movement box and damage volumes. out is the first
    // object the file makes; false, with out invalid, when it makes none.
    bool SpawnController(ObjectHandle& out, const FilePath& file, const Vector3D& position,
                         const CharacterControllerDesc& controller, std::uint16_t controllerValue);
    // Shows the file's first mesh on the object, with its animation network and, withPhysics, the file's
    // physics actors. Nothing for a file that does not load or has no mesh.
    void AttachModel(Object& object, const FilePath& file, const Matrix4D& transform, std::int32_t collisionGroup,
                     bool withPhysics);
    std::uint64_t GetLoadedMeshBytes() const;

    // Where level physics goes: the scene set here, else the engine's physics scene; null for none.
    PhysXScene* GetPhysicsScene() const;
    void SetPhysicsScene(PhysXScene* scene) { m_physicsScene = scene; }

    std::uint32_t GetPendingAdditionCount() const { return m_pendingAdditions.GetSize(); }
    std::uint32_t GetPendingRemovalCount() const { return m_pendingRemovals.GetSize(); }
    std::uint32_t GetPendingChangeCount() const { return m_pendingChanges.GetSize(); }

    // What the implementation provides.

    // Empties the implementation's own structures.
    virtual void Clear() = 0;
    // Enter and leave the scene; RemoveObject is given only objects that AddObject was given.
    virtual void AddObject(Object& object) = 0;
    virtual void RemoveObject(Object& object, bool force) = 0;
    // Waits for the query started by BeginTickQuery and makes its list the tick list (TakeTickList).
    virtual void FinishTickQuery() = 0;
    virtual void ClearUpdatedObjects() = 0;
    virtual void BeginTickQuery() = 0;
    // Applies the queued flag and kind changes in the order they came, through the two hooks below.
    virtual void ProcessPendingChanges();

protected:
    virtual void ApplyObjectFlagsChange(Object& object, std::int32_t oldFlags, std::int32_t newFlags) = 0;
    virtual void ApplyObjectKindsChange(Object& object, std::uint32_t oldMask, std::uint32_t newMask) = 0;

    // Makes the gathered list the current tick list.
    void TakeTickList(TickList& gathered);
    // Appends the object's components that need a tick, in tick-visit order: typed slots 1, 2, 3, 4, 5, 8,
    // 6, 7, the further components, then the animation slot. Nothing unless FlagHasTickingComponent is set.
    static void AppendTickEntries(const Object& object, TickList& list);
    // Stable, ascending priority; scratch is working space.
    static void SortTickList(TickList& list, TickList& scratch);

private:
    struct PendingChange {
        Object* object = nullptr;
        bool isFlagChange = false;
        std::uint32_t oldValue = 0;
        std::uint32_t newValue = 0;
    };

    bool IsOwnedHere(const Object* object) const;
    void DropPendingChanges(const Object* object);
    void ForgetPrototype(const Object* object);
    void DeleteDeferredComponents();
    void RegisterLevelHandler();
    void UnregisterLevelHandler();
    // The manager whose table the "QuenData" callbacks fill.
    const SceneManager& GetLevelTableOwner() const;
    void AccumulateLevelBounds(AABB& bounds, const FilePath& file, const Matrix4D& transform,
                               LevelFileList& placing);
    void DeleteRootInstance();

    const Engine* const m_engine;
    Vector<NurbsCurve*, MemoryBudgets::Game> m_curves;
    TickList m_tickList;
    // Entries are removed when their prototype is deleted, so every pointer here is live.
    HashTable<HString, Object*, MemoryBudgets::Game> m_prototypes;
    Vector<Object*, MemoryBudgets::Game> m_pendingAdditions;
    Vector<Object*, MemoryBudgets::Game> m_pendingRemovals;
    Vector<Component*, MemoryBudgets::Game> m_deferredDeletions;
    Vector<PendingChange, MemoryBudgets::Game> m_pendingChanges;
    float m_tickTime = NoTickTime;
    std::int32_t m_tickCursor = NoTickCursor;
    std::uint32_t m_tickedTypes = 0;
    Vector4D m_ambientColour{0.0f, 0.0f, 0.0f, 1.0f};
    AABB m_worldBounds = AABB::Empty;
    HashTable<FilePath, SharedPtr<LevelDataReader>, MemoryBudgets::Content> m_loadedLevels;
    LevelInstance* m_rootInstance = nullptr;
    PhysXScene* m_physicsScene = nullptr;
    std::int32_t m_dynamicSpawnCount = 0;
    std::int32_t m_controllerSpawnCount = 0;
    bool m_handlesLevelData = false;
};

} // namespace Kestrum
