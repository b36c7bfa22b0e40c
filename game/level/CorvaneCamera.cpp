#include "game/level/CorvaneCamera.h"

#include "core/math/MathFunctions.h"

#include <cmath>

namespace Kestrum {

CorvaneCamera::CorvaneCamera() : Camera(true)
{
    ApplySettings(m_settings, 4.0f / 3.0f);
}

void CorvaneCamera::ApplySettings(const CameraSettings& settings, const float aspect)
{
    m_settings = settings;
    SetPerspective(DegreesToRadians(settings.fieldOfView), aspect, settings.nearPlane, settings.farPlane);
    ResetToPosition(m_target);
}

void CorvaneCamera::ResetToPosition(const Vector3D& target)
{
    m_target = target;
    SetPosition(target + m_settings.offset);
    LookAt(target);
}

void CorvaneCamera::ClearLevelCameras()
{
    m_sceneCameras.Clear();
    m_volumes.Clear();
}

void CorvaneCamera::SetZoomRatio(const float ratio)
{
    if (std::isfinite(ratio))
        m_zoomRatio = ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
}

} // namespace Kestrum
