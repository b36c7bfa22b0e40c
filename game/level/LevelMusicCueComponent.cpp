/*
 * Registers a named music cue with the cue service and, on activation, applies one configured
 * parameter to it. Settings must be read before the post-load step, which needs the cue name and
 * may activate at once. The registered flag guards both activation and the withdrawal on
 * destruction.
 */
#include "game/level/LevelMusicCueComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/services/GameServices.h"
#include "world/components/LevelComponentFactory.h"

#include <cstdio>

namespace Kestrum {

LevelMusicCueComponent::LevelMusicCueComponent() : Component(ComponentTypes::Unknown, String("MusicCue")) {}

LevelMusicCueComponent::~LevelMusicCueComponent()
{
    if (m_bRegistered) {
        // The service was given the address of a member, so the cue is withdrawn before that
        // member is destroyed.
        if (MusicCueService* const application = GameServices::MusicCues())
            application->UnregisterMusicCue(&m_cue);
    }
}

void LevelMusicCueComponent::LoadSettings(const IniSection& section)
{
    section.GetValue(String("MusicCue"), m_cueName);
    section.GetValue(String("ActivateAtLevelStart"), m_bActivateAtLevelStart);
    section.GetValue(String("SetParamName"), m_paramName);
    section.GetValue(String("SetParamValue"), m_fParamValue);
}

void LevelMusicCueComponent::OnPostLoad()
{
    MusicCueService* const application = GameServices::MusicCues();
    if (!m_bRegistered && application && !m_cueName.IsEmpty()) {
        // A refused cue leaves the flag false, so this component neither sets parameters nor
        // unregisters the name.
        m_bRegistered = application->RegisterMusicCue(m_cueName, &m_cue);
        if (!m_bRegistered)
            std::fprintf(stderr, "Music: cue \"%s\" is already in the level; this one is left out\n", m_cueName.CStr());
    }
    // Has to follow registration, as Activate returns at once for an unregistered cue.
    if (m_bActivateAtLevelStart)
        Activate();
}

void LevelMusicCueComponent::Activate()
{
    if (!m_bRegistered || m_paramName.IsEmpty())
        return;
    // Intensity has its own setter and a separate apply step; other names are passed on as
    // parameters.
    if (m_paramName == HString("intensity")) {
        m_cue.SetIntensity(m_fParamValue);
        m_cue.ApplyIntensity();
    } else {
        m_cue.SetParameter(m_paramName, m_fParamValue);
    }
    std::fprintf(stderr, "Music: cue \"%s\" %s %g\n", m_cueName.CStr(), m_paramName.CStr(),
                 static_cast<double>(m_fParamValue));
}

Component* LevelMusicCueComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<LevelMusicCueComponent>(object);
}

} // namespace Kestrum
