/*
 * Applies a level's music settings to a named cue of the game's music cue service. LoadSettings
 * fills the fields, and ClientActivate uses them, either from OnPostLoad or when the event fires.
 * Nothing is used up, so a repeated activation applies the same values again.
 */
#include "game/level/MusicCueEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/player/GameMusicCue.h"
#include "game/services/GameServices.h"
#include "world/components/LevelComponentFactory.h"

#include <cstdio>

namespace Kestrum {

MusicCueEventComponent::MusicCueEventComponent() : EventComponent(String("Unknown MusicCueEventComponent")) {}

MusicCueEventComponent::~MusicCueEventComponent() = default;

void MusicCueEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    section.GetValue(String("MusicCue"), m_cueName);
    GetValue(section, String("SoundEvent"), m_sound);
    section.GetValue(String("ActivateAtLevelStart"), m_bActivateAtLevelStart);
    section.GetValue(String("SetParamName"), m_paramName);
    section.GetValue(String("SetParamValue"), m_fParamValue);
    section.GetValue(String("Action"), m_action);
    bool hideOwner = false;
    section.GetValue(String("HideParentObject"), hideOwner);
    // Hiding happens while the settings load, whether or not the event ever fires.
    if (hideOwner && GetOwner())
        GetOwner()->SetHidden(true);
}

void MusicCueEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    if (m_bActivateAtLevelStart)
        ClientActivate();
}

void MusicCueEventComponent::ClientActivate()
{
    MusicCueService* const cues = GameServices::MusicCues();
    if (m_cueName.IsEmpty() || !cues)
        return;
    // Has to come before the lookup: a cue that does not exist yet is made here, and FindMusicCue
    // would otherwise return null and end the activation.
    if (m_sound.IsValid())
        cues->AddMusicCue(m_cueName, m_sound);
    GameMusicCue* const cue = cues->FindMusicCue(m_cueName);
    if (!cue)
        return;
    // The parameter goes in before Play, so the cue starts with it already set.
    if (!m_paramName.IsEmpty()) {
        if (m_paramName == HString("intensity")) {
            cue->SetIntensity(m_fParamValue);
            cue->ApplyIntensity();
        } else {
            cue->SetParameter(m_paramName, m_fParamValue);
        }
    }
    // Stays null with neither a parameter nor a known action, and then nothing is logged.
    const char* done = m_paramName.IsEmpty() ? nullptr : "set";
    if (m_action == HString("Play")) {
        cue->Play();
        done = "Play";
    } else if (m_action == HString("Stop")) {
        cue->Stop();
        done = "Stop";
    }
    if (done)
        std::fprintf(stderr, "Level: music cue \"%s\" %s\n", m_cueName.CStr(), done);
}

Component* MusicCueEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<MusicCueEventComponent>(object);
}

} // namespace Kestrum
