#pragma once

#include "core/text/HString.h"
#include "world/components/TriggerComponentBase.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class MissionKey;
class Object;
class Player;

// Whether tutorial texts are wanted, as the pop-ups and the application ask it.
namespace TutorialRules {
// Some local player's profile still shows the inventory or the meta-map tutorial; anyLocalPlayer tells whether a
// local player was there to ask.
bool AnyLocalPlayerProfileWantsTutorials(bool& anyLocalPlayer);
// The same, or, while no local player is made, the level's answer from the saved profiles.
bool AnyLocalPlayerWantsTutorials();
// The current mission is the tutorial: the "Tutorial" level by name or the "Tutorial" adventure's mission.
bool IsTutorialMission();
// The current mission is mission 0 of "Adventure01".
bool IsFirstAdventureMission();
} // namespace TutorialRules

// A tutorial text shown while a player stands in its object's bounds ("TutorialPopup"): on the authority, every
// tick that finds a live player inside shows the text again; the text goes the life time after the last such tick.
// It works only when tutorials are wanted and the session holds at most one local user, decided when it is made.
class TutorialPopupComponent : public TriggerComponentBase {
public:
    static constexpr double DefaultLifeTimeMilliseconds = 2000.0;
    // The time the life time is measured on, in milliseconds; the game timer's unless a test sets its own.
    using Clock = double (*)();

    TutorialPopupComponent();
    ~TutorialPopupComponent() override;

    // The base's keys, then "PopupHeaderLocToken", "PopupMessageLocToken" and "LifeTimeInSeconds" (a negative
    // time is 0; one that is not a number keeps the default). The placement keys ("Range", "PopupPosition",
    // "PopupType", "ArrowStyle", "ArrowPosition", "ArrowScale", "ArrowRotation") are read and kept unused.
    void LoadSettings(const IniSection& section) override;
    bool NeedsTick() const override { return m_enabled; }
    void Tick(float seconds) override;

    // The players whose bounds meet the owner's get the text; see ShowTo.
    void CheckPlayers();
    // The owner's game component hears of the player; then, when the trigger can fire, the text shows.
    void ShowTo(Player& player);

    bool IsEnabled() const { return m_enabled; }
    bool IsShowing() const { return m_showing; }
    HString GetHeader() const { return m_header; }
    HString GetMessage() const { return m_message; }
    double GetLifeTimeMilliseconds() const { return m_lifeTime; }
    std::uint32_t GetPopupType() const { return m_popupType; }
    std::uint32_t GetArrowStyle() const { return m_arrowStyle; }

    static void SetClock(Clock clock);
    static double GetClockMilliseconds();
    static Component* CreateForLevelObject(Object& object);

private:
    const bool m_enabled;
    bool m_armed = true;
    bool m_showing = false;
    HString m_header;
    HString m_message;
    double m_lifeTime = DefaultLifeTimeMilliseconds;
    double m_shownAt = 0.0;
    // Read for the HUD's placement and kept.
    float m_range = 0.0f;
    String m_popupPosition;
    std::uint32_t m_popupType = 0;
    std::uint32_t m_arrowStyle = 0;
    String m_arrowPosition;
    float m_arrowScale = 1.0f;
    float m_arrowRotation = 0.0f;
};

} // namespace Kestrum
