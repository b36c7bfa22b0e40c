#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"
#include "world/components/EventComponent.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class Object;

// Shows or hides a tutorial text when its event fires ("TutorialPopupEvent"). Every such component listens to the
// one shared event "TutorialPopupEvent" (show flag, position name, header, message): firing it reaches them all,
// in the order they attached. One with "HandleEvent" has the HUD answer the listened-for event with its reply
// event, so a level script waits until the player has done what the text asks.
class TutorialPopupEventComponent : public EventComponent {
public:
    static constexpr const char* SharedEventName = "TutorialPopupEvent";

    // Registers the shared event when it is missing and listens to it.
    TutorialPopupEventComponent();
    // Clears the HUD's reply events when it set them, and stops listening to the shared event.
    ~TutorialPopupEventComponent() override;

    // The base's keys, "ShowPopup" (default true), "PopupPosition"; when showing, "PopupHeaderLocToken",
    // "PopupMessageLocToken", "HandleEvent" and with it "EventToListenFor" and "EventToReplyWith" (as written:
    // the player's tutorial events and the scripts' replies are global names).
    void LoadSettings(const IniSection& section) override;
    // Fires the shared event with this component's texts.
    void ClientActivate() override;

    // The shared event's listener: shows the text where tutorials are allowed and the message is not empty,
    // else hides it; with "HandleEvent" it sets or clears the HUD's reply events.
    void OnTutorialPopupEvent(bool show, const String& positionName, HString header, HString message);

    bool IsShow() const { return m_show; }
    const String& GetPositionName() const { return m_positionName; }
    HString GetHeader() const { return m_header; }
    HString GetMessage() const { return m_message; }
    bool HandlesEvent() const { return m_handleEvent; }
    HString GetEventToListenFor() const { return m_eventToListenFor; }
    HString GetEventToReplyWith() const { return m_eventToReplyWith; }

    static Component* CreateForLevelObject(Object& object);

private:
    bool m_show = true;
    String m_positionName;
    HString m_header;
    HString m_message;
    std::int32_t m_popupEventId = -1;
    bool m_handleEvent = false;
    HString m_eventToListenFor;
    HString m_eventToReplyWith;
};

} // namespace Kestrum
