#pragma once

#include "core/objects/Component.h"

#include <cstdint>

namespace Kestrum {

class LightComponent;
struct LevelLightRecord;

// A light made by code for a level object ("ProgrammerLightControl", a further component): "LightEffect" =
// "TorchFlicker" (exactly) gives the owner a point light whose intensity wanders between 0.4 and 1.0 without a
// visible period, each torch from its own random start so that torches flicker out of step. Any other value
// makes no light, and the tick does nothing.
class ProgrammerLightControlComponent : public Component {
public:
    enum class Mode : std::int32_t { None = 0, TorchFlicker = 1 };

    static constexpr float TorchStartSpread = 7.0f;

    ProgrammerLightControlComponent();
    ~ProgrammerLightControlComponent() override;

    static Component* CreateForLevelObject(Object& object);

    bool NeedsTick() const override { return m_mode != Mode::None; }
    // "LightEffect"; a torch's light is made here and becomes the owner's light component.
    void LoadSettings(const IniSection& section) override;
    void Tick(float seconds) override;

    // The record a torch's light is made from.
    static LevelLightRecord MakeTorchLightRecord();
    // The torch's intensity multiplier after that many seconds: 0.7 at 0, within 0.4 to 1.0.
    static float ComputeTorchIntensity(float seconds);

    Mode GetMode() const { return m_mode; }
    float GetTime() const { return m_time; }
    void SetTime(float seconds) { m_time = seconds; }
    // The light it made, while it is still the owner's light component; null otherwise.
    LightComponent* GetLight() const;

private:
    LightComponent* m_light = nullptr;
    Mode m_mode = Mode::None;
    float m_time = 0.0f;
    float m_nextReportTime = 0.0f;
};

} // namespace Kestrum
