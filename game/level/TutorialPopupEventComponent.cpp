/*
 * Sends a tutorial text through a shared game event and puts it on the HUD when that event
 * arrives. The constructor finds or registers the event and attaches the listener, LoadSettings
 * fills in the texts, ClientActivate fires the event with them, and OnTutorialPopupEvent chooses
 * between showing and hiding. The texts come from the event's arguments but the reply events from
 * the listener's own fields, so a component can show another's text with its own replies.
 */
#include "game/level/TutorialPopupEventComponent.h"

#include "core/events/GameEventManager.h"
#include "core/settings/IniSection.h"
#include "game/level/TutorialPopupComponent.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "world/components/LevelComponentFactory.h"

namespace Kestrum {

namespace {

PlayerHUD* TutorialPopupEventHUD()
{
    const ViewService* const view = GameServices::View();
    return view ? view->GetGameHUD() : nullptr;
}

} // namespace

// m_popupEventId ends at -1 unless the callback is attached; ClientActivate and the destructor
// take a negative id as not connected.
TutorialPopupEventComponent::TutorialPopupEventComponent()
    : EventComponent(String("Unknown TutorialPopupEventComponent"))
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    const String name(SharedEventName);
    m_popupEventId = events->FindEvent(name);
    // The first component to get here registers the event and later ones find it. An id that is
    // known but not yet registered is registered here too.
    if (m_popupEventId < 0 || !events->IsEventRegistered(m_popupEventId))
        m_popupEventId = events->RegisterTypedEvent<bool, String, HString, HString>(name);
    // Attached only while the event carries exactly these arguments.
    if (m_popupEventId >= 0 &&
        !events->AddCallback(m_popupEventId, this, &TutorialPopupEventComponent::OnTutorialPopupEvent))
        m_popupEventId = -1;
}

TutorialPopupEventComponent::~TutorialPopupEventComponent()
{
    if (m_handleEvent) {
        if (PlayerHUD* const hud = TutorialPopupEventHUD())
            hud->CloseTutorialPopup();
    }
    if (GameEventManager* const events = GameEventManager::GetInstance(); events && m_popupEventId >= 0)
        events->RemoveCallback(m_popupEventId, this, &TutorialPopupEventComponent::OnTutorialPopupEvent);
}

void TutorialPopupEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    section.GetValue(String("ShowPopup"), m_show);
    section.GetValue(String("PopupPosition"), m_positionName);
    // A hiding component needs no texts, so its header and message stay unread and m_handleEvent
    // keeps its default of false.
    if (!m_show)
        return;
    section.GetValue(String("PopupHeaderLocToken"), m_header);
    section.GetValue(String("PopupMessageLocToken"), m_message);
    section.GetValue(String("HandleEvent"), m_handleEvent);
    if (!m_handleEvent)
        return;
    section.GetValue(String("EventToListenFor"), m_eventToListenFor);
    section.GetValue(String("EventToReplyWith"), m_eventToReplyWith);
}

void TutorialPopupEventComponent::ClientActivate()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events || m_popupEventId < 0)
        return;
    const bool show = m_show;
    const String position = m_positionName;
    const HString header = m_header;
    const HString message = m_message;
    // The arguments must keep the order and types the event was registered with.
    events->TriggerEvent(m_popupEventId, show, position, header, message);
}

void TutorialPopupEventComponent::OnTutorialPopupEvent(const bool show, const String& positionName,
                                                       const HString header, const HString message)
{
    (void)positionName;
    PlayerHUD* const hud = TutorialPopupEventHUD();
    if (!hud)
        return;
    // Mission 0 of the first adventure shows its texts even when the local players' profiles no
    // longer want tutorials.
    const bool allowed = TutorialRules::AnyLocalPlayerWantsTutorials() || TutorialRules::IsFirstAdventureMission();
    // An empty message hides the text in any mission, the tutorial included.
    if (!show || (!TutorialRules::IsTutorialMission() && !allowed) || message.IsEmpty()) {
        hud->HideTutorialText();
        if (m_handleEvent)
            hud->CloseTutorialPopup();
        return;
    }
    hud->ShowTutorialText(String(header.CStr()), String(message.CStr()));
    if (m_handleEvent)
        hud->OpenTutorialPopup(String(m_eventToListenFor.CStr()), String(m_eventToReplyWith.CStr()));
}

Component* TutorialPopupEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<TutorialPopupEventComponent>(object);
}

} // namespace Kestrum
