#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

namespace Kestrum::Gfx {

class Device;

// Device objects are reference counted: the creator holds the first reference and Release deletes the
// object with the last one.
class Resource {
public:
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    std::uint32_t AddRef() { return ++m_references; }
    std::uint32_t Release();

protected:
    Resource() = default;
    virtual ~Resource() = default;

private:
    std::uint32_t m_references = 1;
};

// Releases the object when there is one and clears the pointer in every case.
template <typename T>
void SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

class Buffer : public Resource {
public:
    enum class Kind { Vertex, Index };

    Kind GetKind() const { return m_kind; }
    std::uint32_t GetSize() const { return m_size; }
    bool Is32BitIndices() const { return m_32BitIndices; }
    // Returns a system-memory view of the range, written back at Unlock; null when the range lies outside
    // the buffer or it is locked already. Size 0 locks from the offset to the end.
    void* Lock(std::uint32_t offset, std::uint32_t size, bool readOnly);
    void Unlock();

    std::uint32_t GetName() const { return m_name; }

private:
    friend class Device;
    Buffer(Kind kind, std::uint32_t size, bool is32BitIndices);
    ~Buffer() override;

    Kind m_kind;
    std::uint32_t m_size;
    bool m_32BitIndices;
    std::uint32_t m_name = 0;
    std::vector<std::uint8_t> m_staging;
    std::uint32_t m_lockOffset = 0;
    bool m_locked = false;
    bool m_lockReadOnly = false;
};

class Surface;

class Texture : public Resource {
public:
    enum class Type { Texture2D, Volume, Cube };

    Type GetType() const { return m_type; }
    std::uint32_t GetFormat() const { return m_format; }
    std::uint32_t GetLevelCount() const { return m_levels; }
    std::uint32_t GetWidth(std::uint32_t level = 0) const;
    std::uint32_t GetHeight(std::uint32_t level = 0) const;
    std::uint32_t GetDepth(std::uint32_t level = 0) const;
    bool IsRenderTarget() const { return m_renderTarget; }
    // Sampling always turns the texels from sRGB into linear values, whatever the sampler asks.
    bool IsSrgb() const { return m_srgb; }
    // The texels are kept as sRGB, so a sampler can linearise them and drawing into them can encode.
    bool HasSrgbStorage() const { return m_srgbStorage; }

    // The level as a surface (one new reference); null for a level that does not exist.
    Surface* GetSurfaceLevel(std::uint32_t level);

    // Maps a level (for a cube, of one face) to system memory laid out as the format's rows; Unlock
    // uploads it unless the lock was read-only. One lock at a time. Null on failure.
    void* LockLevel(std::uint32_t level, std::uint32_t face, bool readOnly, std::uint32_t& pitch);
    void UnlockLevel();
    // Replaces the contents of a level (for a cube, of one face; for a volume, every slice) with bytes laid
    // out as the format's rows.
    bool UploadLevel(std::uint32_t level, std::uint32_t face, const void* data, std::uint32_t size);

    std::uint32_t GetName() const { return m_name; }

private:
    friend class Device;
    Texture(Type type, std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t levels,
            std::uint32_t format, bool renderTarget, bool srgb, bool srgbStorage);
    ~Texture() override;
    std::uint32_t GetTarget() const;
    std::uint32_t GetFaceTarget(std::uint32_t face) const;

    Type m_type;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint32_t m_depth;
    std::uint32_t m_levels;
    std::uint32_t m_format;
    bool m_renderTarget;
    bool m_srgb;
    bool m_srgbStorage;
    std::uint32_t m_internalFormat = 0;
    std::uint32_t m_name = 0;
    std::vector<std::uint8_t> m_staging;
    std::uint32_t m_lockLevel = 0;
    std::uint32_t m_lockFace = 0;
    bool m_locked = false;
    bool m_lockReadOnly = false;
};

// A drawing surface: a level of a render-target texture, a depth-stencil buffer or the back buffer.
class Surface : public Resource {
public:
    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }
    std::uint32_t GetFormat() const { return m_format; }
    // The texture the surface is a level of; null for buffers.
    Texture* GetTexture() const { return m_texture; }
    bool IsDepthStencil() const;

private:
    friend class Device;
    friend class Texture;
    Surface(Texture* texture, std::uint32_t level);
    Surface(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool srgbStorage);
    ~Surface() override;

    Texture* m_texture = nullptr; // referenced
    std::uint32_t m_level = 0;
    std::uint32_t m_renderbuffer = 0;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_format = 0;
};

class VertexDeclaration : public Resource {
public:
    const std::vector<VertexElement>& GetElements() const { return m_elements; }

private:
    friend class Device;
    explicit VertexDeclaration(const VertexElement* elements, std::uint32_t count);
    ~VertexDeclaration() override = default;

    std::vector<VertexElement> m_elements;
};

// A linked shader program of one effect pass.
class Program : public Resource {
public:
    // Takes over a linked program object of the current context.
    static Program* Adopt(std::uint32_t name);

    std::uint32_t GetName() const { return m_name; }
    std::int32_t GetViewportFixupLocation() const { return m_viewportFixup; }
    std::int32_t GetPassStatesLocation() const { return m_passStates; }
    // The driver's saved form of the linked program and its format, which Device::CreateProgramFromBinary
    // takes back on the same driver. False when the driver offers no binary formats or gives none.
    bool GetBinary(std::uint32_t& format, std::vector<std::uint8_t>& bytes) const;

private:
    friend class Device;
    friend class Effect;
    Program() = default;
    ~Program() override;

    std::uint32_t m_name = 0;
    std::int32_t m_viewportFixup = -1;
    std::int32_t m_passStates = -1;
};

} // namespace Kestrum::Gfx
