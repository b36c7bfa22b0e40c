/*
 * Creates, fills, reads back and destroys the GL objects behind buffers, textures, surfaces and
 * programs, with lifetimes governed by the count in Resource. Buffer and Texture contents pass
 * through a staging vector: a lock copies the GL data into it and hands out its memory, and the
 * unlock writes it back unless the lock was read-only. A Surface either holds a reference to a
 * texture level or owns a renderbuffer. Creating, locking and uploading call GL directly and need
 * a current context, while the destructors check for a current device before they delete GL names.
 */
#include "platform/gfx/GfxResources.h"

#include "platform/gfx/GLApi.h"
#include "platform/gfx/GLFormats.h"
#include "platform/gfx/GfxDevice.h"

#include <algorithm>
#include <cstring>

namespace Kestrum::Gfx {

namespace {

// Texture work happens on a unit that no sampler stage uses, so the stages keep their bindings.
constexpr GLenum ScratchUnit = GL_TEXTURE0 + MaxStages + 4;

// Objects may be released after the device is gone. Destructors ask here first, because a GL
// delete without a current context has nothing to act on.
bool HasContext()
{
    return Device::GetCurrent() != nullptr;
}

// Each level halves the size, rounding down, and stops at 1: size 5 gives 5, 2, 1 and then 1
// again. The level must stay below 32, the width of the shifted value.
std::uint32_t LevelDimension(const std::uint32_t size, const std::uint32_t level)
{
    return std::max(size >> level, 1u);
}

} // namespace

std::uint32_t Resource::Release()
{
    // The count is kept in a local because m_references is gone once the object deletes itself.
    // Callers must not touch the object after a return of 0.
    const std::uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

Buffer::Buffer(const Kind kind, const std::uint32_t size, const bool is32BitIndices)
    : m_kind(kind)
    , m_size(size)
    , m_32BitIndices(is32BitIndices)
{
    GL::GenBuffers(1, &m_name);
    // The copy-write target takes no part in drawing, so binding here leaves the vertex and index
    // buffer bindings alone.
    GL::BindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    GL::BufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_STATIC_DRAW);
}

Buffer::~Buffer()
{
    if (HasContext() && m_name)
        GL::DeleteBuffers(1, &m_name);
}

void* Buffer::Lock(const std::uint32_t offset, std::uint32_t size, const bool readOnly)
{
    // The offset is checked first so that m_size - offset below cannot wrap. With 100 bytes and
    // offset 40, size 0 becomes a 60-byte lock and size 61 fails; offset 100 fails because nothing
    // is left.
    if (m_locked || offset > m_size)
        return nullptr;
    if (size == 0)
        size = m_size - offset;
    if (size > m_size - offset || size == 0)
        return nullptr;
    m_staging.resize(size);
    GL::BindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    // The range is read even for a writing lock, so bytes the caller leaves untouched go back
    // unchanged at Unlock.
    GL::GetBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, m_staging.data());
    m_lockOffset = offset;
    m_locked = true;
    m_lockReadOnly = readOnly;
    return m_staging.data();
}

void Buffer::Unlock()
{
    if (!m_locked)
        return;
    if (!m_lockReadOnly) {
        // Binds again, since another buffer may have taken this target after Lock.
        GL::BindBuffer(GL_COPY_WRITE_BUFFER, m_name);
        GL::BufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, static_cast<GLsizeiptr>(m_staging.size()),
                          m_staging.data());
    }
    m_locked = false;
    // The pointer from Lock is invalid from here on. Clearing alone would keep the capacity;
    // shrink_to_fit asks for the memory back.
    m_staging.clear();
    m_staging.shrink_to_fit();
}

Texture::Texture(const Type type, const std::uint32_t width, const std::uint32_t height, const std::uint32_t depth,
                 std::uint32_t levels, const std::uint32_t format, const bool renderTarget, const bool srgb,
                 const bool srgbStorage)
    : m_type(type)
    , m_width(std::max(width, 1u))
    , m_height(std::max(height, 1u))
    , m_depth(std::max(depth, 1u))
    , m_levels(levels)
    , m_format(format)
    , m_renderTarget(renderTarget)
    , m_srgb(srgb)
    , m_srgbStorage(srgbStorage)
{
    // Counts the halvings from the longest side down to 1: 256 x 64 runs 256, 128 and so on to 1,
    // which is 9 levels. Depth counts only for volumes. A request for 0 levels, or for more than
    // the chain has, becomes the full chain.
    std::uint32_t fullChain = 1;
    for (std::uint32_t size = std::max({m_width, m_height, type == Type::Volume ? m_depth : 1u}); size > 1; size >>= 1)
        ++fullChain;
    if (m_levels == 0 || m_levels > fullChain)
        m_levels = fullChain;

    GLFormat gl;
    GetGLFormat(format, gl);
    // sRGB storage needs a matching internal format. Without one, or without the request for it,
    // both flags are cleared, so m_srgb is set only together with m_srgbStorage.
    const GLenum srgbInternalFormat = GetSrgbInternalFormat(gl.internalFormat);
    if (m_srgbStorage && srgbInternalFormat)
        gl.internalFormat = srgbInternalFormat;
    else
        m_srgb = m_srgbStorage = false;
    m_internalFormat = gl.internalFormat;
    const FormatInfo info = GetFormatInfo(format);
    GL::GenTextures(1, &m_name);
    GL::ActiveTexture(ScratchUnit);
    const GLenum target = GetTarget();
    GL::BindTexture(target, m_name);
    GL::TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects a chain up to level 1000 by default; without this limit a shortened chain would
    // count as incomplete under mipmap filtering.
    GL::TexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_levels - 1));
    if (!info.depth)
        GL::TexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    // Every level of each face gets its storage now, without data, so later uploads can replace
    // contents in place.
    const std::uint32_t faces = type == Type::Cube ? 6 : 1;
    for (std::uint32_t level = 0; level < m_levels; ++level) {
        const std::uint32_t w = GetWidth(level);
        const std::uint32_t h = GetHeight(level);
        for (std::uint32_t face = 0; face < faces; ++face) {
            const GLenum faceTarget = GetFaceTarget(face);
            if (type == Type::Volume) {
                // A compressed level must state its exact byte count, here the size of one slice
                // times the slices left at this level.
                if (info.compressed)
                    GL::CompressedTexImage3D(target, level, gl.internalFormat, w, h, GetDepth(level), 0,
                                             GetLevelSize(format, w, h) * GetDepth(level), nullptr);
                else
                    GL::TexImage3D(target, level, gl.internalFormat, w, h, GetDepth(level), 0, gl.format, gl.type,
                                   nullptr);
            } else if (info.compressed) {
                GL::CompressedTexImage2D(faceTarget, level, gl.internalFormat, w, h, 0, GetLevelSize(format, w, h),
                                         nullptr);
            } else {
                GL::TexImage2D(faceTarget, level, gl.internalFormat, w, h, 0, gl.format, gl.type, nullptr);
            }
        }
    }
}

Texture::~Texture()
{
    if (HasContext() && m_name)
        GL::DeleteTextures(1, &m_name);
}

std::uint32_t Texture::GetWidth(const std::uint32_t level) const
{
    return LevelDimension(m_width, level);
}

std::uint32_t Texture::GetHeight(const std::uint32_t level) const
{
    return LevelDimension(m_height, level);
}

std::uint32_t Texture::GetDepth(const std::uint32_t level) const
{
    // Other types report 1, so size sums can multiply by depth without a special case.
    return m_type == Type::Volume ? LevelDimension(m_depth, level) : 1;
}

std::uint32_t Texture::GetTarget() const
{
    switch (m_type) {
    case Type::Volume: return GL_TEXTURE_3D;
    case Type::Cube: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_2D;
    }
}

std::uint32_t Texture::GetFaceTarget(const std::uint32_t face) const
{
    // The six face targets are consecutive values, so face 0 is +X and face 5 is -Z.
    return m_type == Type::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GetTarget();
}

Surface* Texture::GetSurfaceLevel(const std::uint32_t level)
{
    if (level >= m_levels || m_type != Type::Texture2D)
        return nullptr;
    // The new surface takes its own reference to this texture, which keeps the texture alive after
    // the caller lets go of it.
    return new Surface(this, level);
}

void* Texture::LockLevel(const std::uint32_t level, const std::uint32_t face, const bool readOnly,
                         std::uint32_t& pitch)
{
    if (m_locked || level >= m_levels || face >= (m_type == Type::Cube ? 6u : 1u))
        return nullptr;
    GLFormat gl;
    if (!GetGLFormat(m_format, gl))
        return nullptr;
    const FormatInfo info = GetFormatInfo(m_format);
    const std::uint32_t size = GetLevelSize(m_format, GetWidth(level), GetHeight(level)) * GetDepth(level);
    // For a volume the block spans all slices of the level. Depth formats are not read back: the
    // caller sees the zeros written here, and UploadLevel refuses the data at unlock.
    m_staging.assign(size, 0);
    GL::ActiveTexture(ScratchUnit);
    GL::BindTexture(GetTarget(), m_name);
    if (info.compressed)
        GL::GetCompressedTexImage(GetFaceTarget(face), level, m_staging.data());
    else if (!info.depth)
        GL::GetTexImage(GetFaceTarget(face), level, gl.format, gl.type, m_staging.data());
    pitch = GetRowPitch(m_format, GetWidth(level));
    m_lockLevel = level;
    m_lockFace = face;
    m_locked = true;
    m_lockReadOnly = readOnly;
    return m_staging.data();
}

void Texture::UnlockLevel()
{
    if (!m_locked)
        return;
    if (!m_lockReadOnly)
        UploadLevel(m_lockLevel, m_lockFace, m_staging.data(), static_cast<std::uint32_t>(m_staging.size()));
    m_locked = false;
    m_staging.clear();
    m_staging.shrink_to_fit();
}

bool Texture::UploadLevel(const std::uint32_t level, const std::uint32_t face, const void* const data,
                          const std::uint32_t size)
{
    GLFormat gl;
    if (level >= m_levels || !GetGLFormat(m_format, gl))
        return false;
    const FormatInfo info = GetFormatInfo(m_format);
    const std::uint32_t w = GetWidth(level);
    const std::uint32_t h = GetHeight(level);
    const std::uint32_t d = GetDepth(level);
    // Extra bytes are ignored, but too few are refused before GL can read past the end of the
    // data.
    if (size < GetLevelSize(m_format, w, h) * d || info.depth)
        return false;
    // Compressed uploads must name the format the storage really has, which may be the sRGB
    // variant chosen in the constructor and not the one GetGLFormat returns.
    gl.internalFormat = m_internalFormat;
    GL::ActiveTexture(ScratchUnit);
    GL::BindTexture(GetTarget(), m_name);
    if (m_type == Type::Volume) {
        // A compressed volume level is specified anew as a whole, with the same size and format
        // the constructor gave it.
        if (info.compressed)
            GL::CompressedTexImage3D(GL_TEXTURE_3D, level, gl.internalFormat, w, h, d, 0,
                                     GetLevelSize(m_format, w, h) * d, data);
        else
            GL::TexSubImage3D(GL_TEXTURE_3D, level, 0, 0, 0, w, h, d, gl.format, gl.type, data);
    } else if (info.compressed) {
        GL::CompressedTexSubImage2D(GetFaceTarget(face), level, 0, 0, w, h, gl.internalFormat,
                                    GetLevelSize(m_format, w, h), data);
    } else {
        GL::TexSubImage2D(GetFaceTarget(face), level, 0, 0, w, h, gl.format, gl.type, data);
    }
    return true;
}

Surface::Surface(Texture* const texture, const std::uint32_t level)
    : m_texture(texture)
    , m_level(level)
    , m_width(texture->GetWidth(level))
    , m_height(texture->GetHeight(level))
    , m_format(texture->GetFormat())
{
    // Balanced by the Release in the destructor.
    texture->AddRef();
}

Surface::Surface(const std::uint32_t width, const std::uint32_t height, const std::uint32_t format,
                 const bool srgbStorage)
    : m_width(std::max(width, 1u))
    , m_height(std::max(height, 1u))
    , m_format(format)
{
    GLFormat gl;
    GetGLFormat(format, gl);
    // A format without an sRGB counterpart keeps its linear storage.
    if (srgbStorage && GetSrgbInternalFormat(gl.internalFormat))
        gl.internalFormat = GetSrgbInternalFormat(gl.internalFormat);
    GL::GenRenderbuffers(1, &m_renderbuffer);
    GL::BindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
    GL::RenderbufferStorage(GL_RENDERBUFFER, gl.internalFormat, m_width, m_height);
}

Surface::~Surface()
{
    // The reference is dropped with or without a context; the texture makes its own check if this
    // was the last one.
    if (m_texture)
        m_texture->Release();
    if (HasContext() && m_renderbuffer)
        GL::DeleteRenderbuffers(1, &m_renderbuffer);
}

bool Surface::IsDepthStencil() const
{
    return GetFormatInfo(m_format).depth;
}

// Copies the elements, so the caller's array may go away afterwards. The count is explicit; no end
// marker is looked for.
VertexDeclaration::VertexDeclaration(const VertexElement* const elements, const std::uint32_t count)
    : m_elements(elements, elements + count)
{
}

Program* Program::Adopt(const std::uint32_t name)
{
    // The new object deletes the GL program along with itself, so the caller must not delete the
    // name. Both locations stay at -1 here.
    Program* const program = new Program();
    program->m_name = name;
    return program;
}

bool Program::GetBinary(std::uint32_t& format, std::vector<std::uint8_t>& bytes) const
{
    // Cleared first, so every failure leaves format 0 and no bytes.
    format = 0;
    bytes.clear();
    if (!HasContext() || !m_name || !GL::GetProgramBinary)
        return false;
    GLint length = 0;
    GL::GetProgramiv(m_name, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return false;
    bytes.resize(static_cast<std::size_t>(length));
    // Drops errors left by earlier calls, so the check below sees only those of GetProgramBinary.
    GL::ClearErrors();
    GLsizei written = 0;
    GLenum binaryFormat = 0;
    GL::GetProgramBinary(m_name, length, &written, &binaryFormat, bytes.data());
    if (GL::GetError() != GL_NO_ERROR || written <= 0) {
        bytes.clear();
        return false;
    }
    // The driver may write fewer bytes than the length it announced.
    bytes.resize(static_cast<std::size_t>(written));
    format = binaryFormat;
    return true;
}

Program::~Program()
{
    if (HasContext() && m_name)
        GL::DeleteProgram(m_name);
}

} // namespace Kestrum::Gfx
