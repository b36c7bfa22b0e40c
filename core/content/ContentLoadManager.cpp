/*
 * Tracks requested content in a table of entries and moves each request from a pending queue to a
 * loader in flight and then to its content type's callback. Load only records a request; Tick
 * hands finished loaders back and starts queued ones, and the waiting methods repeat Tick while
 * running other jobs. Unloading works by groups: an entry stays while it shares a bit with the
 * groups still requested. The callbacks report the states, which are written to the entry if it
 * still exists.
 */
#include "core/content/ContentLoadManager.h"

#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "core/content/BaseContentLoader.h"

#include <atomic>
#include <cassert>

namespace Kestrum {

namespace {

std::atomic<ContentLoadManager*> s_instance{nullptr};

} // namespace

// In a table with no earlier names, Engine gets mask 1, MetaGui 2 and Scene 4. The instance is
// published last with a release store, so a thread that gets it through GetInstance also sees the
// members set here.
ContentLoadManager::ContentLoadManager()
{
    RegisterContentGroup("Engine");
    RegisterContentGroup("MetaGui");
    RegisterContentGroup("Scene");
    m_defaultGroupMask = GetContentGroupMask("Engine");
    s_instance.store(this, std::memory_order_release);
}

ContentLoadManager::~ContentLoadManager()
{
    ContentLoadManager* expected = this;
    // Clears the global pointer only if it still names this manager, so a manager created later
    // stays reachable.
    s_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

ContentLoadManager* ContentLoadManager::GetInstance() { return s_instance.load(std::memory_order_acquire); }

void ContentLoadManager::RegisterContentType(const HString contentType, const ContentTypeCallbacks& callbacks)
{
    // These three callbacks are called without a null test later on. onAfterUnload is tested
    // before its call and may be null.
    assert(callbacks.createLoader && callbacks.onLoaded && callbacks.onUnloaded);
    m_contentTypes.Insert(contentType, callbacks);
}

void ContentLoadManager::UnregisterContentType(const HString contentType) { m_contentTypes.Erase(contentType); }

bool ContentLoadManager::IsContentTypeRegistered(const HString contentType) const
{
    return m_contentTypes.Contains(contentType);
}

// Queues content that has no entry, and otherwise only adds the groups to the entry. Without
// forceReload even a failed entry is not queued again. A forced reload replaces the entry but
// keeps its old groups: an entry with mask 1 reloaded for mask 4 ends with 5.
void ContentLoadManager::Load(const HString contentType, const ContentId& id, std::uint32_t groups,
                              const bool forceReload)
{
    if (m_flushing || !IsContentTypeRegistered(contentType) || !id.IsValid())
        return;

    auto entry = m_entries.Find(id);
    if (entry != m_entries.End() && forceReload) {
        groups |= entry->value.groups;
        m_entries.Erase(entry);
        entry = m_entries.End();
    }
    if (entry == m_entries.End()) {
        entry = m_entries.Insert(id, ContentEntry{ContentState::Queued, groups, contentType}).position;
        m_pendingLoads.PushBack(PendingContentLoad{id, contentType});
    }
    m_requestedGroups |= groups;
    entry->value.groups |= groups;
}

void ContentLoadManager::Load(const HString contentType, const ContentId& id, const bool forceReload)
{
    Load(contentType, id, m_defaultGroupMask, forceReload);
}

void ContentLoadManager::Prefetch(const HString contentType, const ContentId& id, const std::uint32_t groups,
                                  const bool forceReload)
{
    // Known content is left untouched, so unlike Load this adds no groups to its entry or to the
    // requested groups.
    if (m_entries.Contains(id))
        return;
    Load(contentType, id, groups, forceReload);
}

bool ContentLoadManager::LoadSync(const HString contentType, const ContentId& id, const std::uint32_t groups,
                                  const bool forceReload)
{
    Load(contentType, id, groups, forceReload);
    // If Load ignored the request because of a flush or an unregistered type, and no entry exists,
    // the state is Unknown and the loop ends at once. An invalid id of a registered type reads as
    // Failed.
    for (;;) {
        const ContentState state = GetState(contentType, id);
        if (IsFinalContentState(state))
            return state == ContentState::Loaded;
        // Only a queued request or a loader in flight can still change the state.
        if (state == ContentState::Unknown || IsIdle())
            return false;
        Pump();
    }
}

bool ContentLoadManager::LoadSync(const HString contentType, const ContentId& id, const bool forceReload)
{
    return LoadSync(contentType, id, m_defaultGroupMask, forceReload);
}

ContentState ContentLoadManager::GetState(const HString contentType, const ContentId& id) const
{
    if (!IsContentTypeRegistered(contentType))
        return ContentState::Unknown;
    if (!id.IsValid())
        return ContentState::Failed;
    const auto entry = m_entries.Find(id);
    return entry != m_entries.End() ? entry->value.state : ContentState::Unknown;
}

void ContentLoadManager::SetDefaultGroupMask(const std::uint32_t groups)
{
    // Callbacks that run during this wait and load with the default mask still get the old one.
    WaitUntilIdle();
    m_defaultGroupMask = groups;
}

void ContentLoadManager::Tick()
{
    // Handing back comes first because it frees places in flight that queued requests can take in
    // the same tick.
    HandBackFinishedLoaders();
    StartQueuedLoads();
}

void ContentLoadManager::Pump()
{
    Tick();
    JobManager* const jobManager = JobManager::GetInstance();
    if (jobManager)
        jobManager->RunPendingJobs(Job::LowestPriority, true);
    else
        Thread::Yield();
}

void ContentLoadManager::WaitUntilIdle()
{
    while (!IsIdle())
        Pump();
}

void ContentLoadManager::FlushPendingLoads()
{
    // While this is set Load returns early, so callbacks running during the wait cannot queue new
    // requests.
    m_flushing = true;
    DiscardPendingLoads();
    WaitUntilIdle();
    m_flushing = false;
}

// Waits first so that no loader is in flight while entries go. With requested groups 5, unloading
// 4 leaves 1: an entry with mask 4 is dropped, and one with mask 5 stays.
void ContentLoadManager::UnloadContent(const std::uint32_t groups)
{
    WaitUntilIdle();
    RunHooksNewestFirst(m_preUnloadHooks);
    m_requestedGroups &= ~groups;
    UnloadUnrequestedEntries();
    RunAfterUnloadSweeps();
    RunHooksNewestFirst(m_postUnloadHooks);
}

void ContentLoadManager::AddPreUnloadHook(const UnloadHook hook) { AddHook(m_preUnloadHooks, hook); }

void ContentLoadManager::RemovePreUnloadHook(const UnloadHook hook) { RemoveHook(m_preUnloadHooks, hook); }

void ContentLoadManager::AddPostUnloadHook(const UnloadHook hook) { AddHook(m_postUnloadHooks, hook); }

void ContentLoadManager::RemovePostUnloadHook(const UnloadHook hook) { RemoveHook(m_postUnloadHooks, hook); }

const ContentTypeCallbacks* ContentLoadManager::FindCallbacks(const HString contentType) const
{
    const auto found = m_contentTypes.Find(contentType);
    return found != m_contentTypes.End() ? &found->value : nullptr;
}

void ContentLoadManager::SetEntryState(const ContentId& id, const ContentState state)
{
    const auto entry = m_entries.Find(id);
    if (entry != m_entries.End())
        entry->value.state = state;
}

void ContentLoadManager::HandBackFinishedLoaders()
{
    while (!m_loadersInFlight.IsEmpty()) {
        const LoaderInFlight finished = m_loadersInFlight.Front();
        // Loaders are handed back in the order they were started. A finished one waits behind an
        // earlier one that is still loading.
        if (finished.loader->IsLoading())
            return;
        // Taken off the queue first: the callback may tick the manager again.
        m_loadersInFlight.Erase(m_loadersInFlight.Begin());

        BaseContentLoader* loader = finished.loader;
        ContentState state = ContentState::Unknown;
        const ContentTypeCallbacks* const callbacks = FindCallbacks(finished.request.contentType);
        if (callbacks) {
            callbacks->onLoaded(finished.request.id, loader, &state);
        } else {
            // The type went away while its loader ran: nobody is left to take the result.
            delete loader;
            state = ContentState::Failed;
        }
        // Looks the entry up again by id, since the callback may have changed the table.
        SetEntryState(finished.request.id, state);
    }
}

void ContentLoadManager::StartQueuedLoads()
{
    // A request that yields no loader takes up no place, so the loop goes on to the next one.
    while (m_loadersInFlight.GetSize() < MaxLoadersInFlight && !m_pendingLoads.IsEmpty()) {
        const PendingContentLoad request = m_pendingLoads.Front();
        m_pendingLoads.Erase(m_pendingLoads.Begin());
        StartLoad(request);
    }
}

void ContentLoadManager::StartLoad(const PendingContentLoad& request)
{
    const ContentTypeCallbacks* const callbacks = FindCallbacks(request.contentType);
    if (!callbacks) {
        SetEntryState(request.id, ContentState::Failed);
        return;
    }
    ContentState state = ContentState::Unknown;
    BaseContentLoader* const loader = callbacks->createLoader(request.id, &state);
    // The state is stored even when there is no loader, so a type can settle a request at once by
    // returning null with a final state.
    SetEntryState(request.id, state);
    if (!loader)
        return;
    m_loadersInFlight.PushBack(LoaderInFlight{loader, request});
    loader->Start();
}

void ContentLoadManager::DiscardPendingLoads()
{
    for (const PendingContentLoad& request : m_pendingLoads) {
        const auto entry = m_entries.Find(request.id);
        // Only entries still Queued are erased, and their content reads as Unknown afterwards.
        if (entry != m_entries.End() && entry->value.state == ContentState::Queued)
            m_entries.Erase(entry);
    }
    m_pendingLoads.Clear();
}

// Content of no group shares no bit with any request, so every unload drops it.
void ContentLoadManager::UnloadUnrequestedEntries()
{
    // Entries are collected before any is erased, so neither the erasing nor a callback disturbs
    // the iteration. The copied ids stay valid after their entries are gone.
    Vector<PendingContentLoad, MemoryBudgets::Content> unrequested;
    for (const auto& entry : m_entries) {
        if ((entry.value.groups & m_requestedGroups) == 0)
            unrequested.PushBack(PendingContentLoad{entry.key, entry.value.contentType});
    }
    for (const PendingContentLoad& content : unrequested) {
        const ContentTypeCallbacks* const callbacks = FindCallbacks(content.contentType);
        if (callbacks)
            callbacks->onUnloaded(content.id);
        m_entries.Erase(content.id);
    }
}

void ContentLoadManager::RunAfterUnloadSweeps() const
{
    for (const auto& contentType : m_contentTypes) {
        if (contentType.value.onAfterUnload)
            contentType.value.onAfterUnload();
    }
}

void ContentLoadManager::RunHooksNewestFirst(const UnloadHooks& hooks)
{
    // The index stays one above the slot it calls, so the unsigned counter can stop at 0 and an
    // empty list runs nothing.
    for (std::uint32_t index = hooks.GetSize(); index > 0; --index)
        hooks[index - 1]();
}

void ContentLoadManager::AddHook(UnloadHooks& hooks, const UnloadHook hook)
{
    // A hook added twice keeps its first place and runs once per unload.
    if (!hooks.Contains(hook))
        hooks.PushBack(hook);
}

void ContentLoadManager::RemoveHook(UnloadHooks& hooks, const UnloadHook hook)
{
    const auto found = hooks.Find(hook);
    if (found != hooks.End())
        hooks.Erase(found);
}

} // namespace Kestrum
