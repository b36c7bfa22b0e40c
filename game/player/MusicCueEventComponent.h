#pragma once

#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// A music cue object of the level, as little of it as the combo meter needs: it keeps its own intensity and
// the combo meter's request and gives the music the larger of the two as its "intensity"; other parameters
// pass straight to the music. The level's music cue component takes its place.
class MusicCueEventComponent {
public:
    float GetIntensity() const { return m_fIntensity; }
    void SetIntensity(float intensity) { m_fIntensity = intensity; }
    float GetComboRequest() const { return m_fComboRequest; }
    void SetComboRequest(float request) { m_fComboRequest = request; }
    // "intensity" = max(own intensity, combo request).
    void ApplyIntensity();
    // Sets the music's parameter through the sound manager and remembers it.
    void SetParameter(HString name, float value);
    // The last value given to the parameter; -1 when none was.
    float GetParameter(HString name) const;

private:
    static constexpr std::uint32_t MaxParameters = 8;

    float m_fIntensity = 0.0f;
    float m_fComboRequest = 0.0f;
    HString m_aNames[MaxParameters];
    float m_aValues[MaxParameters] = {};
    std::uint32_t m_uParameterCount = 0;
};

} // namespace Kestrum
