#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/ScopedPtr.h"
#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "render/device/Effect.h"
#include "render/device/EffectCache.h"
#include "render/draw/Material.h"

#include <cstdint>

namespace Kestrum {

class RenderDevice;

// Every effect once per file and macro set; releases those only it still holds after each unload.
class EffectManager {
public:
    explicit EffectManager(RenderDevice& device);
    ~EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    // The effect of the key, made on first request; null when it cannot be made.
    SharedPtr<Effect> GetEffect(const EffectKey& key);
    std::uint32_t GetEffectCount() const { return m_entries.GetSize(); }
    EffectCache& GetCache() { return *m_cache; }

    void UnbindAllTextures();
    void ReleaseUnreferenced();

    static EffectManager* GetCurrent();

private:
    struct Entry {
        EffectKey key;
        std::uint32_t hash;
        SharedPtr<Effect> effect;
    };
    static std::uint32_t HashKeyOf(const EffectKey& key);

    ScopedPtr<EffectCache> m_cache;
    Vector<Entry, MemoryBudgets::Rendering> m_entries;
};

// Materials loaded from data, each kept once: equal materials merge into the first.
class MaterialLibrary {
public:
    MaterialLibrary();
    ~MaterialLibrary();
    MaterialLibrary(const MaterialLibrary&) = delete;
    MaterialLibrary& operator=(const MaterialLibrary&) = delete;

    SharedPtr<Material> FindOrAdd(Material* material);
    SharedPtr<Material> AddMaterial(Material* material) { return FindOrAdd(material); }
    // A count and that many material records, appended to the target list in file order: 0, or -1.
    std::int32_t Load(SyncFile& file, Vector<SharedPtr<Material>, MemoryBudgets::Rendering>& target);
    // Drops every material only the library still holds.
    void ReleaseUnreferenced();
    std::uint32_t GetMaterialCount() const { return m_materials.GetSize(); }

    static MaterialLibrary* GetCurrent();

private:
    using Bucket = Vector<Material*, MemoryBudgets::Rendering>;
    void RebuildBuckets();

    Vector<SharedPtr<Material>, MemoryBudgets::Rendering> m_materials;
    // Materials by the hash of what their equality compares exactly, each bucket in list order.
    HashTable<std::uint32_t, Bucket, MemoryBudgets::Rendering> m_buckets{1021};
};

} // namespace Kestrum
