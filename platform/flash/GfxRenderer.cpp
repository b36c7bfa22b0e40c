/*
 * Batches textured quads into as few draw calls as their order allows and leaves the device's
 * saved states as they were. BeginDisplay makes the device objects if needed, saves the states,
 * sets the clipped viewport and opens the effect pass; only then is m_drawing true and does
 * DrawQuad have any effect. DrawQuad collects vertices for one texture at a time, and Flush sends
 * them when the texture changes, the batch is full or the display ends. EndDisplay closes the
 * pass, restores the states and drops textures that have gone unused for long.
 */
#include "platform/flash/GfxRenderer.h"

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"

#include <algorithm>
#include <cstring>

namespace Kestrum::Movie {
namespace {

// Colour is blended by source alpha, but alpha has its own factors so that the target gathers
// coverage: source 0.5 over target 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the colour factors
// would give only 0.5.
const char* const QuadEffectSource = R"(
parameter texture Image;
technique Quads
{
    pass P0
    {
        ZEnable = False;
        ZWriteEnable = False;
        CullMode = None;
        AlphaTestEnable = False;
        StencilEnable = False;
        ScissorTestEnable = False;
        ColorWriteEnable = 15;
        AlphaBlendEnable = True;
        BlendOp = Add;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        SeparateAlphaBlendEnable = True;
        SrcBlendAlpha = One;
        DestBlendAlpha = InvSrcAlpha;
        sampler ImageSampler = Image { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            layout(location = KESTRUM_COLOR0) in vec4 inColor;
            out vec2 texCoord;
            out vec4 color;
            void main() { texCoord = inTexCoord; color = inColor; gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{
            in vec2 texCoord;
            in vec4 color;
            out vec4 result;
            void main() { result = texture(ImageSampler, texCoord) * color; }
        }}
    }
}
)";

// The states the pass sets, given back at the end of a display.
const std::uint32_t SavedStates[] = {
    Gfx::RenderState::ZEnable,          Gfx::RenderState::ZWriteEnable,      Gfx::RenderState::CullMode,
    Gfx::RenderState::AlphaTestEnable,  Gfx::RenderState::StencilEnable,     Gfx::RenderState::ScissorTestEnable,
    Gfx::RenderState::ColorWriteEnable, Gfx::RenderState::AlphaBlendEnable,  Gfx::RenderState::BlendOp,
    Gfx::RenderState::SrcBlend,         Gfx::RenderState::DestBlend,         Gfx::RenderState::SeparateAlphaBlendEnable,
    Gfx::RenderState::SrcBlendAlpha,    Gfx::RenderState::DestBlendAlpha,
};
// Sizes StateManager's array, so Save and Restore cover the whole list. A state added to the pass
// above needs an entry in SavedStates too, or it stays changed after the display.
constexpr std::size_t SavedStateCount = sizeof(SavedStates) / sizeof(SavedStates[0]);

// A texture not drawn for this many displays is dropped.
constexpr std::uint32_t UnusedDisplayLimit = 120;
// Quads a single draw call takes at most.
constexpr std::size_t MaxBatchVertices = 6 * 1024;

} // namespace

// Passes the pass's states straight to the device and remembers what they were before.
class GfxRenderer::StateManager final : public Gfx::EffectStateManager {
public:
    explicit StateManager(Gfx::Device& device) : m_device(device) {}
    std::uint32_t AddRef() override { return ++m_references; }
    std::uint32_t Release() override
    {
        // The count starts at 1 for the creator. It is copied to a local because the member is
        // gone once the object deletes itself; the private destructor leaves Release as the way to
        // destroy it.
        const std::uint32_t left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    std::uint32_t SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        return m_device.SetRenderState(state, value);
    }
    std::uint32_t SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        return m_device.SetSamplerState(stage, type, value);
    }
    std::uint32_t SetTexture(std::uint32_t stage, Gfx::Texture* texture) override
    {
        return m_device.SetTexture(stage, texture);
    }
    std::uint32_t SetProgram(Gfx::Program* program) override { return m_device.SetProgram(program); }

    // Must run before the pass begins, since the pass overwrites these states. The references
    // taken here keep the old texture and program alive while others are bound, and Restore gives
    // them back, so each Save needs one Restore.
    void Save()
    {
        for (std::size_t i = 0; i < SavedStateCount; ++i)
            m_states[i] = m_device.GetRenderState(SavedStates[i]);
        m_texture = m_device.GetTexture(0);
        if (m_texture)
            m_texture->AddRef();
        m_program = m_device.GetProgram();
        if (m_program)
            m_program->AddRef();
    }
    void Restore()
    {
        for (std::size_t i = 0; i < SavedStateCount; ++i)
            m_device.SetRenderState(SavedStates[i], m_states[i]);
        // Both are bound again before the references from Save are dropped.
        m_device.SetTexture(0, m_texture);
        m_device.SetProgram(m_program);
        Gfx::SafeRelease(m_texture);
        Gfx::SafeRelease(m_program);
    }

private:
    ~StateManager() override = default;

    Gfx::Device& m_device;
    std::uint32_t m_references = 1;
    std::uint32_t m_states[SavedStateCount] = {};
    Gfx::Texture* m_texture = nullptr;
    Gfx::Program* m_program = nullptr;
};

GfxRenderer::GfxRenderer(Gfx::Device& device) : m_device(device) {}

GfxRenderer::~GfxRenderer()
{
    ReleaseDeviceObjects();
}

void GfxRenderer::ReleaseDeviceObjects()
{
    // An open display is ended first, while the effect and textures its last batch needs still
    // exist.
    if (m_drawing)
        EndDisplay();
    for (auto& entry : m_textures)
        Gfx::SafeRelease(entry.second.texture);
    m_textures.clear();
    Gfx::SafeRelease(m_white);
    Gfx::SafeRelease(m_declaration);
    // The effect is detached from the state manager before either is released.
    if (m_effect)
        m_effect->SetStateManager(nullptr);
    Gfx::SafeRelease(m_effect);
    if (m_stateManager) {
        m_stateManager->Release();
        m_stateManager = nullptr;
    }
}

bool GfxRenderer::CreateDeviceObjects()
{
    // m_effect stands for the whole set: the failure paths below release it, so a later call
    // starts over instead of using half a set.
    if (m_effect)
        return true;
    if (!m_device.IsCreated()) {
        m_error = "the graphics device is not created";
        return false;
    }
    std::vector<std::uint8_t> compiled;
    std::string errors;
    if (!Gfx::CompileEffectSource(QuadEffectSource, static_cast<std::uint32_t>(std::strlen(QuadEffectSource)), {},
                                  nullptr, compiled, errors)) {
        m_error = "the quad effect does not compile: " + errors;
        return false;
    }
    m_effect = Gfx::Effect::Create(m_device, compiled.data(), static_cast<std::uint32_t>(compiled.size()), errors);
    // On failure the text comes from the technique's log if the effect exists, otherwise from
    // Create.
    if (!m_effect || !Gfx::Succeeded(m_effect->ValidateTechnique(m_effect->GetTechnique(0)))) {
        m_error = "the quad effect does not build: " + (m_effect ? m_effect->GetTechniqueLog(1) : errors);
        Gfx::SafeRelease(m_effect);
        return false;
    }
    m_stateManager = new StateManager(m_device);
    m_effect->SetStateManager(m_stateManager);
    m_effect->SetTechnique(m_effect->GetTechnique(0));

    // The offsets must follow struct Vertex: three position floats take bytes 0 to 11, two texture
    // coordinates 12 to 19, and the four colour floats start at 20.
    const Gfx::VertexElement elements[3] = {
        {0, 0, Gfx::DeclType::Float3, 0, Gfx::DeclUsage::Position, 0},
        {0, 12, Gfx::DeclType::Float2, 0, Gfx::DeclUsage::TexCoord, 0},
        {0, 20, Gfx::DeclType::Float4, 0, Gfx::DeclUsage::Color, 0},
    };
    m_declaration = m_device.CreateVertexDeclaration(elements, 3);
    // A single white texel lets quads without a bitmap use the same shader: white times the vertex
    // colour is the plain colour.
    m_white = m_device.CreateTexture(1, 1, 1, Gfx::Format::A8R8G8B8, false);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    if (!m_declaration || !m_white || !m_white->UploadLevel(0, 0, white, sizeof(white))) {
        m_error = "the quad vertex format or texture could not be made";
        ReleaseDeviceObjects();
        return false;
    }
    m_error.clear();
    return true;
}

void GfxRenderer::BeginDisplay(const int x, const int y, const int width, const int height)
{
    if (m_drawing)
        EndDisplay();
    m_drawCalls = 0;
    // Counts displays and serves as the clock for texture ages, so it advances even when nothing
    // can be drawn.
    ++m_frame;
    if (!CreateDeviceObjects())
        return;
    // The viewport is clipped to the render target; quads keep their target coordinates.
    Gfx::Surface* const target = m_device.GetRenderTarget(0);
    const int targetWidth = target ? static_cast<int>(target->GetWidth()) : 0;
    const int targetHeight = target ? static_cast<int>(target->GetHeight()) : 0;
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    const int right = std::min(targetWidth, x + width);
    const int bottom = std::min(targetHeight, y + height);
    // With no visible area m_drawing stays false, so DrawQuad and EndDisplay do nothing.
    // Otherwise, x = -50 and width = 300 on an 800 wide target give left 0, right 250 and m_width
    // 250.
    if (right <= left || bottom <= top)
        return;
    m_left = static_cast<float>(left);
    m_top = static_cast<float>(top);
    m_width = static_cast<float>(right - left);
    m_height = static_cast<float>(bottom - top);

    m_stateManager->Save();
    m_device.SetViewport(static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                         static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top), 0.0f,
                         1.0f);
    m_device.SetVertexDeclaration(m_declaration);
    std::uint32_t passes = 0;
    if (!Gfx::Succeeded(m_effect->Begin(passes)) || passes == 0 || !Gfx::Succeeded(m_effect->BeginPass(0))) {
        m_error = "the quad effect could not begin";
        m_stateManager->Restore();
        m_device.SetVertexDeclaration(nullptr);
        return;
    }
    m_drawing = true;
}

// Returns the white texture for a missing or empty bitmap, and null when the pixels are too few or
// the device refuses; DrawQuad skips the quad on null. Textures are found by bitmap id alone, so
// changed pixels show only under a new id.
Gfx::Texture* GfxRenderer::TextureFor(const Bitmap* const bitmap)
{
    if (!bitmap || bitmap->width == 0 || bitmap->height == 0)
        return m_white;
    const std::size_t texels = static_cast<std::size_t>(bitmap->width) * bitmap->height;
    const std::size_t expected = texels * (bitmap->format == Bitmap::Format::Alpha8 ? 1 : 4);
    if (bitmap->pixels.size() < expected)
        return nullptr;
    const auto found = m_textures.find(bitmap->id);
    if (found != m_textures.end()) {
        // Marks the texture as used in this display, which puts off its eviction.
        found->second.lastUsed = m_frame;
        return found->second.texture;
    }
    Gfx::Texture* const texture = m_device.CreateTexture(bitmap->width, bitmap->height, 1, Gfx::Format::A8R8G8B8, false);
    if (!texture)
        return nullptr;
    // The device takes BGRA bytes; a glyph's coverage becomes the alpha of white.
    std::vector<std::uint8_t> bgra(texels * 4);
    for (std::size_t i = 0; i < texels; ++i) {
        std::uint8_t* const out = &bgra[i * 4];
        if (bitmap->format == Bitmap::Format::Alpha8) {
            out[0] = out[1] = out[2] = 255;
            out[3] = bitmap->pixels[i];
        } else {
            // RGBA to BGRA swaps red and blue: 10, 20, 30, 40 becomes 30, 20, 10, 40.
            const std::uint8_t* const in = &bitmap->pixels[i * 4];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    if (!texture->UploadLevel(0, 0, bgra.data(), static_cast<std::uint32_t>(bgra.size()))) {
        texture->Release();
        return nullptr;
    }
    m_textures[bitmap->id] = CachedTexture{texture, m_frame};
    return texture;
}

void GfxRenderer::DrawQuad(const Quad& quad)
{
    if (!m_drawing)
        return;
    Gfx::Texture* const texture = TextureFor(quad.bitmap);
    if (!texture)
        return;
    // The waiting vertices belong to the old texture, so they are sent before it is replaced. Only
    // neighbouring quads are merged, which keeps the drawing order that blending depends on.
    if (texture != m_batchTexture || m_vertices.size() + 6 > MaxBatchVertices) {
        Flush();
        m_batchTexture = texture;
    }
    // Two triangles share the diagonal from corner 0 to corner 2, so the corners must run around
    // the quad in order.
    static const int Order[6] = {0, 1, 2, 0, 2, 3};
    for (const int corner : Order) {
        Vertex vertex;
        // Target pixels become clip space from -1 to 1 across the clipped viewport: with m_left
        // 100 and m_width 200, x = 150 gives 0.25 * 2 - 1 = -0.5. The next line flips y, as pixel
        // rows grow downwards and clip space upwards.
        vertex.position[0] = (quad.x[corner] - m_left) / m_width * 2.0f - 1.0f;
        vertex.position[1] = 1.0f - (quad.y[corner] - m_top) / m_height * 2.0f;
        vertex.position[2] = 0.0f;
        vertex.texCoord[0] = quad.u[corner];
        vertex.texCoord[1] = quad.v[corner];
        std::memcpy(vertex.color, quad.color, sizeof(vertex.color));
        m_vertices.push_back(vertex);
    }
}

void GfxRenderer::Flush()
{
    if (m_vertices.empty() || !m_batchTexture)
        return;
    m_effect->SetTexture(m_effect->GetParameterByName("Image"), m_batchTexture);
    // The pass is already open, so the new texture has to be committed before the draw.
    m_effect->CommitChanges();
    m_device.DrawPrimitiveUP(Gfx::Primitive::TriangleList, static_cast<std::uint32_t>(m_vertices.size() / 3),
                             m_vertices.data(), sizeof(Vertex));
    ++m_drawCalls;
    m_vertices.clear();
}

void GfxRenderer::EndDisplay()
{
    if (!m_drawing)
        return;
    Flush();
    // From here on nothing may point at a cached texture, neither the batch nor the effect's
    // Image, because EvictUnused at the end may release it.
    m_batchTexture = nullptr;
    m_effect->SetTexture(m_effect->GetParameterByName("Image"), nullptr);
    m_effect->EndPass();
    m_effect->End();
    m_drawing = false;
    m_device.SetVertexDeclaration(nullptr);
    // Comes after the pass has ended, so that the effect cannot change the states again.
    m_stateManager->Restore();
    // As when a render target is bound: the viewport covers the whole target again.
    if (Gfx::Surface* const target = m_device.GetRenderTarget(0))
        m_device.SetViewport(0, 0, target->GetWidth(), target->GetHeight(), 0.0f, 1.0f);
    EvictUnused();
}

void GfxRenderer::EvictUnused()
{
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        // Unsigned subtraction stays right when m_frame wraps round. A texture last used in
        // display 10 is kept in display 130 and dropped in display 131.
        if (m_frame - it->second.lastUsed > UnusedDisplayLimit) {
            Gfx::SafeRelease(it->second.texture);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Kestrum::Movie
