/*
 * Steps a player through numbered frame labels in one Flash movie and closes the screen when a
 * step leaves either end. ShowOptionsHowToPlay pushes the screen and ties buttons and clicks to
 * named GUI events; the free handlers at the bottom find the open screen again and call
 * PreviousSlide or NextSlide. These move m_currentSlide, and PlaySlide turns it into a label
 * through the table the constructor filled. Closing is a request queued with the GUIManager, so
 * the screen can still get calls after asking to go.
 */
#include "game/ui/GUIScreen_OptionsHowToPlay.h"

#include "core/events/GameEventManager.h"
#include "engine/gui/GUIManager.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"

namespace Kestrum {

namespace {

// The event handlers are given no screen, so they look it up here; null means no GUI manager or no
// open screen, and the event is dropped.
GUIScreen_OptionsHowToPlay* FindOpenHowToPlayScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindOptionsHowToPlayScreen(*gui) : nullptr;
}

void ListenForHowToPlayClick(Flash flash, const char* const path, const char* const eventName)
{
    // A name that gives InvalidEventId adds no listener, so clicks on that item raise nothing.
    const std::int32_t eventId = FindGUIEvent(eventName);
    if (eventId != GameEventManager::InvalidEventId)
        flash.AddEventListener(String(path), String("click"), eventId);
}

void RemoveHowToPlayScreen()
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(GUIScreen_OptionsHowToPlay::ScreenName));
}

} // namespace

GUIScreen_OptionsHowToPlay::GUIScreen_OptionsHowToPlay()
{
    for (std::int32_t slide = m_firstSlide; slide <= m_lastSlide; ++slide) {
        String label;
        // Pads to two digits to match the movie's labels: 7 gives "slide07", 10 gives "slide10".
        label.Printf(slide <= 9 ? "slide0%d" : "slide%d", slide);
        m_slides.Insert(static_cast<std::uint32_t>(slide), label);
    }
}

GUIScreen_OptionsHowToPlay::~GUIScreen_OptionsHowToPlay() = default;

void GUIScreen_OptionsHowToPlay::Advance(const float seconds)
{
    GUIScreenModal::Advance(seconds);
    // Later slides are played once, by the step that reaches them; stepping back to the first one
    // starts this replay again.
    if (m_currentSlide == FirstSlide)
        PlaySlide(FirstSlide);
}

void GUIScreen_OptionsHowToPlay::PreviousSlide()
{
    if (m_currentSlide <= m_firstSlide) {
        QueueRemoval();
        return;
    }
    --m_currentSlide;
    PlaySlide(m_currentSlide);
}

void GUIScreen_OptionsHowToPlay::NextSlide()
{
    // From slide 10 the index becomes 11, which has no label; another step makes 12 and is pulled
    // back to 11.
    ++m_currentSlide;
    if (m_currentSlide > m_lastSlide) {
        // Held on the last slide, so a second step while the removal is pending closes it the same way.
        m_currentSlide = m_lastSlide + 1;
        QueueRemoval();
        return;
    }
    PlaySlide(m_currentSlide);
}

String GUIScreen_OptionsHowToPlay::GetSlideLabel(const std::int32_t slide) const
{
    String label;
    // Tested before the cast, since -1 would turn into the key 4294967295.
    if (slide >= 0)
        m_slides.GetValue(static_cast<std::uint32_t>(slide), label);
    return label;
}

void GUIScreen_OptionsHowToPlay::PlaySlide(const std::int32_t slide)
{
    const String label = GetSlideLabel(slide);
    if (label.IsEmpty() || !GetMovie())
        return;
    const FlashValue root = GetFlash().GetRoot();
    if (root.IsObject())
        root.GotoAndPlay(std::string_view(label.CStr(), label.GetSize()));
}

void GUIScreen_OptionsHowToPlay::QueueRemoval()
{
    // The manager that owns this screen comes first; the global one is the fallback when there is
    // no owner.
    if (GUIManager* const gui = GetOwner() ? GetOwner() : GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(ScreenName));
}

GUIScreen_OptionsHowToPlay* FindOptionsHowToPlayScreen(GUIManager& gui)
{
    // The cast gives null when the screen found under this type name is of another class.
    return dynamic_cast<GUIScreen_OptionsHowToPlay*>(gui.FindScreen(String(OptionsHowToPlayScreenType)));
}

void ShowOptionsHowToPlay(const std::int32_t device)
{
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen_OptionsHowToPlay* const screen = gui ? PushOptionsHowToPlayScreen(*gui) : nullptr;
    if (!screen) {
        ReportMissingScreen(OptionsHowToPlayScreenType);
        return;
    }
    RegisterGUIEventCallback(*screen, "UI.Back", "GUI.OptionsHowToPlay.Back");
    RegisterGUIEventCallback(*screen, "UI.Select", "GUI.OptionsHowToPlay.Select");
    Flash flash = screen->GetFlash();
    ListenForHowToPlayClick(flash, "back", "GUI.OptionsHowToPlay.MouseBack");
    // The help bar item closes the screen from any slide, while "back" goes one slide back.
    ListenForHowToPlayClick(flash, "$helpbar_back", "GUI.OptionsHowToPlay.MouseClose");
    ListenForHowToPlayClick(flash, "next", "GUI.OptionsHowToPlay.MouseSelect");
    if (device >= 0 && device < 4)
        screen->SetControllingDevice(device);
}

void ShowOptionsHowToPlayForAnyDevice()
{
    // 4 lies just outside the 0 to 3 that ShowOptionsHowToPlay accepts, so no controlling device
    // is set.
    ShowOptionsHowToPlay(4);
}

void OnOptionsHowToPlayMouseBack(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_OptionsHowToPlay* const screen = FindOpenHowToPlayScreen())
        screen->PreviousSlide();
}

void OnOptionsHowToPlayMouseClose(std::uint32_t, const FlashValue*)
{
    if (FindOpenHowToPlayScreen())
        RemoveHowToPlayScreen();
}

void OnOptionsHowToPlayMouseSelect(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_OptionsHowToPlay* const screen = FindOpenHowToPlayScreen())
        screen->NextSlide();
}

void OnOptionsHowToPlayBack(InputDevice*)
{
    if (GUIScreen_OptionsHowToPlay* const screen = FindOpenHowToPlayScreen())
        screen->PreviousSlide();
}

void OnOptionsHowToPlaySelect(InputDevice*)
{
    if (GUIScreen_OptionsHowToPlay* const screen = FindOpenHowToPlayScreen())
        screen->NextSlide();
}

} // namespace Kestrum
