/*
 * Draws a small movie through the OpenGL renderer in a real window and compares pixels read back
 * from the device with known coordinates and with the pixel-buffer renderer. The fixture opens the
 * window, creates the device, loads the font and movie from memory and makes the view; each test
 * creates the renderer itself. Most drawing goes through DrawOverClearedFrame, which clears the
 * target to black, displays the view and returns the pixels. Further tests cover restored device
 * states, recovery after device objects are released, and viewport clipping.
 */
#include "MovieTestSupport.h"

#include "platform/flash/GfxRenderer.h"
#include "platform/flash/MovieDefinition.h"
#include "platform/flash/PixelBufferRenderer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

namespace Kestrum::Movie {
namespace {

// A red button face, a blue bar, a green title and a half-transparent white image.
const char* const DrawnMovie = R"(kmovie 1
stage 200 100
rate 10
clip menu x=10 y=5
  text title x=0 y=0 width=150 height=30 size=20 color=#00ff00 text="Hello"
end
button ok x=100 y=50
  shape face width=40 height=20 color=#ff0000
end
shape bar x=0 y=80 width=50 height=20 color=#0000ff
shape veil x=160 y=0 width=40 height=40 color=#ffffff alpha=50
)";

class GfxRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#if KESTRUM_SANITIZE
        // The OpenGL driver's own start-up allocations read as leaks once it is unloaded; the graphics suites
        // run in the ordinary build.
        GTEST_SKIP() << "OpenGL is not run under the sanitizers";
#endif
        ASSERT_TRUE(m_window.Create("movie test", 0, 0, 200, 100, nullptr, true));
        std::string error;
        ASSERT_TRUE(m_device.Create(m_window.GetNativeHandle(), 200, 100, false, error)) << error;
        // Movie and font are served from memory under these names, so the loader opens no movie
        // file on disk.
        m_opener = std::make_shared<Movie::Test::MemoryOpener>();
        m_opener->Add("drawn.gfx", DrawnMovie);
        m_opener->Add("font.ttf", Movie::Test::ReadSystemFont());
        m_loader.SetFileOpener(m_opener);
        m_loader.SetLog([this](const std::string& message) { m_log.push_back(message); });
        ASSERT_TRUE(m_loader.LoadFont("font.ttf"));
        const std::shared_ptr<MovieDef> def = m_loader.CreateMovie("drawn.gfx");
        // The loader reports problems through the log, so its last line explains a failed
        // creation.
        ASSERT_TRUE(def) << (m_log.empty() ? "" : m_log.back());
        m_view = def->CreateInstance();
        ASSERT_TRUE(m_view);
        // Stage and viewport are both 200 by 100, so one stage unit is one pixel and the numbers
        // in the movie text can be compared with pixel coordinates directly.
        m_view->SetViewport(200, 100, 0, 0, 200, 100);
    }
    void TearDown() override
    {
        // Torn down in reverse order of creation: the renderer's objects live on the device, and
        // the device was created on the window. This also runs after a skipped or failed SetUp,
        // when some of the three were not created.
        m_renderer.reset();
        m_device.Destroy();
        m_window.Destroy();
    }

    Rgba At(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) const
    {
        // Four bytes per pixel and 200 pixels per row, top row first: (120, 60) starts at byte (60
        // * 200 + 120) * 4 = 48480. The coordinates are not checked, so they must stay inside the
        // frame.
        const std::uint8_t* const p = &pixels[(y * 200 + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    // The test must have created m_renderer first, as SetUp leaves it empty.
    std::vector<std::uint8_t> DrawOverClearedFrame()
    {
        m_device.SetRenderTarget(0, nullptr);
        m_device.SetViewport(0, 0, 200, 100, 0.0f, 1.0f);
        // Opaque black, the same background that the reference renderer is cleared to, so
        // untouched pixels agree.
        m_device.Clear(Gfx::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        m_view->Display(*m_renderer);
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(m_device.ReadPixels(nullptr, 0, 0, 200, 100, pixels));
        return pixels;
    }

    Windowing::Window m_window;
    Gfx::Device m_device;
    std::shared_ptr<Movie::Test::MemoryOpener> m_opener;
    MovieLoader m_loader;
    std::vector<std::string> m_log;
    std::unique_ptr<MovieView> m_view;
    std::unique_ptr<GfxRenderer> m_renderer;
};

TEST_F(GfxRendererTest, ShapesAndTextLandWhereThePixelBufferPutsThem)
{
    m_renderer = std::make_unique<GfxRenderer>(m_device);
    const std::vector<std::uint8_t> pixels = DrawOverClearedFrame();
    EXPECT_TRUE(m_renderer->GetError().empty()) << m_renderer->GetError();

    EXPECT_EQ(At(pixels, 120, 60).r, 255);
    EXPECT_EQ(At(pixels, 120, 60).g, 0);
    EXPECT_EQ(At(pixels, 25, 90).b, 255);
    // The bar ends at x 49, so its row is still black here.
    EXPECT_EQ(At(pixels, 150, 90).b, 0);
    // Exact edges: the button face covers x 100..139, y 50..69.
    EXPECT_EQ(At(pixels, 100, 50).r, 255);
    EXPECT_EQ(At(pixels, 139, 69).r, 255);
    // The face starts at 100 and is 40 wide, so 140 is the first column past it; 99 and row 70 are
    // the neighbours on two other sides.
    EXPECT_EQ(At(pixels, 99, 60).r, 0);
    EXPECT_EQ(At(pixels, 140, 60).r, 0);
    EXPECT_EQ(At(pixels, 120, 70).r, 0);

    // The same movie through the pixel-buffer renderer: the solid colours match everywhere, the glyphs
    // nearly everywhere (filtering may differ by a step at their edges).
    PixelBufferRenderer reference(200, 100);
    reference.Clear(Rgba{0, 0, 0, 255});
    m_view->Display(reference);
    int greenHere = 0;
    int greenThere = 0;
    int greenOutside = 0;
    int colourMismatches = 0;
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            const Rgba drawn = At(pixels, x, y);
            const Rgba expected = reference.GetPixel(x, y);
            // The menu's offset (10, 5) plus the text's 150 by 30 gives columns 10 to 159 and rows
            // 5 to 34.
            const bool inTitle = x >= 10 && x < 160 && y >= 5 && y < 35;
            // Counts pixels that are clearly green, which leaves out the faint edges of the
            // glyphs. Green outside the title's box would mean misplaced text.
            if (drawn.g > 128 && drawn.r < 64 && drawn.b < 64)
                (inTitle ? greenHere : greenOutside)++;
            if (expected.g > 128 && expected.r < 64 && expected.b < 64)
                ++greenThere;
            // Outside the title each channel may differ by 2, which allows for rounding in the
            // blending of the veil.
            if (!inTitle && (std::abs(drawn.r - expected.r) > 2 || std::abs(drawn.g - expected.g) > 2 ||
                             std::abs(drawn.b - expected.b) > 2))
                ++colourMismatches;
        }
    }
    // Without a minimum, two renderers that both drew no text would agree and pass.
    EXPECT_GT(greenHere, 40);
    EXPECT_EQ(greenOutside, 0);
    // A tenth plus 2 is allowed, so 200 green pixels in the reference accept 178 to 222 here.
    EXPECT_NEAR(greenHere, greenThere, greenThere / 10 + 2);
    EXPECT_EQ(colourMismatches, 0);
    // The half-transparent veil blends over black.
    EXPECT_NEAR(At(pixels, 180, 20).r, 128, 2);
    // Shapes share the white texture; the glyphs have theirs.
    EXPECT_GE(m_renderer->GetTextureCount(), 1u);
}

// An HTML title: its orange span and its white rest reach the device in their colours, where the pixel
// buffer puts them.
TEST_F(GfxRendererTest, HtmlColourSpansDrawInTheirColours)
{
    m_renderer = std::make_unique<GfxRenderer>(m_device);
    Value title;
    ASSERT_TRUE(m_view->GetVariable(&title, "_root.menu.title"));
    ASSERT_TRUE(title.SetTextHTML("<font color='#ff9933'>Head</font> tail"));
    // The field's own colour applies to the text outside the font tag, while the span keeps the
    // orange from its markup.
    ASSERT_TRUE(title.SetMember("textColor", Value::MakeNumber(0xffffff)));
    const std::vector<std::uint8_t> pixels = DrawOverClearedFrame();
    EXPECT_TRUE(m_renderer->GetError().empty()) << m_renderer->GetError();
    PixelBufferRenderer reference(200, 100);
    reference.Clear(Rgba{0, 0, 0, 255});
    m_view->Display(reference);

    // Half covered or more, by hue; glyph edges may be filtered differently by the two renderers.
    const auto isOrange = [](Rgba p) { return p.r > 128 && p.r > p.g + 30 && p.g > p.b + 30; };
    // The two tests exclude each other: orange needs gaps above 30 between the channels, white
    // needs gaps below 20. Full #ff9933 is 255, 153, 51, with gaps of 102. The red button face is
    // not orange, because its green does not exceed its blue.
    const auto isWhite = [](Rgba p) { return p.r > 128 && std::abs(p.r - p.g) < 20 && std::abs(p.g - p.b) < 20; };
    int orange = 0;
    int orangeThere = 0;
    int white = 0;
    int whiteThere = 0;
    // These start at opposite ends, so the maximum and minimum work from the first hit. If neither
    // colour were found, 0 < 200 would still hold, which is why the counts are checked as well.
    std::uint32_t orangeRight = 0;
    std::uint32_t whiteLeft = 200;
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            const Rgba drawn = At(pixels, x, y);
            // The title's field, not the half-white veil beside it.
            const bool inTitle = x >= 10 && x < 160 && y >= 5 && y < 35;
            if (isOrange(drawn)) {
                ++orange;
                orangeRight = std::max(orangeRight, x);
            }
            if (isWhite(drawn) && inTitle) {
                ++white;
                whiteLeft = std::min(whiteLeft, x);
            }
            orangeThere += isOrange(reference.GetPixel(x, y)) ? 1 : 0;
            whiteThere += isWhite(reference.GetPixel(x, y)) && inTitle ? 1 : 0;
        }
    }
    EXPECT_GT(orange, 20);
    EXPECT_GT(white, 20);
    // "Head" comes before "tail", so the last orange column must lie left of the first white one.
    EXPECT_LT(orangeRight, whiteLeft);
    EXPECT_NEAR(orange, orangeThere, orangeThere / 10 + 2);
    EXPECT_NEAR(white, whiteThere, whiteThere / 10 + 2);
}

TEST_F(GfxRendererTest, StatesAreGivenBackAndDeviceObjectsComeBackAfterLoss)
{
    m_renderer = std::make_unique<GfxRenderer>(m_device);
    // Set to known values beforehand, so that reading them back after the display shows whether
    // the renderer restored them.
    m_device.SetRenderState(Gfx::RenderState::AlphaBlendEnable, 0);
    m_device.SetRenderState(Gfx::RenderState::ZEnable, 1);
    m_device.SetRenderState(Gfx::RenderState::CullMode, Gfx::Cull::CCW);
    DrawOverClearedFrame();
    EXPECT_EQ(m_device.GetRenderState(Gfx::RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(m_device.GetRenderState(Gfx::RenderState::ZEnable), 1u);
    EXPECT_EQ(m_device.GetRenderState(Gfx::RenderState::CullMode), Gfx::Cull::CCW);
    // The test has bound no texture or program, so null here means the renderer left none of its
    // own behind.
    EXPECT_EQ(m_device.GetTexture(0), nullptr);
    EXPECT_EQ(m_device.GetProgram(), nullptr);
    m_device.SetRenderState(Gfx::RenderState::ZEnable, 0);

    // Loss drops everything; a reset at another size draws again at the next display.
    m_renderer->ReleaseDeviceObjects();
    EXPECT_EQ(m_renderer->GetTextureCount(), 0u);
    ASSERT_TRUE(m_device.ResetBackBuffer(200, 100));
    const std::vector<std::uint8_t> pixels = DrawOverClearedFrame();
    EXPECT_EQ(At(pixels, 120, 60).r, 255);
    EXPECT_EQ(At(pixels, 25, 90).b, 255);
}

TEST_F(GfxRendererTest, ViewportClipsQuadsAndReachesOnlyThatRectangle)
{
    m_renderer = std::make_unique<GfxRenderer>(m_device);
    m_device.Clear(Gfx::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    Quad quad;
    // The corners run around the quad from the top left: (0, 0), (200, 0), (200, 100), (0, 100).
    const float xs[4] = {0, 200, 200, 0};
    const float ys[4] = {0, 0, 100, 100};
    std::copy(xs, xs + 4, quad.x);
    std::copy(ys, ys + 4, quad.y);
    // With the second and third components at zero, only red is left of the colour, so the checks
    // read the red channel.
    quad.color[1] = 0.0f;
    quad.color[2] = 0.0f;
    m_renderer->BeginDisplay(50, 20, 100, 300); // runs past the target's bottom
    m_renderer->DrawQuad(quad);
    m_renderer->EndDisplay();
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(m_device.ReadPixels(nullptr, 0, 0, 200, 100, pixels));
    // The visible part is columns 50 to 149 and rows 20 to 99, as the target has 100 rows. The
    // checks take two opposite corners inside it, then pixels just outside on the left, right and
    // top.
    EXPECT_EQ(At(pixels, 50, 20).r, 255);
    EXPECT_EQ(At(pixels, 149, 99).r, 255);
    EXPECT_EQ(At(pixels, 49, 50).r, 0);
    EXPECT_EQ(At(pixels, 150, 50).r, 0);
    EXPECT_EQ(At(pixels, 100, 19).r, 0);
    EXPECT_EQ(m_renderer->GetDrawCallCount(), 1u);
}

} // namespace
} // namespace Kestrum::Movie
