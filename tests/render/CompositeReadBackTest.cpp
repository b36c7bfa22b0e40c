/*
 * Draws a known pattern through the sample composite effect three times, each pass reading what
 * the one before it wrote, and compares the back buffer with the pattern pixel by pixel. Because
 * the colour encodes the position, a shift, flip or uncovered edge in any pass shows up as a
 * mismatch. The effect sends its states and textures to the device through a small forwarding
 * state manager. The fixture starts the device and takes the bindings off again afterwards.
 */
#include "RenderTestSupport.h"

#include "platform/gfx/GfxEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

// Passes each call straight to the device with no caching. It lives on the test's stack, so the
// reference count starts at 1 for the test itself and reaching zero deletes nothing; the effect
// must be released before it goes out of scope.
class DirectStateManager : public Gfx::EffectStateManager {
public:
    explicit DirectStateManager(Gfx::Device& device) : m_device(device) {}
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
    std::uint32_t SetTexture(std::uint32_t stage, Gfx::Texture* texture) override
    {
        return m_device.SetTexture(stage, texture);
    }
    std::uint32_t SetProgram(Gfx::Program* program) override { return m_device.SetProgram(program); }

private:
    Gfx::Device& m_device;
    std::uint32_t m_references = 1;
};

class CompositeReadBackTest : public RenderFixture<> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDevice("composite read-back test")); }
    // A failed assertion leaves the test early with its bindings in place, so they are taken off
    // here as well. The null target selects the back buffer again.
    void TearDown() override
    {
        Gfx::Device& device = m_device.GetGfxDevice();
        device.SetTexture(0, nullptr);
        device.SetProgram(nullptr);
        device.SetVertexDeclaration(nullptr);
        device.SetRenderTarget(0, nullptr);
    }
};

// A colour of its own for every pixel of a back buffer up to 4096 across and down.
void TexelColour(std::uint32_t x, std::uint32_t y, std::uint8_t bgra[4])
{
    // Blue packs the high four bits of both coordinates, green and red hold the low bytes. For x =
    // 300, y = 517: blue is (1 << 4) | 2 = 18, green 517 & 255 = 5, red 300 & 255 = 44.
    bgra[0] = static_cast<std::uint8_t>(((x >> 8) << 4) | (y >> 8));
    bgra[1] = static_cast<std::uint8_t>(y & 0xFF);
    bgra[2] = static_cast<std::uint8_t>(x & 0xFF);
    bgra[3] = 255;
}

// The shipped composite effect over the renderer's screen-space unit quad, from a target the size of the
// back buffer, through two more targets, to the back buffer: every pixel shows its own texel, with no black
// column or row at the edges and no pixel moved by the chain.
TEST_F(CompositeReadBackTest, TheShippedCompositeMapsEveryTexelToItsPixelThroughChainedPasses)
{
    Gfx::Device& device = m_device.GetGfxDevice();
    const std::uint32_t width = device.GetBackBufferWidth();
    const std::uint32_t height = device.GetBackBufferHeight();
    ASSERT_GT(width, 16u);
    ASSERT_GT(height, 16u);

    const std::string source = ReadSampleEffect("Renderer/Composite.fx");
    ASSERT_FALSE(source.empty());
    std::vector<std::uint8_t> compiled;
    std::string errors;
    ASSERT_TRUE(Gfx::CompileEffectSource(source.data(), static_cast<std::uint32_t>(source.size()), {}, nullptr,
                                         compiled, errors))
        << errors;
    Gfx::Effect* const effect =
        Gfx::Effect::Create(device, compiled.data(), static_cast<std::uint32_t>(compiled.size()), errors);
    ASSERT_NE(effect, nullptr) << errors;
    DirectStateManager manager(device);
    effect->SetStateManager(&manager);

    // Rows are packed without padding, four bytes to a texel. The size is computed as size_t so
    // the product is not limited to 32 bits.
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            TexelColour(x, y, &texels[(static_cast<std::size_t>(y) * width + x) * 4]);
    }
    Gfx::Texture* textures[3] = {};
    Gfx::Surface* surfaces[3] = {};
    for (int index = 0; index < 3; ++index) {
        textures[index] = device.CreateTexture(width, height, 1, Gfx::Format::A8R8G8B8, true);
        ASSERT_NE(textures[index], nullptr);
        surfaces[index] = textures[index]->GetSurfaceLevel(0);
    }
    ASSERT_TRUE(textures[0]->UploadLevel(0, 0, texels.data(), static_cast<std::uint32_t>(texels.size())));

    // The renderer's "ScreenSpaceUnitQuad": position, texture coordinate; two triangles.
    const float quad[4][5] = {{-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {-1, 1, 0, 0, 0}, {1, -1, 0, 1, 1}};
    // Both triangles share the diagonal from vertex 0 at (-1, -1) to vertex 1 at (1, 1). The
    // texture's v runs from 1 at the bottom to 0 at the top, so the first row of texels lands on
    // the top row.
    const std::uint16_t indices[6] = {0, 1, 2, 0, 3, 1};
    // The texture coordinate starts at byte 12, after three floats; with its two floats a vertex
    // takes 20 bytes, the stride given to the draw.
    const Gfx::VertexElement elements[2] = {{0, 0, Gfx::DeclType::Float3, 0, Gfx::DeclUsage::Position, 0},
                                            {0, 12, Gfx::DeclType::Float2, 0, Gfx::DeclUsage::TexCoord, 0}};
    Gfx::VertexDeclaration* const declaration = device.CreateVertexDeclaration(elements, 2);
    device.SetVertexDeclaration(declaration);
    const Gfx::EffectHandle sourceTexture = effect->GetParameterByName("Source");
    ASSERT_NE(sourceTexture, 0u);
    // An ASSERT inside the lambda leaves only the lambda, so a failed pass does not stop the
    // passes after it.
    const auto composite = [&](Gfx::Texture* from, Gfx::Surface* to) {
        // The target changes before the source is bound, because this pass's source was the last
        // pass's target and must not be both at once.
        device.SetRenderTarget(0, to);
        // Black shows through wherever the quad leaves a pixel uncovered.
        device.Clear(Gfx::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        effect->SetTexture(sourceTexture, from);
        effect->SetTechnique(effect->GetTechnique(0));
        std::uint32_t passes = 0;
        ASSERT_EQ(effect->Begin(passes), Gfx::Result::Ok);
        ASSERT_EQ(effect->BeginPass(0), Gfx::Result::Ok);
        EXPECT_EQ(device.DrawIndexedPrimitiveUP(Gfx::Primitive::TriangleList, 0, 4, 2, indices, false, quad, 20),
                  Gfx::Result::Ok);
        effect->EndPass();
        effect->End();
        device.SetTexture(0, nullptr);
    };
    composite(textures[0], surfaces[1]);
    composite(textures[1], surfaces[2]);
    // A null surface stands for the back buffer, here and in ReadPixels.
    composite(textures[2], nullptr);

    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(device.ReadPixels(nullptr, 0, 0, width, height, pixels));
    int moved = 0;
    std::uint32_t firstX = 0;
    std::uint32_t firstY = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t expected[4];
            TexelColour(x, y, expected);
            const std::uint8_t* const pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // The read-back is in red, green, blue order while the pattern is blue, green, red, so
            // the outer channels are compared crosswise. Alpha is not compared.
            if (pixel[0] != expected[2] || pixel[1] != expected[1] || pixel[2] != expected[0]) {
                // Only the first mismatch is remembered, and the total is reported once, instead
                // of one failure for every pixel.
                if (moved++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    EXPECT_EQ(moved, 0) << "first at " << firstX << ", " << firstY << " of " << width << " x " << height;

    // The effect and the device let go of the texture and the declaration before these are
    // released.
    effect->SetTexture(sourceTexture, nullptr);
    device.SetVertexDeclaration(nullptr);
    declaration->Release();
    for (int index = 0; index < 3; ++index) {
        surfaces[index]->Release();
        textures[index]->Release();
    }
    effect->Release();
}

} // namespace
} // namespace Kestrum
