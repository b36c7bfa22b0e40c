/*
 * Runs a modal Flash dialog whose title, text and buttons are filled in by whoever pushed it.
 * InitializeMovie hides the movie's buttons, so AddButton has to come after it or its button is
 * hidden again. All dialogs share one back event through a file-level id; Initialize subscribes to
 * it and Shutdown unsubscribes.
 */
#include "game/ui/GUIScreen_ButtonDialog.h"

#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "engine/gui/GUIManager.h"

namespace Kestrum {

namespace {

std::int32_t g_buttonDialogBackEvent = GameEventManager::InvalidEventId;

// The movie counts its buttons from 1: index 2 gives "_root.btn2".
String MakeButtonDialogPath(const std::int32_t index)
{
    String path;
    path.Printf("_root.btn%d", static_cast<int>(index));
    return path;
}

String ReadButtonDialogText(const GUIScreen& screen, const char* path)
{
    std::string text;
    // A field that cannot be read gives an empty string, so callers cannot tell it from a field
    // that is empty.
    if (!screen.GetFlash().GetVariable(String(path)).GetText(&text))
        return String();
    return String(text.c_str());
}

} // namespace

std::int32_t GUIScreen_ButtonDialog::GetBackEventId()
{
    return g_buttonDialogBackEvent;
}

void GUIScreen_ButtonDialog::Initialize()
{
    GUIScreenModal::Initialize();
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // The id is kept for the process; a manager made anew (tests) holds other events under it.
    if (!events->IsEventRegistered(g_buttonDialogBackEvent) ||
        events->GetEventName(g_buttonDialogBackEvent) != String(BackEventName))
        g_buttonDialogBackEvent = events->RegisterTypedEvent<InputDevice*>(String(BackEventName));
    // The result is kept so that Shutdown removes the callback just when it was added; without an
    // event manager the flag stays false.
    m_listening = events->AddCallback(g_buttonDialogBackEvent, this, &GUIScreen_ButtonDialog::OnBack);
}

void GUIScreen_ButtonDialog::Shutdown()
{
    if (m_listening) {
        // The event manager may be gone before the dialog. The flag is cleared either way, so a
        // second Shutdown removes nothing.
        if (GameEventManager* const events = GameEventManager::GetInstance())
            events->RemoveCallback(g_buttonDialogBackEvent, this, &GUIScreen_ButtonDialog::OnBack);
        m_listening = false;
    }
    GUIScreenModal::Shutdown();
}

bool GUIScreen_ButtonDialog::InitializeMovie()
{
    // The base class comes first, since the buttons are looked up in its movie. They are hidden
    // whatever it reports, and its result is passed on unchanged.
    const bool started = GUIScreenModal::InitializeMovie();
    const Flash flash = GetFlash();
    for (std::int32_t index = 1; index <= ButtonCount; ++index)
        flash.GetVariable(MakeButtonDialogPath(index)).SetMember("_visible", FlashValue::MakeBool(false));
    return started;
}

void GUIScreen_ButtonDialog::SetTexts(const String& title, const String& text)
{
    const Flash flash = GetFlash();
    flash.GetVariable(String("_root.lblTitle")).SetText(std::string_view(title.CStr(), title.GetSize()));
    flash.GetVariable(String("_root.lblText")).SetText(std::string_view(text.CStr(), text.GetSize()));
}

bool GUIScreen_ButtonDialog::AddButton(const std::int32_t index, const String& label, const std::int32_t eventId)
{
    // One-based like the movie's names: 0 and 4 are refused.
    if (index < 1 || index > ButtonCount)
        return false;
    const String path = MakeButtonDialogPath(index);
    Flash flash = GetFlash();
    const FlashValue button = flash.GetVariable(path);
    // Tested before anything is changed, so a false result leaves the movie as it was and adds no
    // listener.
    if (!button.IsObject())
        return false;
    button.SetMember("_visible", FlashValue::MakeBool(true));
    button.SetMember("label", MakeString(label));
    flash.AddEventListener(path, String("click"), eventId);
    return true;
}

void GUIScreen_ButtonDialog::ShowBackHelp()
{
    const FlashValue help = GetFlash().GetVariable(String("_root.helpbar2"));
    if (!help.IsObject())
        return;
    help.SetMember("_visible", FlashValue::MakeBool(true));
    help.GotoAndStop(std::string_view("b"));
    // Looked up by its full path after the jump to frame "b", so the text goes to the field that
    // this frame shows.
    GetFlash().GetVariable(String("_root.helpbar2.text")).SetText(std::string_view("Back"));
}

// Every open dialog listens to the one event: only the one with the focus closes.
void GUIScreen_ButtonDialog::OnBack(InputDevice*)
{
    // The request is queued because this runs inside the event's callback, while the dialog is
    // still in use.
    if (m_owner && HasFocus())
        m_owner->QueueScreenRequest(this);
}

String GUIScreen_ButtonDialog::GetTitle() const
{
    return ReadButtonDialogText(*this, "_root.lblTitle");
}

String GUIScreen_ButtonDialog::GetText() const
{
    return ReadButtonDialogText(*this, "_root.lblText");
}

GUIScreenBase* CreateButtonDialogScreen()
{
    // Allocated from the UI memory budget; the caller gets the screen before Initialize has run on
    // it.
    return new (MemoryBudgets::UI) GUIScreen_ButtonDialog();
}

GUIScreen_ButtonDialog* PushButtonDialogScreen(GUIManager& manager)
{
    return dynamic_cast<GUIScreen_ButtonDialog*>(manager.PushScreen(String(GUIScreen_ButtonDialog::ScreenName)));
}

GUIScreen_ButtonDialog* FindButtonDialogScreen(GUIManager& manager)
{
    return dynamic_cast<GUIScreen_ButtonDialog*>(manager.FindScreen(String(GUIScreen_ButtonDialog::ScreenName)));
}

} // namespace Kestrum
