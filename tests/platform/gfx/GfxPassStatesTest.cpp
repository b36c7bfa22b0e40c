/*
 * Draws small effects into a 16 x 8 surface and compares the pixels read back, one by one or at
 * chosen points, with values worked out beforehand. The fixture owns the window, the device and
 * the effects and textures made through its helpers, and releases them in TearDown. A test builds
 * an effect and usually a texture, clears, draws through the shared helpers and reads the surface;
 * an optional callback changes device states after the pass has set its own. States stay set on
 * the device after a draw, so the order of draws within a test can matter.
 */
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Read-back tests of where the device puts pixels and of the pass and sampler states effects set.
namespace Kestrum::Gfx {
namespace {

// Both sizes are powers of two, so the conversions between pixels, clip space and texture
// coordinates are exact in float: pixel 7 of 16 is -0.125 in clip space. The tests at pixel
// borders need that.
constexpr std::uint32_t Width = 16;
constexpr std::uint32_t Height = 8;

// Copies a texture with point sampling, its coordinates moved by Offset (Direct3D 9's half-texel offset).
const char* const CopyEffect = R"(
parameter texture Image;
parameter float4 Offset = 0, 0, 0, 0;
technique Copy
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        sampler ImageSampler = Image { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main() { texCoord = inTexCoord + Offset.xy; gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = texture(ImageSampler, texCoord); }
        }}
    }
}
)";

// Every draw with this effect is clipped to the device's scissor rectangle, which cuts nothing
// away while it spans the whole target. The default colour is white, so a red of 255 marks a
// covered pixel on a black or blue-free background.
const char* const SolidEffect = R"(
parameter float4 Colour = 1, 1, 1, 1;
technique Solid
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ScissorTestEnable = True;
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            void main() { gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{
            layout(location = 0) out vec4 result;
            void main() { result = Colour; }
        }}
    }
}
)";

// Texels through unchanged, cut out where their alpha is below the reference.
const char* const CutOutEffect = R"(
parameter texture Image;
technique CutOut
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        AlphaBlendEnable = False;
        AlphaTestEnable = True;
        AlphaRef = 128;
        AlphaFunc = GreaterEqual;
        sampler ImageSampler = Image { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main() { texCoord = inTexCoord; gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{
            in vec2 texCoord;
            void Sample(vec2 at, out vec4 texel) { texel = texture(ImageSampler, at); }
            out vec4 colour;
            void main() { Sample(texCoord, colour); }
        }}
    }
}
)";

// "Linear" reads its texture linearised and writes as it is; "Encode" writes encoded.
const char* const GammaEffect = R"(
parameter texture Image;
parameter float4 Colour = 0.5, 0.5, 0.5, 1;
technique Linear
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        sampler ImageSampler = Image { MinFilter = Point; MagFilter = Point; SrgbTexture = True; }
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            void main() { gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{
            out vec4 colour;
            void main() { colour = texture(ImageSampler, vec2(0.5)); }
        }}
    }
}
technique Encode
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        SrgbWriteEnable = True;
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            void main() { gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{
            out vec4 colour;
            void main() { colour = Colour; }
        }}
    }
}
)";

// Colours each fragment by its point coordinates: red across, green down.
const char* const SpriteEffect = R"(
technique Sprites
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        PointSpriteEnable = True;
        PointSize = 4.0;
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            void main() { gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{
            out vec4 colour;
            void main() { colour = vec4(kestrum_PointCoord(vec2(0.5)), 0.0, 1.0); }
        }}
    }
}
)";

// Passes what an effect sets on to the device unchanged. It belongs to the fixture, so Release
// only counts down and deletes nothing.
class PassStateManager : public EffectStateManager {
public:
    explicit PassStateManager(Device& device) : m_device(device) {}
    std::uint32_t AddRef() override { return ++m_references; }
    std::uint32_t Release() override { return --m_references; }
    std::uint32_t SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        return m_device.SetRenderState(state, value);
    }
    std::uint32_t SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        return m_device.SetSamplerState(stage, type, value);
    }
    std::uint32_t SetTexture(std::uint32_t stage, Texture* texture) override { return m_device.SetTexture(stage, texture); }
    std::uint32_t SetProgram(Program* program) override { return m_device.SetProgram(program); }

private:
    Device& m_device;
    std::uint32_t m_references = 1;
};

// The channels are ints, not bytes, so that tests can subtract them and get a negative difference.
struct Rgba {
    int r, g, b, a;
};

// A full-surface strip: position (clip space) and texture coordinate, v = 0 on the top row.
struct QuadVertex {
    // Five floats in a row, 20 bytes: the vertex declaration made in SetUp expects the position at
    // byte 0 and the texture coordinate at byte 12, and Draw uses the size of this struct as the
    // stride.
    float x, y, z, u, v;
};

class GfxPassStatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#if KESTRUM_SANITIZE
        // Leaves SetUp before a window or device exists. GoogleTest then skips the test body but
        // still runs TearDown, which therefore has to cope with a device that was not created.
        GTEST_SKIP() << "OpenGL is not run under the sanitizers";
#endif
        ASSERT_TRUE(m_window.Create("gfx pass states", 0, 0, 64, 48, nullptr, true));
        std::string error;
        ASSERT_TRUE(m_device.Create(m_window.GetNativeHandle(), Width, Height, false, error)) << error;
        const VertexElement elements[2] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                           {0, 12, DeclType::Float2, 0, DeclUsage::TexCoord, 0}};
        m_declaration = m_device.CreateVertexDeclaration(elements, 2);
        // Bound once here for all draws of a test, since each of them uses QuadVertex.
        m_device.SetVertexDeclaration(m_declaration);
    }
    void TearDown() override
    {
        for (Effect* effect : m_effects)
            effect->Release();
        for (Texture* texture : m_textures)
            texture->Release();
        // After a skipped or failed SetUp there is no device to unbind anything from. Otherwise
        // the textures, the program, the declaration and the render target are unbound while the
        // device still exists, and the device goes before the window it was created on.
        if (m_device.IsCreated()) {
            m_device.SetVertexDeclaration(nullptr);
            for (std::uint32_t stage = 0; stage < MaxStages; ++stage)
                m_device.SetTexture(stage, nullptr);
            m_device.SetProgram(nullptr);
            m_device.SetRenderTarget(0, nullptr);
        }
        SafeRelease(m_declaration);
        m_device.Destroy();
        m_window.Destroy();
    }

    // Compiles the source, creates the effect and connects it to the fixture's state manager. All
    // its techniques must validate, so a source with a deliberately broken one does not belong
    // here. The fixture keeps the effect and releases it, so tests must not.
    Effect& MakeEffect(const char* source)
    {
        std::vector<std::uint8_t> compiled;
        std::string errors;
        EXPECT_TRUE(CompileEffectSource(source, static_cast<std::uint32_t>(std::strlen(source)), {}, nullptr, compiled,
                                        errors))
            << errors;
        Effect* const effect =
            Effect::Create(m_device, compiled.data(), static_cast<std::uint32_t>(compiled.size()), errors);
        EXPECT_NE(effect, nullptr) << errors;
        for (std::uint32_t index = 0; index < effect->GetTechniqueCount(); ++index)
            EXPECT_EQ(effect->ValidateTechnique(effect->GetTechnique(index)), Result::Ok)
                << effect->GetTechniqueLog(effect->GetTechnique(index));
        effect->SetStateManager(&m_manager);
        m_effects.push_back(effect);
        return *effect;
    }

    // A texture whose texel (x, y) holds colour(x, y).
    Texture* MakeTexture(std::uint32_t width, std::uint32_t height, const std::function<Rgba(int, int)>& colour,
                         bool srgb = false)
    {
        Texture* const texture = m_device.CreateTexture(width, height, 1, Format::A8R8G8B8, false, srgb);
        EXPECT_NE(texture, nullptr);
        std::vector<std::uint8_t> texels;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const Rgba c = colour(static_cast<int>(x), static_cast<int>(y));
                // A8R8G8B8 lies in memory with blue first: Rgba{255, 0, 0, 64} becomes the bytes
                // 0, 0, 255, 64. Rows follow each other from the top without padding. Alpha is
                // stored as given, which the alpha test relies on.
                texels.insert(texels.end(), {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g),
                                             static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.a)});
            }
        }
        EXPECT_TRUE(texture->UploadLevel(0, 0, texels.data(), static_cast<std::uint32_t>(texels.size())));
        // The fixture holds the reference and releases it in TearDown; the caller only borrows the
        // pointer.
        m_textures.push_back(texture);
        return texture;
    }

    // Runs the technique's one pass over the primitives; between the pass's own states and the draw,
    // adjust may change the device's.
    void Draw(Effect& effect, std::uint32_t technique, std::uint32_t type, std::uint32_t primitives,
              const void* vertices, const std::function<void()>& adjust = {})
    {
        std::uint32_t passes = 0;
        ASSERT_EQ(effect.SetTechnique(effect.GetTechnique(technique)), Result::Ok);
        ASSERT_EQ(effect.Begin(passes), Result::Ok);
        ASSERT_EQ(effect.BeginPass(0), Result::Ok);
        // BeginPass has just written the pass's states, so a change made before it would be
        // overwritten for each state the pass names.
        if (adjust)
            adjust();
        EXPECT_EQ(m_device.DrawPrimitiveUP(type, primitives, vertices, sizeof(QuadVertex)), Result::Ok);
        effect.EndPass();
        effect.End();
    }

    // The parameter is a reference to an array of exactly four vertices, so a quad of another size
    // does not compile; as a strip they make the two triangles drawn here.
    void DrawQuad(Effect& effect, const QuadVertex (&quad)[4], const std::function<void()>& adjust = {},
                  std::uint32_t technique = 0)
    {
        Draw(effect, technique, Primitive::TriangleStrip, 2, quad, adjust);
    }

    // The quad over the pixels from (left, top) up to (right, bottom), in the back buffer's clip space.
    static void PixelQuad(float left, float top, float right, float bottom, QuadVertex (&quad)[4])
    {
        // Clip space runs from -1 to 1 and its y axis points up while rows count down, hence the
        // reversed sign in y. Left 3 gives 3 / 16 * 2 - 1 = -0.625 and top 2 gives 1 - 2 / 8 * 2 =
        // 0.5.
        const auto x = [](float pixel) { return pixel / static_cast<float>(Width) * 2.0f - 1.0f; };
        const auto y = [](float pixel) { return 1.0f - pixel / static_cast<float>(Height) * 2.0f; };
        quad[0] = {x(left), y(top), 0.0f, 0.0f, 0.0f};
        quad[1] = {x(right), y(top), 0.0f, 1.0f, 0.0f};
        quad[2] = {x(left), y(bottom), 0.0f, 0.0f, 1.0f};
        quad[3] = {x(right), y(bottom), 0.0f, 1.0f, 1.0f};
    }

    // Reads Width x Height pixels whatever the surface, null meaning the back buffer, and returns
    // them row by row from the top. If the read fails and gives no bytes, the result is empty.
    std::vector<Rgba> Read(Surface* surface = nullptr)
    {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(m_device.ReadPixels(surface, 0, 0, Width, Height, bytes));
        std::vector<Rgba> pixels;
        for (std::size_t index = 0; index + 3 < bytes.size(); index += 4)
            pixels.push_back({bytes[index], bytes[index + 1], bytes[index + 2], bytes[index + 3]});
        return pixels;
    }

    // Pixel (1, 1) is entry 17. There is no range check, so x must stay below Width and y below
    // Height.
    static Rgba At(const std::vector<Rgba>& pixels, std::uint32_t x, std::uint32_t y) { return pixels[y * Width + x]; }

    static constexpr QuadVertex FullScreen[4] = {
        {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};

    Windowing::Window m_window;
    Device m_device;
    // Effects keep a pointer to this manager. They are released in TearDown, before the fixture's
    // members are destroyed.
    PassStateManager m_manager{m_device};
    VertexDeclaration* m_declaration = nullptr;
    std::vector<Effect*> m_effects;
    std::vector<Texture*> m_textures;
};

// Each texel its own colour, so a pixel tells which texel reached it.
Rgba Gradient(int x, int y)
{
    // On the 16 x 8 surface red runs from 8 to 248 and green from 16 to 240, so both fit a byte
    // and no two texels agree. Blue is 200 throughout, so a pixel left black by the clear matches
    // none of them.
    return {x * 16 + 8, y * 32 + 16, 200, 255};
}

// Alpha is left out on purpose of the comparison: the tests ask which colour reached a pixel, not
// what the target's alpha holds.
bool SameColour(const Rgba& a, const Rgba& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST_F(GfxPassStatesTest, QuadsAtWholeCoordinatesCoverExactlyTheirPixels)
{
    Effect& solid = MakeEffect(SolidEffect);
    struct Case {
        float left, top, right, bottom;
    };
    // A block in the middle, the single pixels in two opposite corners, the whole surface and a
    // column one pixel wide. Edges lie on whole coordinates, where an error of half a pixel would
    // add or lose a row or column.
    const Case cases[] = {{3, 2, 7, 5}, {0, 0, 1, 1}, {15, 7, 16, 8}, {0, 0, 16, 8}, {5, 0, 6, 8}};
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.left << "," << test.top << " - " << test.right << "," << test.bottom);
        m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        QuadVertex quad[4];
        PixelQuad(test.left, test.top, test.right, test.bottom, quad);
        DrawQuad(solid, quad);
        const std::vector<Rgba> pixels = Read();
        int wrong = 0;
        for (std::uint32_t y = 0; y < Height; ++y) {
            for (std::uint32_t x = 0; x < Width; ++x) {
                // Left and top belong to the quad, right and bottom do not: the first case covers
                // columns 3 to 6 and rows 2 to 4, twelve pixels.
                const bool inside = x >= test.left && x < test.right && y >= test.top && y < test.bottom;
                // Counts both kinds of error, a pixel missing inside and a pixel drawn outside.
                if ((At(pixels, x, y).r == 255) != inside)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // A viewport inside the surface: the whole clip square fills exactly the viewport.
    m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // Position (4, 2) and size 8 x 4: columns 4 to 11 and rows 2 to 5.
    m_device.SetViewport(4, 2, 8, 4, 0.0f, 1.0f);
    DrawQuad(solid, FullScreen);
    const std::vector<Rgba> pixels = Read();
    for (std::uint32_t y = 0; y < Height; ++y) {
        for (std::uint32_t x = 0; x < Width; ++x)
            EXPECT_EQ(At(pixels, x, y).r == 255, x >= 4 && x < 12 && y >= 2 && y < 6) << x << "," << y;
    }
}

TEST_F(GfxPassStatesTest, FullScreenCompositeMapsEveryTexelToItsPixelAndChainedPassesDoNotDrift)
{
    Effect& copy = MakeEffect(CopyEffect);
    Texture* const source = MakeTexture(Width, Height, Gradient);
    // Without the offset pixel x samples at x / 16, on the border between two texels. Half a texel
    // more puts it on the middle of its own: for x = 3, 0.1875 becomes 0.21875, which is 3.5 / 16.
    const float halfTexel[4] = {0.5f / Width, 0.5f / Height, 0.0f, 0.0f};
    copy.SetVector(copy.GetParameterByName("Offset"), halfTexel);

    // One pass into the back buffer: no black column or row, no texel moved.
    copy.SetTexture(copy.GetParameterByName("Image"), source);
    m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    DrawQuad(copy, FullScreen);
    std::vector<Rgba> pixels = Read();
    for (std::uint32_t y = 0; y < Height; ++y) {
        for (std::uint32_t x = 0; x < Width; ++x)
            EXPECT_TRUE(SameColour(At(pixels, x, y), Gradient(x, y))) << x << "," << y;
    }

    // Chained: the source into one target, then from target to target six times, then to the back buffer.
    Texture* targets[2] = {};
    Surface* surfaces[2] = {};
    for (int index = 0; index < 2; ++index) {
        targets[index] = m_device.CreateTexture(Width, Height, 1, Format::A8R8G8B8, true);
        ASSERT_NE(targets[index], nullptr);
        m_textures.push_back(targets[index]);
        surfaces[index] = targets[index]->GetSurfaceLevel(0);
    }
    const EffectHandle image = copy.GetParameterByName("Image");
    Texture* input = source;
    // Even passes write target 0 and odd ones target 1, each reading what the pass before wrote.
    // Pass 6 is the last and leaves the image in target 0. With the final copy to the back buffer
    // the image is drawn eight times, so even a small shift in each pass would add up to a visible
    // one.
    for (int pass = 0; pass < 7; ++pass) {
        m_device.SetRenderTarget(0, surfaces[pass % 2]);
        m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        copy.SetTexture(image, input);
        DrawQuad(copy, FullScreen);
        // The texture just read becomes the target of the next pass but one, and a texture must
        // not be bound for sampling while it is drawn into.
        m_device.SetTexture(0, nullptr);
        input = targets[pass % 2];
    }
    m_device.SetRenderTarget(0, nullptr);
    m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    copy.SetTexture(image, input);
    DrawQuad(copy, FullScreen);
    m_device.SetTexture(0, nullptr);
    // The effect drops its texture too, so it does not hold on to a target after the test is done
    // with it.
    copy.SetTexture(image, nullptr);
    pixels = Read();
    int moved = 0;
    for (std::uint32_t y = 0; y < Height; ++y) {
        for (std::uint32_t x = 0; x < Width; ++x)
            moved += !SameColour(At(pixels, x, y), Gradient(x, y));
    }
    EXPECT_EQ(moved, 0);
    // GetSurfaceLevel gave the test a reference of its own, apart from the texture's, which the
    // fixture releases.
    for (Surface* surface : surfaces)
        surface->Release();
}

TEST_F(GfxPassStatesTest, AlphaTestCutsOutWhatFailsTheComparison)
{
    Effect& cutOut = MakeEffect(CutOutEffect);
    // Left texel alpha 64, right texel alpha 192, over a blue frame.
    Texture* const image = MakeTexture(2, 1, [](int x, int) {
        return x == 0 ? Rgba{255, 0, 0, 64} : Rgba{0, 255, 0, 192};
    });
    cutOut.SetTexture(cutOut.GetParameterByName("Image"), image);
    // Texture coordinates half a pixel on, so that no pixel samples on the border between the texels.
    QuadVertex quad[4];
    // A copy is shifted because FullScreen is constant and shared. With 1 / 32 added, pixel 7
    // samples at 0.46875 in the left texel and pixel 8 at 0.53125 in the right one, instead of at
    // exactly 0.5.
    std::memcpy(quad, FullScreen, sizeof(quad));
    for (QuadVertex& vertex : quad)
        vertex.u += 0.5f / Width;
    struct Case {
        const char* name;
        std::uint32_t enable, func, ref;
        bool leftDrawn, rightDrawn;
    };
    // Marks the case in which the callback changes nothing and the states written in the effect
    // decide; it differs from the 0 and 1 that the other cases use.
    const std::uint32_t asThePassSets = 0xFFFFFFFFu;
    // The references 64 and 192 equal the texels' alphas and so separate the strict comparisons
    // from the others: Greater 192 cuts the right half and GreaterEqual 192 keeps it. The last
    // case combines Never with the test off, so both halves appear only if the switch really
    // overrides the function.
    const Case cases[] = {
        {"the effect's own states (GreaterEqual 128)", asThePassSets, 0, 0, false, true},
        {"Less 128", 1, Compare::Less, 128, true, false},
        {"Equal 64", 1, Compare::Equal, 64, true, false},
        {"Greater 192", 1, Compare::Greater, 192, false, false},
        {"GreaterEqual 192", 1, Compare::GreaterEqual, 192, false, true},
        {"Never", 1, Compare::Never, 0, false, false},
        {"Always", 1, Compare::Always, 255, true, true},
        {"switched off", 0, Compare::Never, 255, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_device.Clear(ClearFlag::Target, 0xFF0000FFu, 1.0f, 0);
        DrawQuad(cutOut, quad, [&] {
            // The pass sets all three states again at each BeginPass, so what one case changes
            // does not reach the next.
            if (test.enable == asThePassSets)
                return;
            m_device.SetRenderState(RenderState::AlphaTestEnable, test.enable);
            m_device.SetRenderState(RenderState::AlphaFunc, test.func);
            m_device.SetRenderState(RenderState::AlphaRef, test.ref);
        });
        const std::vector<Rgba> pixels = Read();
        for (std::uint32_t y = 0; y < Height; ++y) {
            for (std::uint32_t x = 0; x < Width; ++x) {
                const bool left = x < Width / 2;
                const bool drawn = left ? test.leftDrawn : test.rightDrawn;
                // A pixel cut out keeps the blue of the clear. Blending is off in the pass, so a
                // drawn pixel has the texel's colour in full despite an alpha below 255.
                const Rgba expected = !drawn ? Rgba{0, 0, 255, 255} : left ? Rgba{255, 0, 0, 64} : Rgba{0, 255, 0, 192};
                ASSERT_TRUE(SameColour(At(pixels, x, y), expected)) << x << "," << y;
            }
        }
    }
    cutOut.SetTexture(cutOut.GetParameterByName("Image"), nullptr);
}

TEST_F(GfxPassStatesTest, ScissorTestClipsDrawsAndClearsToTheDevicesRectangle)
{
    Effect& solid = MakeEffect(SolidEffect);
    // The same area as SetScissorRect(3, 2, 6, 3) below, whose last two values are a size: columns
    // 3 to 8 and rows 2 to 4.
    const auto insideRectangle = [](std::uint32_t x, std::uint32_t y) { return x >= 3 && x < 9 && y >= 2 && y < 5; };
    m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    m_device.SetScissorRect(3, 2, 6, 3);
    // The pass switches the test on.
    DrawQuad(solid, FullScreen);
    std::vector<Rgba> pixels = Read();
    for (std::uint32_t y = 0; y < Height; ++y) {
        for (std::uint32_t x = 0; x < Width; ++x)
            EXPECT_EQ(At(pixels, x, y).r == 255, insideRectangle(x, y)) << x << "," << y;
    }

    // While the test is on, a clear keeps to the rectangle too; off, it covers the viewport again.
    EXPECT_EQ(m_device.GetRenderState(RenderState::ScissorTestEnable), 1u);
    // Pixels outside the rectangle are black from the first clear, so a green of 255 there would
    // mean that this clear went past it.
    m_device.Clear(ClearFlag::Target, 0xFF00FF00u, 1.0f, 0);
    pixels = Read();
    for (std::uint32_t y = 0; y < Height; ++y) {
        for (std::uint32_t x = 0; x < Width; ++x)
            EXPECT_EQ(At(pixels, x, y).g == 255, insideRectangle(x, y)) << x << "," << y;
    }
    m_device.SetRenderState(RenderState::ScissorTestEnable, 0);
    m_device.Clear(ClearFlag::Target, 0xFF00FF00u, 1.0f, 0);
    pixels = Read();
    // Both corners lie outside the rectangle and can turn green only if the clear ignores it now
    // that the test is off.
    EXPECT_EQ(At(pixels, 0, 0).g, 255);
    EXPECT_EQ(At(pixels, Width - 1, Height - 1).g, 255);

    // Binding a render target makes the rectangle the whole target.
    m_device.SetRenderTarget(0, nullptr);
    std::uint32_t rectangle[4] = {};
    m_device.GetScissorRect(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    EXPECT_EQ(rectangle[0], 0u);
    EXPECT_EQ(rectangle[1], 0u);
    EXPECT_EQ(rectangle[2], Width);
    EXPECT_EQ(rectangle[3], Height);
}

TEST_F(GfxPassStatesTest, SrgbTexturesReadLinearisedAndSrgbWritesEncode)
{
    Effect& gamma = MakeEffect(GammaEffect);
    // 188 is the sRGB form of one half.
    const auto srgbHalf = [](int, int) { return Rgba{188, 188, 188, 255}; };
    Texture* const plain = MakeTexture(1, 1, srgbHalf);
    Texture* const srgb = MakeTexture(1, 1, srgbHalf, true);
    EXPECT_TRUE(srgb->IsSrgb());
    EXPECT_FALSE(plain->IsSrgb());
    const EffectHandle image = gamma.GetParameterByName("Image");
    // Draws the technique over the whole surface and returns the red of the pixel in the middle.
    // The texture is unbound afterwards, so that a later step may draw into it.
    const auto drawnRed = [&](std::uint32_t technique, const std::function<void()>& adjust) {
        m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        DrawQuad(gamma, FullScreen, adjust, technique);
        m_device.SetTexture(0, nullptr);
        return At(Read(), Width / 2, Height / 2).r;
    };
    const auto sampler = [&](std::uint32_t srgbTexture) {
        // The value is captured by copy because the returned callback outlives this call's
        // parameter.
        return [this, srgbTexture] { m_device.SetSamplerState(0, SamplerState::SrgbTexture, srgbTexture); };
    };
    const auto write = [&](std::uint32_t srgbWrite) {
        return [this, srgbWrite] { m_device.SetRenderState(RenderState::SrgbWriteEnable, srgbWrite); };
    };

    // In: a texture made sRGB reads linearised whatever the sampler says.
    gamma.SetTexture(image, srgb);
    EXPECT_NEAR(drawnRed(0, sampler(0)), 128, 1);
    EXPECT_NEAR(drawnRed(0, {}), 128, 1);
    // Out: one half written encoded, or as it is.
    EXPECT_NEAR(drawnRed(1, {}), 188, 1);
    // Besides being a check, this leaves encoding switched off on the device. Technique 0 does not
    // set SrgbWriteEnable itself, and its draws below expect 128, so this call has to stay last of
    // the two.
    EXPECT_NEAR(drawnRed(1, write(0)), 128, 1);

    if (!m_device.CanSwitchSrgbDecoding())
        GTEST_SKIP() << "the driver cannot switch sRGB decoding per sampler";
    // The sampler state linearises an ordinary texture; without it the texels come as they are.
    gamma.SetTexture(image, plain);
    // The pass asks for SrgbTexture, so the ordinary texture reads as 128; the next line switches
    // that off after BeginPass and gets the stored 188.
    EXPECT_NEAR(drawnRed(0, {}), 128, 1);
    EXPECT_NEAR(drawnRed(0, sampler(0)), 188, 1);
    // In and out again: what was read linearised and written encoded is what was stored.
    EXPECT_NEAR(drawnRed(0, write(1)), 188, 1);
    // Encoding into a render target, which an ordinary pass then reads back as it is.
    Texture* const target = m_device.CreateTexture(Width, Height, 1, Format::A8R8G8B8, true);
    ASSERT_NE(target, nullptr);
    m_textures.push_back(target);
    Surface* const surface = target->GetSurfaceLevel(0);
    m_device.SetRenderTarget(0, surface);
    m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // Technique 1 writes one half with encoding on, so the target must hold 188.
    DrawQuad(gamma, FullScreen, {}, 1);
    EXPECT_NEAR(At(Read(surface), 1, 1).r, 188, 1);
    // The target has to be unbound from the device before the next draw samples it.
    m_device.SetRenderTarget(0, nullptr);
    surface->Release();
    gamma.SetTexture(image, target);
    // With decoding and encoding both off, 188 passes through unchanged. Encoding must be switched
    // off explicitly, because the pass drawn into the target left it on.
    EXPECT_NEAR(drawnRed(0, [&] { sampler(0)(); write(0)(); }), 188, 1);
    gamma.SetTexture(image, nullptr);
}

TEST_F(GfxPassStatesTest, PointSpritesSpreadPointCoordinatesOverThePoint)
{
    Effect& sprites = MakeEffect(SpriteEffect);
    // One point on the pixel (8, 4): its four by four pixels are 6..9 across and 2..5 down.
    const QuadVertex point[1] = {{8.0f / Width * 2.0f - 1.0f, 1.0f - 4.0f / Height * 2.0f, 0.0f, 0.0f, 0.0f}};
    for (const std::uint32_t enabled : {1u, 0u}) {
        SCOPED_TRACE(enabled ? "sprites" : "plain points");
        m_device.Clear(ClearFlag::Target, 0xFF0000FFu, 1.0f, 0);
        Draw(sprites, 0, Primitive::PointList, 1, point,
             [&] { m_device.SetRenderState(RenderState::PointSpriteEnable, enabled); });
        const std::vector<Rgba> pixels = Read();
        int covered = 0;
        for (std::uint32_t y = 0; y < Height; ++y) {
            for (std::uint32_t x = 0; x < Width; ++x) {
                const bool inside = x >= 6 && x < 10 && y >= 2 && y < 6;
                // The background is blue and the shader writes no blue, so a blue of 0 marks a
                // pixel the point covered.
                covered += At(pixels, x, y).b == 0;
                EXPECT_EQ(At(pixels, x, y).b == 0, inside) << x << "," << y;
                if (!inside)
                    continue;
                // Sprites: (0, 0) at the top-left edge, which runs through the first pixels' centres, and a
                // quarter more per pixel; plain points: the coordinate the shader gave.
                const int expectedRed = enabled ? static_cast<int>((x - 6) / 4.0f * 255.0f + 0.5f) : 128;
                const int expectedGreen = enabled ? static_cast<int>((y - 2) / 4.0f * 255.0f + 0.5f) : 128;
                EXPECT_NEAR(At(pixels, x, y).r, expectedRed, 2) << x << "," << y;
                EXPECT_NEAR(At(pixels, x, y).g, expectedGreen, 2) << x << "," << y;
            }
        }
        EXPECT_EQ(covered, 16);
    }
}

TEST_F(GfxPassStatesTest, MaxAnisotropyKeepsDetailAlongTheStretchedAxis)
{
    // Asking for more than the driver filters with, or for anisotropy where it has none, is no error.
    EXPECT_EQ(m_device.SetSamplerState(0, SamplerState::MaxAnisotropy, 1024), Result::Ok);
    if (m_device.GetMaxAnisotropy() < 16)
        GTEST_SKIP() << "the driver filters with at most " << m_device.GetMaxAnisotropy() << " samples";

    // Rows of black and white, drawn sixteen texels to a pixel across and one down: the isotropic filter
    // takes the level of the stretched axis (grey), sixteen samples keep the rows.
    Texture* const stripes = m_device.CreateTexture(64, 8, 0, Format::A8R8G8B8, false);
    ASSERT_NE(stripes, nullptr);
    m_textures.push_back(stripes);
    for (std::uint32_t level = 0; level < stripes->GetLevelCount(); ++level) {
        const std::uint32_t width = stripes->GetWidth(level);
        const std::uint32_t height = stripes->GetHeight(level);
        std::vector<std::uint8_t> texels;
        for (std::uint32_t y = 0; y < height; ++y) {
            // Only level 0 has the stripes; the others are plain grey. The contrast between two
            // rows therefore tells which level was sampled.
            const std::uint8_t value = level > 0 ? 128 : (y % 2 ? 255 : 0);
            for (std::uint32_t x = 0; x < width; ++x)
                texels.insert(texels.end(), {value, value, value, 255});
        }
        ASSERT_TRUE(stripes->UploadLevel(level, 0, texels.data(), static_cast<std::uint32_t>(texels.size())));
    }
    Effect& copy = MakeEffect(CopyEffect);
    copy.SetTexture(copy.GetParameterByName("Image"), stripes);
    // Half a texel in v only, to put each pixel row on the middle of a texel row. Across, all
    // texels of a row are equal and the position does not matter.
    const float halfTexel[4] = {0.0f, 0.5f / Height, 0.0f, 0.0f};
    copy.SetVector(copy.GetParameterByName("Offset"), halfTexel);
    // With u running to 4, the 64 texels repeat four times: 256 texels over 16 pixels make the
    // sixteen per pixel, against 8 texels over 8 rows down.
    const QuadVertex stretched[4] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 4, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 4, 1}};
    // Returns the difference between pixel rows 3 and 4, one white and one black in level 0: large
    // if the stripes survive, near 0 if grey was sampled. The pass sets point filters and
    // clamping, so all of this is set after it; without wrapping, u above 1 would stay on the edge
    // texel.
    const auto rowContrast = [&](std::uint32_t minFilter, std::uint32_t maxAnisotropy) {
        m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        DrawQuad(copy, stretched, [&] {
            m_device.SetSamplerState(0, SamplerState::MinFilter, minFilter);
            m_device.SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Linear);
            m_device.SetSamplerState(0, SamplerState::MipFilter, TextureFilter::Linear);
            m_device.SetSamplerState(0, SamplerState::AddressU, TextureAddress::Wrap);
            m_device.SetSamplerState(0, SamplerState::MaxAnisotropy, maxAnisotropy);
        });
        m_device.SetTexture(0, nullptr);
        const std::vector<Rgba> pixels = Read();
        return std::abs(At(pixels, Width / 2, 3).r - At(pixels, Width / 2, 4).r);
    };
    // With one sample the filter goes by the longer axis: sixteen texels per pixel is level 4,
    // plain grey. Sixteen samples along that axis bring it down to one texel each, level 0, where
    // the stripes are.
    const int isotropic = rowContrast(TextureFilter::Anisotropic, 1);
    const int anisotropic = rowContrast(TextureFilter::Anisotropic, 16);
    EXPECT_LE(isotropic, 8);
    EXPECT_GE(anisotropic, isotropic + 32);
    // Above the driver's largest it filters with the largest; without the anisotropic filter the count
    // does nothing, as on the original device.
    EXPECT_EQ(rowContrast(TextureFilter::Anisotropic, 1024), anisotropic);
    EXPECT_EQ(rowContrast(TextureFilter::Linear, 16), isotropic);
    copy.SetTexture(copy.GetParameterByName("Image"), nullptr);
}

} // namespace
} // namespace Kestrum::Gfx
