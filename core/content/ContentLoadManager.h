#pragma once

#include "core/text/HString.h"
#include "core/containers/HashTable.h"
#include "core/memory/MemoryBudgets.h"
#include "core/containers/Vector.h"
#include "core/content/ContentEntry.h"
#include "core/content/ContentGroupTable.h"
#include "core/content/ContentId.h"
#include "core/content/ContentTypeCallbacks.h"

#include <cstdint>

namespace Kestrum {

class BaseContentLoader;

// Requests content by content type and id, loads it in the background through the types' loaders,
// records each piece's state and unloads content by groups. It knows nothing about any kind of
// content: each type registers its callbacks.
//
// Requests are served first come, first served, with at most MaxLoadersInFlight loaders at a time;
// finished loaders are handed back to their type in the order they were started.
//
// Main thread only, with no lock: only the loaders' steps run elsewhere.
class ContentLoadManager {
public:
    static constexpr std::uint32_t MaxLoadersInFlight = 10;

    using UnloadHook = void (*)();

    // Registers the content groups "Engine", "MetaGui" and "Scene" and makes "Engine" the default
    // group. The new manager becomes the one loaders tick while they wait.
    ContentLoadManager();
    ~ContentLoadManager();

    ContentLoadManager(const ContentLoadManager&) = delete;
    ContentLoadManager& operator=(const ContentLoadManager&) = delete;

    // The manager created last that still exists; null when none does.
    static ContentLoadManager* GetInstance();

    // The first registration of a type wins.
    void RegisterContentType(HString contentType, const ContentTypeCallbacks& callbacks);
    void UnregisterContentType(HString contentType);
    bool IsContentTypeRegistered(HString contentType) const;

    // Queues the content unless an entry exists already (a forced reload replaces the entry and keeps
    // its groups); either way the content joins the given groups. Requests of an unregistered type,
    // with an invalid id or during a flush are dropped.
    void Load(HString contentType, const ContentId& id, std::uint32_t groups, bool forceReload);
    // With the default group mask.
    void Load(HString contentType, const ContentId& id, bool forceReload = false);
    // A group mask passed without the reload flag is a mistake, not a request to reload.
    void Load(HString contentType, const ContentId& id, std::uint32_t groups) = delete;

    // Requests the content only when the manager has no entry for it yet; a known entry, loaded or not,
    // keeps its groups.
    void Prefetch(HString contentType, const ContentId& id, std::uint32_t groups, bool forceReload);

    // Loads and pumps until the content is loaded (true) or failed (false). Answers false at once for
    // an invalid id, and as soon as nothing more can change the state: an unregistered type, a
    // request dropped by a flush, or a type that left it short of loaded or failed.
    bool LoadSync(HString contentType, const ContentId& id, std::uint32_t groups, bool forceReload);
    // With the default group mask.
    bool LoadSync(HString contentType, const ContentId& id, bool forceReload = false);
    bool LoadSync(HString contentType, const ContentId& id, std::uint32_t groups) = delete;

    // Unknown for an unregistered type, Failed for an invalid id, else the entry's state (Unknown
    // without one).
    ContentState GetState(HString contentType, const ContentId& id) const;

    std::uint32_t GetDefaultGroupMask() const { return m_defaultGroupMask; }
    // Waits until idle first, so loads already requested keep the groups they were asked with.
    void SetDefaultGroupMask(std::uint32_t groups);
    // The groups of every request since those groups were last unloaded.
    std::uint32_t GetRequestedGroups() const { return m_requestedGroups; }

    // Hands finished loaders back to their types in start order (stopping at the first one still
    // loading), then starts loaders for queued requests while fewer than MaxLoadersInFlight run.
    void Tick();
    // Tick, then run one pending job (main-thread jobs first).
    void Pump();
    bool IsIdle() const { return m_pendingLoads.IsEmpty() && m_loadersInFlight.IsEmpty(); }
    void WaitUntilIdle();

    // Discards the queued requests and their entries, so they can be requested again, and waits
    // for the loaders in flight. Requests made meanwhile are dropped.
    void FlushPendingLoads();

    // Waits until idle, then unloads every entry whose groups no longer share a bit with the
    // requested groups once the given groups are taken out of them (content requested with no group goes
    // with any unload). Pre-unload hooks run before
    // and post-unload hooks after, each list from the last added to the first; every type's
    // after-unload sweep runs once between.
    void UnloadContent(std::uint32_t groups);

    // Each hook is kept once.
    void AddPreUnloadHook(UnloadHook hook);
    void RemovePreUnloadHook(UnloadHook hook);
    void AddPostUnloadHook(UnloadHook hook);
    void RemovePostUnloadHook(UnloadHook hook);

    std::uint32_t GetPendingLoadCount() const { return m_pendingLoads.GetSize(); }
    std::uint32_t GetLoaderInFlightCount() const { return m_loadersInFlight.GetSize(); }
    std::uint32_t GetEntryCount() const { return m_entries.GetSize(); }

private:
    struct LoaderInFlight {
        BaseContentLoader* loader = nullptr;
        PendingContentLoad request;
    };

    using UnloadHooks = Vector<UnloadHook, MemoryBudgets::Content>;

    const ContentTypeCallbacks* FindCallbacks(HString contentType) const;
    void SetEntryState(const ContentId& id, ContentState state);

    void HandBackFinishedLoaders();
    void StartQueuedLoads();
    void StartLoad(const PendingContentLoad& request);

    void DiscardPendingLoads();
    void UnloadUnrequestedEntries();
    void RunAfterUnloadSweeps() const;
    static void RunHooksNewestFirst(const UnloadHooks& hooks);
    static void AddHook(UnloadHooks& hooks, UnloadHook hook);
    static void RemoveHook(UnloadHooks& hooks, UnloadHook hook);

    HashTable<HString, ContentTypeCallbacks, MemoryBudgets::Content> m_contentTypes;
    Vector<PendingContentLoad, MemoryBudgets::Content> m_pendingLoads;
    Vector<LoaderInFlight, MemoryBudgets::Content> m_loadersInFlight;
    HashTable<ContentId, ContentEntry, MemoryBudgets::Content> m_entries;
    std::uint32_t m_defaultGroupMask = 0;
    std::uint32_t m_requestedGroups = 0;
    UnloadHooks m_preUnloadHooks;
    UnloadHooks m_postUnloadHooks;
    bool m_flushing = false;
};

} // namespace Kestrum
