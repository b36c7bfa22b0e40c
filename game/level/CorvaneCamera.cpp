#include "game/level/CorvaneCamera.h"

#include "core/math/MathFunctions.h"
#include "core/math/NurbsCurve.h"
#include "game/services/GameServices.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

CorvaneCamera::CorvaneCamera() : Camera(true)
{
    m_targetSettings.CopyValues(m_currentSettings);
    SetPerspective(DegreesToRadians(m_defaultSettings.fieldOfView), 4.0f / 3.0f, m_defaultSettings.nearPlane,
                   m_defaultSettings.farPlane);
    ResetToPosition(Vector3D::Zero);
}

CorvaneCamera::~CorvaneCamera() = default;

void CorvaneCamera::ApplyProjectionSettings(const CameraSettings* const settings, const float width,
                                            const float height)
{
    if (!settings)
        return;
    m_defaultSettings.CopyValues(*settings);
    const float aspect = std::fabs(height) < 2.220446e-16f ? width : width / height;
    SetPerspective(DegreesToRadians(settings->fieldOfView), aspect, settings->nearPlane, settings->farPlane);
}

void CorvaneCamera::Update(float) {}

void CorvaneCamera::ResetToPosition(const Vector3D& focus)
{
    m_currentSettings.CopyValues(m_defaultSettings);
    m_lastTarget = focus + m_currentSettings.offset;
    m_lastFocus = focus;
    SetPosition(m_lastTarget);
    LookAt(focus);
    m_unshakenFrustum = GetFrustum();
}

void CorvaneCamera::TransitionTo(const String& volumeName, const float blendSeconds)
{
    if (volumeName.CompareASCIICaseInsensitive(GetCurrentVolumeName()) == 0 && (m_currentSpline || m_currentBox))
        return;
    const CameraSettings* target = nullptr;
    for (const SplineVolume& volume : m_splineVolumes) {
        if (volume.curve->GetName().CompareASCIICaseInsensitive(volumeName) != 0)
            continue;
        if (volume.settings.cameraMark)
            return;
        m_currentSpline = &volume;
        m_currentBox = nullptr;
        m_currentBoxName = String();
        target = &volume.settings;
        if (target->locked) {
            m_splineDistance = 0.0f;
        } else {
            const ViewService* const view = GameServices::View();
            const float x = view ? view->GetAveragePlayerPosition(m_includeDeadPlayers).x : m_lastFocus.x;
            m_splineDistance = volume.curve->GetLengthAtParameter(volume.curve->GetParameterAtX(x));
        }
        break;
    }
    if (!target) {
        for (std::uint32_t index = 0; index < m_boxVolumes.GetSize(); ++index) {
            if (m_boxVolumeNames[index].CompareASCIICaseInsensitive(volumeName) != 0)
                continue;
            if (m_boxVolumeSettings[index].cameraMark)
                return;
            m_currentBox = &m_boxVolumes[index];
            m_currentBoxName = m_boxVolumeNames[index];
            m_currentSpline = nullptr;
            target = &m_boxVolumeSettings[index];
            break;
        }
    }
    if (!target)
        return;
    m_previousSettings.CopyValues(m_currentSettings);
    m_targetSettings.CopyValues(*target);
    m_currentSettings.locked = target->locked;
    m_currentSettings.doNotAutoTransition = target->doNotAutoTransition;
    m_currentSettings.prioritize = target->prioritize;
    m_currentSettings.useVolumeCenterX = target->useVolumeCenterX;
    m_currentSettings.cameraMark = target->cameraMark;
    m_blendStartPosition = m_lastCameraPosition;
    m_blendStartDirection = m_viewDirection;
    m_blendActive = true;
    m_blendElapsed = 0.0f;
    m_blendDuration = blendSeconds;
    m_framingOffset = Vector3D::Zero;
    std::fprintf(stderr, "Camera: transition to \"%s\" over %g s\n", GetCurrentVolumeName().CStr(),
                 static_cast<double>(blendSeconds));
}
void CorvaneCamera::RequestTransition(const String&, float) {}
void CorvaneCamera::ClientTransition(std::uint32_t, float) {}
void CorvaneCamera::DisableTransition(const String&) {}
void CorvaneCamera::ServerDisableTransition(std::uint32_t) {}
void CorvaneCamera::ClientDisableTransition(std::uint32_t) {}
bool CorvaneCamera::FindVolumeIndex(const String&, std::uint32_t&) const { return false; }
bool CorvaneCamera::IsAtMaxZoom() const { return false; }
void CorvaneCamera::ReleaseCampfireController(Campfire_FxCameraController* controller, bool)
{
    if (controller == m_campfireController)
        m_campfireController = nullptr;
}
Vector3D CorvaneCamera::GetPosition() const { return Vector3D(GetCameraPosition().x, m_lastFocus.y, GetCameraPosition().z); }
void CorvaneCamera::ApplyScreenShake() { Camera::ApplyScreenShake(); }
void CorvaneCamera::SetZoomRatio(float) {}
String CorvaneCamera::GetCurrentVolumeName() const
{
    if (m_currentSpline)
        return m_currentSpline->curve->GetName();
    return m_currentBox ? m_currentBoxName : String();
}
void CorvaneCamera::BlendStep(float) {}
void CorvaneCamera::FinishBlend() {}
void CorvaneCamera::DisableVolumeByIndex(std::uint32_t) {}
void CorvaneCamera::UpdateOffScreenArrows(float) {}

} // namespace Kestrum
