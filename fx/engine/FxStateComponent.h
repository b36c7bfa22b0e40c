#pragma once

#include "fx/runtime/Component.h"

#include <cstdint>

namespace Kestrum {

// Base of the effect components that only answer questions about their state: it keeps whether the
// component runs (between Start and Stop) and whether its instance is paused, and does nothing on the
// runtime's other calls. Property changes from a bank reload are refused.
class FxStateComponent : public Lumora::Component {
public:
    explicit FxStateComponent(const Lumora::ComponentCreationRecord& creation)
        : Lumora::Component(creation)
    {
    }

    bool OnPropertyChanged(const char*) override { return false; }
    void Update(float) override {}
    void Render(std::int32_t) override {}
    void Start() override { m_running = true; }
    void Stop() override { m_running = false; }
    bool UpdateStopped(float, bool) override { return false; }
    void Reset() override {}
    void SetPaused(bool paused) override { m_paused = paused; }
    void OnLevelChanged(std::int32_t) override {}
    void OnLeaveRange(bool) override {}
    void OnEnterRange(bool) override {}
    virtual bool IsRunning() const { return m_running; }

    bool IsPaused() const { return m_paused; }

protected:
    bool m_running = false;
    bool m_paused = false;
};

} // namespace Kestrum
