#include "game/level/CorvaneCamera.h"

#include "core/math/MathFunctions.h"

#include <cmath>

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

void CorvaneCamera::TransitionTo(const String&, float) {}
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
String CorvaneCamera::GetCurrentVolumeName() const { return String(); }
void CorvaneCamera::BlendStep(float) {}
void CorvaneCamera::FinishBlend() {}
void CorvaneCamera::DisableVolumeByIndex(std::uint32_t) {}
void CorvaneCamera::UpdateOffScreenArrows(float) {}

} // namespace Kestrum
