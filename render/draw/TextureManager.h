#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/content/BaseContentLoader.h"
#include "core/content/ContentEntry.h"
#include "core/content/ContentId.h"
#include "core/files/FilePath.h"
#include "core/memory/MemoryBudgets.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

class RenderDevice;

// Reads a texture file on the special worker, then makes the texture on the main thread.
class TextureContentLoader : public BaseContentLoader {
public:
    explicit TextureContentLoader(const ContentId& id);
    ~TextureContentLoader() override;

    // The texture made by the last step; the caller takes it.
    BaseTexture* TakeTexture();
    const ContentId& GetId() const { return m_id; }

protected:
    ContentLoadStep LoadContent() override;

private:
    void FreeData();

    ContentId m_id;
    BaseTexture* m_texture = nullptr;
    void* m_data = nullptr;
    std::uint32_t m_size = 0;
};

// Hands out textures by path at once: the handle shows a checkerboard until the file has loaded, then
// the texture, through the process-wide texture table whose slot i is this manager's slot i.
class TextureManager {
public:
    static constexpr std::uint32_t MaxFileSize = 0x2000000;
    static constexpr std::uint32_t MaxLargeFileSize = 0x8000000;

    explicit TextureManager(RenderDevice& device);
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    TextureHandle GetTexture(FilePath path);
    void UnloadAll();
    void Tick() {}

    BaseTexture* GetErrorTexture() const { return m_errorTexture; }
    std::uint32_t GetSlotCount() const { return m_textures.GetSize(); }
    BaseTexture* GetSlot(std::uint32_t index) const { return index < m_textures.GetSize() ? m_textures[index] : nullptr; }

    static TextureManager* GetCurrent();

private:
    static BaseContentLoader* CreateLoader(const ContentId& id, ContentState* state);
    static void OnLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* state);
    static bool OnUnloaded(const ContentId& id);
    static void OnAfterUnload();

    std::uint32_t AddSlot(FilePath path);
    void SetSlot(std::uint32_t index, BaseTexture* texture);
    void TrimSlots();

    HashTable<FilePath, std::uint32_t> m_paths;
    Vector<BaseTexture*, MemoryBudgets::Rendering> m_textures;
    BaseTexture* m_errorTexture = nullptr;
};

} // namespace Kestrum
