/*
 * On activation, looks up the game camera afresh and tells it either to disable a named volume or
 * to move to it over a set time, and where set also asks it to pass the transition on.
 */
#include "game/level/CameraEventComponent.h"

#include "core/settings/IniSection.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/LevelEventLists.h"
#include "game/services/GameServices.h"
#include "world/components/LevelComponentFactory.h"

#include <cmath>

namespace Kestrum {

CorvaneCamera* FindLevelCamera()
{
    const ViewService* const view = GameServices::View();
    // Null without a view service, and also when the game camera is of another type, since the
    // cast then fails.
    return view ? dynamic_cast<CorvaneCamera*>(view->GetGameCamera()) : nullptr;
}

CameraEventComponent::CameraEventComponent() : EventComponent(String("Unknown CameraEventComponent")) {}

CameraEventComponent::~CameraEventComponent() = default;

void CameraEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    section.GetValue(String("TransitionDuration"), m_fDuration);
    // NaN, infinite and negative durations become 0, so the camera is given only finite times.
    if (!std::isfinite(m_fDuration) || m_fDuration < 0.0f)
        m_fDuration = 0.0f;
    String volume;
    // An empty name stays empty instead of being scoped to the owner.
    if (section.GetValue(String("CameraTransition"), volume))
        m_volumeName = volume.IsEmpty() ? volume : ScopeLevelObjectName(volume, GetOwner());
    section.GetValue(String("CallOnClients"), m_bCallOnClients);
    section.GetValue(String("DisableCameraTransition"), m_bDisable);
}

void CameraEventComponent::ClientActivate()
{
    CorvaneCamera* const camera = FindLevelCamera();
    if (!camera)
        return;
    // Disabling wins over moving and returns early, so "CallOnClients" has no effect on it.
    if (m_bDisable) {
        camera->DisableTransition(m_volumeName);
        return;
    }
    camera->TransitionTo(m_volumeName, m_fDuration);
    if (m_bCallOnClients)
        camera->RequestTransition(m_volumeName, m_fDuration);
}

Component* CameraEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<CameraEventComponent>(object);
}

} // namespace Kestrum
