#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreen.h"

#include "core/events/GameEventManager.h"
#include "platform/flash/MovieLoader.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowEvents.h"
#include "tests/platform/flash/MovieTestSupport.h"
#include "tests/platform/window/HeadlessDrivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// A 16:9 menu with a button away from the centre, which counts its clicks, and one whose handler never ends.
constexpr const char* MenuMovie = R"(kmovie 1
stage 1280 720
rate 30
button far x=1000 y=150
  shape face width=100 height=60 color=#ff0000
end
button stuck x=590 y=500
  shape face width=100 height=60 color=#00ff00
end
script
_root.clicks = 0;
_root.far.onRelease = function () { _root.clicks++; };
_root.stuck.onRelease = function () { for (;;) {} };
endscript
)";

// A screen over the menu movie, read from memory rather than the packages.
class MenuScreen final : public GUIScreen {
public:
    void Initialize() override
    {
        auto opener = std::make_shared<Movie::Test::MemoryOpener>();
        opener->Add("menu.gfx", MenuMovie);
        Movie::MovieLoader loader;
        loader.SetFileOpener(opener);
        m_movieDef = loader.CreateMovie("menu.gfx");
        ASSERT_TRUE(m_movieDef);
        m_movie = m_movieDef->CreateInstance();
        ApplyLayout();
    }
    static GUIScreenBase* Create() { return new MenuScreen(); }
};

// Full screen at a mode below the desktop's: the back buffer (640 x 480) is smaller than the window
// (1280 x 720) and Present stretches it over the window. The menu is laid out for the back buffer, and a
// click where the window shows the button's centre hits it.
TEST(GuiBackBufferTest, AModeSmallerThanTheWindowLaysOutForTheBackBufferAndClicksHitWhatIsShown)
{
    Kestrum::Test::ChooseHeadlessDrivers();
    Windowing::Window window;
    ASSERT_TRUE(window.Create("gui back buffer test", 0, 0, 1280, 720, nullptr, true));
    Gfx::Device device;
    std::string error;
    ASSERT_TRUE(device.Create(window.GetNativeHandle(), 640, 480, false, error)) << error;
    ASSERT_TRUE(GameEventManager::Create());
    {
        GUIManagerD3D9 gui(&window);
        ASSERT_TRUE(gui.Initialize());
        gui.SetGraphicsDevice(&device);
        const GUIManager::Viewport viewport = gui.GetViewport();
        EXPECT_EQ(viewport.left, 0);
        EXPECT_EQ(viewport.top, 0);
        EXPECT_EQ(viewport.right, 640);
        EXPECT_EQ(viewport.bottom, 480);

        gui.RegisterScreen(String("Menu"), &MenuScreen::Create);
        GUIScreen* const screen = static_cast<GUIScreen*>(gui.PushScreen(String("Menu")));
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->GetMovie(), nullptr);
        gui.Advance(0.0f);

        // The 16:9 stage fills the 4:3 back buffer's height, centred: scale 2/3, 106.7 pixels cut each side.
        float centreX = 0.0f;
        float centreY = 0.0f;
        screen->GetMovie()->GetViewMatrix().Transform(1050.0f, 180.0f, centreX, centreY);
        EXPECT_NEAR(centreX, 1050.0f * 2.0f / 3.0f - (1280.0f * 2.0f / 3.0f - 640.0f) / 2.0f, 0.01f);
        EXPECT_NEAR(centreY, 120.0f, 0.01f);

        std::vector<std::uint8_t> pixels;
        const auto drawFrame = [&] {
            device.SetRenderTarget(0, nullptr);
            device.Clear(Gfx::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
            gui.Render(0.0f);
            EXPECT_TRUE(device.ReadPixels(nullptr, 0, 0, 640, 480, pixels));
        };
        drawFrame();
        const auto red = [&](int x, int y) { return pixels[(static_cast<std::size_t>(y) * 640 + x) * 4] == 0xFF; };
        EXPECT_TRUE(red(static_cast<int>(centreX), static_cast<int>(centreY)));
        EXPECT_FALSE(red(static_cast<int>(centreX) + 40, static_cast<int>(centreY)));
        EXPECT_FALSE(red(static_cast<int>(centreX), static_cast<int>(centreY) + 25));

        // Where the window shows a back-buffer point: its position scaled by window / back buffer.
        const auto clickAt = [&](float windowX, float windowY) {
            EXPECT_TRUE(Windowing::SimulateMouseMotion(window, static_cast<std::int32_t>(std::lround(windowX)),
                                                       static_cast<std::int32_t>(std::lround(windowY))));
            Windowing::Message message;
            while (Windowing::PeekMessage(message)) {
                Windowing::DispatchMessage(message);
            }
            gui.OnButtonEvent(nullptr, MouseLeftButton, ButtonPressed);
            gui.OnButtonEvent(nullptr, MouseLeftButton, ButtonReleased);
            return GetInt(screen->GetFlash().GetVariable(String("_root.clicks")));
        };
        std::int32_t x = 0;
        std::int32_t y = 0;
        EXPECT_EQ(clickAt(centreX * 2.0f, centreY * 1.5f), 1);
        ASSERT_TRUE(gui.GetMousePosition(x, y));
        EXPECT_NEAR(x, centreX, 1.0f);
        EXPECT_NEAR(y, centreY, 1.0f);
        // The button's stage position, taken as window pixels, is elsewhere on screen.
        EXPECT_EQ(clickAt(1050.0f, 180.0f), 1);

        // A handler that never ends is stopped at the default limit (no "gui.ini" here); the next frame draws.
        EXPECT_EQ(gui.GetLoader()->GetScriptTimeLimit(), Movie::DefaultScriptTimeLimitMilliseconds);
        float stuckX = 0.0f;
        float stuckY = 0.0f;
        screen->GetMovie()->GetViewMatrix().Transform(640.0f, 530.0f, stuckX, stuckY);
        const std::size_t errors = screen->GetMovie()->GetScriptErrors().size();
        clickAt(stuckX * 2.0f, stuckY * 1.5f);
        ASSERT_EQ(screen->GetMovie()->GetScriptErrors().size(), errors + 1);
        EXPECT_NE(screen->GetMovie()->GetScriptErrors().back().find("'_root.stuck.onRelease' ran longer than"),
                  std::string::npos);
        gui.Advance(1.0f / 30.0f);
        drawFrame();
        EXPECT_TRUE(red(static_cast<int>(centreX), static_cast<int>(centreY)));
        EXPECT_EQ(pixels[(static_cast<std::size_t>(stuckY) * 640 + static_cast<std::size_t>(stuckX)) * 4 + 1], 0xFF);

        // Back at the window's size, the stage fills it and window pixels are stage pixels.
        gui.OnLostDevice();
        ASSERT_TRUE(device.ResetBackBuffer(1280, 720));
        gui.OnResetDevice();
        EXPECT_EQ(gui.GetViewport().right, 1280);
        EXPECT_EQ(clickAt(1050.0f, 180.0f), 2);
        gui.Shutdown();
    }
    GameEventManager::Destroy();
    device.Destroy();
    window.Destroy();
}

} // namespace
} // namespace Kestrum
