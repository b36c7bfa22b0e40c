/*
 * Shares effects and materials so that equal requests get the same object. Both classes narrow the
 * search by hash, confirm with a full comparison, and hold one reference to each object they keep.
 * Content unloads drive the cleanup: effects unbind their textures beforehand, and afterwards both
 * classes drop whatever has no other holder. The hooks are plain functions, so they reach the live
 * objects through two file-level pointers set by the constructors.
 */
#include "render/draw/EffectManager.h"

#include "core/containers/Hash.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/BinaryIO.h"
#include "core/files/FilePath.h"
#include "render/draw/Material.h"

namespace Kestrum {
namespace {

// Each points to the most recently constructed object, without owning it, and is null when there
// is none.
EffectManager* s_effectManager = nullptr;
MaterialLibrary* s_materialLibrary = nullptr;

void EffectManagerPreUnload()
{
    if (s_effectManager)
        s_effectManager->UnbindAllTextures();
}

void EffectManagerPostUnload()
{
    if (s_effectManager)
        s_effectManager->ReleaseUnreferenced();
}

void MaterialLibraryPostUnload()
{
    if (s_materialLibrary)
        s_materialLibrary->ReleaseUnreferenced();
}

} // namespace

EffectManager::EffectManager(RenderDevice& device)
    : m_cache(new (MemoryBudgets::Rendering) EffectCache(device))
{
    s_effectManager = this;
    // The hooks are registered only if the content manager already exists, so it has to be created
    // first for unloads to trigger the cleanup.
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
        content->AddPreUnloadHook(&EffectManagerPreUnload);
        content->AddPostUnloadHook(&EffectManagerPostUnload);
    }
}

EffectManager::~EffectManager()
{
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
        content->RemovePreUnloadHook(&EffectManagerPreUnload);
        content->RemovePostUnloadHook(&EffectManagerPostUnload);
    }
    // The manager's references go first, while the cache that created the effects still exists.
    m_entries.Clear();
    m_cache.Reset();
    // A manager constructed later may have taken over the pointer, which must then stay.
    if (s_effectManager == this)
        s_effectManager = nullptr;
}

EffectManager* EffectManager::GetCurrent()
{
    return s_effectManager;
}

std::uint32_t EffectManager::HashKeyOf(const EffectKey& key)
{
    std::uint32_t hash = key.GetPath().GetHash();
    for (const EffectKey::Macro& macro : key.GetMacros()) {
        IncrementalHash(hash, macro.name.GetHash());
        IncrementalHash(hash, macro.value.GetHash());
    }
    return hash;
}

SharedPtr<Effect> EffectManager::GetEffect(const EffectKey& key)
{
    const std::uint32_t hash = HashKeyOf(key);
    for (const Entry& entry : m_entries) {
        // Different keys can share a hash, so the key comparison decides; the hash just avoids
        // most of the full comparisons.
        if (entry.hash == hash && entry.key == key)
            return entry.effect;
    }
    Effect* const effect = m_cache->CreateEffect(key);
    // A failure is not remembered, so the next request for the key tries again. It also means that
    // every stored entry has an effect, which the loops below rely on.
    if (!effect)
        return SharedPtr<Effect>();
    m_entries.PushBack(Entry{key, hash, SharedPtr<Effect>(effect)});
    return m_entries.Back().effect;
}

void EffectManager::UnbindAllTextures()
{
    for (const Entry& entry : m_entries)
        entry.effect->UnbindTextures();
}

void EffectManager::ReleaseUnreferenced()
{
    for (std::uint32_t index = 0; index < m_entries.GetSize();) {
        // A count of 1 is the reference held by m_entries itself. After an erase the next entry
        // sits at the same index, so the index must not advance.
        if (m_entries[index].effect->GetReferenceCount() == 1)
            m_entries.Erase(m_entries.Begin() + index);
        else
            ++index;
    }
}

MaterialLibrary::MaterialLibrary()
{
    s_materialLibrary = this;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->AddPostUnloadHook(&MaterialLibraryPostUnload);
}

MaterialLibrary::~MaterialLibrary()
{
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->RemovePostUnloadHook(&MaterialLibraryPostUnload);
    m_buckets.Clear();
    m_materials.Clear();
    if (s_materialLibrary == this)
        s_materialLibrary = nullptr;
}

MaterialLibrary* MaterialLibrary::GetCurrent()
{
    return s_materialLibrary;
}

// Takes over the material, which must not be null. If an equal one is already kept, the local
// reference is dropped on return and the new material dies with it unless someone else holds it,
// so callers must continue with the returned pointer.
SharedPtr<Material> MaterialLibrary::FindOrAdd(Material* const material)
{
    // Only materials of the same exact hash can be equal; among them the newest equal one is found, as a
    // backward scan of the whole list would find it.
    SharedPtr<Material> given(material);
    const std::uint32_t hash = material->GetExactHash();
    auto bucket = m_buckets.Find(hash);
    if (bucket != m_buckets.End()) {
        const Bucket& candidates = bucket.GetValue();
        for (std::uint32_t index = candidates.GetSize(); index-- > 0;) {
            if (candidates[index]->IsEqual(*material))
                return SharedPtr<Material>(candidates[index]);
        }
    } else {
        bucket = m_buckets.Insert(hash, Bucket()).position;
    }
    // Buckets hold plain pointers and m_materials holds the references, so a material must be in
    // both or in neither.
    bucket.GetValue().PushBack(material);
    m_materials.PushBack(given);
    return given;
}

void MaterialLibrary::RebuildBuckets()
{
    m_buckets.Clear();
    for (const SharedPtr<Material>& material : m_materials) {
        const std::uint32_t hash = material->GetExactHash();
        auto bucket = m_buckets.Find(hash);
        if (bucket == m_buckets.End())
            bucket = m_buckets.Insert(hash, Bucket()).position;
        bucket.GetValue().PushBack(material.Get());
    }
}

std::int32_t MaterialLibrary::Load(SyncFile& file, Vector<SharedPtr<Material>, MemoryBudgets::Rendering>& target)
{
    std::uint32_t count = 0;
    if (!ReadUInt32(file, count))
        return -1;
    Vector<SharedPtr<Material>, MemoryBudgets::Rendering> loaded;
    for (std::uint32_t index = 0; index < count; ++index) {
        auto* const material = new (MemoryBudgets::Rendering) Material();
        if (material->Load(file) != 0) {
            // No shared pointer owns the material yet, so it has to be deleted by hand.
            delete material;
            return -1;
        }
        loaded.PushBack(FindOrAdd(material));
    }
    // The target is touched only after every record has loaded, so a failure leaves it as it was;
    // materials already added stay in the library until the next release. Duplicates keep their
    // places: if records 0 and 2 of 3 are equal, the target gains three entries, two of them the
    // same object.
    for (const SharedPtr<Material>& material : loaded)
        target.PushBack(material);
    return 0;
}

void MaterialLibrary::ReleaseUnreferenced()
{
    for (std::uint32_t index = 0; index < m_materials.GetSize();) {
        if (m_materials[index]->GetReferenceCount() == 1) {
            // The last material fills the gap and is checked next, since the index stays. This
            // reorders the list: dropping A from A, B, C leaves C, B.
            m_materials[index] = m_materials.Back();
            m_materials.PopBack();
        } else {
            ++index;
        }
    }
    // Until this runs the buckets still point to the materials just released, so no lookup may
    // come in between.
    RebuildBuckets();
}

} // namespace Kestrum
