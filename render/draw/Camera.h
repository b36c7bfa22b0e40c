#pragma once

#include "core/math/Frustum.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "engine/sound/SoundCamera.h"
#include "render/draw/IPoseable.h"

#include <cstdint>

namespace Kestrum {

// A viewpoint and projection with the matrices and frustum derived from them. As a pass root it poses and
// draws the scene objects in its frustum; the sound listener follows it too. It looks along the view
// space's negative z axis.
class Camera : public IPoseable, public SoundCamera {
public:
    explicit Camera(bool preRotate = false);
    ~Camera() override = default;

    RenderTagMask GetRenderTags() const override;
    void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) override;
    float GetNearPlaneDistance(const AABB& bounds) const override;
    const Matrix4D& GetProjectionMatrix() const override { return m_projection; }
    const Matrix4D& GetViewMatrix() const override { return m_view; }
    const Matrix4D& GetViewProjectionMatrix() const override { return m_viewProjection; }
    // The poseable's position: a camera is not placed in the scene, so this is the zero vector. The
    // camera's own position is GetCameraPosition.
    Vector3D GetPosition() const override { return Vector3D::Zero; }

    Vector3D GetCameraPosition() const override { return m_position; }
    Vector3D GetForward() const override { return GetForwardVector(); }
    Vector3D GetUp() const override { return GetUpVector(); }

    void SetPosition(const Vector3D& position);
    const Quaternion& GetRotation() const { return m_rotation; }
    void SetRotation(const Quaternion& rotation);
    void UpdateView();
    void SetPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    void SetOrthographic(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    float GetFieldOfView() const { return m_fieldOfView; }
    float GetAspectRatio() const { return m_aspectRatio; }
    float GetNearPlane() const { return m_nearPlane; }
    float GetFarPlane() const { return m_farPlane; }
    bool IsPerspective() const { return m_perspective; }
    const Frustum& GetFrustum() const { return m_frustum; }

    Vector3D GetRightVector() const;
    Vector3D GetUpVector() const;
    Vector3D GetForwardVector() const;

    virtual void SetEulerAngles(float first, float second, float third);
    Vector3D GetEulerAngles() const { return Vector3D(m_euler[0], m_euler[1], m_euler[2]); }
    // Turns the camera towards the point: yaw as the first angle, pitch as the second, the third kept.
    void LookAt(const Vector3D& target);
    virtual void ApplyScreenShake();
    // Pixel coordinates in the device's current viewport (y down, letterbox offset added) and depth.
    Vector3D WorldToScreen(const Vector3D& point) const;
    float GetPoseFrameTime() const { return m_poseFrameTime; }

private:
    void UpdateProjectionDependents();

    Vector3D m_position = Vector3D::Zero;
    Quaternion m_rotation = Quaternion::Identity;
    Matrix4D m_viewProjection;
    Matrix4D m_view;
    Matrix4D m_projection;
    bool m_perspective = true;
    float m_fieldOfView = 0.0f;
    float m_aspectRatio = 1.0f;
    float m_left = -1.0f;
    float m_right = 1.0f;
    float m_bottom = -1.0f;
    float m_top = 1.0f;
    float m_nearPlane = 1.0f;
    float m_farPlane = 1000.0f;
    float m_euler[3] = {};
    Frustum m_frustum;
    std::uint32_t m_reserved[2] = {};
    float m_poseFrameTime = 0.0f;
    bool m_preRotate = false;
};

} // namespace Kestrum
