/*
 * Steps the credits through three one-way flags, checked once per frame in Advance: read started,
 * text shown, scrolling started. StartRead and ShowText each set their flag only on success, so a
 * step that could not finish is tried again next frame. ShowCredits opens the screen and wires two
 * ways out, a mouse click and the Back binding. Both handlers end in RemoveCreditsScreen, which
 * queues a request by screen name with the GUI manager.
 */
#include "game/ui/GUIScreen_Credits.h"

#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/jobs/SimpleFileReadJob.h"
#include "core/memory/MemoryManager.h"
#include "engine/gui/GUIManager.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"

#include <string_view>

namespace Kestrum {

namespace {

void RemoveCreditsScreen()
{
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(GUIScreen_Credits::ScreenName));
}

} // namespace

GUIScreen_Credits::GUIScreen_Credits() = default;

GUIScreen_Credits::~GUIScreen_Credits()
{
    m_readJob.Reset();
}

void GUIScreen_Credits::Advance(const float seconds)
{
    GUIScreenModal::Advance(seconds);
    if (!m_readStarted) {
        // The text is taken in a later frame, never in the one that starts the read.
        StartRead();
        return;
    }
    if (!m_textShown && m_readJob && m_readJob->GetState() == JobState::Complete)
        ShowText();
    // Follows a successful ShowText within the same frame. The flag is set whatever the movie
    // answers, so the method is invoked once.
    if (m_textShown && !m_scrollingStarted) {
        String method("_root.");
        method.Append(StartScrollingMethod);
        GetFlash().Invoke(method);
        m_scrollingStarted = true;
    }
}

void GUIScreen_Credits::StartRead()
{
    // The job is created once and kept, because this runs again each frame while the job is still
    // unstarted.
    if (!m_readJob) {
        const FilePath path = FilePath::CreateFromPath(GameDirectory::Config, String(CreditsFile));
        m_readJob.Reset(new (MemoryBudgets::UI) SimpleFileReadJob(path, true, 0, 0));
        m_readJob->SetMaximumSize(MaximumTextBytes);
    }
    m_readJob->StartJob(false);
    // Without a job manager the job stays unstarted; the next frame tries again.
    m_readStarted = m_readJob->GetState() != JobState::NotStarted;
}

void GUIScreen_Credits::ShowText()
{
    const FlashValue root = GetFlash().GetRoot();
    FlashValue text;
    // Leaving without setting m_textShown makes Advance try again next frame, and scrolling waits
    // with it.
    if (!root.IsObject() || !root.GetMember(TextMember, &text) || !text.IsObject())
        return;
    const String data = m_readJob->GetData();
    text.SetTextHTML(std::string_view(data.CStr(), data.GetSize()));
    m_textShown = true;
}

GUIScreen_Credits* FindCreditsScreen(GUIManager& gui)
{
    return dynamic_cast<GUIScreen_Credits*>(gui.FindScreen(String(CreditsScreenType)));
}

void ShowCredits(const std::int32_t device)
{
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen_Credits* const screen = gui ? PushCreditsScreen(*gui) : nullptr;
    if (!screen) {
        ReportMissingScreen(CreditsScreenType);
        return;
    }
    const std::int32_t mouseClose = FindGUIEvent("GUI.Credits.MouseClose");
    if (mouseClose != GameEventManager::InvalidEventId)
        screen->GetFlash().AddEventListener(String("$helpbar_back"), String("click"), mouseClose);
    RegisterGUIEventCallback(*screen, "UI.Back", "GUI.Credits.Close");
    // Devices 0 to 3 take control of the screen. ShowCreditsForAnyDevice passes 4, which fails
    // this test, so no single device is set.
    if (device >= 0 && device < 4)
        screen->SetControllingDevice(device);
}

void ShowCreditsForAnyDevice()
{
    ShowCredits(4);
}

void OnCreditsMouseClose(std::uint32_t, const FlashValue*)
{
    RemoveCreditsScreen();
}

void OnCreditsClose(InputDevice*)
{
    RemoveCreditsScreen();
}

} // namespace Kestrum
