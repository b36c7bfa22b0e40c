#include "game/level/CorvaneCamera.h"

namespace Kestrum {

void CorvaneCamera::AddSplineVolume(const NurbsCurve* const curve)
{
    if (curve)
        m_splineVolumes.PushBack(SplineVolume{curve, CameraSettings()});
}

void CorvaneCamera::ClearSplineVolumes()
{
    m_splineVolumes.Clear();
    m_currentSpline = nullptr;
}

void CorvaneCamera::AddBoxVolume(const String& name, const AABB& box, const CameraSettings& settings)
{
    m_boxVolumes.PushBack(box);
    m_boxVolumeNames.PushBack(name);
    m_boxVolumeSettings.PushBack(settings);
}

void CorvaneCamera::ClearBoxVolumes()
{
    m_boxVolumes.Clear();
    m_boxVolumeNames.Clear();
    m_boxVolumeSettings.Clear();
    m_currentBox = nullptr;
}

bool CorvaneCamera::HasBoxVolume(const String&) const { return false; }
void CorvaneCamera::RebuildVolumeTree() {}
void CorvaneCamera::SelectVolumeAt(const Vector3D&) {}
void CorvaneCamera::CheckAutoTransition(const AABB&, const Vector3D&, float) {}

} // namespace Kestrum
