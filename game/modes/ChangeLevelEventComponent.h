#pragma once

#include "world/components/EventComponent.h"

namespace Kestrum {

class Component;
class FilePath;
class IniFile;
class IniSection;
class Object;

// Ends a level ("ChangeLevelEvent"): "Delay" seconds after its event fires, the host asks the current game mode to
// advance to the next level, once per activation. A client only counts. Before the delay runs, the change is held
// while dropped loot is outstanding or nut pickups lie in the level, for at most the shared safety delay. The first
// object carrying one is the end of the traversal mode's progress.
class ChangeLevelEventComponent : public EventComponent {
public:
    ChangeLevelEventComponent();
    ~ChangeLevelEventComponent() override;

    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    void LoadSettings(const IniSection& section) override;
    void ClientActivate() override;

    float GetDelay() const { return m_delay; }
    // Seconds left; below 0 while idle.
    float GetCountdown() const { return m_countdown; }
    // Seconds the change may still be held for loot; below 0 while idle.
    float GetSafetyCountdown() const { return m_safetyCountdown; }

    // The safety delay of every instance: "SafetyDelay" of the section "ChangeLevelEventComponent"; 0 when the key
    // is absent, and 0 (logged) when it is no number, not finite or negative.
    static void LoadSafetyDelay(const IniFile& mainIni);
    // The same from the file; 0 when it cannot be read.
    static void LoadSafetyDelay(const FilePath& mainIniFile);
    static float GetSafetyDelay();

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);
    // The component of the first live object, in the object list, that carries one; null without one.
    static ChangeLevelEventComponent* FindFirstInLevel();

private:
    float m_delay = 0.0f;
    float m_countdown = -1.0f;
    float m_safetyCountdown = -1.0f;
    // Whether the last tick held the change, so that a hold is logged once.
    bool m_holding = false;
};

} // namespace Kestrum
