#pragma once

#include "core/math/Vector3D.h"

namespace Kestrum {

// What the sound manager needs of a camera to place the listener: where the camera is, the point it
// follows (GetPosition: the origin for a plain camera; a game camera answers its own point), and its
// forward and up directions.
class SoundCamera {
public:
    virtual ~SoundCamera() = default;

    virtual Vector3D GetCameraPosition() const = 0;
    virtual Vector3D GetPosition() const { return Vector3D::Zero; }
    virtual Vector3D GetForward() const = 0;
    virtual Vector3D GetUp() const = 0;
};

// A camera that stands where it is told; for tools, tests and callers without a render camera.
class FixedSoundCamera : public SoundCamera {
public:
    FixedSoundCamera() = default;
    FixedSoundCamera(const Vector3D& position, const Vector3D& forward, const Vector3D& up,
                     const Vector3D& target = Vector3D::Zero)
        : m_position(position), m_forward(forward), m_up(up), m_target(target)
    {
    }

    Vector3D GetCameraPosition() const override { return m_position; }
    Vector3D GetPosition() const override { return m_target; }
    Vector3D GetForward() const override { return m_forward; }
    Vector3D GetUp() const override { return m_up; }

private:
    Vector3D m_position = Vector3D::Zero;
    Vector3D m_forward = Vector3D(0.0f, 0.0f, -1.0f);
    Vector3D m_up = Vector3D(0.0f, 1.0f, 0.0f);
    Vector3D m_target = Vector3D::Zero;
};

} // namespace Kestrum
