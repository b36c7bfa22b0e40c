#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Vector4D.h"
#include "core/objects/IObjectOwner.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Component;
class Engine;
class NurbsCurve;
class Object;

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

    // The engine, when given, supplies GetEngineTime.
    explicit SceneManager(const Engine* engine = nullptr);
    // Deletes whatever it still owns (objects, prototypes, curves, deferred components) without asking the
    // implementation; ClearScene is the orderly way out.
    ~SceneManager() override;

    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Objects. Every object made here is owned by this scene manager and starts outside the scene.

    // A new named object, added to the scene at the next flush.
    Object* CreateObject(const String& name);
    // The prototype of a type: made once (FlagNew | FlagNotListed, never in the scene); null while the type
    // has one. A destroyed prototype leaves its type free once it is deleted.
    Object* CreatePrototype(HString type);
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
    // The first curve named JoinDottedName(context, name); with searchParents, then in each shorter
    // context (GetTextBeforeLastDot) down to the empty one.
    NurbsCurve* FindCurve(const String& name, const String& context, bool searchParents) const;
    // Takes ownership.
    void AddCurve(NurbsCurve* curve);
    std::uint32_t GetCurveCount() const { return m_curves.GetSize(); }

    // What objects report (IObjectOwner); passed on only while the object is in the scene and not queued
    // for destruction, and applied at the next ProcessPendingChanges.
    void OnObjectFlagsChanged(Object& object, std::int32_t oldFlags, std::int32_t newFlags) final;
    void OnObjectComponentMaskChanged(Object& object, std::uint32_t oldMask, std::uint32_t newMask) final;
    // Deleted at the next flush.
    void DestroyComponentLater(Component* component) final;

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
};

} // namespace Kestrum
