/*
 * Turns a bundle file into registered runtime assets, and undoes that again. Loading moves between
 * threads in steps: the file image is read, its assets are located and registered, and animations
 * follow if the network definition was new. Each asset entry carries two flags, owned and
 * referenced, and the release code decides from them alone what must be undone, so a load that
 * stops halfway is cleaned up by the same path as a finished one. The assets are located from the
 * image's bytes, so the image must outlive them.
 */
#include "world/animation/MorphemeContentLoader.h"

#include "core/files/FileManager.h"
#include "core/files/Path.h"
#include "core/memory/MemoryManager.h"
#include "platform/anim/AnimationFileTable.h"
#include "platform/anim/AnimationSource.h"
#include "platform/anim/Library.h"
#include "platform/anim/NetworkDef.h"
#include "platform/anim/Rig.h"
#include "world/animation/MorphemeBundle.h"

#include <cstdio>

namespace Kestrum {

namespace {

void ClearFieldsPointingAt(MorphemeBundle& bundle, const void* const asset)
{
    if (bundle.networkDefinition == asset)
        bundle.networkDefinition = nullptr;
    if (bundle.rig == asset)
        bundle.rig = nullptr;
    if (bundle.animationFileTable == asset)
        bundle.animationFileTable = nullptr;
}

// Only these three types have a field of their own; others are reached through the asset list. If
// a bundle holds two assets of one type, the later one wins.
void SetField(MorphemeBundle& bundle, const MorphemeBundleAsset& asset)
{
    switch (asset.type) {
    case Anim::AssetType::NetworkDef:
        bundle.networkDefinition = static_cast<Anim::NetworkDef*>(asset.pointer);
        break;
    case Anim::AssetType::Rig:
        bundle.rig = static_cast<const Anim::Rig*>(asset.pointer);
        break;
    case Anim::AssetType::AnimationFileTable:
        bundle.animationFileTable = static_cast<const Anim::AnimationFileTable*>(asset.pointer);
        break;
    default:
        break;
    }
}

void UnloadNetworkAnimations(MorphemeBundle& bundle, Anim::NetworkDef& definition)
{
    // The bundle is passed along as the user data of the animation-file hooks, matching what
    // LoadBundleAnimations passes.
    for (std::uint32_t set = 0; set < definition.GetNumAnimSets(); ++set)
        definition.UnloadAnimations(set, &bundle);
}

} // namespace

MorphemeContentLoader::MorphemeContentLoader(const FilePath& path) : m_path(path)
{
}

MorphemeContentLoader::~MorphemeContentLoader()
{
    // A step may still be running on a worker and using the bundle, so it must finish before the
    // bundle is touched.
    WaitForCompletion();
    if (m_bundle) {
        ReleaseBundleAssets(m_bundle, true);
        FreeBundle(m_bundle);
    }
}

// Clears the member, which leaves the caller as sole owner and the destructor with nothing to
// release.
MorphemeBundle* MorphemeContentLoader::TakeBundle()
{
    MorphemeBundle* const bundle = m_bundle;
    m_bundle = nullptr;
    return bundle;
}

ContentLoadStep MorphemeContentLoader::LoadContent()
{
    switch (GetStepCode()) {
    case ContentLoadStep::OnSpecialWorker:
        // The special worker is visited up to twice, and the bundle tells the visits apart:
        // without one the file is still to be read, with one the assets are registered and the
        // animations remain.
        if (!m_bundle)
            return ReadBundleFile() ? ContentLoadStep::OnMainThread : Fail();
        LoadBundleAnimations();
        return ContentLoadStep::Done;
    case ContentLoadStep::OnMainThread: {
        bool newNetwork = false;
        if (!m_bundle || !RegisterBundleAssets(newNetwork))
            return Fail();
        // A definition that was already registered belongs to another bundle, whose own load takes
        // care of its animations, so this load ends here.
        return newNetwork ? ContentLoadStep::OnSpecialWorker : ContentLoadStep::Done;
    }
    default:
        return Fail();
    }
}

ContentLoadStep MorphemeContentLoader::Fail()
{
    if (m_bundle) {
        // Forced, because assets may have been located but not yet registered when the load
        // stopped. FreeBundle then clears the member, so TakeBundle returns null afterwards.
        ReleaseBundleAssets(m_bundle, true);
        FreeBundle(m_bundle);
    }
    return ContentLoadStep::Failed;
}

bool MorphemeContentLoader::ReadBundleFile()
{
    // Made before the read, so a failed read leaves a record without an image, which Fail can free
    // like any other.
    m_bundle = new (MemoryBudgets::Animation) MorphemeBundle();
    m_bundle->path = m_path;
    const FileManager* const files = FileManager::GetInstance();
    void* image = nullptr;
    std::uint32_t size = 0;
    if (!files || !files->ReadAll(m_path, image, size, ImageAlignment, MemoryBudgets::Animation, MaxFileSize) ||
        size > MaxFileSize) {
        if (image)
            MemoryManager::Deallocate(image);
        std::fprintf(stderr, "Kestrum: the animation bundle %s could not be read\n", m_path.GetPathCStr());
        return false;
    }
    m_bundle->image = image;
    m_bundle->size = size;
    return true;
}

// Works in three passes: count the entries, locate every asset, then register them. A faulty asset
// is thus found before anything reaches the registry.
bool MorphemeContentLoader::RegisterBundleAssets(bool& newNetwork)
{
    newNetwork = false;
    MorphemeBundle& bundle = *m_bundle;
    std::int32_t type = 0;
    std::uint32_t id = 0;
    const char* data = nullptr;
    std::size_t size = 0;

    std::uint32_t count = 0;
    Anim::SimpleBundleReader counter(bundle.image, bundle.size);
    while (counter.ReadNext(type, id, data, size))
        ++count;
    if (counter.HasError() || count == 0) {
        std::fprintf(stderr, "Kestrum: the animation bundle %s is not a bundle the runtime reads\n",
                     m_path.GetPathCStr());
        return false;
    }
    // New entries start neither owned nor referenced, so a release after a failure partway skips
    // those not reached.
    bundle.assets.Resize(count);

    Anim::SimpleBundleReader reader(bundle.image, bundle.size);
    for (MorphemeBundleAsset& asset : bundle.assets) {
        // The result needs no check, since the first pass already read this many entries from the
        // same image without an error.
        reader.ReadNext(type, id, data, size);
        asset.type = type;
        asset.id = static_cast<std::int32_t>(id);
        asset.pointer = Anim::LocateAsset(type, data, size);
        if (!asset.pointer) {
            std::fprintf(stderr, "Kestrum: asset %u of the animation bundle %s is faulty\n", id, m_path.GetPathCStr());
            return false;
        }
        // From here the entry must be dislocated, even if it never gets registered.
        asset.owned = true;
    }

    for (MorphemeBundleAsset& asset : bundle.assets) {
        const std::uint32_t assetId = static_cast<std::uint32_t>(asset.id);
        if (Anim::Manager::IsObjectRegistered(assetId)) {
            // The id is taken, but a null result for this type means it belongs to another kind of
            // asset and cannot be shared.
            void* const registered = Anim::Manager::GetAsset(assetId, asset.type);
            if (!registered) {
                std::fprintf(stderr, "Kestrum: the animation bundle %s reuses asset id %u for another kind of asset\n",
                             m_path.GetPathCStr(), assetId);
                return false;
            }
            // The runtime keeps one asset per id. This bundle's copy is let go and the entry
            // borrows the registered one, which it must never dislocate.
            Anim::DislocateAsset(asset.type, asset.pointer);
            asset.pointer = registered;
            asset.owned = false;
        } else {
            Anim::Manager::RegisterObject(asset.pointer, asset.type, assetId);
            if (asset.type == Anim::AssetType::NetworkDef)
                newNetwork = true;
        }
        // Owner and borrower each hold one reference, which is why ReleaseBundleAssets takes a
        // count above 1 to mean that another holder remains.
        Anim::Manager::IncrementReference(assetId);
        asset.referenced = true;
        SetField(bundle, asset);
    }
    return true;
}

void MorphemeContentLoader::LoadBundleAnimations()
{
    Anim::NetworkDef* const definition = m_bundle->networkDefinition;
    if (!definition)
        return;
    for (std::uint32_t set = 0; set < definition->GetNumAnimSets(); ++set)
        definition->LoadAnimations(set, m_bundle);
}

// Suppose bundle A owns id 7 and bundle B borrows it, a count of 2. Releasing A leaves the asset
// in place and returns false; releasing B only lowers the count to 1; the next try on A then
// unregisters and dislocates the asset.
bool MorphemeContentLoader::ReleaseBundleAssets(MorphemeBundle* const bundle, const bool force)
{
    if (!bundle)
        return true;
    bool released = true;
    // Runs backwards, so assets are let go in the reverse of the order they were registered in.
    for (std::uint32_t index = bundle->assets.GetSize(); index > 0; --index) {
        MorphemeBundleAsset& asset = bundle->assets[index - 1];
        const std::uint32_t id = static_cast<std::uint32_t>(asset.id);
        if (asset.referenced && asset.owned) {
            if (Anim::Manager::GetReferenceCount(id) > 1) {
                released = false;
                continue;
            }
            // The animations are unloaded through the definition, so this must come before it is
            // unregistered and dislocated.
            if (asset.type == Anim::AssetType::NetworkDef)
                UnloadNetworkAnimations(*bundle, *static_cast<Anim::NetworkDef*>(asset.pointer));
            Anim::Manager::DecrementReference(id);
            Anim::Manager::UnregisterObject(id);
        } else if (asset.referenced) {
            // A borrowed asset only loses this bundle's reference; its owner lets go of the asset
            // itself.
            Anim::Manager::DecrementReference(id);
        } else if (!asset.owned) {
            // Entries released by an earlier call, or never located, have both flags clear, so a
            // retry passes over them.
            continue;
        } else if (!force) {
            released = false;
            continue;
        }
        // Compares against the pointer, so it has to run before the entry is cleared below.
        ClearFieldsPointingAt(*bundle, asset.pointer);
        if (asset.owned)
            Anim::DislocateAsset(asset.type, asset.pointer);
        asset.pointer = nullptr;
        asset.owned = false;
        asset.referenced = false;
    }
    return released;
}

void MorphemeContentLoader::FreeBundle(MorphemeBundle*& bundle)
{
    if (!bundle)
        return;
    for (MorphemeBundleAsset& asset : bundle->assets) {
        // Leftover assets are dislocated while the image they were located from still exists; the
        // image is freed only afterwards.
        if (asset.owned && !asset.referenced)
            Anim::DislocateAsset(asset.type, asset.pointer);
        else if (asset.owned)
            std::fprintf(stderr, "Kestrum: animation asset %d of %s is freed while still referenced\n", asset.id,
                         bundle->path.GetPathCStr());
    }
    if (bundle->image)
        MemoryManager::Deallocate(bundle->image);
    delete bundle;
    bundle = nullptr;
}

// Called by the library for each animation it wants, with the bundle given to LoadAnimations as
// user data. Null is the answer whenever the file cannot be named, found, read or located.
Anim::AnimationSource* MorphemeContentLoader::LoadAnimationFile(const std::uint32_t animationId, void* const userData)
{
    const MorphemeBundle* const bundle = static_cast<const MorphemeBundle*>(userData);
    const char* const name =
        bundle && bundle->animationFileTable ? bundle->animationFileTable->GetFileName(animationId) : nullptr;
    const Anim::AnimationFormat* const format = Anim::Library::FindAnimationFormat("nsa");
    const FileManager* const files = FileManager::GetInstance();
    if (!name || !format || !files || !Anim::AnimationFileTable::IsSafeFileName(name))
        return nullptr;
    String fullPath;
    if (!Path::CombineAndSimplify(Path::GetDirectoryName(bundle->path.GetAbsoluteFilename()), String(name), fullPath))
        return nullptr;
    // The table's extension is replaced, so a name such as "run.xyz" leads to "run.nsa" in the
    // bundle's folder.
    fullPath = Path::GetPathWithoutExtension(fullPath);
    fullPath += FileType::GetExtension(FileType::Nsa);
    const FilePath file = FilePath::CreateFromPath(bundle->path.GetGameDirectory(), fullPath);
    void* image = nullptr;
    std::uint32_t size = 0;
    if (!file.IsValid() || !files->ReadAll(file, image, size, ImageAlignment, MemoryBudgets::Animation, MaxFileSize))
        return nullptr;
    Anim::AnimationSource* const animation = format->locate(image, size);
    // On success the animation keeps the image, and UnloadAnimationFile frees it later; only a
    // failed locate leaves it to be freed here.
    if (!animation)
        MemoryManager::Deallocate(image);
    return animation;
}

void MorphemeContentLoader::UnloadAnimationFile(void*, Anim::AnimationSource* const animation)
{
    if (!animation)
        return;
    // The image pointer is fetched first, because the animation must not be asked for it once
    // dislocated.
    void* const image = animation->GetImage();
    const Anim::AnimationFormat* const format = Anim::Library::FindAnimationFormat("nsa");
    if (format)
        format->dislocate(animation);
    else
        Anim::AnimationSource::Dislocate(animation);
    MemoryManager::Deallocate(image);
}

} // namespace Kestrum
