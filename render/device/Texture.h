#pragma once

#include "core/files/FilePath.h"
#include "core/math/Vector4D.h"
#include "core/text/String.h"
#include "render/device/BaseGraphicsObject.h"
#include "render/device/PixelFormat.h"

#include <cstdint>

namespace Kestrum {

namespace Gfx {
class Texture;
}

// What a lock of a texture level gives.
struct TextureLockInfo {
    void* data = nullptr;
    std::int32_t pitch = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelFormat format = 0;

    // (0, 0, 0, 1) outside the level; channels the format lacks read 1.
    Vector4D GetPixel(std::uint32_t x, std::uint32_t y) const;
    void SetPixel(std::uint32_t x, std::uint32_t y, const Vector4D& color);
};

std::uint32_t GetChannelByte(std::uint32_t channel, PixelFormat format, std::uint32_t offset, const std::uint8_t* data);
void SetChannelByte(std::uint32_t channel, std::uint32_t value, PixelFormat format, std::uint32_t offset,
                    std::uint8_t* data);

class BaseTexture : public BaseGraphicsObject {
public:
    static constexpr std::uint32_t Type2D = 0;
    static constexpr std::uint32_t TypeVolume = 1;
    static constexpr std::uint32_t TypeCube = 2;

    BaseTexture() = default;
    explicit BaseTexture(const String& name) : m_name(name) {}

    virtual std::uint32_t GetTextureType() const { return Type2D; }
    virtual Gfx::Texture* GetNativeTexture() const { return nullptr; }
    virtual bool GetMemorySize(std::uint32_t&) const { return false; }

    const String& GetName() const { return m_name; }
    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }

protected:
    String m_name;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
};

class Texture2d : public BaseTexture {
public:
    using BaseTexture::BaseTexture;
    virtual bool LockRect(std::uint32_t level, const std::int32_t rect[4], std::uint32_t flags, TextureLockInfo& info) = 0;
    virtual bool Lock(std::uint32_t level, std::uint32_t flags, TextureLockInfo& info) = 0;
    virtual void Unlock(std::uint32_t level) = 0;
    virtual void ReplaceTexture(Gfx::Texture*) {}
};

// A two-dimensional texture; lives in the managed pool, so device loss needs nothing.
class D3D9Texture2d : public Texture2d {
public:
    // Takes one reference of the texture (which may be null).
    D3D9Texture2d(const String& name, Gfx::Texture* texture, std::uint32_t memorySize);
    ~D3D9Texture2d() override;

    Gfx::Texture* GetNativeTexture() const override { return m_texture; }
    bool GetMemorySize(std::uint32_t& size) const override;
    // Flags 1 locks read-only.
    bool LockRect(std::uint32_t level, const std::int32_t rect[4], std::uint32_t flags, TextureLockInfo& info) override;
    bool Lock(std::uint32_t level, std::uint32_t flags, TextureLockInfo& info) override;
    void Unlock(std::uint32_t level) override;
    void ReplaceTexture(Gfx::Texture* texture) override;

private:
    void ReadSize();

    Gfx::Texture* m_texture;
    std::uint32_t m_memorySize;
    bool m_locked = false;
};

class Texture3d : public BaseTexture {
public:
    using BaseTexture::BaseTexture;
    std::uint32_t GetTextureType() const override { return TypeVolume; }
    virtual std::uint32_t GetDepth() const = 0;
};

class D3D9Texture3d : public Texture3d {
public:
    D3D9Texture3d(const String& name, Gfx::Texture* texture, std::uint32_t memorySize);
    ~D3D9Texture3d() override;
    std::uint32_t GetDepth() const override { return m_depth; }
    Gfx::Texture* GetNativeTexture() const override { return m_texture; }
    bool GetMemorySize(std::uint32_t& size) const override;

private:
    std::uint32_t m_depth = 0;
    Gfx::Texture* m_texture;
    std::uint32_t m_memorySize;
};

class TextureCube : public BaseTexture {
public:
    using BaseTexture::BaseTexture;
    std::uint32_t GetTextureType() const override { return TypeCube; }
};

class D3D9TextureCube : public TextureCube {
public:
    D3D9TextureCube(const String& name, Gfx::Texture* texture, std::uint32_t memorySize);
    ~D3D9TextureCube() override;
    Gfx::Texture* GetNativeTexture() const override { return m_texture; }
    bool GetMemorySize(std::uint32_t& size) const override;

private:
    Gfx::Texture* m_texture;
    std::uint32_t m_memorySize;
};

// The process-wide texture table the indirect handles index; the texture manager fills it.
namespace TextureTable {
// Entry index, or UINT32_MAX when the table is full. Entries keep their index until removed.
std::uint32_t Add(BaseTexture* texture);
// Emptying an entry (a null texture) retires the handles made for it: the index may be reused, they may not.
void Set(std::uint32_t index, BaseTexture* texture);
void Remove(std::uint32_t index);
BaseTexture* Get(std::uint32_t index);
// The entry's texture while the generation is still the entry's, else null.
BaseTexture* Get(std::uint32_t index, std::uint32_t generation);
std::uint32_t GetGeneration(std::uint32_t index);
// A count of the live entries, for tests.
std::uint32_t GetSize();
} // namespace TextureTable

// A 64-bit texture reference: bit 62 set is an index into the texture table (low 30 bits) with the entry's
// generation (bits 32 to 61); otherwise the value is a texture's address, 0 none. A handle whose entry is
// empty, past the table or emptied since the handle was made answers null.
class TextureHandle {
public:
    static constexpr std::uint64_t IndirectBit = 1ull << 62;
    static constexpr std::uint32_t IndexMask = 0x3FFFFFFFu;
    static constexpr std::uint32_t GenerationMask = 0x3FFFFFFFu;

    TextureHandle() = default;
    explicit TextureHandle(BaseTexture* texture) : m_value(reinterpret_cast<std::uintptr_t>(texture)) {}
    // The handle of the table entry's current texture.
    static TextureHandle OfTableEntry(std::uint32_t index);

    void SetIndex(std::uint32_t index, std::uint32_t generation = 0)
    {
        m_value = (index & IndexMask) | (std::uint64_t{generation & GenerationMask} << 32) | IndirectBit;
    }
    bool IsIndirect() const { return (m_value & IndirectBit) != 0; }
    std::uint32_t GetIndex() const { return static_cast<std::uint32_t>(m_value & IndexMask); }
    std::uint32_t GetGeneration() const { return static_cast<std::uint32_t>(m_value >> 32) & GenerationMask; }
    BaseTexture* GetTexture() const;
    std::uint64_t GetValue() const { return m_value; }
    bool IsEmpty() const { return m_value == 0; }
    bool operator==(const TextureHandle& other) const = default;

private:
    std::uint64_t m_value = 0;
};

// The file to read for a texture: the prepared (".sif") file unless its source is newer.
FilePath ChooseTextureFile(FilePath path);
// A texture from a file's bytes: 2D textures only from prepared files, volume and cube from either. Null
// when the data is not an image this device takes.
BaseTexture* CreateTextureFromMemory(FilePath path, const void* data, std::uint32_t size);
inline bool CanCreateTextureOnWorker() { return false; }

} // namespace Kestrum
