#pragma once

#include "core/objects/Component.h"

namespace Kestrum {

// Destroys its owner a given time after activation, showing the end by fading the owner's model out or by
// blinking the owner during the last part of the lifetime.
class LifetimeComponent : public Component {
public:
    static constexpr float Forever = 3.4028235e38f;

    LifetimeComponent();
    explicit LifetimeComponent(float lifetime);

    Component* Clone() const override;
    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    void LoadSettings(const IniSection& section) override;
    virtual void UpdateEndOfLife(float seconds);

    void Activate();
    void Deactivate();
    void Stop();
    void SetLifetime(float seconds);
    float GetRemainingLifetime() const;
    void SetRemainingLifetime(float seconds);
    void SetTimeScale(float scale) { m_timeScale = scale; }
    float GetTimeScale() const { return m_timeScale; }
    void SetFadeoutDuration(float seconds) { m_fadeoutDuration = seconds; }
    void SetBlinkInterval(float seconds) { m_blinkInterval = seconds; }
    void SetBlinking(bool blinking) { m_blinking = blinking; }
    bool IsActive() const { return m_active; }
    bool IsBlinking() const { return m_blinking; }
    float GetLifetime() const { return m_lifetime; }
    float GetAge() const { return m_age; }

private:
    bool m_active = false;
    float m_lifetime = Forever;
    float m_age = 0.0f;
    bool m_blinking = false;
    float m_fadeoutDuration = 0.0f;
    float m_fadeTimer = 0.0f;
    float m_blinkInterval = 0.0f;
    float m_timeScale = 1.0f;
};

} // namespace Kestrum
