#pragma once

#include "core/objects/ObjectHandle.h"
#include "fx/runtime/Component.h"
#include "fx/runtime/Property.h"

#include <cstdint>

namespace Kestrum {

// The "LightControl" effect component: while its window plays it gives the light of the object the
// effect plays on the colour and intensity of its curves ("Color", "IntensityMultiplier"). Nothing
// restores the light's earlier values when the effect ends.
class FxLightControl : public Lumora::Component {
public:
    static constexpr const char* kFxTypeName = "LightControl";

    // The light control follows the object of FxObjHandleData user data; other user data names no object.
    FxLightControl(const Lumora::ComponentCreationRecord& creation, void* userData);
    // Detaches from the object's light-control components.
    ~FxLightControl() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char*) override { return false; }
    void Update(float dt) override;
    void Render(std::int32_t) override {}
    void Start() override { m_running = 1; }
    void Stop() override;
    bool UpdateStopped(float, bool) override { return false; }
    void Reset() override {}
    void SetPaused(bool paused) override { m_paused = paused ? 1 : 0; }
    void OnLevelChanged(std::int32_t) override {}
    void OnLeaveRange(bool) override {}
    void OnEnterRange(bool) override {}

    virtual bool IsRunning() const { return m_running != 0; }

    // Leaves the list of every FxLightControlComponent of the object and forgets the object.
    void Detach();
    ObjectHandle GetObject() const { return m_object; }

private:
    Lumora::FloatKeyFrameProperty m_intensityMultiplier;
    Lumora::ColorARGBKeyFrameProperty m_color;
    std::uint8_t m_paused = 0;
    std::uint8_t m_running = 0;
    ObjectHandle m_object;
};

} // namespace Kestrum
