/*
 * Describes vertex layouts and wraps the device's vertex and index buffers. A VertexFormat copies
 * an element list and derives a stride for each stream from it, and CreateStandardVertexFormats
 * builds the shared layouts through the render device. A shadowed vertex buffer is written in
 * system memory between Lock and Unlock, and UploadIfDirty later copies that memory to the device.
 * Its mutex stays held from a successful Lock to Unlock, so the two must be paired.
 */
#include "render/device/VertexFormat.h"

#include "platform/gfx/GfxResources.h"
#include "render/device/RenderDevice.h"

#include <cstring>

namespace Kestrum {

VertexFormat* PositionVertexFormat = nullptr;
VertexFormat* PositionColorVertexFormat = nullptr;
VertexFormat* PositionNormalVertexFormat = nullptr;
VertexFormat* PositionTexCoordVertexFormat = nullptr;
VertexFormat* PositionNormalTexCoordVertexFormat = nullptr;
VertexFormat* PositionNormalTexCoordColorVertexFormat = nullptr;
VertexFormat* SkinnedVertexFormat = nullptr;

// Types 1, 2 and 3 are the Float2, Float3 and Float4 named further down, at 8, 12 and 16 bytes.
// The end element's type 17 falls past the last sized type and gives 0.
std::uint32_t GetDeclTypeSize(const std::uint32_t type)
{
    switch (type) {
    case 1:
    case 7:
    case 10:
    case 12:
    case 16: return 8;
    case 2: return 12;
    case 3: return 16;
    default: return type <= 16 ? 4 : 0;
    }
}

// Only the stream number is compared, and the loop has no other limit, so the list must contain an
// element with stream 255.
std::uint32_t VertexFormat::CountElements(const VertexElement* const elements)
{
    std::uint32_t count = 0;
    while (elements[count].stream != EndVertexElement.stream)
        ++count;
    return count + 1;
}

VertexFormat::VertexFormat(const VertexElement* const elements)
{
    const std::uint32_t count = CountElements(elements);
    for (std::uint32_t index = 0; index < count; ++index)
        m_elements.PushBack(elements[index]);
    // Offsets decide, not list order, so elements may come in any order; at equal offsets the
    // later one wins. Elements at 0, 12 and 24 with sizes 12, 12 and 8 give 12, then 24, then 32.
    // A stream without elements keeps stride 0, and the end element's stream 255 never matches.
    // Padding after the last element is not counted, so such a layout needs SetStride.
    for (std::uint32_t stream = 0; stream < StreamCount; ++stream) {
        std::int32_t largestOffset = -1;
        for (std::uint32_t index = 0; index < count; ++index) {
            const VertexElement& element = elements[index];
            if (element.stream != stream || static_cast<std::int32_t>(element.offset) < largestOffset)
                continue;
            largestOffset = element.offset;
            m_strides[stream] = element.offset + GetDeclTypeSize(element.type);
        }
    }
}

D3D9VertexFormat::D3D9VertexFormat(const VertexElement* const elements, Gfx::VertexDeclaration* const declaration)
    : VertexFormat(elements)
    , m_declaration(declaration)
{
}

D3D9VertexFormat::~D3D9VertexFormat()
{
    // The declaration's reference was handed over at construction, so it ends with the format.
    Gfx::SafeRelease(m_declaration);
}

D3D9IndexBuffer::D3D9IndexBuffer(Gfx::Buffer* const buffer)
    : m_buffer(buffer)
{
}

D3D9IndexBuffer::~D3D9IndexBuffer()
{
    Gfx::SafeRelease(m_buffer);
}

void* D3D9IndexBuffer::Lock(const std::uint32_t offset, const std::uint32_t size, const std::uint32_t flags)
{
    // ReadOnly is the one flag passed on; the others have no effect here.
    return m_buffer ? m_buffer->Lock(offset, size, (flags & BufferLockFlags::ReadOnly) != 0) : nullptr;
}

void D3D9IndexBuffer::Unlock()
{
    if (m_buffer)
        m_buffer->Unlock();
}

D3D9VertexBuffer::D3D9VertexBuffer(Gfx::Buffer* const buffer, const std::uint32_t size, const std::uint32_t stride,
                                   const bool shadowed)
    : VertexBuffer(stride)
    , m_buffer(buffer)
{
    // The copy's size doubles as the shadowed mark: an empty copy means Lock goes straight to the
    // device buffer.
    if (shadowed)
        m_copy.Resize(size, 0);
}

D3D9VertexBuffer::~D3D9VertexBuffer()
{
    Gfx::SafeRelease(m_buffer);
}

void* D3D9VertexBuffer::Lock(const std::uint32_t size)
{
    // Held past the return on success, so that UploadIfDirty cannot copy half-written data.
    m_mutex.Lock();
    m_lockedSize = size != 0 ? size : m_copy.GetSize();
    void* data = nullptr;
    if (!m_copy.IsEmpty()) {
        // Set on each shadowed lock, even if the caller then writes nothing, because the writes
        // themselves cannot be seen.
        m_dirty = true;
        data = m_copy.GetData();
    } else if (m_buffer) {
        data = m_buffer->Lock(0, size, false);
    }
    // The caller gets null and must not call Unlock, so the mutex has to be released here.
    if (!data) {
        m_lockedSize = 0;
        m_mutex.Unlock();
    }
    return data;
}

void D3D9VertexBuffer::Unlock()
{
    // A shadowed buffer never locked the device buffer, so there is only the mutex to release.
    if (m_copy.IsEmpty() && m_buffer)
        m_buffer->Unlock();
    m_mutex.Unlock();
}

void D3D9VertexBuffer::UploadIfDirty()
{
    // TryLock keeps the caller from waiting on a writer; the buffer stays dirty and a later call
    // uploads it.
    if (!m_dirty || !m_mutex.TryLock())
        return;
    if (m_buffer) {
        if (void* const destination = m_buffer->Lock(0, m_lockedSize, false)) {
            // The smaller size is used so that a lock larger than the copy does not read past its
            // end.
            std::memcpy(destination, m_copy.GetData(), std::min(m_lockedSize, m_copy.GetSize()));
            m_buffer->Unlock();
            // Cleared only after a completed copy, so a failed device lock is tried again on the
            // next call.
            m_dirty = false;
        }
    }
    m_mutex.Unlock();
}

namespace {

constexpr std::uint32_t Float2 = 1;
constexpr std::uint32_t Float3 = 2;
constexpr std::uint32_t Float4 = 3;
constexpr std::uint32_t UsagePosition = 0;
constexpr std::uint32_t UsageBlendWeight = 1;
constexpr std::uint32_t UsageBlendIndices = 2;
constexpr std::uint32_t UsageNormal = 3;
constexpr std::uint32_t UsageTexCoord = 5;
constexpr std::uint32_t UsageColor = 10;

// The standard layouts are interleaved in stream 0 and use each usage once, so stream, method and
// usage index are all 0.
VertexElement Element(std::uint16_t offset, std::uint32_t type, std::uint32_t usage)
{
    return VertexElement{0, offset, type, 0, usage, 0};
}

} // namespace

// Each offset is the sum of the sizes before it; change a type and the later offsets must follow.
// The skinned layout runs 12 + 12 + 8 + 16 = 48 for its blend weights, which add 16 for a stride
// of 64. The format pointers are null until this has run.
void CreateStandardVertexFormats(RenderDevice& device)
{
    const VertexElement position[] = {Element(0, Float3, UsagePosition), EndVertexElement};
    const VertexElement positionColor[] = {Element(0, Float3, UsagePosition), Element(12, Float4, UsageColor),
                                           EndVertexElement};
    const VertexElement positionNormal[] = {Element(0, Float3, UsagePosition), Element(12, Float3, UsageNormal),
                                            EndVertexElement};
    const VertexElement positionTexCoord[] = {Element(0, Float3, UsagePosition), Element(12, Float2, UsageTexCoord),
                                              EndVertexElement};
    const VertexElement positionNormalTexCoord[] = {Element(0, Float3, UsagePosition), Element(12, Float3, UsageNormal),
                                                    Element(24, Float2, UsageTexCoord), EndVertexElement};
    const VertexElement positionNormalTexCoordColor[] = {
        Element(0, Float3, UsagePosition), Element(12, Float3, UsageNormal), Element(24, Float2, UsageTexCoord),
        Element(32, Float4, UsageColor), EndVertexElement};
    const VertexElement skinned[] = {Element(0, Float3, UsagePosition),    Element(12, Float3, UsageNormal),
                                     Element(24, Float2, UsageTexCoord),   Element(32, Float4, UsageBlendIndices),
                                     Element(48, Float4, UsageBlendWeight), EndVertexElement};
    PositionVertexFormat = device.CreateVertexFormat(position, 0);
    PositionColorVertexFormat = device.CreateVertexFormat(positionColor, 0);
    PositionNormalVertexFormat = device.CreateVertexFormat(positionNormal, 0);
    PositionTexCoordVertexFormat = device.CreateVertexFormat(positionTexCoord, 0);
    PositionNormalTexCoordVertexFormat = device.CreateVertexFormat(positionNormalTexCoord, 0);
    PositionNormalTexCoordColorVertexFormat = device.CreateVertexFormat(positionNormalTexCoordColor, 0);
    SkinnedVertexFormat = device.CreateVertexFormat(skinned, 0);
}

} // namespace Kestrum
