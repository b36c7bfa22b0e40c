// The main menu over its packed movie: a frame (the GUI manager's input translation and advance, then the movie
// drawn into a 1280 x 720 pixel buffer) against the same frame of the sample screen.
#include "BenchGUIRuntime.h"
#include "RatioReporter.h"

#include "engine/gui/GUIScreen.h"
#include "game/services/FrontEndService.h"
#include "game/services/GameServices.h"
#include "game/ui/GUIEvents.h"
#include "game/ui/GUIFrontEnd.h"
#include "platform/flash/MovieView.h"
#include "platform/flash/PixelBufferRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace Kestrum;

// The application as the main menu asks it: a signed-in keyboard player in the van.
class BenchFrontEnd final : public FrontEndService {
public:
    // The calls that ask something get a fixed answer and the rest do nothing, so the menu's frame
    // is measured without the work of a real application behind it.
    bool AddLocalPlayer(std::int32_t, bool) override { return true; }
    void ForgetLocalPlayer(std::int32_t) override {}
    void SetPlayerJoinState(std::int32_t) override {}
    void SetLocalPlayerSignedIn(std::int32_t, bool) override {}
    void AcceptPlayWithoutSaving(std::int32_t) override {}
    void StartFrontEndMusic() override {}
    bool IsInVan() override { return true; }
    bool GetCareerExperience(std::int32_t, std::uint32_t& experience) override
    {
        experience = 100;
        return true;
    }
    bool LaunchesIntoTutorial() override { return false; }
    bool IsLocalUserSignedIn(std::int32_t) override { return true; }
    bool IsSignedInOnline(std::int32_t) override { return true; }
    bool HasSignedInUsers() override { return true; }
    std::int32_t GetMultiplayerPrivilege(std::int32_t) override { return 2; }
    // Gives each device an id of its own: device 0 gets 100, device 1 gets 101.
    std::uint64_t GetPlatformUserId(std::int32_t device) override { return 100u + static_cast<std::uint64_t>(device); }
    void CancelMatchmaker(bool) override {}
    void ResetPartyWipeCount() override {}
    void ResetQuickMatch() override {}
    void ClearHUDMessages() override {}
    void ReadHUDSettings() override {}
    // Creating a session reports success at once, and GetSessionState agrees, so the menu has no
    // pending session to wait for.
    std::int32_t CreateOnlineSession(std::int32_t) override { return SessionCreated; }
    std::int32_t CreateOfflineSession(std::int32_t) override { return SessionCreated; }
    std::int32_t CreateServerSession(std::int32_t) override { return SessionCreated; }
    std::int32_t GetSessionState() override { return SessionCreated; }
    double GetMilliseconds() override { return 0.0; }
    std::int32_t GetFirstLeaderboardId() override { return 1; }
    void ShowLeaderboardMenu(std::int32_t, std::int32_t, std::int32_t) override {}
    bool ShowAchievements(std::int32_t) override { return false; }
    void ReturnToTitleScreen(const char*) override {}
    void Quit() override {}
};

struct MenuScene {
    // The services and the screen factories must be in place before ShowMainMenu, as the menu is
    // made from them. The menu is looked up after one frame, and must have a movie because Frame
    // uses the movie without testing it.
    bool Open()
    {
        if (!Bench::OpenGUIRuntime(jobs, content, gui))
            return false;
        services.frontEnd = &frontEnd;
        GameServices::Set(&services);
        RegisterGUIScreensAndEvents(String("Splasher"));
        gui->RegisterScreen(String("Sample"), &CreatePlainModalScreen);
        ShowMainMenu();
        gui->Advance(1.0f / 30.0f);
        menu = gui->FindGUIScreen(String("MainMenu"));
        return menu && menu->GetMovie();
    }

    // The frame of whichever screen is on top, drawn alone.
    void Frame(const GUIScreen& screen)
    {
        // Advances the whole manager, but draws just the movie of the given screen. The viewport
        // covers the full target, so both screens fill the same number of pixels.
        gui->Advance(1.0f / 30.0f);
        Movie::MovieView* const movie = screen.GetMovie();
        movie->SetViewport(1280, 720, 0, 0, 1280, 720);
        movie->Display(target);
    }

    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<ContentLoadManager> content;
    std::unique_ptr<GUIManagerD3D9> gui;
    BenchFrontEnd frontEnd;
    // Holds a plain pointer to frontEnd, so the two live side by side in the scene.
    GameServices services;
    // Not owned. It goes stale when the menu is closed, so BM_SampleScreenFrame looks it up again
    // after reopening the menu.
    GUIScreen* menu = nullptr;
    // One buffer serves all frames, so creating it is not part of the measured time.
    Movie::PixelBufferRenderer target{1280u, 720u};
};

MenuScene& Scene()
{
    return Bench::GetOpenedScene<MenuScene>("bench_main_menu: the main menu did not load (build the content first)");
}

void BM_MainMenuFrame(benchmark::State& state)
{
    MenuScene& scene = Scene();
    for (auto _ : state)
        scene.Frame(*scene.menu);
    // Reading a pixel from the middle of the picture uses the drawn result, so the drawing cannot
    // be dropped as having no effect.
    benchmark::DoNotOptimize(scene.target.GetPixel(640, 360));
}

// The sample screen alone on the stack, the main menu closed for the run and opened again after it.
void BM_SampleScreenFrame(benchmark::State& state)
{
    MenuScene& scene = Scene();
    // Both requests are made before the frame that carries them out, so the sample is looked up
    // only after Advance.
    scene.gui->QueueScreenRequestByName(String("MainMenu"));
    scene.gui->PushScreen(String("Sample"), String("Sample"));
    scene.gui->Advance(1.0f / 30.0f);
    const GUIScreen* const sample = scene.gui->FindGUIScreen(String("Sample"));
    if (!sample || !sample->GetMovie()) {
        state.SkipWithError("the sample screen did not load");
        return;
    }
    for (auto _ : state)
        scene.Frame(*sample);
    benchmark::DoNotOptimize(scene.target.GetPixel(640, 360));
    // Closes the sample and opens the menu in one frame. The menu is a new screen now, so the
    // scene's pointer must be fetched again before BM_MainMenuFrame uses it.
    scene.gui->QueueScreenRequestByName(String("Sample"));
    ShowMainMenu();
    scene.gui->Advance(1.0f / 30.0f);
    scene.menu = scene.gui->FindGUIScreen(String("MainMenu"));
}

// Registered first, so in the usual order the sample runs first and the menu measured next is the
// one it opened again.
BENCHMARK(BM_SampleScreenFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("Ratios (main menu / baseline):\n");
    // Both names must match the registered functions. The menu's time is divided by the sample's,
    // so 2 would mean a menu frame takes twice as long.
    reporter.PrintRatio("a main-menu frame vs a frame of the sample screen", "BM_MainMenuFrame",
                        "BM_SampleScreenFrame");
    benchmark::Shutdown();
    return 0;
}
