/*
 * Puts a Direct3D 9 style device on top of one OpenGL 3.3 core context made through SDL. Setters
 * keep the state in Direct3D terms in the device's tables, and the Apply functions translate it to
 * OpenGL. Framebuffer attachments and vertex attributes wait until a draw needs them: Draw runs
 * BindFramebuffer, SetPassUniforms and BindAttributes before issuing the call. Rendering goes into
 * an offscreen back buffer that Present blits to the window. Create must succeed before anything
 * can be drawn, and Destroy must run while the context is still usable, since the held objects are
 * released there.
 */
#include "platform/gfx/GfxDevice.h"

#include "platform/gfx/GLApi.h"
#include "platform/gfx/GLFormats.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum::Gfx {

namespace {

// The one device that owns a context. Create sets it once the context has passed its checks and
// refuses to run while another device holds it; Destroy clears it.
Device* g_current = nullptr;

// Tokens of GL_EXT_texture_sRGB_decode. They are used as sampler parameters, and only while
// m_srgbDecoding says the extension is there.
constexpr GLenum TextureSrgbDecode = 0x8A48;
constexpr GLenum SrgbDecode = 0x8A49;
constexpr GLenum SrgbSkipDecode = 0x8A4A;

// Where Present puts the back buffer in the window's drawable, top-left origin: all of it, stretched.
struct PresentRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Present and WindowToBackBuffer both take the rectangle from here, so the picture and the mapping
// of window positions stay in step. A change of layout, such as bars at the sides, belongs here
// and not in either caller.
PresentRect GetPresentRect(const int drawableWidth, const int drawableHeight)
{
    return PresentRect{0, 0, drawableWidth, drawableHeight};
}

// Some states carry a float in their 32 bits, so the bits are copied and not converted: 0x3F800000
// gives 1.0. The memcpy avoids reading an integer through a float pointer, which C++ leaves
// undefined.
float BitsToFloat(const std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void ArgbToFloats(const std::uint32_t argb, float out[4])
{
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

// Values outside the known set compare as Always, so a bad value lets everything pass instead of
// raising an OpenGL error.
GLenum ToGLCompare(const std::uint32_t compare)
{
    switch (compare) {
    case Compare::Never: return GL_NEVER;
    case Compare::Less: return GL_LESS;
    case Compare::Equal: return GL_EQUAL;
    case Compare::LessEqual: return GL_LEQUAL;
    case Compare::Greater: return GL_GREATER;
    case Compare::NotEqual: return GL_NOTEQUAL;
    case Compare::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The two Both factors give just the source half here; ApplyBlend picks the matching destination
// factor before it calls this. Unknown values become GL_ONE.
GLenum ToGLBlend(const std::uint32_t blend)
{
    switch (blend) {
    case Blend::Zero: return GL_ZERO;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
    case Blend::BothSrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
    case Blend::BothInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum ToGLBlendOp(const std::uint32_t op)
{
    switch (op) {
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// The names cross over: OpenGL's plain GL_INCR and GL_DECR stop at the ends of the range, so they
// serve the saturating operations, while the _WRAP forms serve Incr and Decr.
GLenum ToGLStencilOp(const std::uint32_t op)
{
    switch (op) {
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// OpenGL 3.3 core has no mode that mirrors once, so MirrorOnce is clamped to the edge. Unknown
// values, zero among them, repeat.
GLenum ToGLAddress(const std::uint32_t address)
{
    switch (address) {
    case TextureAddress::Mirror: return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp:
    case TextureAddress::MirrorOnce: return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// The fallback to triangles has to agree with the one in VertexCountFor, because Draw combines the
// results of both.
GLenum ToGLPrimitive(const std::uint32_t type)
{
    switch (type) {
    case Primitive::PointList: return GL_POINTS;
    case Primitive::LineList: return GL_LINES;
    case Primitive::LineStrip: return GL_LINE_STRIP;
    case Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Primitive::TriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Turns a primitive count into the vertex or index count OpenGL expects. Four triangles need 12
// vertices as a list but 6 as a strip or fan. Zero primitives still give 1 or 2 for strips and
// fans, which is why Draw tests the primitive count itself.
std::uint32_t VertexCountFor(const std::uint32_t type, const std::uint32_t primitives)
{
    switch (type) {
    case Primitive::PointList: return primitives;
    case Primitive::LineList: return primitives * 2;
    case Primitive::LineStrip: return primitives + 1;
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan: return primitives + 2;
    default: return primitives * 3;
    }
}

// The attribute location each usage is fed to; shaders declare their inputs at these locations.
std::int32_t AttributeLocation(const std::uint32_t usage, const std::uint32_t index)
{
    // Locations stay within 0 to 15, the range BindAttributes keeps in its bit mask. Colours 0 and
    // 1 take 4 and 5, texture coordinates 0 to 7 take 8 to 15, so TexCoord 3 lands on 11. A result
    // of -1 means the element is not fed to the shader. Usages that ignore the index map every
    // index to the same location, and BindAttributes then keeps the first one.
    switch (usage) {
    case DeclUsage::Position: return index == 0 ? 0 : -1;
    case DeclUsage::BlendWeight: return 1;
    case DeclUsage::BlendIndices: return 2;
    case DeclUsage::Normal: return 3;
    case DeclUsage::Color: return index < 2 ? 4 + static_cast<std::int32_t>(index) : -1;
    case DeclUsage::Tangent: return 6;
    case DeclUsage::Binormal: return 7;
    case DeclUsage::TexCoord: return index < 8 ? 8 + static_cast<std::int32_t>(index) : -1;
    default: return -1;
    }
}

// The size, type and normalized arguments of glVertexAttribPointer for one declaration type.
struct AttributeForm {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

// Returns false for types without an OpenGL form and leaves the output untouched; BindAttributes
// skips such elements.
bool GetAttributeForm(const std::uint32_t declType, AttributeForm& form)
{
    switch (declType) {
    case DeclType::Float1: form = {1, GL_FLOAT, GL_FALSE}; return true;
    case DeclType::Float2: form = {2, GL_FLOAT, GL_FALSE}; return true;
    case DeclType::Float3: form = {3, GL_FLOAT, GL_FALSE}; return true;
    case DeclType::Float4: form = {4, GL_FLOAT, GL_FALSE}; return true;
    // The colour is a packed ARGB value whose bytes lie in memory as blue, green, red, alpha.
    // GL_BGRA in place of a size makes OpenGL swap them back, and it demands normalized unsigned
    // bytes here.
    case DeclType::Color: form = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    // Not normalized, so a byte of 255 reaches the shader as 255.0; the UByte4N form below
    // delivers 1.0 for the same byte.
    case DeclType::UByte4: form = {4, GL_UNSIGNED_BYTE, GL_FALSE}; return true;
    case DeclType::Short2: form = {2, GL_SHORT, GL_FALSE}; return true;
    case DeclType::Short4: form = {4, GL_SHORT, GL_FALSE}; return true;
    case DeclType::UByte4N: form = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case DeclType::Short2N: form = {2, GL_SHORT, GL_TRUE}; return true;
    case DeclType::Short4N: form = {4, GL_SHORT, GL_TRUE}; return true;
    case DeclType::UShort2N: form = {2, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    case DeclType::UShort4N: form = {4, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    // The packed 10-bit types must be declared with four components even when the shader reads
    // three. UDec3 delivers whole numbers up to 1023, Dec3N values from -1 to 1.
    case DeclType::UDec3: form = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE}; return true;
    case DeclType::Dec3N: form = {4, GL_INT_2_10_10_10_REV, GL_TRUE}; return true;
    case DeclType::Float16x2: form = {2, GL_HALF_FLOAT, GL_FALSE}; return true;
    case DeclType::Float16x4: form = {4, GL_HALF_FLOAT, GL_FALSE}; return true;
    default: return false;
    }
}

// Makes a slot hold its own reference to an object. The new object gains its reference before the
// old one loses its own, so an object kept alive only through the old one cannot vanish in
// between. Null on either side is allowed, and binding the same object again changes no count.
template <typename T>
void Rebind(T*& slot, T* const object)
{
    if (slot == object)
        return;
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

} // namespace

// Lists the modes of the first display. The list is empty until SDL's video subsystem runs, and a
// mode SDL cannot describe is left out instead of ending the list.
std::vector<DisplayMode> GetDisplayModes()
{
    std::vector<DisplayMode> modes;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return modes;
    // SDL returns a negative count on failure, in which case the loop does not run.
    const int count = SDL_GetNumDisplayModes(0);
    for (int index = 0; index < count; ++index) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, index, &mode) != 0)
            continue;
        // The format is reported as X8R8G8B8 whatever SDL's pixel format is. A negative refresh
        // rate becomes 0 before the cast, which would otherwise turn it into a huge number.
        modes.push_back({static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h),
                         static_cast<std::uint32_t>(std::max(mode.refresh_rate, 0)), Format::X8R8G8B8});
    }
    return modes;
}

// Returns false and leaves the output untouched when video is not initialised or SDL cannot tell
// the mode.
bool GetDesktopDisplayMode(DisplayMode& out)
{
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    out = {static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h),
           static_cast<std::uint32_t>(std::max(mode.refresh_rate, 0)), Format::X8R8G8B8};
    return true;
}

const char* GetRendererName()
{
    // The function pointer is tested as well as the device, since it is filled at run time.
    // Callers get an empty string instead of null in each failing case.
    if (!g_current || !GL::GetString)
        return "";
    const GLubyte* const name = GL::GetString(GL_RENDERER);
    return name ? reinterpret_cast<const char*>(name) : "";
}

const char* GetDriverVersion()
{
    if (!g_current || !GL::GetString)
        return "";
    const GLubyte* const version = GL::GetString(GL_VERSION);
    return version ? reinterpret_cast<const char*>(version) : "";
}

// An empty list means program binaries cannot be used: the device is not created, the driver lacks
// the entry points, or it offers no format. The entry points are not part of OpenGL 3.3 core, so
// they can be absent on a device that otherwise works.
std::vector<std::uint32_t> Device::GetProgramBinaryFormats() const
{
    std::vector<std::uint32_t> formats;
    if (!IsCreated() || !GL::GetProgramBinary || !GL::ProgramBinary)
        return formats;
    // The count has to be asked first, because the second query writes that many values into the
    // array.
    GLint count = 0;
    GL::GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    if (count <= 0)
        return formats;
    std::vector<GLint> values(static_cast<std::size_t>(count));
    GL::GetIntegerv(GL_PROGRAM_BINARY_FORMATS, values.data());
    for (const GLint value : values)
        formats.push_back(static_cast<std::uint32_t>(value));
    return formats;
}

// Returns null when the driver refuses the binary, which is an ordinary result: drivers may reject
// binaries made by another driver version or on other hardware. Callers need another way to get
// the program.
Program* Device::CreateProgramFromBinary(const std::uint32_t format, const void* const data, const std::uint32_t size)
{
    // The length is passed as a signed GLsizei, so sizes above 0x7FFFFFFF are refused before the
    // cast could make them negative.
    if (!HoldsContext() || !GL::ProgramBinary || !data || size == 0 || size > 0x7FFFFFFFu)
        return nullptr;
    const GLuint name = GL::CreateProgram();
    GL::ProgramBinary(name, format, data, static_cast<GLsizei>(size));
    GLint linked = GL_FALSE;
    GL::GetProgramiv(name, GL_LINK_STATUS, &linked);
    // A refused binary may also leave GL_INVALID_ENUM (unknown format) behind.
    GL::ClearErrors();
    // After a refusal the program name still exists and has to be deleted here. On success it goes
    // to Program::Adopt.
    if (!linked) {
        GL::DeleteProgram(name);
        return nullptr;
    }
    return Program::Adopt(name);
}

// True when this device's context is the current one on the calling thread; SDL tracks the current
// context per thread. The Create functions that make OpenGL objects check this first, because
// OpenGL calls act on whichever context is current.
bool Device::HoldsContext() const
{
    return m_context && SDL_GL_GetCurrentContext() == m_context;
}

Device* Device::GetCurrent()
{
    return g_current;
}

Device::~Device()
{
    Destroy();
}

// Replaces whatever this device held before, even if the new attempt then fails. On failure it
// fills the error text, returns false and leaves the device without a context.
bool Device::Create(void* const nativeWindow, const std::uint32_t backBufferWidth,
                    const std::uint32_t backBufferHeight, const bool vsync, std::string& error)
{
    // Runs before the test of g_current, so calling Create again on the same device works and only
    // a different device is refused.
    Destroy();
    if (g_current) {
        error = "another graphics device exists";
        return false;
    }
    if (!nativeWindow) {
        error = "there is no window to draw into";
        return false;
    }
    SDL_Window* const window = static_cast<SDL_Window*>(nativeWindow);
    // SDL can make a context only for a window created with the OpenGL flag, and the flag cannot
    // be added here.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        error = std::string("the window cannot show OpenGL drawing on the video driver \"") +
                (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") + "\"";
        return false;
    }
    // SDL reads these attributes while it creates the context, so they have to be set before that
    // call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    // Function loading needs a current context, which SDL_GL_CreateContext has just provided. On
    // failure the text names the function that was not found.
    const char* missing = nullptr;
    if (!GL::Load(missing)) {
        error = std::string("the OpenGL driver lacks ") + missing;
        SDL_GL_DeleteContext(context);
        return false;
    }
    GLint major = 0;
    GLint minor = 0;
    GL::GetIntegerv(GL_MAJOR_VERSION, &major);
    GL::GetIntegerv(GL_MINOR_VERSION, &minor);
    // Checks what the driver really gave, whatever was asked for: 3.2 is refused, 3.3 and 4.0
    // pass.
    if (major < 3 || (major == 3 && minor < 3)) {
        error = "the OpenGL context is older than 3.3";
        SDL_GL_DeleteContext(context);
        return false;
    }
    // From here on the device owns the context, and Destroy cleans up. The failures above had to
    // delete the context themselves, because Destroy returns at once while m_context is null.
    m_context = context;
    m_window = window;
    g_current = this;

    // Has to be known before ResetBackBuffer and the texture functions run, since they pass it on
    // when they create surfaces and textures.
    m_srgbDecoding = GL::HasExtension("GL_EXT_texture_sRGB_decode");
    // Zero stands for a driver without anisotropic filtering; with the extension the value is at
    // least 1. ApplySampler relies on that difference.
    m_maxAnisotropy = 0;
    if (GL::HasExtension("GL_EXT_texture_filter_anisotropic") || GL::HasExtension("GL_ARB_texture_filter_anisotropic")) {
        GLint largest = 0;
        GL::GetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &largest);
        m_maxAnisotropy = static_cast<std::uint32_t>(std::max(largest, 1));
    }
    m_anisotropyReported = false;
    // Vertex stages write the point size; point coordinates start at the top row, as surfaces do.
    GL::Enable(GL_PROGRAM_POINT_SIZE);
    GL::PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);

    // Rows are packed without padding. With OpenGL's default alignment of 4, a row of three
    // one-byte pixels would be expected to take 4 bytes, and tightly packed data would be read
    // askew.
    GL::PixelStorei(GL_PACK_ALIGNMENT, 1);
    GL::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GL::GenFramebuffers(1, &m_framebuffer);
    GL::GenFramebuffers(1, &m_readFramebuffer);
    // A core context draws only with a vertex array bound. This one stays bound for the life of
    // the device, and m_enabledAttributes mirrors which of its arrays are switched on.
    GL::GenVertexArrays(1, &m_vertexArray);
    GL::BindVertexArray(m_vertexArray);
    GL::GenBuffers(1, &m_upVertexBuffer);
    GL::GenBuffers(1, &m_upIndexBuffer);
    // One sampler object per texture slot: MaxStages ordinary stages, then four vertex texture
    // stages, numbered as StageSlot does. They are bound once here and override the textures' own
    // sampling parameters, so SetTexture has no filter settings to send.
    GL::GenSamplers(MaxStages + 4, m_samplers);
    for (std::uint32_t slot = 0; slot < MaxStages + 4; ++slot)
        GL::BindSampler(slot, m_samplers[slot]);
    SetSwapInterval(vsync);
    if (!ResetBackBuffer(backBufferWidth, backBufferHeight)) {
        error = "the back buffer could not be made";
        Destroy();
        return false;
    }
    // Comes last because it sends states to the context and the samplers made above.
    // ResetBackBuffer has already applied some states from the old table; this brings OpenGL and
    // the table together.
    ApplyDefaultStates();
    return true;
}

// Does nothing without a context, so it may be called repeatedly, and the destructor may follow an
// explicit call.
void Device::Destroy()
{
    if (!m_context)
        return;
    // The references are dropped while the context still exists, since freeing an OpenGL object
    // needs one. An object that someone else still references outlives this step.
    for (Surface*& target : m_renderTargets)
        SafeRelease(target);
    SafeRelease(m_depthStencil);
    SafeRelease(m_backBuffer);
    for (Texture*& texture : m_textures)
        SafeRelease(texture);
    for (Stream& stream : m_streams) {
        SafeRelease(stream.buffer);
        // Clears the offset, stride and frequency as well, so a later Create starts with fresh
        // streams.
        stream = Stream();
    }
    SafeRelease(m_indices);
    SafeRelease(m_declaration);
    SafeRelease(m_program);
    GL::DeleteSamplers(MaxStages + 4, m_samplers);
    GL::DeleteBuffers(1, &m_upVertexBuffer);
    GL::DeleteBuffers(1, &m_upIndexBuffer);
    GL::DeleteVertexArrays(1, &m_vertexArray);
    GL::DeleteFramebuffers(1, &m_framebuffer);
    GL::DeleteFramebuffers(1, &m_readFramebuffer);
    // Names from this context mean nothing in the next one, so none are kept.
    m_framebuffer = m_readFramebuffer = m_vertexArray = m_upVertexBuffer = m_upIndexBuffer = 0;
    std::memset(m_samplers, 0, sizeof(m_samplers));
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    m_context = nullptr;
    m_window = nullptr;
    // A new vertex array starts with its attributes disabled and a new framebuffer starts empty.
    // Both records must say so, or the next device would skip enabling arrays and attaching
    // targets.
    m_enabledAttributes = 0;
    m_framebufferDirty = true;
    if (g_current == this)
        g_current = nullptr;
}

// Makes a back buffer of the given size, at least 1 by 1, and fills it with black. Returns false
// without a context or when the driver finds the framebuffer incomplete; in the second case the
// new surface is in place all the same.
bool Device::ResetBackBuffer(const std::uint32_t width, const std::uint32_t height)
{
    if (!m_context)
        return false;
    Surface* const backBuffer = new Surface(std::max(width, 1u), std::max(height, 1u), Format::X8R8G8B8, m_srgbDecoding);
    // Decided before the old back buffer is released, while the pointers can still be compared.
    // Another surface set as target 0 stays bound across the reset.
    const bool wasBound = m_renderTargets[0] == nullptr || m_renderTargets[0] == m_backBuffer;
    SafeRelease(m_backBuffer);
    m_backBuffer = backBuffer;
    // Target 0 holds a reference of its own to the back buffer, apart from the one in
    // m_backBuffer. Rebinding drops the reference to the old surface.
    if (wasBound)
        Rebind(m_renderTargets[0], m_backBuffer);
    m_framebufferDirty = true;

    // A new back buffer starts black.
    GL::BindFramebuffer(GL_FRAMEBUFFER, m_readFramebuffer);
    GL::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backBuffer->m_renderbuffer);
    // Asked while the surface is attached; once it is detached below, the framebuffer would no
    // longer answer for it.
    const bool complete = GL::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // An OpenGL clear obeys the scissor test and the colour masks, so both are opened to let the
    // black reach every pixel and channel.
    GL::Disable(GL_SCISSOR_TEST);
    GL::Disable(GL_FRAMEBUFFER_SRGB);
    GL::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GL::ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    GL::Clear(GL_COLOR_BUFFER_BIT);
    GL::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    // Sends the masks and the sRGB switch from the state table again, since the clear above
    // overrode them in OpenGL but not in the table.
    ApplyColorMasks();
    ApplySrgbWrite();
    SetViewport(0, 0, m_backBuffer->GetWidth(), m_backBuffer->GetHeight(), 0.0f, 1.0f);
    if (wasBound)
        SetScissorRect(0, 0, m_backBuffer->GetWidth(), m_backBuffer->GetHeight());
    return complete;
}

std::uint32_t Device::GetBackBufferWidth() const
{
    return m_backBuffer ? m_backBuffer->GetWidth() : 0;
}

std::uint32_t Device::GetBackBufferHeight() const
{
    return m_backBuffer ? m_backBuffer->GetHeight() : 0;
}

// Adds a reference that the caller must release. GetRenderTarget and GetTexture differ: they
// return the pointer without adding one.
Surface* Device::GetBackBuffer()
{
    if (m_backBuffer)
        m_backBuffer->AddRef();
    return m_backBuffer;
}

// Has an effect only once a context exists; the setting is not remembered for a later one. With
// vsync the swap waits for one screen refresh.
void Device::SetSwapInterval(const bool vsync)
{
    if (m_context)
        SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

// Copies the back buffer into the window and swaps. The blit, not the swap, does the scaling, so
// the back buffer may have another size than the window, and its contents stay in place after the
// call.
std::uint32_t Device::Present()
{
    if (!m_context || !m_backBuffer)
        return Result::InvalidCall;
    int drawableWidth = 0;
    int drawableHeight = 0;
    // The size is asked at each Present, so a resized window is followed without a reset of the
    // back buffer.
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &drawableWidth, &drawableHeight);
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    GL::FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backBuffer->m_renderbuffer);
    GL::ReadBuffer(GL_COLOR_ATTACHMENT0);
    GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A blit is cut by the scissor test, and sRGB encoding could change the colours, so both are
    // off for the copy and restored below.
    GL::Disable(GL_SCISSOR_TEST);
    GL::Disable(GL_FRAMEBUFFER_SRGB);
    // The back buffer keeps its top row first; the window's first row is its bottom one.
    const PresentRect shown = GetPresentRect(drawableWidth, drawableHeight);
    // The destination runs from its high edge to its low one, which turns the picture over. In a
    // drawable 1080 pixels high, y goes from 1080 to 0, so source row 0 ends up at the top.
    GL::BlitFramebuffer(0, 0, static_cast<GLint>(m_backBuffer->GetWidth()), static_cast<GLint>(m_backBuffer->GetHeight()),
                        shown.x, drawableHeight - shown.y, shown.x + shown.width,
                        drawableHeight - shown.y - shown.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Detached so that this framebuffer does not keep hold of a back buffer that may later be
    // replaced.
    GL::FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
    ApplyScissor();
    ApplySrgbWrite();
    // The window's framebuffer is bound for drawing now. Without this mark the next draw would go
    // there instead of into the render targets.
    m_framebufferDirty = true;
    ++m_presentCount;
    return Result::Ok;
}

// Takes a position in window coordinates to back buffer pixels. With an 800 wide window, a 1600
// pixel drawable and a 640 wide back buffer, x = 400 becomes 800 and then 320. Results are not
// clamped, so a point outside the window lies outside the back buffer too. On false the outputs
// are untouched.
bool Device::WindowToBackBuffer(const float windowX, const float windowY, float& x, float& y) const
{
    if (!m_context || !m_backBuffer)
        return false;
    SDL_Window* const window = static_cast<SDL_Window*>(m_window);
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    const PresentRect shown = GetPresentRect(drawableWidth, drawableHeight);
    // These sizes are divisors below; a window without area has no mapping.
    if (windowWidth <= 0 || windowHeight <= 0 || shown.width <= 0 || shown.height <= 0)
        return false;
    // Window points to drawable pixels (they differ on high-density displays), then into the back buffer.
    const float drawableX = windowX * static_cast<float>(drawableWidth) / static_cast<float>(windowWidth);
    const float drawableY = windowY * static_cast<float>(drawableHeight) / static_cast<float>(windowHeight);
    x = (drawableX - static_cast<float>(shown.x)) * static_cast<float>(m_backBuffer->GetWidth()) /
        static_cast<float>(shown.width);
    y = (drawableY - static_cast<float>(shown.y)) * static_cast<float>(m_backBuffer->GetHeight()) /
        static_cast<float>(shown.height);
    return true;
}

// Brings the OpenGL framebuffer in line with the chosen targets. SetRenderTarget and
// SetDepthStencilSurface merely mark it dirty, so several changes before a draw cost one update.
// Code that binds another framebuffer for drawing has to set m_framebufferDirty, because a clean
// mark makes this return without binding anything.
bool Device::BindFramebuffer()
{
    if (!m_context)
        return false;
    if (!m_framebufferDirty)
        return true;
    GL::BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // Slots without a surface stay GL_NONE, so shader outputs to them are dropped.
    GLenum drawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (std::uint32_t index = 0; index < 4; ++index) {
        const Surface* const surface = m_renderTargets[index];
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + index;
        // A surface is either one level of a texture or has a renderbuffer of its own, and the two
        // are attached through different calls. The other kind is detached first.
        if (surface && surface->m_texture) {
            GL::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
            GL::FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, surface->m_texture->GetName(),
                                     static_cast<GLint>(surface->m_level));
            drawBuffers[index] = attachment;
        } else if (surface) {
            GL::FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            GL::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, surface->m_renderbuffer);
            drawBuffers[index] = attachment;
        } else {
            GL::FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            GL::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        }
    }
    // Clearing the combined attachment empties both depth and stencil. Without it, going from a
    // depth-stencil surface to a depth-only one would leave the old stencil attached.
    GL::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (m_depthStencil) {
        GLFormat gl;
        GetGLFormat(m_depthStencil->GetFormat(), gl);
        // A format without stencil bits may be attached only as depth; using the combined point
        // for it would make the framebuffer incomplete.
        const GLenum attachment = gl.format == GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        GL::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, m_depthStencil->m_renderbuffer);
    }
    GL::DrawBuffers(4, drawBuffers);
    m_framebufferDirty = false;
    return GL::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Clears the parts named in the flags. Depth and stencil flags are ignored when no depth-stencil
// surface is set. The state table is not changed: what is overridden in OpenGL is sent again at
// the end.
std::uint32_t Device::Clear(const std::uint32_t flags, const std::uint32_t argb, const float depth,
                            const std::uint32_t stencil)
{
    if (!BindFramebuffer())
        return Result::InvalidCall;
    GLbitfield mask = 0;
    if (flags & ClearFlag::Target) {
        float colour[4];
        ArgbToFloats(argb, colour);
        GL::ClearColor(colour[0], colour[1], colour[2], colour[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & ClearFlag::ZBuffer) && m_depthStencil) {
        GL::ClearDepth(depth);
        // OpenGL's depth clear obeys the depth write mask, so the mask is opened even if
        // ZWriteEnable is off. The same holds for the stencil mask below.
        GL::DepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & ClearFlag::Stencil) && m_depthStencil) {
        GL::ClearStencil(static_cast<GLint>(stencil & 0xFF));
        GL::StencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The clear covers the viewport, and of it only the scissor rectangle while the scissor test is on, as
    // on the original device; the colour is written as given.
    std::uint32_t left = m_viewport[0];
    std::uint32_t top = m_viewport[1];
    std::uint32_t right = m_viewport[0] + m_viewport[2];
    std::uint32_t bottom = m_viewport[1] + m_viewport[3];
    // Intersects the two rectangles. A viewport from 0 to 640 and a scissor starting at 600 with
    // width 100 leave 600 to 640, so 40 columns are cleared.
    if (m_renderStates[RenderState::ScissorTestEnable]) {
        left = std::max(left, m_scissor[0]);
        top = std::max(top, m_scissor[1]);
        right = std::min(right, m_scissor[0] + m_scissor[2]);
        bottom = std::min(bottom, m_scissor[1] + m_scissor[3]);
    }
    // An OpenGL clear ignores the viewport, so the viewport is imposed through the scissor test,
    // whether or not the scissor state is on. Rectangles that do not meet give a size of 0 and
    // nothing is cleared.
    GL::Enable(GL_SCISSOR_TEST);
    GL::Disable(GL_FRAMEBUFFER_SRGB);
    GL::Scissor(static_cast<GLint>(left), static_cast<GLint>(top), static_cast<GLsizei>(right > left ? right - left : 0),
                static_cast<GLsizei>(bottom > top ? bottom - top : 0));
    if (mask)
        GL::Clear(mask);
    // From here the scissor, sRGB switch, depth mask and stencil mask return to what the state
    // table says. Dropping one of these calls would let the clear's settings leak into later
    // draws.
    ApplyScissor();
    ApplySrgbWrite();
    GL::DepthMask(m_renderStates[RenderState::ZWriteEnable] ? GL_TRUE : GL_FALSE);
    ApplyStencil();
    return Result::Ok;
}

// The values are kept even without a context. SetPassUniforms also reads the width and height at
// each draw to work out the pixel offset.
void Device::SetViewport(const std::uint32_t x, const std::uint32_t y, const std::uint32_t width,
                         const std::uint32_t height, const float minZ, const float maxZ)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    m_depthRange[0] = minZ;
    m_depthRange[1] = maxZ;
    ApplyViewport();
}

// With both parts held to 0x3FFFFFFF, an edge is at most 0x7FFFFFFE, which still fits a signed
// int. The rectangle is stored while the scissor test is off and takes effect once it is switched
// on.
void Device::SetScissorRect(const std::uint32_t x, const std::uint32_t y, const std::uint32_t width,
                            const std::uint32_t height)
{
    // Kept within what a GLsizei holds, so the sums above never wrap.
    m_scissor[0] = std::min(x, 0x3FFFFFFFu);
    m_scissor[1] = std::min(y, 0x3FFFFFFFu);
    m_scissor[2] = std::min(width, 0x3FFFFFFFu);
    m_scissor[3] = std::min(height, 0x3FFFFFFFu);
    ApplyScissor();
}

void Device::GetScissorRect(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) const
{
    x = m_scissor[0];
    y = m_scissor[1];
    width = m_scissor[2];
    height = m_scissor[3];
}

// Sends the scissor switch and rectangle from the tables. SetScissorRect and the state change use
// it, and so do Clear and Present to undo their own settings.
void Device::ApplyScissor()
{
    if (!m_context)
        return;
    if (!m_renderStates[RenderState::ScissorTestEnable]) {
        GL::Disable(GL_SCISSOR_TEST);
        return;
    }
    // Surfaces keep their top row first, so the rectangle needs no flip.
    GL::Enable(GL_SCISSOR_TEST);
    GL::Scissor(static_cast<GLint>(m_scissor[0]), static_cast<GLint>(m_scissor[1]), static_cast<GLsizei>(m_scissor[2]),
                static_cast<GLsizei>(m_scissor[3]));
}

// Besides following the state, this undoes the temporary switch-off in Clear, Present, ReadPixels
// and ResetBackBuffer.
void Device::ApplySrgbWrite()
{
    if (!m_context)
        return;
    // Encoding happens only into surfaces kept as sRGB; the others take the values as they are.
    if (m_renderStates[RenderState::SrgbWriteEnable])
        GL::Enable(GL_FRAMEBUFFER_SRGB);
    else
        GL::Disable(GL_FRAMEBUFFER_SRGB);
}

void Device::ApplyViewport()
{
    if (!m_context)
        return;
    // Surfaces keep their top row first, so the top-left origin needs no flip here.
    GL::Viewport(static_cast<GLint>(m_viewport[0]), static_cast<GLint>(m_viewport[1]),
                 static_cast<GLsizei>(m_viewport[2]), static_cast<GLsizei>(m_viewport[3]));
    GL::DepthRange(m_depthRange[0], m_depthRange[1]);
}

// Fills both state tables and then sends them to OpenGL. The tables start from zero, so only
// defaults other than zero are listed. PointSize stays 0 here, which SetPassUniforms turns into 1.
void Device::ApplyDefaultStates()
{
    std::memset(m_renderStates, 0, sizeof(m_renderStates));
    using namespace RenderState;
    for (const std::uint32_t state : {ZEnable, ZWriteEnable, LastPixel, Clipping, Lighting, ColorVertex, LocalViewer,
                                      MultisampleAntialias})
        m_renderStates[state] = 1;
    m_renderStates[FillMode] = Fill::Solid;
    m_renderStates[ShadeMode] = 2;
    m_renderStates[SrcBlend] = m_renderStates[SrcBlendAlpha] = Blend::One;
    m_renderStates[DestBlend] = m_renderStates[DestBlendAlpha] = Blend::Zero;
    m_renderStates[CullMode] = Cull::CCW;
    m_renderStates[ZFunc] = Compare::LessEqual;
    m_renderStates[AlphaFunc] = m_renderStates[StencilFunc] = m_renderStates[CcwStencilFunc] = Compare::Always;
    for (const std::uint32_t state : {StencilFail, StencilZFail, StencilPass, CcwStencilFail, CcwStencilZFail,
                                      CcwStencilPass})
        m_renderStates[state] = StencilOp::Keep;
    // All bits set: the masks let every bit through, and the blend factor is opaque white.
    for (const std::uint32_t state : {StencilMask, StencilWriteMask, TextureFactor, MultisampleMask, BlendFactor})
        m_renderStates[state] = 0xFFFFFFFFu;
    // 15 is 1 + 2 + 4 + 8, the four channel bits that ApplyColorMasks reads.
    for (const std::uint32_t state : {ColorWriteEnable, ColorWriteEnable1, ColorWriteEnable2, ColorWriteEnable3})
        m_renderStates[state] = 15;
    // Both scopes are spelled out because the using directive makes a bare BlendOp ambiguous
    // between the state and the set of operations.
    m_renderStates[RenderState::BlendOp] = m_renderStates[BlendOpAlpha] = Gfx::BlendOp::Add;
    // Starts only after the table is complete, since ApplyBlend and ApplyStencil read several
    // entries at a time.
    for (std::uint32_t index = 0; index < AllStateCount; ++index)
        ApplyRenderState(AllStates[index]);
    for (std::uint32_t slot = 0; slot < MaxStages + 4; ++slot) {
        std::uint32_t* const states = m_samplerStates[slot];
        // MipFilter stays 0, which ApplySampler treats as no mipmapping, and SrgbTexture stays 0,
        // which asks for no decoding.
        std::memset(states, 0, sizeof(m_samplerStates[slot]));
        states[SamplerState::AddressU] = states[SamplerState::AddressV] = states[SamplerState::AddressW] =
            TextureAddress::Wrap;
        states[SamplerState::MagFilter] = states[SamplerState::MinFilter] = TextureFilter::Point;
        states[SamplerState::MaxAnisotropy] = 1;
        ApplySampler(slot);
    }
}

// The value is stored as given, without a check of its meaning, and unknown values meet the
// fallbacks in the translation functions. States without an OpenGL counterpart are stored too, so
// GetRenderState returns them. Numbers from 256 up would fall outside the table and are refused.
std::uint32_t Device::SetRenderState(const std::uint32_t state, const std::uint32_t value)
{
    if (state >= 256)
        return Result::InvalidCall;
    m_renderStates[state] = value;
    ApplyRenderState(state);
    return Result::Ok;
}

std::uint32_t Device::GetRenderState(const std::uint32_t state) const
{
    return state < 256 ? m_renderStates[state] : 0;
}

// Sends one state from the table to OpenGL. Where OpenGL sets several values in one call, the
// whole group is sent again from the table, so the order in which a caller sets the members does
// not matter.
void Device::ApplyRenderState(const std::uint32_t state)
{
    if (!m_context)
        return;
    const std::uint32_t value = m_renderStates[state];
    using namespace RenderState;
    switch (state) {
    case ZEnable:
        if (value)
            GL::Enable(GL_DEPTH_TEST);
        else
            GL::Disable(GL_DEPTH_TEST);
        break;
    case ZWriteEnable: GL::DepthMask(value ? GL_TRUE : GL_FALSE); break;
    case ZFunc: GL::DepthFunc(ToGLCompare(value)); break;
    case CullMode:
        // Triangles that are clockwise on screen face front; with surfaces stored top row first they are
        // counter-clockwise to OpenGL.
        GL::FrontFace(GL_CCW);
        // Cull names the winding to remove. Clockwise triangles are the front faces here, so CW
        // removes GL_FRONT and CCW removes GL_BACK; other values switch culling off.
        if (value == Cull::CW) {
            GL::Enable(GL_CULL_FACE);
            GL::CullFace(GL_FRONT);
        } else if (value == Cull::CCW) {
            GL::Enable(GL_CULL_FACE);
            GL::CullFace(GL_BACK);
        } else {
            GL::Disable(GL_CULL_FACE);
        }
        break;
    case ScissorTestEnable: ApplyScissor(); break;
    case SrgbWriteEnable: ApplySrgbWrite(); break;
    case FillMode:
        GL::PolygonMode(GL_FRONT_AND_BACK, value == Fill::Point ? GL_POINT : value == Fill::Wireframe ? GL_LINE : GL_FILL);
        break;
    case AlphaBlendEnable:
    case SrcBlend:
    case DestBlend:
    case Gfx::RenderState::BlendOp:
    case SeparateAlphaBlendEnable:
    case SrcBlendAlpha:
    case DestBlendAlpha:
    case BlendOpAlpha: ApplyBlend(); break;
    // The factor arrives as packed ARGB and serves the blends that ToGLBlend maps to
    // GL_CONSTANT_COLOR.
    case BlendFactor: {
        float colour[4];
        ArgbToFloats(value, colour);
        GL::BlendColor(colour[0], colour[1], colour[2], colour[3]);
        break;
    }
    case ColorWriteEnable:
    case ColorWriteEnable1:
    case ColorWriteEnable2:
    case ColorWriteEnable3: ApplyColorMasks(); break;
    case StencilEnable:
    case StencilFail:
    case StencilZFail:
    case StencilPass:
    case StencilFunc:
    case StencilRef:
    case StencilMask:
    case StencilWriteMask:
    case TwoSidedStencilMode:
    case CcwStencilFail:
    case CcwStencilZFail:
    case CcwStencilPass:
    case CcwStencilFunc: ApplyStencil(); break;
    case DepthBias:
    case SlopeScaleDepthBias: {
        // Both states hold float bits and are sent together, whichever of them changed. OpenGL
        // counts the constant part in small depth steps, so it is scaled by 2 to the power of 24:
        // a bias of 0.00001 becomes about 168 steps. The slope goes through unscaled.
        const float bias = BitsToFloat(m_renderStates[DepthBias]);
        const float slope = BitsToFloat(m_renderStates[SlopeScaleDepthBias]);
        if (bias != 0.0f || slope != 0.0f) {
            GL::Enable(GL_POLYGON_OFFSET_FILL);
            GL::PolygonOffset(slope, bias * 16777216.0f);
        } else {
            GL::Disable(GL_POLYGON_OFFSET_FILL);
        }
        break;
    }
    default:
        // Fixed-function states have no meaning for shader passes; they are kept for GetRenderState. The
        // alpha test and the point states reach the programs at each draw.
        break;
    }
}

// Sends the whole blend setup from the table. It has no context check of its own;
// ApplyRenderState, its caller, has made it.
void Device::ApplyBlend()
{
    using namespace RenderState;
    if (m_renderStates[AlphaBlendEnable])
        GL::Enable(GL_BLEND);
    else
        GL::Disable(GL_BLEND);
    std::uint32_t src = m_renderStates[SrcBlend];
    std::uint32_t dest = m_renderStates[DestBlend];
    // The Both factors set the two sides at once and override DestBlend. With BothSrcAlpha and a
    // DestBlend of One, the result is source alpha and one minus source alpha.
    if (src == Blend::BothSrcAlpha)
        dest = Blend::InvSrcAlpha;
    else if (src == Blend::BothInvSrcAlpha)
        dest = Blend::SrcAlpha;
    const bool separate = m_renderStates[SeparateAlphaBlendEnable] != 0;
    // Without separate alpha blending the alpha channel follows the colour factors, including the
    // override above, and the alpha states wait unused in the table.
    const std::uint32_t srcAlpha = separate ? m_renderStates[SrcBlendAlpha] : src;
    const std::uint32_t destAlpha = separate ? m_renderStates[DestBlendAlpha] : dest;
    GL::BlendFuncSeparate(ToGLBlend(src), ToGLBlend(dest), ToGLBlend(srcAlpha), ToGLBlend(destAlpha));
    GL::BlendEquationSeparate(ToGLBlendOp(m_renderStates[Gfx::RenderState::BlendOp]),
                              ToGLBlendOp(separate ? m_renderStates[BlendOpAlpha] : m_renderStates[Gfx::RenderState::BlendOp]));
}

// Sends the complete stencil setup. Clear calls it too, to put back the write mask it opened.
void Device::ApplyStencil()
{
    if (!m_context)
        return;
    using namespace RenderState;
    if (m_renderStates[StencilEnable])
        GL::Enable(GL_STENCIL_TEST);
    else
        GL::Disable(GL_STENCIL_TEST);
    // The reference and masks are cut to 8 bits, the same width Clear uses for its stencil value.
    const GLint reference = static_cast<GLint>(m_renderStates[StencilRef] & 0xFF);
    const GLuint mask = m_renderStates[StencilMask] & 0xFF;
    const bool twoSided = m_renderStates[TwoSidedStencilMode] != 0;
    // Clockwise (front) faces are counter-clockwise to OpenGL, see CullMode.
    GL::StencilFuncSeparate(GL_FRONT, ToGLCompare(m_renderStates[StencilFunc]), reference, mask);
    GL::StencilOpSeparate(GL_FRONT, ToGLStencilOp(m_renderStates[StencilFail]),
                          ToGLStencilOp(m_renderStates[StencilZFail]), ToGLStencilOp(m_renderStates[StencilPass]));
    // With two-sided mode off, back faces get the same settings as front faces. They have to be
    // sent all the same, or settings from an earlier two-sided pass would stay in force. The
    // reference and the masks are shared by both sides.
    GL::StencilFuncSeparate(GL_BACK, ToGLCompare(m_renderStates[twoSided ? CcwStencilFunc : StencilFunc]), reference, mask);
    GL::StencilOpSeparate(GL_BACK, ToGLStencilOp(m_renderStates[twoSided ? CcwStencilFail : StencilFail]),
                          ToGLStencilOp(m_renderStates[twoSided ? CcwStencilZFail : StencilZFail]),
                          ToGLStencilOp(m_renderStates[twoSided ? CcwStencilPass : StencilPass]));
    GL::StencilMaskSeparate(GL_FRONT_AND_BACK, m_renderStates[StencilWriteMask] & 0xFF);
}

// Each render target has its own mask with bit 1 for red, 2 for green, 4 for blue and 8 for alpha.
// A value of 7 writes the colour and leaves alpha as it was.
void Device::ApplyColorMasks()
{
    if (!m_context)
        return;
    const std::uint32_t states[4] = {RenderState::ColorWriteEnable, RenderState::ColorWriteEnable1,
                                     RenderState::ColorWriteEnable2, RenderState::ColorWriteEnable3};
    for (std::uint32_t index = 0; index < 4; ++index) {
        const std::uint32_t mask = m_renderStates[states[index]];
        GL::ColorMaski(index, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }
}

// Turns a Direct3D stage number into an index for the texture, sampler and sampler state arrays,
// which is also the OpenGL texture unit. Vertex stages follow the ordinary ones, so
// VertexTextureSampler0 + 2 becomes MaxStages + 2. UINT32_MAX marks a stage that does not exist,
// and callers must test for it before indexing.
std::uint32_t Device::StageSlot(const std::uint32_t stage) const
{
    if (stage < MaxStages)
        return stage;
    if (stage >= VertexTextureSampler0 && stage < VertexTextureSampler0 + 4)
        return MaxStages + (stage - VertexTextureSampler0);
    return UINT32_MAX;
}

// Type 0 is no sampler state, and ElementIndex is the last one accepted. One change sends the
// whole sampler again, because the filter parameters depend on several states.
std::uint32_t Device::SetSamplerState(const std::uint32_t stage, const std::uint32_t type, const std::uint32_t value)
{
    const std::uint32_t slot = StageSlot(stage);
    if (slot == UINT32_MAX || type == 0 || type > SamplerState::ElementIndex)
        return Result::InvalidCall;
    m_samplerStates[slot][type] = value;
    ApplySampler(slot);
    return Result::Ok;
}

void Device::ApplySampler(const std::uint32_t slot)
{
    if (!m_context)
        return;
    const std::uint32_t* const states = m_samplerStates[slot];
    const GLuint sampler = m_samplers[slot];
    GL::SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(ToGLAddress(states[SamplerState::AddressU])));
    GL::SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(ToGLAddress(states[SamplerState::AddressV])));
    GL::SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(ToGLAddress(states[SamplerState::AddressW])));
    // Anisotropic and the filter values above Linear count as linear here; the degree of
    // anisotropy is set separately below.
    const bool linearMin = states[SamplerState::MinFilter] >= TextureFilter::Linear;
    const bool linearMag = states[SamplerState::MagFilter] >= TextureFilter::Linear;
    // OpenGL packs the minification and mip filters into one value. Linear with a Point mip filter
    // gives GL_LINEAR_MIPMAP_NEAREST. With no mip filter the plain value stays, and only the base
    // level is sampled.
    GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (states[SamplerState::MipFilter] == TextureFilter::Point)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (states[SamplerState::MipFilter] >= TextureFilter::Linear)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    GL::SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    GL::SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    float border[4];
    ArgbToFloats(states[SamplerState::BorderColor], border);
    GL::SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    GL::SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsToFloat(states[SamplerState::MipMapLodBias]));
    // MaxMipLevel names the most detailed level allowed, which to OpenGL is the lowest level of
    // detail. A value of 2 keeps mipmapped sampling away from levels 0 and 1.
    GL::SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(states[SamplerState::MaxMipLevel]));

    // MaxAnisotropy counts while a filter asks for anisotropic filtering, as on the original device.
    const bool anisotropic = states[SamplerState::MinFilter] == TextureFilter::Anisotropic ||
                             states[SamplerState::MagFilter] == TextureFilter::Anisotropic;
    const std::uint32_t wanted = anisotropic ? std::max(states[SamplerState::MaxAnisotropy], 1u) : 1u;
    if (m_maxAnisotropy > 0) {
        // The wish is held to the driver's limit: 16 on a driver that offers 8 gives 8. Sending 1
        // when no filter asks for it also switches off an earlier setting.
        GL::SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::min(wanted, m_maxAnisotropy)));
    } else if (wanted > 1 && !m_anisotropyReported) {
        // Reported once per created device, since this runs at each sampler change and would
        // otherwise flood the output.
        m_anisotropyReported = true;
        std::fprintf(stderr, "Kestrum: the graphics driver offers no anisotropic filtering; MaxAnisotropy %u filters "
                             "without it\n", wanted);
    }
    // The decode setting lives in the same sampler object but also depends on the bound texture,
    // so SetTexture needs to send it alone.
    ApplySrgbDecoding(slot);
}

// Decides whether samples are turned from sRGB to linear: either the sampler state asks for it or
// the bound texture is itself marked sRGB. Without the extension the sampler parameter does not
// exist, so nothing is sent.
void Device::ApplySrgbDecoding(const std::uint32_t slot)
{
    if (!m_context || !m_srgbDecoding)
        return;
    const bool decode = m_samplerStates[slot][SamplerState::SrgbTexture] != 0 ||
                        (m_textures[slot] && m_textures[slot]->IsSrgb());
    GL::SamplerParameteri(m_samplers[slot], TextureSrgbDecode, decode ? SrgbDecode : SrgbSkipDecode);
}

std::uint32_t Device::SetTexture(const std::uint32_t stage, Texture* const texture)
{
    const std::uint32_t slot = StageSlot(stage);
    if (slot == UINT32_MAX)
        return Result::InvalidCall;
    // A texture unit has a separate binding for each target. Replacing a 2D texture by a cube
    // would leave the 2D one bound beside it, so the old target is emptied first.
    if (m_textures[slot] && m_textures[slot] != texture) {
        GL::ActiveTexture(GL_TEXTURE0 + slot);
        GL::BindTexture(m_textures[slot]->GetTarget(), 0);
    }
    // Read before Rebind, because releasing the old texture may destroy it.
    const bool wasSrgb = m_textures[slot] && m_textures[slot]->IsSrgb();
    Rebind(m_textures[slot], texture);
    if (texture && m_context) {
        GL::ActiveTexture(GL_TEXTURE0 + slot);
        GL::BindTexture(texture->GetTarget(), texture->GetName());
    }
    // The sampler is touched only when the sRGB mark changes between the old and the new texture.
    if (wasSrgb != (texture && texture->IsSrgb()))
        ApplySrgbDecoding(slot);
    return Result::Ok;
}

// The caller gets no reference of its own and must add one to keep the texture beyond the next
// SetTexture on this stage. An unknown stage gives null, as an empty one does.
Texture* Device::GetTexture(const std::uint32_t stage) const
{
    const std::uint32_t slot = StageSlot(stage);
    return slot == UINT32_MAX ? nullptr : m_textures[slot];
}

// Null for target 0 selects the back buffer; for targets 1 to 3 it empties the slot. Depth-stencil
// surfaces are refused.
std::uint32_t Device::SetRenderTarget(const std::uint32_t index, Surface* surface)
{
    if (index >= 4 || (surface && surface->IsDepthStencil()))
        return Result::InvalidCall;
    if (index == 0 && !surface)
        surface = m_backBuffer;
    Rebind(m_renderTargets[index], surface);
    m_framebufferDirty = true;
    // Changing target 0 resets the viewport and the scissor rectangle to the full surface, so
    // callers that want their own must set them after this call.
    if (index == 0 && surface) {
        SetViewport(0, 0, surface->GetWidth(), surface->GetHeight(), 0.0f, 1.0f);
        SetScissorRect(0, 0, surface->GetWidth(), surface->GetHeight());
    }
    return Result::Ok;
}

// Returned without an added reference, unlike GetBackBuffer.
Surface* Device::GetRenderTarget(const std::uint32_t index) const
{
    return index < 4 ? m_renderTargets[index] : nullptr;
}

// Null removes the depth-stencil surface; colour surfaces are refused. The attachment itself
// changes at the next draw or clear.
std::uint32_t Device::SetDepthStencilSurface(Surface* const surface)
{
    if (surface && !surface->IsDepthStencil())
        return Result::InvalidCall;
    Rebind(m_depthStencil, surface);
    m_framebufferDirty = true;
    return Result::Ok;
}

// Nothing is sent to OpenGL here: BindAttributes reads the declaration together with the streams
// at each draw, so the two may be set in either order.
std::uint32_t Device::SetVertexDeclaration(VertexDeclaration* const declaration)
{
    Rebind(m_declaration, declaration);
    return Result::Ok;
}

// The offset and stride are stored even when the buffer is null. The user-pointer draws depend on
// that to hand their stride to BindAttributes.
std::uint32_t Device::SetStreamSource(const std::uint32_t stream, Buffer* const buffer, const std::uint32_t offset,
                                      const std::uint32_t stride)
{
    if (stream >= 16 || (buffer && buffer->GetKind() != Buffer::Kind::Vertex))
        return Result::InvalidCall;
    Rebind(m_streams[stream].buffer, buffer);
    m_streams[stream].offset = offset;
    m_streams[stream].stride = stride;
    return Result::Ok;
}

// The setting combines flag bits with a count. BindAttributes looks at the per-instance flag of
// each stream, and Draw takes the number of instances from stream 0.
std::uint32_t Device::SetStreamSourceFreq(const std::uint32_t stream, const std::uint32_t setting)
{
    if (stream >= 16)
        return Result::InvalidCall;
    m_streams[stream].frequency = setting;
    return Result::Ok;
}

std::uint32_t Device::GetStreamSourceFreq(const std::uint32_t stream) const
{
    return stream < 16 ? m_streams[stream].frequency : 0;
}

// Holds a reference only; the buffer is bound to OpenGL in DrawIndexedPrimitive.
std::uint32_t Device::SetIndices(Buffer* const buffer)
{
    if (buffer && buffer->GetKind() != Buffer::Kind::Index)
        return Result::InvalidCall;
    Rebind(m_indices, buffer);
    return Result::Ok;
}

// Makes the device's program current in OpenGL again without touching its reference count, for
// when something else has changed the current program.
void Device::RebindProgram()
{
    if (m_context)
        GL::UseProgram(m_program ? m_program->GetName() : 0);
}

// The program has to be current before a draw, because SetPassUniforms writes its uniforms into
// whichever program OpenGL has in use.
std::uint32_t Device::SetProgram(Program* const program)
{
    Rebind(m_program, program);
    if (m_context)
        GL::UseProgram(program ? program->GetName() : 0);
    return Result::Ok;
}

// Points the vertex array at the current streams as the declaration describes. It runs at each
// draw, so changes of stream, stride or frequency need no tracking. In a user-pointer draw, stream
// 0 comes from m_upVertexBuffer and instancing is ignored.
void Device::BindAttributes(const bool userPointerStream)
{
    std::uint32_t enabled = 0;
    if (m_declaration) {
        for (const VertexElement& element : m_declaration->GetElements()) {
            if (element.stream >= 16)
                continue;
            const std::int32_t location = AttributeLocation(element.usage, element.usageIndex);
            AttributeForm form;
            // Skips elements without a location or a usable type. When two elements map to the
            // same location, the first one wins.
            if (location < 0 || !GetAttributeForm(element.type, form) || (enabled & (1u << location)))
                continue;
            const Stream& stream = m_streams[element.stream];
            GLuint name = 0;
            std::uint32_t offset = element.offset;
            std::uint32_t stride = stream.stride;
            if (userPointerStream && element.stream == 0) {
                name = m_upVertexBuffer;
                stride = m_streams[0].stride;
            } else if (stream.buffer) {
                name = stream.buffer->GetName();
                // The start of the stream and the position within the vertex add up: a stream
                // offset of 64 and an element offset of 12 give byte 76. User-pointer data begins
                // at the start of its buffer, so it gets no stream offset.
                offset += stream.offset;
            } else {
                // A stream without a buffer leaves its locations disabled, and the shader then
                // reads OpenGL's constant attribute value there.
                continue;
            }
            // glVertexAttribPointer records the buffer bound at the time of the call, so the bind
            // has to come first for each element. The last argument is a byte offset in pointer
            // form.
            GL::BindBuffer(GL_ARRAY_BUFFER, name);
            GL::VertexAttribPointer(static_cast<GLuint>(location), form.size, form.type, form.normalized,
                                    static_cast<GLsizei>(stride), reinterpret_cast<const void*>(std::uintptr_t(offset)));
            const bool perInstance = (stream.frequency & StreamInstanceData) != 0 && !userPointerStream;
            // Sent for ordinary streams as well, since a divisor of 1 from an earlier instanced
            // draw would otherwise stay on the location.
            GL::VertexAttribDivisor(static_cast<GLuint>(location), perInstance ? 1 : 0);
            enabled |= 1u << location;
        }
    }
    // Switches only the locations that differ from the last draw. With 0 and 1 enabled before and
    // 0 and 2 wanted now, it enables 2 and disables 1.
    for (std::uint32_t location = 0; location < 16; ++location) {
        const std::uint32_t bit = 1u << location;
        if ((enabled & bit) && !(m_enabledAttributes & bit))
            GL::EnableVertexAttribArray(location);
        else if (!(enabled & bit) && (m_enabledAttributes & bit))
            GL::DisableVertexAttribArray(location);
    }
    m_enabledAttributes = enabled;
}

// The common path of the four draw functions. Indexed draws expect the index buffer to be bound to
// OpenGL already, and user-pointer draws expect their data to be in the device's own buffers.
std::uint32_t Device::Draw(const std::uint32_t type, const std::uint32_t primitiveCount, const bool indexed,
                           const std::int32_t baseVertex, const std::uint32_t startVertexOrIndex, const bool indices32,
                           const bool userPointerStream)
{
    // With a context, a draw that has no primitives or no complete framebuffer is skipped and
    // still reports Ok; without one it is an invalid call.
    if (!BindFramebuffer() || primitiveCount == 0)
        return m_context ? Result::Ok : Result::InvalidCall;
    SetPassUniforms(type);
    BindAttributes(userPointerStream);
    const GLenum mode = ToGLPrimitive(type);
    const GLsizei count = static_cast<GLsizei>(VertexCountFor(type, primitiveCount));
    if (!indexed) {
        GL::DrawArrays(mode, static_cast<GLint>(startVertexOrIndex), count);
        return Result::Ok;
    }
    const std::uint32_t indexSize = indices32 ? 4 : 2;
    // OpenGL takes the start as a byte offset into the bound index buffer: index 6 is byte 12 with
    // 16-bit indices and byte 24 with 32-bit ones.
    const void* const offset = reinterpret_cast<const void*>(std::uintptr_t(startVertexOrIndex) * indexSize);
    const GLenum indexType = indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const std::uint32_t frequency = m_streams[0].frequency;
    // Instancing applies to indexed draws and is steered by stream 0. The low 30 bits hold the
    // count, so the flag combined with 50 draws 50 instances. baseVertex is added to each index
    // after it is read.
    if ((frequency & StreamIndexedData) && !userPointerStream) {
        const GLsizei instances = static_cast<GLsizei>(frequency & 0x3FFFFFFFu);
        GL::DrawElementsInstancedBaseVertex(mode, count, indexType, offset, instances, baseVertex);
    } else {
        GL::DrawElementsBaseVertex(mode, count, indexType, offset, baseVertex);
    }
    return Result::Ok;
}

// Hands the shader the Direct3D behaviour that OpenGL has no fixed state for: the pixel centre
// offset, the point size, the alpha test and point sprites. A negative location means the program
// does not have that uniform. It is sent at each draw, since the viewport, the states and the
// primitive type may all have changed.
void Device::SetPassUniforms(const std::uint32_t type)
{
    if (!m_program)
        return;
    using namespace RenderState;
    if (m_program->GetViewportFixupLocation() >= 0) {
        // Half a pixel in clip units moves Direct3D 9's pixel centres (whole coordinates) onto OpenGL's
        // (half coordinates): right and down.
        float pointSize = BitsToFloat(m_renderStates[PointSize]);
        // Covers the default of 0 as well as NaN and infinity, so that the shader gets a finite
        // size of at least 1.
        if (!std::isfinite(pointSize) || pointSize < 1.0f)
            pointSize = 1.0f;
        // Clip space is 2 units wide, so half a pixel is 1 divided by the width: 1/1280 for a
        // viewport of 1280. An empty viewport gives 0 instead of a division by zero.
        const float fixup[4] = {m_viewport[2] ? 1.0f / static_cast<float>(m_viewport[2]) : 0.0f,
                                m_viewport[3] ? 1.0f / static_cast<float>(m_viewport[3]) : 0.0f, pointSize, 0.0f};
        GL::Uniform4fv(m_program->GetViewportFixupLocation(), 1, fixup);
    }
    if (m_program->GetPassStatesLocation() >= 0) {
        // A disabled alpha test is sent as Always, so the shader needs no separate switch. The
        // value is the Compare number, not an OpenGL constant.
        std::uint32_t alphaFunc = m_renderStates[AlphaTestEnable] ? m_renderStates[AlphaFunc] : Compare::Always;
        if (alphaFunc < Compare::Never || alphaFunc > Compare::Always)
            alphaFunc = Compare::Always;
        // The reference is cut to the range 0 to 255. Sprites count only for point lists, so other
        // primitives drawn with the state on do not use point coordinates.
        const GLint states[4] = {static_cast<GLint>(alphaFunc), static_cast<GLint>(m_renderStates[AlphaRef] & 0xFF),
                                 m_renderStates[PointSpriteEnable] && type == Primitive::PointList ? 1 : 0, 0};
        GL::Uniform4iv(m_program->GetPassStatesLocation(), 1, states);
    }
}

std::uint32_t Device::DrawPrimitive(const std::uint32_t type, const std::uint32_t startVertex,
                                    const std::uint32_t primitiveCount)
{
    return Draw(type, primitiveCount, false, 0, startVertex, false, false);
}

// The two unnamed arguments are not used, as the OpenGL call needs only the base vertex and the
// start index. The index width comes from the bound buffer.
std::uint32_t Device::DrawIndexedPrimitive(const std::uint32_t type, const std::int32_t baseVertex, std::uint32_t,
                                           std::uint32_t, const std::uint32_t startIndex,
                                           const std::uint32_t primitiveCount)
{
    if (!m_indices)
        return Result::InvalidCall;
    // The index binding belongs to the vertex array, which stays bound. It is set at each draw
    // because DrawIndexedPrimitiveUP leaves its own index buffer bound there.
    GL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->GetName());
    return Draw(type, primitiveCount, true, baseVertex, startIndex, m_indices->Is32BitIndices(), false);
}

// Draws from the caller's memory by first copying it into m_upVertexBuffer. glBufferData copies
// before it returns, so the caller may reuse the memory straight away.
std::uint32_t Device::DrawPrimitiveUP(const std::uint32_t type, const std::uint32_t primitiveCount,
                                      const void* const vertices, const std::uint32_t stride)
{
    if (!m_context || !vertices)
        return Result::InvalidCall;
    // The amount read follows from the primitive count: two triangles of a list read 6 vertices,
    // so the caller must supply at least 6 times the stride in bytes.
    const std::uint32_t count = VertexCountFor(type, primitiveCount);
    GL::BindBuffer(GL_ARRAY_BUFFER, m_upVertexBuffer);
    GL::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices, GL_STREAM_DRAW);
    // As on the original device, a user-pointer draw leaves stream 0 unbound.
    SetStreamSource(0, nullptr, 0, stride);
    const std::uint32_t result = Draw(type, primitiveCount, false, 0, 0, false, true);
    // The stride must last until BindAttributes has read it in Draw, so it is cleared only
    // afterwards.
    m_streams[0].stride = 0;
    return result;
}

// Like DrawPrimitiveUP, but with indices from the caller's memory too. Afterwards both stream 0
// and the index buffer are unset, and ordinary draws have to set them again.
std::uint32_t Device::DrawIndexedPrimitiveUP(const std::uint32_t type, const std::uint32_t minIndex,
                                             const std::uint32_t vertexCount, const std::uint32_t primitiveCount,
                                             const void* const indices, const bool indices32,
                                             const void* const vertices, const std::uint32_t stride)
{
    if (!m_context || !vertices || !indices)
        return Result::InvalidCall;
    const std::uint32_t indexCount = VertexCountFor(type, primitiveCount);
    GL::BindBuffer(GL_ARRAY_BUFFER, m_upVertexBuffer);
    // Indices count from the start of the vertex data, so the unused vertices before minIndex are
    // uploaded as well: a minIndex of 4 and 8 vertices copy 12. The indices then need no
    // adjustment, and the base vertex is 0.
    GL::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(minIndex + vertexCount) * stride, vertices, GL_STREAM_DRAW);
    GL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_upIndexBuffer);
    GL::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * (indices32 ? 4 : 2), indices,
                   GL_STREAM_DRAW);
    SetStreamSource(0, nullptr, 0, stride);
    // Drops the device's reference but leaves OpenGL's index binding alone, so the draw below
    // still reads m_upIndexBuffer.
    SetIndices(nullptr);
    const std::uint32_t result = Draw(type, primitiveCount, true, 0, 0, indices32, true);
    m_streams[0].stride = 0;
    return result;
}

// Reads a rectangle of a colour surface as four bytes per pixel, red first and top row first, as
// surfaces are stored. Null means render target 0. On false the vector keeps its old contents; on
// success it is resized to fit, so 2 by 3 pixels give 24 bytes.
bool Device::ReadPixels(Surface* surface, const std::uint32_t x, const std::uint32_t y, const std::uint32_t width,
                        const std::uint32_t height, std::vector<std::uint8_t>& rgba)
{
    if (!m_context)
        return false;
    if (!surface)
        surface = m_renderTargets[0];
    if (!surface || surface->IsDepthStencil() || x + width > surface->GetWidth() || y + height > surface->GetHeight())
        return false;
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    if (surface->m_texture)
        GL::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                 surface->m_texture->GetName(), static_cast<GLint>(surface->m_level));
    else
        GL::FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->m_renderbuffer);
    GL::ReadBuffer(GL_COLOR_ATTACHMENT0);
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // The stored values, as they are, whatever the pass states say.
    GL::Disable(GL_FRAMEBUFFER_SRGB);
    GL::ReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ApplySrgbWrite();
    // Detaches both kinds of image, whichever was used, so that the framebuffer shared with
    // Present and ResetBackBuffer starts empty next time.
    GL::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    GL::FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    // Makes the next draw or clear bind the device's own framebuffer again, as the read binding
    // has moved.
    m_framebufferDirty = true;
    return true;
}

// Returns null for unsupported or depth formats, for compressed render targets and for empty
// sizes.
Texture* Device::CreateTexture(const std::uint32_t width, const std::uint32_t height, const std::uint32_t levels,
                               const std::uint32_t format, const bool renderTarget, const bool srgb)
{
    const FormatInfo info = GetFormatInfo(format);
    if (!HoldsContext() || !info.supported || info.depth || (renderTarget && info.compressed) || width == 0 || height == 0)
        return nullptr;
    // The last argument is true for all textures when decoding can be switched per sampler,
    // because that switch works only on textures stored as sRGB. Without the extension, only
    // textures asked for as sRGB get it. Render targets have at least one level; otherwise a count
    // of 0 is passed on as it is.
    return new Texture(Texture::Type::Texture2D, width, height, 1, renderTarget ? std::max(levels, 1u) : levels,
                       format, renderTarget, srgb, srgb || m_srgbDecoding);
}

// Volumes and cubes cannot be made as render targets or marked sRGB here, but with the extension
// they can still be decoded through SamplerState::SrgbTexture.
Texture* Device::CreateVolumeTexture(const std::uint32_t width, const std::uint32_t height, const std::uint32_t depth,
                                     const std::uint32_t levels, const std::uint32_t format)
{
    const FormatInfo info = GetFormatInfo(format);
    if (!HoldsContext() || !info.supported || info.depth || width == 0 || height == 0 || depth == 0)
        return nullptr;
    return new Texture(Texture::Type::Volume, width, height, depth, levels, format, false, false, m_srgbDecoding);
}

Texture* Device::CreateCubeTexture(const std::uint32_t size, const std::uint32_t levels, const std::uint32_t format)
{
    const FormatInfo info = GetFormatInfo(format);
    if (!HoldsContext() || !info.supported || info.depth || size == 0)
        return nullptr;
    return new Texture(Texture::Type::Cube, size, size, 1, levels, format, false, false, m_srgbDecoding);
}

// Accepts only depth formats, the counterpart of the texture functions, which refuse them. The
// surface takes effect once it is passed to SetDepthStencilSurface.
Surface* Device::CreateDepthStencilSurface(const std::uint32_t width, const std::uint32_t height,
                                           const std::uint32_t format)
{
    if (!HoldsContext() || !GetFormatInfo(format).depth || width == 0 || height == 0)
        return nullptr;
    return new Surface(width, height, format, false);
}

// The kind given here is checked later: SetStreamSource refuses index buffers, and SetIndices
// refuses vertex buffers.
Buffer* Device::CreateVertexBuffer(const std::uint32_t size)
{
    if (!HoldsContext() || size == 0)
        return nullptr;
    return new Buffer(Buffer::Kind::Vertex, size, false);
}

// The index width is fixed when the buffer is made, and DrawIndexedPrimitive reads it back from
// there.
Buffer* Device::CreateIndexBuffer(const std::uint32_t size, const bool indices32)
{
    if (!HoldsContext() || size == 0)
        return nullptr;
    // Index buffers are filled through the copy target, so binding one never disturbs the vertex array.
    return new Buffer(Buffer::Kind::Index, size, indices32);
}

// Needs a created device but, unlike the functions above, does not ask for its context to be
// current on the calling thread.
VertexDeclaration* Device::CreateVertexDeclaration(const VertexElement* const elements, const std::uint32_t count)
{
    if (!m_context || !elements)
        return nullptr;
    return new VertexDeclaration(elements, count);
}

} // namespace Kestrum::Gfx
