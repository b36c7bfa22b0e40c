#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "core/threads/Mutex.h"

#include <cstdint>

namespace Kestrum {

namespace Gfx {
class Buffer;
class VertexDeclaration;
} // namespace Gfx

class RenderDevice;

// One attribute of a vertex layout: where it sits and what it holds (the device's element types, methods
// and usages). A list ends with EndElement, which belongs to the list.
struct VertexElement {
    std::uint16_t stream = 0;
    std::uint16_t offset = 0;
    std::uint32_t type = 0;
    std::uint32_t method = 0;
    std::uint32_t usage = 0;
    std::uint32_t usageIndex = 0;

    bool operator==(const VertexElement& other) const = default;
};
constexpr VertexElement EndVertexElement{255, 0, 17, 0, 0, 0};

// Bytes of an element type: 8, 12 or 16 for the wide types, 4 for the others up to 16, 0 above.
std::uint32_t GetDeclTypeSize(std::uint32_t type);

class VertexFormat {
public:
    static constexpr std::uint32_t StreamCount = 16;

    // Copies the list up to and including the end element; each stream's stride ends at its element with
    // the largest offset.
    explicit VertexFormat(const VertexElement* elements);
    virtual ~VertexFormat() = default;
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    virtual std::uint32_t GetReserved() const { return 0; }

    const Vector<VertexElement, MemoryBudgets::Rendering>& GetElements() const { return m_elements; }
    std::uint32_t GetStride(std::uint32_t stream) const { return stream < StreamCount ? m_strides[stream] : 0; }
    void SetStride(std::uint32_t stream, std::uint32_t stride)
    {
        if (stream < StreamCount)
            m_strides[stream] = stride;
    }
    // The number of elements, end element included.
    static std::uint32_t CountElements(const VertexElement* elements);

private:
    Vector<VertexElement, MemoryBudgets::Rendering> m_elements;
    std::uint32_t m_strides[StreamCount] = {};
};

class D3D9VertexFormat : public VertexFormat {
public:
    D3D9VertexFormat(const VertexElement* elements, Gfx::VertexDeclaration* declaration);
    ~D3D9VertexFormat() override;
    Gfx::VertexDeclaration* GetDeclaration() const { return m_declaration; }

private:
    Gfx::VertexDeclaration* m_declaration;
};

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    virtual void* Lock(std::uint32_t offset, std::uint32_t size, std::uint32_t flags) = 0;
    virtual void Unlock() = 0;
};

class D3D9IndexBuffer : public IndexBuffer {
public:
    explicit D3D9IndexBuffer(Gfx::Buffer* buffer);
    ~D3D9IndexBuffer() override;
    // Null when the lock fails.
    void* Lock(std::uint32_t offset, std::uint32_t size, std::uint32_t flags) override;
    void Unlock() override;
    Gfx::Buffer* GetBuffer() const { return m_buffer; }

private:
    Gfx::Buffer* m_buffer;
};

// Shared: meshes hold their vertex buffer through SharedPtr.
class VertexBuffer : public RefCounted {
public:
    explicit VertexBuffer(std::uint32_t stride) : m_stride(stride) {}
    virtual ~VertexBuffer() = default;
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    virtual void* Lock(std::uint32_t size) = 0;
    virtual void Unlock() = 0;
    std::uint32_t GetStride() const { return m_stride; }

private:
    std::uint32_t m_stride;
};

// A vertex buffer; a shadowed one is filled in system memory, on any thread, under its mutex, and the
// copy goes to the device when the buffer is next bound and no writer holds it.
class D3D9VertexBuffer : public VertexBuffer {
public:
    D3D9VertexBuffer(Gfx::Buffer* buffer, std::uint32_t size, std::uint32_t stride, bool shadowed);
    ~D3D9VertexBuffer() override;
    // Takes the mutex until Unlock; null (mutex released) when nothing can be locked. Size 0: all of it.
    void* Lock(std::uint32_t size) override;
    void Unlock() override;
    // On the main thread, from SetStreamSource.
    void UploadIfDirty();
    bool IsDirty() const { return m_dirty; }
    bool IsShadowed() const { return !m_copy.IsEmpty(); }
    Gfx::Buffer* GetBuffer() const { return m_buffer; }

private:
    Gfx::Buffer* m_buffer;
    std::uint32_t m_lockedSize = 0;
    Vector<std::uint8_t, MemoryBudgets::Rendering> m_copy;
    Mutex m_mutex;
    bool m_dirty = false;
};

// Engine flag words to the device's lock and usage forms.
namespace BufferLockFlags {
enum : std::uint32_t { Discard = 0x01, DoNotWait = 0x02, NoDirtyUpdate = 0x04, NoOverwrite = 0x08, NoSysLock = 0x10,
                       ReadOnly = 0x20 };
}

// The shared standard formats, null until CreateStandardVertexFormats.
extern VertexFormat* PositionVertexFormat;
extern VertexFormat* PositionColorVertexFormat;
extern VertexFormat* PositionNormalVertexFormat;
extern VertexFormat* PositionTexCoordVertexFormat;
extern VertexFormat* PositionNormalTexCoordVertexFormat;
extern VertexFormat* PositionNormalTexCoordColorVertexFormat;
extern VertexFormat* SkinnedVertexFormat;
void CreateStandardVertexFormats(RenderDevice& device);

} // namespace Kestrum
