/*
 * Puts up and takes down three holding displays: a waiting screen for joining clients, a teaser
 * that leads into the credits, and a counted load animation. The first two are free functions that
 * look their screen up by name on each call and remove it by a queued request. The animation is a
 * small state machine: Push and Pop move a hold count, and the per-frame Update hides through
 * TryHide once the count is zero and the minimum time has passed. It reaches the game only through
 * its Display and clock, which GetBlockingLoadAnimation binds to the GUI, the HUD and the game
 * timer.
 */
#include "game/ui/GUIHoldingScreens.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/threads/GameTimer.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/sound/ControllerVibrationManager.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "game/services/GameServices.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIMovies.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIPauseMenu.h"

#include <cstdio>
#include <iterator>

namespace Kestrum {

namespace {

constexpr const char* const VanCategories[] = {"sound/rvsound", "music/rvmusic"};
constexpr const char* const MoreToComeCuts[] = {"normal", "hard", "insane"};
constexpr const char* const WaitInProgressRows[] = {"player1", "player2", "player3", "player4"};
constexpr std::int32_t AnyDevice = 4;

// Null until the application sets it, so ShowMoreToCome tests it before the call.
EndGameRequestClear g_endGameRequestClear = nullptr;

// One event shared by the teaser's start, its end and the shutdown stop, so that a stop reaches
// the sound the start began. It is built on first use.
SoundEvent& GetEndGameMusicEvent()
{
    static SoundEvent music;
    return music;
}

// Null when there is no view service, no HUD, or a HUD of another type, so callers test the result
// each time.
HUD* FindGameHUD()
{
    ViewService* const view = GameServices::View();
    return view ? dynamic_cast<HUD*>(view->GetGameHUD()) : nullptr;
}

void PauseVanCategories(const bool paused)
{
    SoundManager* const sound = SoundManager::GetInstance();
    if (!sound)
        return;
    for (const char* const category : VanCategories)
        sound->SetCategoryPaused(HString(category), paused);
}

void AllowVibration(const bool allowed)
{
    ControllerVibrationManager* const vibration = ControllerVibrationManager::GetInstance();
    if (!vibration)
        return;
    if (allowed)
        vibration->SetAllowed();
    else
        vibration->ClearAllowed();
}

double ReadGameTimer()
{
    return GameTimer::GetInstance().GetMillisecondsSinceStart();
}

// The GUI manager's screen and the game HUD's icon.
class GameBlockingLoadDisplay final : public BlockingLoadAnimation::Display {
public:
    bool HasScreen() const override
    {
        const GUIManager* const gui = GUIManager::GetInstance();
        const GUIScreenBase* const screen = gui ? gui->FindScreen(String(BlockingLoadAnimationScreenName)) : nullptr;
        // A screen whose removal is queued can still be found by name. Counting it as gone makes
        // Push open a new one instead of taking over one about to vanish.
        return screen && !gui->IsRemovalQueued(screen);
    }

    void ShowScreen() override
    {
        GUIManager* const gui = GUIManager::GetInstance();
        GUIScreenBase* const pushed = gui ? gui->PushScreen(String(BlockingLoadAnimationScreenName)) : nullptr;
        GUIScreen* const screen = dynamic_cast<GUIScreen*>(pushed);
        // Two different failures: no screen at all is reported, while a pushed screen that is not
        // a GUIScreen stays up and merely has no icon to play.
        if (!pushed) {
            ReportMissingScreen(BlockingLoadAnimationScreenName);
            return;
        }
        pushed->SetUpdatesWhenNotOnTop(true);
        if (!screen)
            return;
        const FlashValue icon = HUDMovie::Child(screen->GetFlash().GetRoot(), "icon");
        HUDMovie::SetVisible(icon, true);
        HUDMovie::Play(icon, "Visible");
    }

    void RemoveScreen() override
    {
        if (GUIManager* const gui = GUIManager::GetInstance())
            gui->QueueScreenRequestByName(String(BlockingLoadAnimationScreenName));
    }

    void ShowHUDIcon() override
    {
        if (HUD* const hud = FindGameHUD())
            hud->ShowLoadingIcon();
    }

    void HideHUDIcon() override
    {
        if (HUD* const hud = FindGameHUD())
            hud->HideLoadingIcon();
    }
};

} // namespace

void ShowWaitInProgress()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui)
        return;
    // Queued before the check below, so the invite screen goes even when the waiting screen is
    // already up.
    gui->QueueScreenRequestByName(GetInviteAcceptedScreenName());
    // A second call must not stack another screen with its own set of listeners.
    if (gui->FindScreen(String(WaitInProgressScreenName)))
        return;
    GUIScreen* const screen = dynamic_cast<GUIScreen*>(gui->PushScreen(String(WaitInProgressScreenName)));
    if (!screen) {
        ReportMissingScreen(WaitInProgressScreenName);
        return;
    }
    std::fprintf(stderr, "GUI: \"%s\" shows until the mission in progress lets this machine's players in\n",
                 WaitInProgressScreenName);
    RegisterGUIEventCallback(*screen, "UI.Back", "GUI.WaitInProgress.Back");
    Flash flash = screen->GetFlash();
    HUDMovie::StopAt(HUDMovie::Child(flash.GetRoot(), "back_button"), "XBox");
    // Reached only once the screen exists; the returns above leave vibration as it was, since no
    // screen would then be there to close.
    AllowVibration(false);
    const std::int32_t select = FindGUIEvent("GUI.WaitInProgress.Select");
    for (const char* const row : WaitInProgressRows) {
        if (select != GameEventManager::InvalidEventId)
            flash.AddEventListener(String(row), String("click"), select);
    }
    // The first row starts with the focus. A movie without that clip yields a value that is no
    // object and is left alone.
    const FlashValue first = HUDMovie::Child(flash.GetRoot(), WaitInProgressRows[0]);
    if (first.IsObject())
        first.SetMember("focused", FlashValue::MakeBool(true));
}

void CloseWaitInProgress()
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(WaitInProgressScreenName));
    // Does not depend on finding the screen, so vibration comes back even if the screen or the
    // manager has already gone.
    AllowVibration(true);
}

void OnWaitInProgressBack(InputDevice*)
{
    // Both mode displays are hidden before the question is put, so this happens whatever the
    // player answers.
    if (HUD* const hud = FindGameHUD()) {
        hud->HideSurvivalMode();
        hud->HideObjectiveMode();
    }
    ShowQuitToMainMenuPrompt(false);
}

const char* GetMoreToComeScreenName()
{
    return MoreToComeScreenName;
}

void SetEndGameRequestClear(const EndGameRequestClear clear)
{
    g_endGameRequestClear = clear;
}

void ShowMoreToCome(const std::int32_t difficulty)
{
    // Comes before the push, so the request is cleared even when the teaser's screen turns out to
    // be missing.
    if (g_endGameRequestClear)
        g_endGameRequestClear();
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen* const screen = gui ? dynamic_cast<GUIScreen*>(gui->PushScreen(String(MoreToComeScreenName))) : nullptr;
    if (screen) {
        Flash flash = screen->GetFlash();
        const std::int32_t done = FindGUIEvent("GUI.MoreToCome.AnimDone");
        if (done != GameEventManager::InvalidEventId)
            flash.AddEventListener(String("_root.oScreen"), String("MoreToComeScreenIsDone"), done);
        // Back and select share one event, so either key skips the teaser through
        // OnMoreToComeDone, just as the movie's own end does.
        RegisterGUIEventCallback(*screen, "UI.Back", "GUI.MoreToCome.AnimSkipped");
        RegisterGUIEventCallback(*screen, "UI.Select", "GUI.MoreToCome.AnimSkipped");
        const FlashValue clip = HUDMovie::Child(flash.GetRoot(), "movie_sized");
        if (Movie::MovieView* const movie = screen->GetMovie())
            movie->Advance(0.0f);
        // The range is checked before it indexes the table: 2 plays "insane", while 3 or -1 plays
        // no cut and the screen stays up.
        if (difficulty >= 0 && difficulty < static_cast<std::int32_t>(std::size(MoreToComeCuts)))
            HUDMovie::Play(clip, MoreToComeCuts[difficulty]);
    } else {
        // Without the teaser nothing would end its music or let the van's sounds go on again.
        ReportMissingScreen(MoreToComeScreenName);
        return;
    }
    SoundManager* const sound = SoundManager::GetInstance();
    SoundEvent& music = GetEndGameMusicEvent();
    // The music is optional: without a sound manager, a valid event or a successful preparation
    // the teaser runs silently, and the van's categories are paused all the same.
    if (sound && GetEndGameMusic().IsValid() && sound->PrepareSoundEvent(GetEndGameMusic(), music))
        music.Start(Vector3D(), Vector3D(), false);
    PauseVanCategories(true);
}

// The teaser's end is raised once by the movie or by a key; a second report finds no screen and does nothing.
void OnMoreToComeDone()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || !gui->FindScreen(String(MoreToComeScreenName)))
        return;
    gui->QueueScreenRequestByName(String(MoreToComeScreenName));
    GetEndGameMusicEvent().Stop(false);
    // Everything but the end-game content goes before the credits; while a level plays, its content stays under
    // its objects (they would run on freed animation networks and meshes) until the level flow ends it.
    GameStateService* const state = GameServices::State();
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    // The mask is all groups with the end-game group's bit taken out. With no state service the
    // test counts as no level running, so the unload goes ahead.
    if (content && !(state && (state->IsLevelActive() || state->IsInVan())))
        content->UnloadContent(AllContentGroups & ~GetContentGroupMask(HString(EndGameGUIMovieGroup)));
    ShowCredits(AnyDevice);
    PauseVanCategories(false);
}

void OnMoreToComeAnimDone(std::uint32_t, const FlashValue*)
{
    OnMoreToComeDone();
}

void OnMoreToComeAnimSkipped(InputDevice*)
{
    OnMoreToComeDone();
}

void StopEndGameMusic()
{
    GetEndGameMusicEvent().Stop(true);
}

void ShowMoreToComeForDeveloper()
{
    LoadEndGameContent(0);
    // The load must finish before the push below, which needs the end-game content to find its
    // screen.
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->WaitUntilIdle();
    ShowMoreToCome(0);
}

// Three pushes show the cases. Push(false) shows the icon, count 1; Push(true) brings up the
// screen and hides the icon, count 2; another Push(false) changes only the count, to 3, because
// the screen already covers it.
void BlockingLoadAnimation::Push(const bool fullScreen)
{
    // Counted before the early return, so that a push which changes nothing on screen still has a
    // pop to match it.
    ++m_holdCount;
    if (m_shown && m_fullScreen)
        return;
    if (fullScreen && !m_fullScreen) {
        m_fullScreen = true;
        // A screen still up is taken over rather than doubled; one whose removal is queued is not.
        if (!m_display->HasScreen())
            m_display->ShowScreen();
        // The icon goes only after the screen has been asked for, and only if it was showing.
        if (m_shown)
            m_display->HideHUDIcon();
    } else if (!m_shown) {
        m_display->ShowHUDIcon();
    }
    // The time is taken at the first appearance only. Going from icon to full screen does not
    // restart the minimum show time.
    if (!m_shown) {
        m_shownSince = m_clock();
        m_shown = true;
    }
}

// Only counts. The hiding is left to Update or TryHide, so a pop followed by a push before either
// runs keeps the animation up without a break.
std::int32_t BlockingLoadAnimation::Pop()
{
    if (m_holdCount <= 0) {
        std::fprintf(stderr, "GUI: the blocking load animation was released without a hold; ignored\n");
        return 0;
    }
    return --m_holdCount;
}

void BlockingLoadAnimation::Update()
{
    if (m_holdCount == 0 && m_shown)
        TryHide();
}

bool BlockingLoadAnimation::TryHide()
{
    // Shown at 10000 ms and released, it refuses at 12500 (2500 elapsed) and hides from 13000 on,
    // as exactly 3000 is enough.
    if (m_holdCount != 0 || !m_shown || m_clock() - m_shownSince < MinimumShowMilliseconds)
        return false;
    Hide();
    // Called after Hide has reset the state, so a listener that pushes again begins a new showing
    // with its own start time.
    if (m_hiddenListener)
        m_hiddenListener();
    return true;
}

// Hides at once, whatever the holds and the elapsed time, and without calling the listener. The
// hold count is kept, so pops still to come stay matched.
void BlockingLoadAnimation::Hide()
{
    if (m_fullScreen)
        m_display->RemoveScreen();
    else
        m_display->HideHUDIcon();
    m_fullScreen = false;
    m_shown = false;
}

// The display, clock and hidden listener stay set; only the counting and showing state starts
// over.
void BlockingLoadAnimation::Reset()
{
    m_holdCount = 0;
    m_shownSince = 0.0;
    m_shown = false;
    m_fullScreen = false;
}

BlockingLoadAnimation& GetBlockingLoadAnimation()
{
    // Must be declared before the animation, which keeps a pointer to it: function statics are
    // destroyed in reverse order, so the display outlives its user.
    static GameBlockingLoadDisplay display;
    static BlockingLoadAnimation animation(display, &ReadGameTimer);
    return animation;
}

void PushBlockingLoadAnimation(const bool fullScreen)
{
    GetBlockingLoadAnimation().Push(fullScreen);
}

std::int32_t PopBlockingLoadAnimation()
{
    return GetBlockingLoadAnimation().Pop();
}

void UpdateBlockingLoadAnimation()
{
    GetBlockingLoadAnimation().Update();
}

void TryHideBlockingLoadAnimation()
{
    GetBlockingLoadAnimation().TryHide();
}

void HideBlockingLoadAnimation()
{
    GetBlockingLoadAnimation().Hide();
}

} // namespace Kestrum
