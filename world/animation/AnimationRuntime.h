#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/content/ContentEntry.h"
#include "core/content/ContentId.h"
#include "core/files/FilePath.h"
#include "core/memory/MemoryBudgets.h"
#include "world/animation/MorphemeAllocators.h"

#include <cstdint>

namespace Kestrum {

namespace Anim {
class DispatcherBasic;
class FastHeapAllocator;
class MemoryAllocator;
class Network;
} // namespace Anim

class BaseContentLoader;
struct MorphemeBundle;

// The engine's single owner of the animation runtime. The engine creates it at the end of the first half
// of its start-up and destroys it first in the matching half of shutdown. It starts the runtime over the
// engine's memory (budget "Animation") and file manager, loads network bundles as content of type
// "Animation" and keeps them by file, lends each thread a scratch heap for network updates, and destroys
// released networks later on the main thread: the frame limiter ticks it once on every turn of its
// waiting loop, and each tick destroys one.
//
// Main thread only, except the allocators (any thread).
class AnimationRuntime {
public:
    static constexpr const char* ContentType = "Animation";

    // Makes the manager (budget "Animation") and starts the runtime; false when a manager exists already
    // or the runtime cannot start.
    static bool Create();
    // Destroys every pending network, releases and frees every bundle, ends the runtime and deletes the
    // manager. Nothing when none exists.
    static void Destroy();
    static AnimationRuntime* GetInstance();
    // Destroys one network handed over for release; nothing when no manager exists.
    static void Tick();

    AnimationRuntime(const AnimationRuntime&) = delete;
    AnimationRuntime& operator=(const AnimationRuntime&) = delete;

    // The loaded bundle of the file, loading it first (synchronously) when needed; false when it cannot
    // be loaded.
    bool GetBundle(const FilePath& path, MorphemeBundle*& bundle);
    Anim::MemoryAllocator* GetPersistentAllocator() { return &m_persistentAllocator; }
    // The calling thread's scratch heap (null while this thread uses it already); give it back with
    // ReleaseTempAllocator.
    Anim::FastHeapAllocator* AcquireTempAllocator() { return m_tempAllocatorPool.Acquire(); }
    void ReleaseTempAllocator(Anim::FastHeapAllocator* allocator) { m_tempAllocatorPool.Release(allocator); }

    // The network and its dispatcher are destroyed at a later tick, oldest first. Either may be null.
    void DeferNetworkRelease(Anim::Network* network, Anim::DispatcherBasic* dispatcher);
    void ProcessDeferredRelease();
    void FlushDeferredReleases();

    std::uint32_t GetBundleCount() const { return m_bundles.GetSize(); }
    std::uint32_t GetPendingUnloadCount() const { return m_pendingUnloads.GetSize(); }
    std::uint32_t GetDeferredReleaseCount() const { return m_deferredReleaseCount; }
    std::uint32_t GetTempAllocatorCount() { return m_tempAllocatorPool.GetRecordCount(); }

    // The content type's routines.
    static BaseContentLoader* CreateLoader(const ContentId& id, ContentState* state);
    static void OnBundleLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* state);
    static bool UnloadBundle(const ContentId& id);
    // Tries again to release the bundles whose assets other bundles still referenced.
    static void RetryPendingUnloads();

private:
    struct DeferredRelease {
        Anim::Network* network = nullptr;
        Anim::DispatcherBasic* dispatcher = nullptr;
        DeferredRelease* previous = nullptr;
        DeferredRelease* next = nullptr;
    };

    AnimationRuntime();
    ~AnimationRuntime();

    bool InitializeRuntime();
    void Shutdown();
    void AddBundle(MorphemeBundle* bundle);
    void ReleaseBundle(MorphemeBundle* bundle);
    void RetryPending();

    HashTable<FilePath, MorphemeBundle*, MemoryBudgets::Animation> m_bundles;
    Vector<MorphemeBundle*, MemoryBudgets::Animation> m_pendingUnloads;
    DeferredRelease m_deferredReleases; // sentinel of a ring, oldest after it
    std::uint32_t m_deferredReleaseCount = 0;
    MorphemeTempAllocatorPool m_tempAllocatorPool;
    MorphemePersistentMemoryAllocator m_persistentAllocator;
    bool m_contentTypeRegistered = false;
    bool m_runtimeStarted = false;
};

} // namespace Kestrum
