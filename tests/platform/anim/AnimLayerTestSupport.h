/*
 * Runs the animation library over the C heap for tests, with animation files held in memory
 * instead of on disk. The fixture clears the shared file map and warning list, initializes the
 * library with the hooks below and registers the node types. Tests then fill AnimationFiles() and
 * hand bundle texts to RegisterBundle, which locates each entry, registers it and keeps it for
 * lookup and teardown. The map and the warnings are function statics, because the hooks are plain
 * function pointers and carry no fixture. An allocator that counts its live blocks lets a test
 * check that a network gave everything back.
 */
#pragma once

#include "platform/anim/AnimationSource.h"
#include "platform/anim/Library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Kestrum::Anim::LayerTest {

inline void* AllocateBlock(const std::size_t size)
{
    // Rounds up to a multiple of 16, as aligned_alloc expects, and adds 16 more, so a size of 0
    // still yields a real block: 20 becomes 32 + 16 = 48, and 0 becomes 16.
    return std::aligned_alloc(16, (size + 15) / 16 * 16 + 16);
}

inline void* AllocateAlignedBlock(const std::size_t size, const std::size_t alignment)
{
    // The same rounding for a chosen alignment, which must be a power of two that aligned_alloc
    // supports; zero would divide by zero.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment + alignment);
}

inline void* AllocateZeroedBlock(const std::size_t size)
{
    void* const block = AllocateBlock(size);
    std::memset(block, 0, size);
    return block;
}

inline MemoryHooks CHeapHooks()
{
    MemoryHooks hooks;
    hooks.allocate = &AllocateBlock;
    hooks.allocateAligned = &AllocateAlignedBlock;
    hooks.callocate = &AllocateZeroedBlock;
    // Memory from aligned_alloc may go to std::free, so one free hook serves the three allocation
    // hooks.
    hooks.free = &std::free;
    hooks.memcpy = &std::memcpy;
    return hooks;
}

// Animation files the runtime asks for, by animation id.
inline std::map<std::uint32_t, std::string>& AnimationFiles()
{
    static std::map<std::uint32_t, std::string> files;
    return files;
}

inline std::vector<std::string>& Warnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

inline void CollectWarning(const char* text)
{
    Warnings().emplace_back(text);
}

inline AnimationSource* LoadAnimationFile(const std::uint32_t id, void*)
{
    const auto found = AnimationFiles().find(id);
    if (found == AnimationFiles().end())
        return nullptr;
    void* const image = AllocateBlock(found->second.size());
    std::memcpy(image, found->second.data(), found->second.size());
    // On success the image must outlive the source, and UnloadAnimationFile frees it; on failure
    // it is freed here.
    AnimationSource* const source = AnimationSource::Locate(image, found->second.size());
    if (!source)
        std::free(image);
    return source;
}

inline void UnloadAnimationFile(void*, AnimationSource* const animation)
{
    // The image pointer is fetched while the source is still located, since the source is not
    // touched after Dislocate.
    void* const image = animation->GetImage();
    AnimationSource::Dislocate(animation);
    std::free(image);
}

// The library started over the C heap with in-memory animation files; warnings collected.
class AnimLayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        AnimationFiles().clear();
        Warnings().clear();
        SetMessageHandler(&CollectWarning);
        AnimationFileHooks files;
        files.load = &LoadAnimationFile;
        files.unload = &UnloadAnimationFile;
        ASSERT_TRUE(Library::Initialize(CHeapHooks(), files));
        Library::RegisterNodeTypes();
    }

    void TearDown() override
    {
        // Assets leave the registry before they are dislocated, so no id leads to a dislocated
        // asset, and both steps need the library still running.
        for (const Located& asset : m_assets) {
            Manager::UnregisterObject(asset.id);
            DislocateAsset(asset.type, asset.asset);
        }
        Library::Terminate();
        SetMessageHandler(nullptr);
    }

    // Locates and registers every asset of a bundle text; false when the reader or a locate fails.
    bool RegisterBundle(const std::string& text)
    {
        // Located assets may point into the text, so a copy is kept. A deque does not move its
        // elements on push_back, whereas a growing vector would move short strings along with
        // their characters.
        m_images.push_back(text);
        const std::string& image = m_images.back();
        SimpleBundleReader reader(image.data(), image.size());
        std::int32_t type = 0;
        std::uint32_t id = 0;
        const char* data = nullptr;
        std::size_t size = 0;
        while (reader.ReadNext(type, id, data, size)) {
            void* const asset = LocateAsset(type, data, size);
            if (!asset)
                return false;
            m_assets.push_back({asset, type, id});
            Manager::RegisterObject(asset, type, id);
            Manager::IncrementReference(id);
        }
        return !reader.HasError();
    }

    // Returns the first asset of that type in registration order. The cast is unchecked, so T has
    // to match the type number.
    template <typename T>
    T* Find(const std::int32_t type) const
    {
        for (const Located& asset : m_assets) {
            if (asset.type == type)
                return static_cast<T*>(asset.asset);
        }
        return nullptr;
    }

private:
    struct Located {
        void* asset = nullptr;
        std::int32_t type = 0;
        std::uint32_t id = 0;
    };

    std::deque<std::string> m_images;
    std::vector<Located> m_assets;
};

// The heap of malloc, as a network's allocator.
class CHeapAllocator final : public MemoryAllocator {
public:
    void* Allocate(const std::size_t size, const std::size_t alignment) override
    {
        ++m_live;
        // Alignments below 16 are raised to 16, so a request for 10 bytes at 4 gets a 32-byte
        // block at 16.
        return AllocateAlignedBlock(size, alignment < 16 ? 16 : alignment);
    }
    void Free(void* const block) override
    {
        if (block)
            --m_live;
        std::free(block);
    }
    int GetLiveCount() const { return m_live; }

private:
    int m_live = 0;
};

} // namespace Kestrum::Anim::LayerTest
