/*
 * Remembers the parameters given to a music cue so that they survive a restart of its event. The
 * intensity setters only store their values; ApplyIntensity has to follow for the event to hear
 * them.
 */
#include "game/player/GameMusicCue.h"

#include "core/math/MathFunctions.h"

namespace Kestrum {

void GameMusicCue::ApplyIntensity()
{
    // With an own intensity of 0.3 and a combo request of 0.7 the event gets 0.7.
    SetParameter(HString("intensity"), Max(m_fIntensity, m_fComboRequest));
}

void GameMusicCue::SetParameter(const HString name, const float value)
{
    m_event.SetParameter(name, value);
    for (std::uint32_t index = 0; index < m_uParameterCount; ++index) {
        if (m_aNames[index] == name) {
            m_aValues[index] = value;
            return;
        }
    }
    // Once 8 names are stored, a new one still reaches the event above but is not remembered, so
    // Play does not repeat it.
    if (m_uParameterCount < MaxParameters) {
        m_aNames[m_uParameterCount] = name;
        m_aValues[m_uParameterCount++] = value;
    }
}

float GameMusicCue::GetParameter(const HString name) const
{
    for (std::uint32_t index = 0; index < m_uParameterCount; ++index) {
        if (m_aNames[index] == name)
            return m_aValues[index];
    }
    return -1.0f;
}

bool GameMusicCue::Play()
{
    if (!m_event.Start(Vector3D::Zero, Vector3D::Zero, true))
        return false;
    for (std::uint32_t index = 0; index < m_uParameterCount; ++index)
        m_event.SetParameter(m_aNames[index], m_aValues[index]);
    return true;
}

void GameMusicCue::Stop()
{
    m_event.Stop(false);
}

} // namespace Kestrum
