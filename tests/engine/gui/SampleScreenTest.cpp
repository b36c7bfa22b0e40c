#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreen.h"

#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "platform/flash/PixelBufferRenderer.h"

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

} // namespace
} // namespace Kestrum
