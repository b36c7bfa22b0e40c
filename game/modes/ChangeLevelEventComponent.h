#pragma once

#include "world/components/EventComponent.h"

namespace Kestrum {

class Component;
class IniSection;
class Object;

// Ends a level ("ChangeLevelEvent"): "Delay" seconds after its event fires, the host asks the current game mode to
// advance to the next level, once per activation. A client only counts. The first object carrying one is the end
// of the traversal mode's progress.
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

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);
    // The component of the first live object, in the object list, that carries one; null without one.
    static ChangeLevelEventComponent* FindFirstInLevel();

private:
    float m_delay = 0.0f;
    float m_countdown = -1.0f;
};

} // namespace Kestrum
