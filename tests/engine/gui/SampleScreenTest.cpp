#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreen.h"

#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "platform/flash/PixelBufferRenderer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/window/Window.h"
#include "tests/platform/window/HeadlessDrivers.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

GUIScreenBase* MakeScreen()
{
    return new GUIScreen();
}

void MountUIPackage(FileManager& files)
{
    files.MountPackage(String(KESTRUM_CONTENT_DIR "/Data/PC_UI.sar"));
}

// The sample screen as the game shows it: its movie and the font read from the built UI package, drawn
// headless into a pixel buffer the size of the default window.
TEST(SampleScreenTest, TheSampleScreenDrawsItsPanelTextAndButtonFromThePackage)
{
    ASSERT_TRUE(GamePaths::CreateWithBaseDir(String(KESTRUM_CONTENT_DIR "/")));
    ASSERT_TRUE(FileManager::Create(&MountUIPackage));
    ASSERT_TRUE(GameEventManager::Create());
    SetMainThreadId(Thread::GetThisThreadId());
    {
        JobManager jobs(2);
        ContentLoadManager content;
        GUIManagerD3D9 gui(nullptr);
        ASSERT_TRUE(gui.Initialize());
        ASSERT_TRUE(gui.GetLoader()->GetFont()->IsLoaded());
        gui.RegisterScreen(String("Sample"), &MakeScreen);
        GUIScreen* const screen = static_cast<GUIScreen*>(gui.PushScreen(String("Sample")));
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->GetMovie(), nullptr);
        gui.Advance(1.0f / 30.0f);
        EXPECT_EQ(GetInt(screen->GetFlash().GetVariable(String("_root.thescreen._currentframe"))), 2);

        Movie::PixelBufferRenderer target(1280, 720);
        target.Clear(Movie::Rgba{0, 0, 0, 255});
        screen->GetMovie()->SetViewport(1280, 720, 0, 0, 1280, 720);
        gui.SetRenderer(&target);
        gui.Render(0.0f);
        gui.SetRenderer(nullptr);

        // The stripe along the panel's top edge, the panel itself, and nothing outside it.
        const Movie::Rgba stripe = target.GetPixel(640, 262);
        EXPECT_EQ(stripe.r, 0xE0);
        EXPECT_EQ(stripe.g, 0xA0);
        const Movie::Rgba panel = target.GetPixel(450, 450);
        EXPECT_NEAR(panel.b, 0x3A * 0xCC / 255, 2);
        EXPECT_EQ(target.GetPixel(100, 100).b, 0);
        // White title glyphs inside the title field.
        int white = 0;
        for (std::uint32_t y = 280; y < 320; ++y) {
            for (std::uint32_t x = 460; x < 820; ++x) {
                const Movie::Rgba p = target.GetPixel(x, y);
                white += p.r > 200 && p.g > 200 && p.b > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(white, 100);
        // The OK button's face, half transparent or more while it pulses.
        const Movie::Rgba face = target.GetPixel(595, 395);
        EXPECT_GT(face.r, 0x80);
        EXPECT_LT(face.b, 0x60);
        gui.Shutdown();
        content.UnloadContent(0xFFFFFFFFu);
    }
    GameEventManager::Destroy();
    FileManager::Destroy();
    GamePaths::Destroy();
}

// Each mission's loading screen names the one loading movie in "gui.ini"; read back from the package in a wide and
// a narrow window, the backdrop fills the window and the tip field stays on screen.
TEST(SampleScreenTest, EveryMissionsLoadingScreenShowsTheLoadingMovieInBothLayouts)
{
    Kestrum::Test::ChooseHeadlessDrivers();
    Windowing::Window window;
    ASSERT_TRUE(window.Create("loading screen test", 0, 0, 1280, 720, nullptr, true));
    ASSERT_TRUE(GamePaths::CreateWithBaseDir(String(KESTRUM_CONTENT_DIR "/")));
    ASSERT_TRUE(FileManager::Create(&MountUIPackage));
    ASSERT_TRUE(GameEventManager::Create());
    SetMainThreadId(Thread::GetThisThreadId());
    {
        JobManager jobs(2);
        ContentLoadManager content;
        GUIManagerD3D9 gui(&window);
        ASSERT_TRUE(gui.Initialize());
        for (const char* area : {"farm", "cliffs", "oilfields", "workercity", "factory"}) {
            const String name = String("LoadingScreen_") + String(area);
            gui.RegisterScreen(name, &MakeScreen);
            GUIScreen* const screen = static_cast<GUIScreen*>(gui.PushScreen(name));
            ASSERT_NE(screen, nullptr) << area;
            EXPECT_EQ(std::string(screen->GetMovieClassName().CStr()), "LoadingScreen") << area;
            ASSERT_NE(screen->GetMovie(), nullptr) << area;
            EXPECT_TRUE(screen->GetFlash().GetVariable(String("_root.tip")).IsDisplayObject()) << area;
            gui.Advance(0.0f);
        }
        GUIScreen* const top = static_cast<GUIScreen*>(gui.GetTopScreen());
        ASSERT_NE(top, nullptr);
        for (const auto& size : {std::pair<std::uint32_t, std::uint32_t>{1280, 720}, {1024, 768}}) {
            window.SetClientSize(static_cast<std::int32_t>(size.first), static_cast<std::int32_t>(size.second));
            gui.ApplyLayoutToScreens();
            Movie::PixelBufferRenderer target(size.first, size.second);
            target.Clear(Movie::Rgba{0, 0, 0, 255});
            gui.SetRenderer(&target);
            gui.Render(0.0f);
            gui.SetRenderer(nullptr);
            for (const auto& at : {std::pair<std::uint32_t, std::uint32_t>{2, 2}, {size.first - 3, size.second - 3}}) {
                const Movie::Rgba corner = target.GetPixel(at.first, at.second);
                EXPECT_NEAR(corner.b, 0x1e * 0xf0 / 255, 2) << size.first << " " << at.first;
                EXPECT_NEAR(corner.r, 0x10 * 0xf0 / 255, 2) << size.first << " " << at.first;
            }
            // The stage fills the window without a border, cut at the sides when narrow; the tip's centred line
            // stays on screen.
            float tipX = 0.0f;
            float tipY = 0.0f;
            top->GetMovie()->GetViewMatrix().Transform(640.0f, 660.0f, tipX, tipY);
            EXPECT_NEAR(tipX, static_cast<float>(size.first) / 2.0f, 1.0f) << size.first;
            EXPECT_LT(tipY, static_cast<float>(size.second)) << size.first;
        }
        gui.Shutdown();
        content.UnloadContent(0xFFFFFFFFu);
    }
    GameEventManager::Destroy();
    FileManager::Destroy();
    GamePaths::Destroy();
    window.Destroy();
}

// The same screen drawn by the GUI through the graphics device over a cleared frame, read back; then the
// device is lost and reset at the same size and the screen draws again.
TEST(SampleScreenTest, TheSampleScreenDrawsOverTheFrameThroughTheGraphicsDevice)
{
    Kestrum::Test::ChooseHeadlessDrivers();
    Windowing::Window window;
    ASSERT_TRUE(window.Create("gui test", 0, 0, 1280, 720, nullptr, true));
    Gfx::Device device;
    std::string error;
    ASSERT_TRUE(device.Create(window.GetNativeHandle(), 1280, 720, false, error)) << error;
    ASSERT_TRUE(GamePaths::CreateWithBaseDir(String(KESTRUM_CONTENT_DIR "/")));
    ASSERT_TRUE(FileManager::Create(&MountUIPackage));
    ASSERT_TRUE(GameEventManager::Create());
    SetMainThreadId(Thread::GetThisThreadId());
    {
        JobManager jobs(2);
        ContentLoadManager content;
        GUIManagerD3D9 gui(&window);
        ASSERT_TRUE(gui.Initialize());
        gui.SetGraphicsDevice(&device);
        ASSERT_NE(gui.GetRenderer(), nullptr);
        gui.RegisterScreen(String("Sample"), &MakeScreen);
        GUIScreen* const screen = static_cast<GUIScreen*>(gui.PushScreen(String("Sample")));
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->GetMovie(), nullptr);
        gui.Advance(1.0f / 30.0f);

        const auto drawFrame = [&] {
            device.SetRenderTarget(0, nullptr);
            device.SetViewport(0, 0, 1280, 720, 0.0f, 1.0f);
            device.Clear(Gfx::ClearFlag::Target, 0xFF204060u, 1.0f, 0);
            gui.Render(0.0f);
            std::vector<std::uint8_t> pixels;
            EXPECT_TRUE(device.ReadPixels(nullptr, 0, 0, 1280, 720, pixels));
            return pixels;
        };
        for (int round = 0; round < 2; ++round) {
            const std::vector<std::uint8_t> pixels = drawFrame();
            const auto at = [&](std::uint32_t x, std::uint32_t y) { return &pixels[(y * 1280 + x) * 4]; };
            // The stripe along the panel's top edge, the panel itself, and the cleared frame outside it.
            EXPECT_EQ(at(640, 262)[0], 0xE0) << round;
            EXPECT_EQ(at(640, 262)[1], 0xA0) << round;
            EXPECT_EQ(at(100, 100)[0], 0x20) << round;
            EXPECT_EQ(at(100, 100)[1], 0x40) << round;
            EXPECT_EQ(at(100, 100)[2], 0x60) << round;
            int white = 0;
            for (std::uint32_t y = 280; y < 320; ++y) {
                for (std::uint32_t x = 460; x < 820; ++x) {
                    const std::uint8_t* const p = at(x, y);
                    white += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
                }
            }
            EXPECT_GT(white, 100) << round;
            EXPECT_GT(at(595, 395)[0], 0x80) << round;
            EXPECT_LT(at(595, 395)[2], 0x60) << round;

            // Loss first: the renderer gives up its textures; reset last: the next frame draws again.
            gui.OnLostDevice();
            ASSERT_TRUE(device.ResetBackBuffer(1280, 720));
            gui.OnResetDevice();
        }
        gui.Shutdown();
        content.UnloadContent(0xFFFFFFFFu);
    }
    GameEventManager::Destroy();
    FileManager::Destroy();
    GamePaths::Destroy();
    device.Destroy();
    window.Destroy();
}

} // namespace
} // namespace Kestrum
