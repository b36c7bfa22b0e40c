/*
 * Wraps device textures in objects that own a reference to them, reads and writes single pixels of
 * a locked level, and resolves compact handles to textures. Loading goes from ChooseTextureFile,
 * which picks the file variant, to CreateTextureFromMemory, which decodes the bytes and wraps the
 * result by image type. A 2D texture has to be locked first, because the lock fills the
 * TextureLockInfo that the pixel methods work on. The TextureTable functions share two static
 * vectors, entries and generations, and a handle consults them only when its indirect bit is set.
 */
#include "render/device/Texture.h"

#include "core/containers/Vector.h"
#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/ImageDecoder.h"

#include <cstdio>

namespace Kestrum {

// Channels 0 to 3 are red, green, blue and alpha. The tables turn a channel into a byte position,
// because the format names describe a packed integer whose bytes lie reversed in little-endian
// memory. Red of a 32-bit pixel at offset 8 is data[10] there, but data[9] on a big-endian
// machine.
std::uint32_t GetChannelByte(const std::uint32_t channel, const PixelFormat format, const std::uint32_t offset,
                             const std::uint8_t* const data)
{
    static const std::uint32_t littleOrder[4] = {2, 1, 0, 3};
    static const std::uint32_t bigOrder24[3] = {0, 1, 2};
    static const std::uint32_t bigOrder32[4] = {1, 2, 3, 0};
    const bool little = IsLittleEndian();
    if (format == PixelFormats::R8G8B8) {
        // A 24-bit pixel has no fourth byte, so alpha reads as opaque instead of reaching into the
        // next pixel.
        if (channel >= 3)
            return 255;
        return data[offset + (little ? littleOrder[channel] : bigOrder24[channel])];
    }
    if (format == PixelFormats::A8R8G8B8 || format == PixelFormats::A8R8G8B8sRGB || format == PixelFormats::X8R8G8B8)
        return channel < 4 ? data[offset + (little ? littleOrder[channel] : bigOrder32[channel])] : 255;
    return 255;
}

// Uses the same tables as GetChannelByte; change both together, or a written pixel reads back with
// its channels swapped. A format or channel not handled here leaves the data untouched.
void SetChannelByte(const std::uint32_t channel, const std::uint32_t value, const PixelFormat format,
                    const std::uint32_t offset, std::uint8_t* const data)
{
    static const std::uint32_t littleOrder[4] = {2, 1, 0, 3};
    static const std::uint32_t bigOrder24[3] = {0, 1, 2};
    static const std::uint32_t bigOrder32[4] = {1, 2, 3, 0};
    const bool little = IsLittleEndian();
    if (format == PixelFormats::R8G8B8 && channel < 3)
        data[offset + (little ? littleOrder[channel] : bigOrder24[channel])] = static_cast<std::uint8_t>(value);
    else if ((format == PixelFormats::A8R8G8B8 || format == PixelFormats::A8R8G8B8sRGB ||
              format == PixelFormats::X8R8G8B8) && channel < 4)
        data[offset + (little ? littleOrder[channel] : bigOrder32[channel])] = static_cast<std::uint8_t>(value);
}

Vector4D TextureLockInfo::GetPixel(const std::uint32_t x, const std::uint32_t y) const
{
    Vector4D color(0.0f, 0.0f, 0.0f, 1.0f);
    if (!data || x >= width || y >= height)
        return color;
    // Rows are pitch bytes apart, which can be more than the pixels of a row take up. With pitch
    // 256 and 4-byte pixels, (3, 2) lies at 2 * 256 + 3 * 4 = 524.
    const std::uint32_t offset = y * static_cast<std::uint32_t>(pitch) + x * GetPixelFormatBytes(format);
    for (std::uint32_t channel = 0; channel < 4; ++channel)
        color[channel] = static_cast<float>(GetChannelByte(channel, format, offset, static_cast<const std::uint8_t*>(data))) / 255.0f;
    return color;
}

void TextureLockInfo::SetPixel(const std::uint32_t x, const std::uint32_t y, const Vector4D& color)
{
    if (!data || x >= width || y >= height)
        return;
    const std::uint32_t offset = y * static_cast<std::uint32_t>(pitch) + x * GetPixelFormatBytes(format);
    // The conversion truncates: 0.5 gives 127.5, is stored as 127 and reads back as about 0.498.
    for (std::uint32_t channel = 0; channel < 4; ++channel)
        SetChannelByte(channel, static_cast<std::uint32_t>(static_cast<std::int32_t>(color[channel] * 255.0f)), format,
                       offset, static_cast<std::uint8_t*>(data));
}

D3D9Texture2d::D3D9Texture2d(const String& name, Gfx::Texture* const texture, const std::uint32_t memorySize)
    : Texture2d(name)
    , m_texture(texture)
    , m_memorySize(memorySize)
{
    ReadSize();
}

D3D9Texture2d::~D3D9Texture2d()
{
    // A texture destroyed while locked must end the device lock before its reference is released.
    if (m_locked && m_texture)
        m_texture->UnlockLevel();
    Gfx::SafeRelease(m_texture);
}

void D3D9Texture2d::ReadSize()
{
    // Without a texture the size becomes 0, so no size of an earlier texture survives
    // ReplaceTexture.
    m_width = m_texture ? m_texture->GetWidth(0) : 0;
    m_height = m_texture ? m_texture->GetHeight(0) : 0;
}

bool D3D9Texture2d::GetMemorySize(std::uint32_t& size) const
{
    // This is the figure given at construction, not a measurement; CreateTextureFromMemory passes
    // the byte count of the encoded file.
    size = m_memorySize;
    return true;
}

bool D3D9Texture2d::Lock(const std::uint32_t level, const std::uint32_t flags, TextureLockInfo& info)
{
    // The lock state covers the whole texture, so locking a second level fails too until Unlock is
    // called.
    if (!m_texture || m_locked)
        return false;
    std::uint32_t pitch = 0;
    void* const data = m_texture->LockLevel(level, 0, flags == 1, pitch);
    // On failure info is untouched and m_locked stays false, so the caller has nothing to unlock.
    if (!data)
        return false;
    info.data = data;
    info.pitch = static_cast<std::int32_t>(pitch);
    info.width = m_texture->GetWidth(level);
    info.height = m_texture->GetHeight(level);
    info.format = FromD3DFormat(m_texture->GetFormat());
    m_locked = true;
    return true;
}

bool D3D9Texture2d::LockRect(const std::uint32_t level, const std::int32_t rect[4], const std::uint32_t flags,
                             TextureLockInfo& info)
{
    // The whole level is locked first, because its size and format are needed to check and place
    // the rectangle.
    if (!rect || !Lock(level, flags, info))
        return false;
    const std::int32_t left = rect[0];
    const std::int32_t top = rect[1];
    // The rectangle is left, top, right, bottom, with right and bottom exclusive: they may equal
    // the level's size, and an empty rectangle passes.
    if (left < 0 || top < 0 || rect[2] > static_cast<std::int32_t>(info.width) ||
        rect[3] > static_cast<std::int32_t>(info.height) || left > rect[2] || top > rect[3]) {
        // The lock is already held here, so it must be given back, and info is cleared so that no
        // pointer into the unlocked level remains.
        Unlock(level);
        info = TextureLockInfo();
        return false;
    }
    // With pitch 1024 and 4-byte pixels, left 16 and top 4 move the pointer by 4 * 1024 + 16 * 4 =
    // 4160 bytes.
    info.data = static_cast<std::uint8_t*>(info.data) + top * info.pitch + left * static_cast<std::int32_t>(GetPixelFormatBytes(info.format));
    return true;
}

void D3D9Texture2d::Unlock(std::uint32_t)
{
    // The level is ignored because at most one lock exists; a call without a lock does nothing.
    if (m_texture && m_locked) {
        m_texture->UnlockLevel();
        m_locked = false;
    }
}

void D3D9Texture2d::ReplaceTexture(Gfx::Texture* const texture)
{
    // The new reference is taken before the old one is released, so passing the texture already
    // held cannot destroy it. Unlike with the constructor, the caller keeps its own reference.
    if (texture)
        texture->AddRef();
    // The lock belongs to the old texture, so it must end while m_texture still points there.
    Unlock(0);
    Gfx::SafeRelease(m_texture);
    m_texture = texture;
    ReadSize();
}

D3D9Texture3d::D3D9Texture3d(const String& name, Gfx::Texture* const texture, const std::uint32_t memorySize)
    : Texture3d(name)
    , m_texture(texture)
    , m_memorySize(memorySize)
{
    if (texture) {
        m_width = texture->GetWidth(0);
        m_height = texture->GetHeight(0);
        m_depth = texture->GetDepth(0);
    }
}

D3D9Texture3d::~D3D9Texture3d()
{
    // Balances the reference the constructor took over without an AddRef.
    Gfx::SafeRelease(m_texture);
}

bool D3D9Texture3d::GetMemorySize(std::uint32_t& size) const
{
    size = m_memorySize;
    return true;
}

D3D9TextureCube::D3D9TextureCube(const String& name, Gfx::Texture* const texture, const std::uint32_t memorySize)
    : TextureCube(name)
    , m_texture(texture)
    , m_memorySize(memorySize)
{
    if (texture) {
        m_width = texture->GetWidth(0);
        m_height = texture->GetHeight(0);
    }
}

D3D9TextureCube::~D3D9TextureCube()
{
    Gfx::SafeRelease(m_texture);
}

bool D3D9TextureCube::GetMemorySize(std::uint32_t& size) const
{
    size = m_memorySize;
    return true;
}

namespace TextureTable {

namespace {

Vector<BaseTexture*, MemoryBudgets::Rendering>& GetEntries()
{
    static Vector<BaseTexture*, MemoryBudgets::Rendering> entries;
    return entries;
}

// One per index ever used; it never shrinks, so an index trimmed and reused keeps counting.
Vector<std::uint32_t, MemoryBudgets::Rendering>& GetGenerations()
{
    static Vector<std::uint32_t, MemoryBudgets::Rendering> generations;
    return generations;
}

// Makes older handles stale. If index 5 is emptied at generation 0 it moves to 1, so a handle (5,
// 0) answers null even after a new texture takes index 5. The mask keeps the count within the 30
// bits a handle can store, so it wraps to 0. The index must already have a generation, which Add
// ensures.
void Retire(const std::uint32_t index)
{
    auto& generations = GetGenerations();
    generations[index] = (generations[index] + 1) & TextureHandle::GenerationMask;
}

} // namespace

std::uint32_t Add(BaseTexture* const texture)
{
    auto& entries = GetEntries();
    // The last index that fits a handle is IndexMask itself, so the table may hold IndexMask + 1
    // entries.
    if (entries.GetSize() > TextureHandle::IndexMask)
        return UINT32_MAX;
    entries.PushBack(texture);
    auto& generations = GetGenerations();
    // A reused index already has its count, so the loop adds nothing and the retired generation
    // stays in force.
    while (generations.GetSize() < entries.GetSize())
        generations.PushBack(0);
    return entries.GetSize() - 1;
}

void Set(const std::uint32_t index, BaseTexture* const texture)
{
    auto& entries = GetEntries();
    if (index >= entries.GetSize())
        return;
    // Swapping one texture for another keeps the generation, so existing handles follow to the new
    // texture.
    if (entries[index] && !texture)
        Retire(index);
    entries[index] = texture;
}

void Remove(const std::uint32_t index)
{
    Set(index, nullptr);
    auto& entries = GetEntries();
    // Only empty entries at the end go, since erasing one in the middle would shift the indices
    // after it. From A, empty, C, removing C leaves just A.
    while (!entries.IsEmpty() && entries.Back() == nullptr)
        entries.Erase(entries.End() - 1);
}

BaseTexture* Get(const std::uint32_t index)
{
    const auto& entries = GetEntries();
    return index < entries.GetSize() ? entries[index] : nullptr;
}

BaseTexture* Get(const std::uint32_t index, const std::uint32_t generation)
{
    return GetGeneration(index) == generation ? Get(index) : nullptr;
}

std::uint32_t GetGeneration(const std::uint32_t index)
{
    const auto& generations = GetGenerations();
    return index < generations.GetSize() ? generations[index] : 0;
}

std::uint32_t GetSize()
{
    return GetEntries().GetSize();
}

} // namespace TextureTable

TextureHandle TextureHandle::OfTableEntry(const std::uint32_t index)
{
    TextureHandle handle;
    // The generation is read now, so the handle holds until the entry is next emptied.
    handle.SetIndex(index, TextureTable::GetGeneration(index));
    return handle;
}

BaseTexture* TextureHandle::GetTexture() const
{
    if (IsIndirect())
        return TextureTable::Get(GetIndex(), GetGeneration());
    return reinterpret_cast<BaseTexture*>(static_cast<std::uintptr_t>(m_value));
}

FilePath ChooseTextureFile(const FilePath path)
{
    const String relative = path.GetRelativePath();
    const FilePath source =
        FilePath::CreateFromPath(GameDirectory::Source, relative + FileType::GetExtension(path.GetFileType()));
    const FilePath prepared =
        FilePath::CreateFromPath(GameDirectory::AlternateContent, relative + FileType::GetExtension(FileType::Sif));
    const FileManager* const files = FileManager::GetInstance();
    if (!files)
        return prepared;
    // Equal times favour the prepared file.
    return files->GetModifiedTime(prepared) >= files->GetModifiedTime(source) ? prepared : source;
}

BaseTexture* CreateTextureFromMemory(const FilePath path, const void* const data, const std::uint32_t size)
{
    Gfx::Device* const device = Gfx::Device::GetCurrent();
    if (!device || !data)
        return nullptr;
    // The choice is made again from the path, so the bytes passed in should come from the file
    // ChooseTextureFile names.
    const bool prepared = ChooseTextureFile(path).GetFileType() == FileType::Sif;
    Gfx::ImageInfo info;
    if (!Gfx::GetImageInfo(data, size, info) || info.format == Gfx::Format::P8)
        return nullptr;
    if (info.type == Gfx::Texture::Type::Texture2D && !prepared)
        return nullptr;
    Gfx::Image image;
    std::string error;
    if (!Gfx::DecodeImage(data, size, image, error))
        return nullptr;
    Gfx::Texture* const texture = Gfx::CreateTextureFromImage(*device, image);
    if (!texture)
        return nullptr;
    const String name = path.GetAbsoluteFilename();
    // The wrapper takes over the reference from CreateTextureFromImage, which is why nothing is
    // released here.
    switch (info.type) {
    case Gfx::Texture::Type::Volume: return new (MemoryBudgets::Rendering) D3D9Texture3d(name, texture, size);
    case Gfx::Texture::Type::Cube: return new (MemoryBudgets::Rendering) D3D9TextureCube(name, texture, size);
    default: return new (MemoryBudgets::Rendering) D3D9Texture2d(name, texture, size);
    }
}

} // namespace Kestrum
