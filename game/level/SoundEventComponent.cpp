/*
 * Plays a positioned sound while the game camera can hear it and holds the request while it
 * cannot. A request comes from the event or the level start and is kept in m_pending; Tick turns
 * it into a playing sound through CanActivate and ClientActivate, and back into a request when the
 * camera leaves. LoadSettings must read the reference before OnPostLoad prepares the sound from
 * it.
 */
#include "game/level/SoundEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "game/services/GameServices.h"
#include "render/draw/Camera.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"

namespace Kestrum {

SoundEventComponent::SoundEventComponent() : EventComponent(String("SoundEventComponent")) {}

SoundEventComponent::~SoundEventComponent()
{
    // The listener goes first, so no event can call into a component that is being destroyed.
    StopListeningForDeactivation();
    m_sound.Stop(true);
}

void SoundEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    if (!GetValue(section, String("SoundEvent"), m_reference))
        m_reference.Reset();
    section.GetValue(String("ActivateAtLevelStart"), m_activateAtLevelStart);
    bool hideParent = false;
    section.GetValue(String("HideParentObject"), hideParent);
    if (hideParent && GetOwner())
        GetOwner()->SetHidden(true);
    String deactivate;
    section.GetValue(String("DeactivateEventName"), deactivate);
    // Withdraws the listener under the old name before the name changes, so a second load does not
    // leave two behind.
    StopListeningForDeactivation();
    if (!deactivate.IsEmpty()) {
        m_deactivateEventName = QualifyEventName(deactivate, GetOwner());
        ListenToEvent(m_deactivateEventName, this, &SoundEventComponent::OnDeactivate);
    }
    if (IsLevelBeingPlayed() && !IsPostLoaded())
        OnPostLoad();
}

void SoundEventComponent::StopListeningForDeactivation()
{
    StopListeningToEvent(m_deactivateEventName, this, &SoundEventComponent::OnDeactivate);
    m_deactivateEventName.Clear();
}

void SoundEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    m_sound.Reset();
    if (SoundManager* const sound = SoundManager::GetInstance(); sound && m_reference.IsValid())
        sound->PrepareSoundEvent(m_reference, m_sound);
    // Only the request is noted; the first Tick that finds the sound audible starts it.
    if (m_activateAtLevelStart)
        m_pending = true;
}

// Asking has a side effect: a negative answer marks the sound as pending, so an event fired out of
// earshot is not lost.
bool SoundEventComponent::CanActivate()
{
    const SoundManager* const sound = SoundManager::GetInstance();
    const ViewService* const view = GameServices::View();
    const Camera* const camera = view ? view->GetCamera() : nullptr;
    const Object* const owner = GetOwner();
    if (sound && camera && owner &&
        sound->GetEventAudibility(*camera, owner->GetPosition(), m_sound) >= MinimumAudibility)
        return true;
    m_pending = true;
    return false;
}

// A sound that is already active is not started again. The request is cleared in either case, and
// m_playing holds what Start reported.
void SoundEventComponent::ClientActivate()
{
    const Object* const owner = GetOwner();
    if (!m_sound.IsActive() && owner)
        m_playing = m_sound.Start(owner->GetPosition(), owner->GetVelocity(), true);
    else
        m_playing = m_sound.IsActive();
    m_pending = false;
}

void SoundEventComponent::Tick(const float seconds)
{
    EventComponent::Tick(seconds);
    if (m_pending && !m_playing) {
        if (CanActivate())
            ClientActivate();
    } else if (m_playing && !CanActivate()) {
        // CanActivate has just set the request as well, so the sound returns when the camera does.
        m_sound.Stop(false);
        m_playing = false;
        m_pending = true;
    }
    if (const Object* const owner = GetOwner())
        m_sound.Set3DAttributes(owner->GetPosition(), owner->GetVelocity());
}

void SoundEventComponent::OnDeactivate()
{
    // Clearing m_pending is what makes this final: with it set, the next Tick would start the
    // sound again.
    m_sound.Stop(false);
    m_playing = false;
    m_pending = false;
}

Component* SoundEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<SoundEventComponent>(object);
}

} // namespace Kestrum
