/*
 * Asks a yes/no question in a modal Flash screen and queues the answer for a callback. The
 * constructor may pause the game, and the destructor then lifts that pause. Initialize ties the
 * two buttons to two events shared by all confirmations, and both handlers end in Answer, which
 * checks that the click is meant for this screen. The callback has to be set before the answer
 * comes, because Answer and the destructor pass on whatever is held at that moment.
 */
#include "game/ui/GUIScreen_Confirmation.h"

#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "engine/gui/GUIManager.h"
#include "game/services/GameServices.h"
#include "game/services/SavePromptService.h"

namespace Kestrum {

namespace {

std::int32_t g_confirmationAdvanceEvent = GameEventManager::InvalidEventId;
std::int32_t g_confirmationBackEvent = GameEventManager::InvalidEventId;

// Each path is used twice, for the click listener in Initialize and for the target comparison in
// Answer; the two uses must agree or the screen ignores its own buttons.
constexpr const char* ConfirmButtonPath = "_root.$helpbar_okay";
constexpr const char* DeclineButtonPath = "_root.$helpbar_no";

std::int32_t RegisterConfirmationEvent(GameEventManager& events, std::int32_t& id, const char* name)
{
    // The id is kept for the process; a manager made anew (tests) holds other events under it.
    if (!events.IsEventRegistered(id) || events.GetEventName(id) != String(name))
        id = events.RegisterTypedEvent<std::uint32_t, const FlashValue*>(String(name));
    return id;
}

} // namespace

GUIScreen_Confirmation::GUIScreen_Confirmation()
{
    SavePromptService* const application = GameServices::SavePrompts();
    if (!application)
        return;
    // Called ahead of the test so that it runs in every case; inside the || it would be skipped
    // whenever the game is not paused.
    const bool pending = application->TakePendingPauseRequest();
    // A running game is paused here. A paused game is left alone, and then not unpaused at the
    // end, unless a pause request was pending: in that case this screen opens the pause screen and
    // takes over the unpausing.
    if (!application->IsGamePaused() || pending) {
        application->OpenPauseScreen(4, false);
        m_pausedTheGame = true;
    }
}

GUIScreen_Confirmation::~GUIScreen_Confirmation()
{
    // A screen closed without a click counts as "no" when SetDeclineOnClose asked for it;
    // otherwise the callback gets no result. After a click m_answered stops a second one.
    if (m_declineOnClose && !m_answered)
        QueueConfirmationResult(ConfirmationDeclined, m_callback);
    if (m_pausedTheGame)
        if (SavePromptService* const application = GameServices::SavePrompts())
            application->Unpause();
}

std::int32_t GUIScreen_Confirmation::GetAdvanceEventId()
{
    return g_confirmationAdvanceEvent;
}

std::int32_t GUIScreen_Confirmation::GetBackEventId()
{
    return g_confirmationBackEvent;
}

void GUIScreen_Confirmation::Initialize()
{
    GUIScreenModal::Initialize();
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // Both ids must be registered before the listeners and callbacks below can use them.
    const std::int32_t advance = RegisterConfirmationEvent(*events, g_confirmationAdvanceEvent, AdvanceEventName);
    const std::int32_t back = RegisterConfirmationEvent(*events, g_confirmationBackEvent, BackEventName);
    Flash flash = GetFlash();
    flash.AddEventListener(String(ConfirmButtonPath), String("click"), advance);
    flash.AddEventListener(String(DeclineButtonPath), String("click"), back);
    events->AddCallback(advance, this, &GUIScreen_Confirmation::OnConfirm);
    events->AddCallback(back, this, &GUIScreen_Confirmation::OnDecline);
    m_listening = true;
}

void GUIScreen_Confirmation::Shutdown()
{
    // Also covers an Initialize that found no event manager: nothing was added then, so nothing is
    // removed.
    if (m_listening) {
        if (GameEventManager* const events = GameEventManager::GetInstance()) {
            events->RemoveCallback(g_confirmationAdvanceEvent, this, &GUIScreen_Confirmation::OnConfirm);
            events->RemoveCallback(g_confirmationBackEvent, this, &GUIScreen_Confirmation::OnDecline);
        }
        m_listening = false;
    }
    GUIScreenModal::Shutdown();
}

void GUIScreen_Confirmation::SetMessage(const String& text)
{
    GetFlash().GetVariable(String("_root.message")).SetText(std::string_view(text.CStr(), text.GetSize()));
}

void GUIScreen_Confirmation::SetAnswerCallback(const ConfirmationCallback& callback)
{
    m_callback = callback;
}

void GUIScreen_Confirmation::OnConfirm(const std::uint32_t count, const FlashValue* args)
{
    Answer(ConfirmationConfirmed, count, args, ConfirmButtonPath);
}

void GUIScreen_Confirmation::OnDecline(const std::uint32_t count, const FlashValue* args)
{
    Answer(ConfirmationDeclined, count, args, DeclineButtonPath);
}

// Every open confirmation listens to the same two events: one answers only for a click on its own button (the
// event object's "target"), or, without a target, when it is the screen with the focus. It answers once.
void GUIScreen_Confirmation::Answer(const std::int32_t answer, const std::uint32_t count, const FlashValue* args,
                                    const char* buttonPath)
{
    // The screen stays until its queued close is carried out, so a second click can still arrive;
    // it is dropped here.
    if (m_answered)
        return;
    FlashValue target;
    // The argument is optional: with a count of 0 the target stays a non-object and the focus
    // decides.
    if (count > 0 && args && args[0].IsObject())
        args[0].GetMember("target", &target);
    // A target that is another confirmation's button fails the comparison even when this screen
    // has the focus.
    if (target.IsObject() ? !(target == GetFlash().GetVariable(String(buttonPath))) : !HasFocus())
        return;
    // Both flags change before the answer is queued, so the destructor cannot add a "declined"
    // after it.
    m_answered = true;
    m_declineOnClose = false;
    QueueConfirmationResult(answer, m_callback);
    // Without an owner the answer is still queued, but the screen does not ask to be closed.
    if (m_owner)
        m_owner->QueueScreenRequest(this);
}

GUIScreenBase* CreateConfirmationScreen()
{
    return new (MemoryBudgets::UI) GUIScreen_Confirmation();
}

GUIScreen_Confirmation* PushConfirmationScreen(GUIManager& manager)
{
    return dynamic_cast<GUIScreen_Confirmation*>(manager.PushScreen(String(GUIScreen_Confirmation::ScreenName)));
}

} // namespace Kestrum
