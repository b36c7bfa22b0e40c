#pragma once

#include <cstdint>

namespace Kestrum {

// The screens that hold the players while something else happens: a client's wait for the host's mission
// ("WaitInProgress"), the teaser after the last mission that leads into the credits ("MoreToCome") and the
// blocking load animation over saves and other blocking work ("BlockingLoadAnimation", or the HUD's loading icon).
constexpr const char* WaitInProgressScreenName = "WaitInProgress";
constexpr const char* MoreToComeScreenName = "MoreToCome";
constexpr const char* BlockingLoadAnimationScreenName = "BlockingLoadAnimation";

// A client that joined while the host is in a mission: the screen, its rows' clicks and back binding; the pads'
// vibration stops while it shows (their players' own switches, the user's options, are left alone).
void ShowWaitInProgress();
// The client's mission started or its player arrived; vibration is allowed again.
void CloseWaitInProgress();

const char* GetMoreToComeScreenName();
// The teaser of the difficulty (0 normal, 1 hard, 2 insane; another value plays no cut): clears the application's
// end-game request, starts the end-game music LoadEndGameContent found and pauses the van's sound categories
// ("sound/rvsound", "music/rvmusic") until it is done.
void ShowMoreToCome(std::int32_t difficulty);
// The teaser ended or was skipped: it goes with its music, the content but "EndGameGui" is unloaded, the credits
// show for any device and the van's categories play again. Nothing while no teaser is open.
void OnMoreToComeDone();
// Stops the teaser's music at once (the application's shutdown, before the sound goes).
void StopEndGameMusic();
// The developer flow: the end-game content of the normal difficulty, then the teaser.
void ShowMoreToComeForDeveloper();

// What the application does around the teaser: clear its end-game request. Null forgets it.
using EndGameRequestClear = void (*)();
void SetEndGameRequestClear(EndGameRequestClear clear);

// The counted blocking load animation. Each push is matched by a pop; once no push is left and the animation has
// shown for MinimumShowMilliseconds since it first appeared, it hides. A full-screen push shows the
// "BlockingLoadAnimation" screen (replacing the HUD's icon); another push shows the HUD's loading icon, or keeps
// the screen. The hold count never goes below 0: a pop without a push is logged and changes nothing.
class BlockingLoadAnimation {
public:
    static constexpr double MinimumShowMilliseconds = 3000.0;
    // Milliseconds of a monotonic game clock.
    using Clock = double (*)();

    // What the animation shows.
    class Display {
    public:
        virtual ~Display() = default;
        virtual bool HasScreen() const = 0;
        virtual void ShowScreen() = 0;
        virtual void RemoveScreen() = 0;
        virtual void ShowHUDIcon() = 0;
        virtual void HideHUDIcon() = 0;
    };

    BlockingLoadAnimation(Display& display, Clock clock) : m_display(&display), m_clock(clock) {}

    void Push(bool fullScreen);
    // The holds left.
    std::int32_t Pop();
    // Once a frame: hides the animation when nothing holds it any more and it has shown long enough.
    void Update();
    // True when it hid.
    bool TryHide();
    void Hide();
    // Forgets every hold and shows nothing, without touching the display.
    void Reset();

    std::int32_t GetHoldCount() const { return m_holdCount; }
    bool IsShown() const { return m_shown; }
    bool IsFullScreen() const { return m_fullScreen; }
    double GetShownSince() const { return m_shownSince; }
    Clock GetClock() const { return m_clock; }
    void SetClock(Clock clock) { m_clock = clock; }
    // Called each time TryHide hides the animation (a close that waited for its save goes on).
    void SetHiddenListener(void (*listener)()) { m_hiddenListener = listener; }

private:
    Display* m_display;
    Clock m_clock;
    void (*m_hiddenListener)() = nullptr;
    std::int32_t m_holdCount = 0;
    double m_shownSince = 0.0;
    bool m_shown = false;
    bool m_fullScreen = false;
};

// The game's one animation, over the GUI manager's "BlockingLoadAnimation" screen and the game HUD's loading icon,
// timed by the game timer.
BlockingLoadAnimation& GetBlockingLoadAnimation();
void PushBlockingLoadAnimation(bool fullScreen);
std::int32_t PopBlockingLoadAnimation();
void UpdateBlockingLoadAnimation();
void TryHideBlockingLoadAnimation();
void HideBlockingLoadAnimation();

} // namespace Kestrum
