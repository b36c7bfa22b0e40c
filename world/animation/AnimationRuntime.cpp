/*
 * Ties three things together: the animation library's start and end, the table of loaded bundles
 * keyed by file, and a queue of networks waiting to be destroyed. A bundle arrives through the
 * content manager's callbacks, which reach the one manager through the file-level pointer and put
 * the bundle in the table. On unload it leaves the table and is either freed or parked in a
 * pending list until its assets are no longer referenced elsewhere. Networks run on data inside
 * bundles, so the queue is emptied before a bundle is released. The library must be started before
 * bundles load and ended after the last one is freed.
 */
#include "world/animation/AnimationRuntime.h"

#include "core/content/ContentLoadManager.h"
#include "core/memory/MemoryManager.h"
#include "core/text/HString.h"
#include "platform/anim/AnimationSource.h"
#include "platform/anim/Library.h"
#include "platform/anim/Network.h"
#include "world/animation/AnimationComponent.h"
#include "world/animation/MorphemeBundle.h"
#include "core/objects/Object.h"
#include "world/animation/MorphemeContentLoader.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

AnimationRuntime* g_animationRuntime = nullptr;

void* AllocateDefault(const std::size_t size)
{
    return MemoryManager::AllocateAligned(size, MemoryBudgets::Animation, 16);
}

// Raises small alignments to 16, so a request for 4 gets 16 while one for 64 keeps 64.
void* AllocateAligned(const std::size_t size, const std::size_t alignment)
{
    return MemoryManager::AllocateAligned(size, MemoryBudgets::Animation, alignment < 16 ? 16 : alignment);
}

void* AllocateZeroed(const std::size_t size)
{
    void* const block = AllocateDefault(size);
    // A failed allocation is passed on as null, so the block must be checked before it is cleared.
    if (block)
        std::memset(block, 0, size);
    return block;
}

void FreeBlock(void* const block)
{
    MemoryManager::Deallocate(block);
}

void* CopyBlock(void* const to, const void* const from, const std::size_t size)
{
    return std::memcpy(to, from, size);
}

} // namespace

bool AnimationRuntime::Create()
{
    if (g_animationRuntime)
        return false;
    g_animationRuntime = new (MemoryBudgets::Animation) AnimationRuntime();
    // InitializeRuntime can fail after the library has started, so the failure path runs the full
    // Shutdown, which ends the library only if it did start.
    if (!g_animationRuntime->InitializeRuntime()) {
        std::fprintf(stderr, "Kestrum: the animation runtime could not start\n");
        g_animationRuntime->Shutdown();
        delete g_animationRuntime;
        g_animationRuntime = nullptr;
        return false;
    }
    // Installed last, so that no component can be made through the factory before the runtime is
    // up.
    Object::SetAnimationComponentFactory(&AnimationComponent::Create);
    return true;
}

void AnimationRuntime::Destroy()
{
    if (!g_animationRuntime)
        return;
    // The reverse of Create: the factory goes first, so no new component is made while the runtime
    // is being taken down.
    Object::SetAnimationComponentFactory(nullptr);
    g_animationRuntime->Shutdown();
    delete g_animationRuntime;
    g_animationRuntime = nullptr;
}

AnimationRuntime* AnimationRuntime::GetInstance()
{
    return g_animationRuntime;
}

void AnimationRuntime::Tick()
{
    if (g_animationRuntime)
        g_animationRuntime->ProcessDeferredRelease();
}

AnimationRuntime::AnimationRuntime()
{
    // An empty ring is the sentinel linked to itself. Insertion and removal then need no null
    // checks, and the links stay valid because the manager cannot be copied.
    m_deferredReleases.previous = &m_deferredReleases;
    m_deferredReleases.next = &m_deferredReleases;
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    // Without a content manager the runtime still starts, but GetBundle then fails for a file that
    // is not in the table.
    if (!content)
        return;
    ContentTypeCallbacks callbacks;
    callbacks.createLoader = &CreateLoader;
    callbacks.onLoaded = &OnBundleLoaded;
    callbacks.onUnloaded = &UnloadBundle;
    callbacks.onAfterUnload = &RetryPendingUnloads;
    const HString type(ContentType);
    // The flag records that this manager made the registration, so the destructor leaves alone a
    // type that was registered elsewhere.
    if (!content->IsContentTypeRegistered(type)) {
        content->RegisterContentType(type, callbacks);
        m_contentTypeRegistered = true;
    }
}

AnimationRuntime::~AnimationRuntime()
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (m_contentTypeRegistered && content)
        content->UnregisterContentType(HString(ContentType));
}

// Starts the library over the engine's memory and file hooks, then adds the node types and the
// animation file format. The name "nsa" must match the one MorphemeContentLoader looks up when it
// loads or unloads an animation file.
bool AnimationRuntime::InitializeRuntime()
{
    Anim::MemoryHooks memory;
    memory.allocate = &AllocateDefault;
    memory.allocateAligned = &AllocateAligned;
    memory.callocate = &AllocateZeroed;
    memory.free = &FreeBlock;
    memory.memcpy = &CopyBlock;
    Anim::AnimationFileHooks files;
    files.load = &MorphemeContentLoader::LoadAnimationFile;
    files.unload = &MorphemeContentLoader::UnloadAnimationFile;
    if (!Anim::Library::Initialize(memory, files))
        return false;
    // Set as soon as the library is up, so that Shutdown still terminates it when registering the
    // format fails below.
    m_runtimeStarted = true;
    Anim::Library::RegisterNodeTypes();
    Anim::AnimationFormat format;
    format.locate = &Anim::AnimationSource::Locate;
    format.dislocate = &Anim::AnimationSource::Dislocate;
    return Anim::Library::RegisterAnimationFormat("nsa", 2, format);
}

void AnimationRuntime::Shutdown()
{
    // Queued networks may still run on the bundles' definitions, so they go before any bundle is
    // released.
    FlushDeferredReleases();
    for (const auto& entry : m_bundles) {
        MorphemeBundle* bundle = entry.value;
        // This first pass also drops the references each bundle holds on assets owned by others. A
        // bundle whose own assets are still referenced by one later in the table waits for the
        // second pass.
        if (MorphemeContentLoader::ReleaseBundleAssets(bundle, true))
            MorphemeContentLoader::FreeBundle(bundle);
        else
            m_pendingUnloads.PushBack(bundle);
    }
    m_bundles.Clear();
    // Bundles that waited for others are released now that the others are gone.
    for (MorphemeBundle* bundle : m_pendingUnloads) {
        MorphemeContentLoader::ReleaseBundleAssets(bundle, false);
        MorphemeContentLoader::FreeBundle(bundle);
    }
    m_pendingUnloads.Clear();
    // Releasing bundles calls into the library's registry and animation hooks, so the library ends
    // only after the last bundle is freed.
    if (m_runtimeStarted)
        Anim::Library::Terminate();
    m_runtimeStarted = false;
}

bool AnimationRuntime::GetBundle(const FilePath& path, MorphemeBundle*& bundle)
{
    if (m_bundles.GetValue(path, bundle))
        return true;
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!m_contentTypeRegistered || !content || !content->LoadSync(HString(ContentType), ContentId(path)))
        return false;
    // The load puts the bundle in the table through OnBundleLoaded, so a second lookup fetches it.
    return m_bundles.GetValue(path, bundle);
}

void AnimationRuntime::DeferNetworkRelease(Anim::Network* const network, Anim::DispatcherBasic* const dispatcher)
{
    DeferredRelease* const node = new (MemoryBudgets::Animation) DeferredRelease();
    node->network = network;
    node->dispatcher = dispatcher;
    // Links the node in just before the sentinel, which is the newest end. With A queued and B
    // added, the ring reads sentinel, A, B, and ProcessDeferredRelease takes A first.
    node->previous = m_deferredReleases.previous;
    node->next = &m_deferredReleases;
    m_deferredReleases.previous->next = node;
    m_deferredReleases.previous = node;
    ++m_deferredReleaseCount;
}

void AnimationRuntime::ProcessDeferredRelease()
{
    DeferredRelease* const node = m_deferredReleases.next;
    if (node == &m_deferredReleases)
        return;
    // The node is unlinked and the count lowered before anything is destroyed, so the ring is
    // already consistent while the network's release runs.
    node->previous->next = node->next;
    node->next->previous = node->previous;
    --m_deferredReleaseCount;
    // The network is released before the dispatcher that was handed over with it.
    Anim::Network::Release(node->network);
    delete node->dispatcher;
    delete node;
}

void AnimationRuntime::FlushDeferredReleases()
{
    while (m_deferredReleaseCount > 0)
        ProcessDeferredRelease();
}

BaseContentLoader* AnimationRuntime::CreateLoader(const ContentId& id, ContentState* const state)
{
    *state = ContentState::Loading;
    return new (MemoryBudgets::Content) MorphemeContentLoader(id.GetFilePath());
}

void AnimationRuntime::OnBundleLoaded(const ContentId&, BaseContentLoader*& loader, ContentState* const state)
{
    MorphemeContentLoader* const bundleLoader = static_cast<MorphemeContentLoader*>(loader);
    // A failed load leaves the loader without a bundle, so null here becomes the Failed state.
    MorphemeBundle* const bundle = bundleLoader ? bundleLoader->TakeBundle() : nullptr;
    if (bundle && g_animationRuntime) {
        g_animationRuntime->AddBundle(bundle);
        *state = ContentState::Loaded;
    } else {
        *state = ContentState::Failed;
    }
    // The loader came from CreateLoader and ends here. TakeBundle has emptied it, so its
    // destructor does not free the bundle now in the table.
    delete bundleLoader;
    loader = nullptr;
}

void AnimationRuntime::AddBundle(MorphemeBundle* const bundle)
{
    // A forced reload of a bundle still loaded keeps the loaded one: networks may run on it.
    if (!m_bundles.Insert(bundle->path, bundle).isNew)
        ReleaseBundle(bundle);
}

bool AnimationRuntime::UnloadBundle(const ContentId& id)
{
    if (!g_animationRuntime)
        return false;
    // Empties the whole queue, not only this bundle's networks, because the nodes do not record
    // which bundle a network runs on.
    g_animationRuntime->FlushDeferredReleases();
    MorphemeBundle* bundle = nullptr;
    if (!g_animationRuntime->m_bundles.GetValue(id.GetFilePath(), bundle))
        return false;
    // Erased even if the release must wait: a pending bundle can no longer be found by path, and
    // the same file can be loaded again as a new entry.
    g_animationRuntime->m_bundles.Erase(id.GetFilePath());
    g_animationRuntime->ReleaseBundle(bundle);
    return true;
}

void AnimationRuntime::ReleaseBundle(MorphemeBundle* bundle)
{
    if (MorphemeContentLoader::ReleaseBundleAssets(bundle, true))
        MorphemeContentLoader::FreeBundle(bundle);
    else
        m_pendingUnloads.PushBack(bundle);
}

void AnimationRuntime::RetryPendingUnloads()
{
    if (g_animationRuntime)
        g_animationRuntime->RetryPending();
}

// Swaps each released bundle behind the ones still waiting, then frees that tail. With A, B, C
// pending and only A releasable, the list becomes C, B, A and count drops to 2; index stays at 0
// so that C, now in that place, is checked too.
void AnimationRuntime::RetryPending()
{
    std::uint32_t count = m_pendingUnloads.GetSize();
    std::uint32_t index = 0;
    while (index < count) {
        if (MorphemeContentLoader::ReleaseBundleAssets(m_pendingUnloads[index], false)) {
            MorphemeBundle* const released = m_pendingUnloads[index];
            m_pendingUnloads[index] = m_pendingUnloads[count - 1];
            m_pendingUnloads[count - 1] = released;
            --count;
        } else {
            ++index;
        }
    }
    // Size is still the old one here, so the loop covers exactly the released tail, which Resize
    // then cuts off.
    for (std::uint32_t freed = count; freed < m_pendingUnloads.GetSize(); ++freed)
        MorphemeContentLoader::FreeBundle(m_pendingUnloads[freed]);
    m_pendingUnloads.Resize(count);
}

} // namespace Kestrum
