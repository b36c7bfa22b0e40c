/*
 * Passes music parameters to the sound manager and remembers the last value of each in a small
 * table searched by name.
 */
#include "game/player/MusicCueEventComponent.h"

#include "core/math/MathFunctions.h"
#include "engine/sound/SoundManager.h"

namespace Kestrum {

void MusicCueEventComponent::ApplyIntensity()
{
    SetParameter(HString("intensity"), Max(m_fIntensity, m_fComboRequest));
}

void MusicCueEventComponent::SetParameter(const HString name, const float value)
{
    if (SoundManager* const sound = SoundManager::GetInstance())
        sound->SetMusicParameter(name, value);
    for (std::uint32_t index = 0; index < m_uParameterCount; ++index) {
        if (m_aNames[index] == name) {
            m_aValues[index] = value;
            return;
        }
    }
    // When the table is full, a new name still reaches the music but is not remembered, so
    // GetParameter returns -1 for it. Names already listed can still be updated.
    if (m_uParameterCount < MaxParameters) {
        m_aNames[m_uParameterCount] = name;
        m_aValues[m_uParameterCount++] = value;
    }
}

float MusicCueEventComponent::GetParameter(const HString name) const
{
    for (std::uint32_t index = 0; index < m_uParameterCount; ++index) {
        if (m_aNames[index] == name)
            return m_aValues[index];
    }
    return -1.0f;
}

} // namespace Kestrum
