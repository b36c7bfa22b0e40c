/*
 * Manages the life of objects from creation to deletion and runs their components' ticks in
 * priority order. Creation and destruction are queued: objects enter and leave the implementation
 * when Flush runs, so pointers in the tick list stay valid during a frame. A frame goes BeginTick,
 * TickUpTo with rising priorities, then EndTick, which flushes and starts the query whose list the
 * next BeginTick takes. Update and ClearScene flush outside that cycle, and ClearScene also drops
 * prototypes, curves and the root instance.
 */
#include "world/scene/SceneManager.h"

#include "core/containers/SafeDelete.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/ComponentRoles.h"
#include "core/objects/Object.h"
#include "core/objects/ObjectName.h"
#include "engine/Engine.h"
#include "world/level/LevelDataReader.h"
#include "world/level/LevelInstance.h"
#include "world/scene/DottedNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace Kestrum {

namespace {

void AppendIfTicking(Component* component, SceneManager::TickList& list)
{
    if (component && component->NeedsTick())
        list.PushBack({component, component->GetUpdatePriority()});
}

} // namespace

SceneManager::SceneManager(const Engine* engine)
    : m_engine(engine)
{
    RegisterLevelHandler();
}

SceneManager::~SceneManager()
{
    UnregisterLevelHandler();
    DeleteRootInstance();
    m_loadedLevels.Clear();
    // Whatever is left is deleted directly: the implementation is gone by now.
    Vector<Object*, MemoryBudgets::Game> owned;
    // Objects are collected from three places that can overlap, such as a live object waiting for
    // removal, so Contains keeps a pointer from being deleted twice. The walk over the live list
    // is finished before the first delete.
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (IsOwnedHere(object))
            owned.PushBack(object);
    }
    for (auto& prototype : m_prototypes) {
        if (!owned.Contains(prototype.value))
            owned.PushBack(prototype.value);
    }
    for (Object* const object : m_pendingRemovals) {
        if (!owned.Contains(object))
            owned.PushBack(object);
    }
    m_pendingChanges.Clear();
    for (Object* const object : owned) {
        // Cleared first, so the object no longer points at the manager that is going away while
        // its destructor runs.
        object->SetOwner(nullptr);
        delete object;
    }
    DeleteDeferredComponents();
    SafeDeleteVector(m_curves);
}

bool SceneManager::IsOwnedHere(const Object* object) const
{
    return object && object->GetOwner() == static_cast<const IObjectOwner*>(this);
}

double SceneManager::GetEngineTime() const
{
    return m_engine ? m_engine->GetTime() : 0.0;
}

// Objects.

void SceneManager::SetObjectFlags(Object& object, const std::int32_t bits)
{
    object.AddFlags(bits);
}

Object* SceneManager::CreateObject(const String& name)
{
    Object* const object = new (MemoryBudgets::Game) Object();
    object->SetName(name);
    object->SetOwner(this);
    // The object is live at once but not in the scene until the next Flush.
    m_pendingAdditions.PushBack(object);
    return object;
}

Object* SceneManager::CreatePrototype(const HString type)
{
    if (m_prototypes.Contains(type))
        return nullptr;
    Object* const prototype = new (MemoryBudgets::Game) Object(true);
    prototype->SetOwner(this);
    m_prototypes.Insert(type, prototype);
    return prototype;
}

Object* SceneManager::CreateObjectFromPrototype(const HString type, const String& name)
{
    Object* prototype = nullptr;
    if (!m_prototypes.GetValue(type, prototype))
        return nullptr;

    Object* const object = new (MemoryBudgets::Game) Object();
    object->SetName(name);
    object->SetOwner(this);
    object->SetObjectType(prototype->GetObjectType());
    object->InheritFlagsFrom(*prototype);
    object->SetLocalMatrix(prototype->GetLocalMatrix());
    object->SetRotation(prototype->GetRotation());
    object->SetPosition(prototype->GetPosition());
    object->SetBounds(prototype->GetBounds());
    object->CloneComponentsFrom(*prototype);
    if (IObjectActorEnable* const actor = dynamic_cast<IObjectActorEnable*>(object->GetPhysXActorComponent()))
        actor->Enable();
    m_pendingAdditions.PushBack(object);
    return object;
}

void SceneManager::ForgetPrototype(const Object* object)
{
    if (!object->IsNotListed())
        return;
    for (auto& prototype : m_prototypes) {
        if (prototype.value == object) {
            // Copied, because erasing the entry would destroy the key the loop variable refers to.
            // The return follows since the iteration cannot go on after the erase.
            const HString type = prototype.key;
            m_prototypes.Erase(type);
            return;
        }
    }
}

void SceneManager::DestroyObject(Object*& object)
{
    Object* const doomed = object;
    // The caller's pointer is cleared even when the object is refused below. A second request for
    // a pending object ends at the next check, so it is not queued and deleted twice.
    object = nullptr;
    if (!doomed || doomed->IsPendingDeletion())
        return;
    if (!IsOwnedHere(doomed)) {
        std::fprintf(stderr, "SceneManager: \"%s\" belongs to another owner and is not destroyed here\n",
                     doomed->GetName().CStr());
        return;
    }
    doomed->MarkPendingDeletion();
    doomed->BeginShutdown();
    m_pendingRemovals.PushBack(doomed);
}

void SceneManager::DestroyAllObjects()
{
    Vector<Object*, MemoryBudgets::Game> doomed;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (IsOwnedHere(object) && !object->IsPendingDeletion())
            doomed.PushBack(object);
    }
    for (Object* object : doomed)
        DestroyObject(object);
}

void SceneManager::Flush(const bool destroyAll)
{
    // Repeats until the three queues are empty, because destructors may create objects or hand
    // over components. Additions go first: an object created and destroyed within one frame sits
    // in two queues and must enter the scene before it is removed and deleted, or the addition
    // queue would keep a dead pointer. With destroyAll, objects created along the way are doomed
    // in the next round.
    do {
        while (!m_pendingAdditions.IsEmpty()) {
            Object* const object = m_pendingAdditions.Back();
            m_pendingAdditions.PopBack();
            AddObject(*object);
            object->MarkInScene();
        }
        DeleteDeferredComponents();
        if (destroyAll)
            DestroyAllObjects();
        while (m_pendingAdditions.IsEmpty() && m_deferredDeletions.IsEmpty() && !m_pendingRemovals.IsEmpty()) {
            Object* const object = m_pendingRemovals.Back();
            m_pendingRemovals.PopBack();
            // Prototypes never entered the scene.
            if (object->IsInScene())
                RemoveObject(*object, destroyAll);
            // A queued change still holds the raw pointer and must go before the object does.
            DropPendingChanges(object);
            ForgetPrototype(object);
            delete object;
        }
    } while (!m_pendingAdditions.IsEmpty() || !m_deferredDeletions.IsEmpty() || !m_pendingRemovals.IsEmpty());
}

void SceneManager::DeleteDeferredComponents()
{
    // A deleted component may hand over further components; take the list first.
    while (!m_deferredDeletions.IsEmpty()) {
        Vector<Component*, MemoryBudgets::Game> batch;
        batch.Swap(m_deferredDeletions);
        SafeDeleteVector(batch);
    }
}

Object* SceneManager::FindObjectByPath(const String& name, const String& context) const
{
    // The name Door in the context Level.Room is looked up as Level.Room.Door. Neither the owner
    // nor pending deletion is checked.
    const String path = JoinDottedName(context, name);
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (object->GetName() == path)
            return object;
    }
    return nullptr;
}

Object* SceneManager::FindObjectNear(const Object& context, const String& name)
{
    const auto* const scene = dynamic_cast<const SceneManager*>(context.GetOwner());
    return scene ? scene->FindObjectByPath(name, context.GetPath()) : nullptr;
}

NurbsCurve* SceneManager::FindCurve(const String& name, const String& context, const bool searchParents) const
{
    String scope = context;
    for (;;) {
        const String path = JoinDottedName(scope, name);
        for (NurbsCurve* const curve : m_curves) {
            if (curve->GetName() == path)
                return curve;
        }
        if (!searchParents || scope.IsEmpty())
            return nullptr;
        // Goes one level out: Path in Level.Room is tried as Level.Room.Path, then as Level.Path.
        // An empty scope tries the name alone and ends the search.
        scope = GetTextBeforeLastDot(scope);
    }
}

void SceneManager::AddCurve(NurbsCurve* curve)
{
    // The manager owns the curve from here on and deletes it in ClearScene or its destructor.
    if (curve)
        m_curves.PushBack(curve);
}

// Changes reported by objects.

void SceneManager::OnObjectFlagsChanged(Object& object, const std::int32_t oldFlags, const std::int32_t newFlags)
{
    // Objects outside the scene need no record: AddObject receives them in their current state.
    if (!object.IsInScene() || object.IsPendingDeletion())
        return;
    m_pendingChanges.PushBack({&object, true, std::uint32_t(oldFlags), std::uint32_t(newFlags)});
}

void SceneManager::OnObjectComponentMaskChanged(Object& object, const std::uint32_t oldMask,
                                                const std::uint32_t newMask)
{
    if (!object.IsInScene() || object.IsPendingDeletion())
        return;
    m_pendingChanges.PushBack({&object, false, oldMask, newMask});
}

void SceneManager::DestroyComponentLater(Component* component)
{
    if (!component)
        return;
    // Shutdown starts now, so TickUpTo skips the component for the rest of the frame. The memory
    // stays until the next Flush, as the tick list may still point at it.
    if (!component->IsShuttingDown())
        component->BeginShutdown();
    m_deferredDeletions.PushBack(component);
}

void SceneManager::ProcessPendingChanges()
{
    Vector<PendingChange, MemoryBudgets::Game> changes;
    // Changes reported while these are applied land in the emptied member list and wait for the
    // next call, instead of growing the vector being walked.
    changes.Swap(m_pendingChanges);
    for (const PendingChange& change : changes) {
        // Objects queued for destruction leave the scene at the next flush anyway.
        if (change.object->IsPendingDeletion())
            continue;
        if (change.isFlagChange)
            ApplyObjectFlagsChange(*change.object, std::int32_t(change.oldValue), std::int32_t(change.newValue));
        else
            ApplyObjectKindsChange(*change.object, change.oldValue, change.newValue);
    }
}

void SceneManager::DropPendingChanges(const Object* object)
{
    // Runs backwards so that an erase shifts just the entries already looked at. Counting i down
    // to 1 and using i - 1 keeps the unsigned index from passing below 0.
    for (std::uint32_t i = m_pendingChanges.GetSize(); i > 0; --i) {
        if (m_pendingChanges[i - 1].object == object)
            m_pendingChanges.Erase(m_pendingChanges.Begin() + (i - 1));
    }
}

// Frame.

void SceneManager::BeginTick(const float seconds)
{
    FinishTickQuery();
    m_tickTime = seconds;
    m_tickCursor = 0;
    m_tickedTypes = 0;
}

void SceneManager::TickUpTo(const std::uint16_t maximumPriority)
{
    if (m_tickCursor < 0)
        return;
    const std::int32_t limit = maximumPriority;
    const std::uint32_t size = m_tickList.GetSize();
    std::uint32_t cursor = std::uint32_t(m_tickCursor);
    // Below every priority, so negative priorities form groups of their own too.
    std::int64_t last = INT64_MIN;
    bool stop = false;
    // A round ticks one priority group, then calls PostTick for the whole group. With priorities
    // 0, 0, 5, 10 and a limit of 5, the first round just sets last to 0, the second ticks two
    // entries and meets 5, the third ticks one and stops at 10. The cursor stays at 3, so a later
    // call with a higher limit resumes there.
    while (!stop && cursor < size) {
        const std::uint32_t first = cursor;
        while (cursor < size) {
            const TickEntry& entry = m_tickList[cursor];
            if (entry.priority > last) {
                if (entry.priority > limit)
                    stop = true;
                last = entry.priority;
                break;
            }
            // The mask keeps the shift below 32, so types 32 apart share a bit. A component that
            // is shutting down is recorded too and still gets PostTick.
            m_tickedTypes |= 1u << (std::uint32_t(entry.component->GetType()) & 31u);
            if (!entry.component->IsShuttingDown())
                entry.component->Tick(m_tickTime);
            ++cursor;
        }
        for (std::uint32_t i = first; i < cursor; ++i)
            m_tickList[i].component->PostTick(m_tickTime);
    }
    m_tickCursor = std::int32_t(cursor);
}

void SceneManager::EndTick()
{
    ClearUpdatedObjects();
    // Emptied before Flush, which deletes components the entries point at. The new query starts
    // after Flush, so it sees the objects that have just entered and none of those deleted.
    m_tickList.Clear();
    Flush(false);
    BeginTickQuery();
    m_tickTime = NoTickTime;
    m_tickCursor = NoTickCursor;
}

void SceneManager::Update(const bool destroyAll)
{
    // Ends a running query before the scene changes under it; its list is thrown away below.
    FinishTickQuery();
    ProcessPendingChanges();
    ClearUpdatedObjects();
    m_tickList.Clear();
    Flush(destroyAll);
    BeginTickQuery();
}

void SceneManager::ClearScene()
{
    Vector<Object*, MemoryBudgets::Game> prototypes;
    m_prototypes.GetValues(prototypes);
    // Taken out of the map first, so ForgetPrototype finds nothing when Flush deletes them.
    m_prototypes.Clear();
    for (Object* prototype : prototypes)
        DestroyObject(prototype);
    DestroyAllObjects();
    Update(true);
    // The query Update started may hold components of the objects just deleted.
    FinishTickQuery();
    m_tickList.Clear();
    SafeDeleteVector(m_curves);
    Clear();
    DeleteRootInstance();
}

// For implementations.

void SceneManager::TakeTickList(TickList& gathered)
{
    m_tickList.Swap(gathered);
    gathered.Clear();
}

void SceneManager::AppendTickEntries(const Object& object, TickList& list)
{
    if (!object.HasFlag(Object::FlagHasTickingComponent))
        return;
    // The sort is stable, so components of one object with equal priority tick in this order.
    AppendIfTicking(object.GetAttachmentComponent(), list);
    AppendIfTicking(object.GetGameComponent(), list);
    AppendIfTicking(object.GetLightComponent(), list);
    AppendIfTicking(object.GetModelComponent(), list);
    AppendIfTicking(object.GetMovementComponent(), list);
    AppendIfTicking(object.GetOnlineComponent(), list);
    AppendIfTicking(object.GetParticleComponent(), list);
    AppendIfTicking(object.GetPhysXActorComponent(), list);
    for (std::uint32_t i = 0; i < object.GetAttachmentCount(); ++i)
        AppendIfTicking(object.GetAttachment(i), list);
    AppendIfTicking(object.GetAnimationComponent(), list);
}

void SceneManager::SortTickList(TickList& list, TickList& scratch)
{
    // Lists hold few distinct priorities: count them, then place each entry after every entry of a lower
    // priority and after the earlier entries of its own. Many distinct priorities take the general sort.
    constexpr std::uint32_t MaxDistinct = 32;
    std::int32_t priorities[MaxDistinct];
    std::uint32_t counts[MaxDistinct];
    std::uint32_t distinct = 0;
    bool isSorted = true;
    const auto findPriority = [&](const std::int32_t priority) {
        std::uint32_t index = 0;
        while (index < distinct && priorities[index] != priority)
            ++index;
        return index;
    };
    const std::uint32_t size = list.GetSize();
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::int32_t priority = list[i].priority;
        if (i > 0 && priority < list[i - 1].priority)
            isSorted = false;
        const std::uint32_t index = findPriority(priority);
        if (index == distinct) {
            // A 33rd distinct priority does not fit the tables, so the whole list goes to the
            // stable sort.
            if (distinct == MaxDistinct) {
                std::stable_sort(list.begin(), list.end(),
                                 [](const TickEntry& a, const TickEntry& b) { return a.priority < b.priority; });
                return;
            }
            priorities[distinct] = priority;
            counts[distinct] = 0;
            ++distinct;
        }
        ++counts[index];
    }
    if (isSorted)
        return;

    // Each distinct priority's first position: the number of entries with a lower priority.
    std::uint32_t starts[MaxDistinct];
    // For priorities 5, 0, 5, 2 the counts are 2, 1 and 1, giving starts of 2 for 5, 0 for 0 and 1
    // for 2.
    for (std::uint32_t a = 0; a < distinct; ++a) {
        starts[a] = 0;
        for (std::uint32_t b = 0; b < distinct; ++b) {
            if (priorities[b] < priorities[a])
                starts[a] += counts[b];
        }
    }
    scratch.Resize(size);
    // A start moves on as it is used: the two 5s land at 2 and 3 in their old order, giving 0, 2,
    // 5, 5.
    for (std::uint32_t i = 0; i < size; ++i)
        scratch[starts[findPriority(list[i].priority)]++] = list[i];
    list.Swap(scratch);
}

} // namespace Kestrum
