/*
 * Turns a position, a rotation and a projection into view and projection matrices, their product
 * and a frustum. Every setter ends by rebuilding the derived values, so they stay in step with the
 * inputs; Euler angles go through SetRotation and from there to UpdateView. As a pass root, the
 * camera asks the current scene for the objects it sees and forwards Pose or Render to each
 * through a callback. Without a current scene nothing is visited.
 */
#include "render/draw/Camera.h"

#include "core/math/AABB.h"
#include "core/math/MathFunctions.h"
#include "core/math/Vector4D.h"
#include "engine/sound/ScreenShakeManager.h"
#include "render/device/RenderDevice.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/SubmitDraw.h"

#include <cmath>

namespace Kestrum {
namespace {

constexpr float RatioEpsilon = 1.1920929e-7f;
constexpr float RotationEpsilon = 4.9303807e-32f; // 2^-104

// Carries the arguments of Pose or Render through the scene's untyped data pointer. It lives on
// the caller's stack, so it is valid only until QueryObjects returns.
struct QueryContext {
    RenderPass* pass;
    Camera* camera;
    float frameSeconds;
};

void PoseFound(IPoseable& object, void* const data)
{
    const auto& context = *static_cast<QueryContext*>(data);
    object.Pose(context.frameSeconds, *context.pass, context.pass->GetTagMask(), context.camera);
}

void RenderFound(IPoseable& object, void* const data)
{
    const auto& context = *static_cast<QueryContext*>(data);
    object.Render(*context.pass, context.pass->GetTagMask(), context.camera);
}

Vector3D NormalizedXYZ(const Vector4D& row)
{
    Vector3D axis(row.x, row.y, row.z);
    axis.Normalize();
    return axis;
}

} // namespace

Camera::Camera(const bool preRotate)
    : m_fieldOfView(90.0f * Pi / 180.0f)
    , m_preRotate(preRotate)
{
    // The near and far planes set below have a ratio of 100, so the limit in SetPerspective leaves
    // them unchanged.
    m_frustum.Set(Matrix4D::Identity, Matrix4D::Identity);
    SetPerspective(Pi / 2.0f, 1.0f, 1000.0f, 100000.0f);
}

RenderTagMask Camera::GetRenderTags() const
{
    static const HString tag("Camera");
    return RenderTagMask::FromName(tag);
}

void Camera::Pose(const float frameSeconds, RenderPass& pass, const RenderTagMask tags, Camera*)
{
    // GetPoseFrameTime returns this value only while the query runs; it is back at zero once the
    // objects have been posed.
    m_poseFrameTime = frameSeconds;
    RenderStats stats;
    if (RenderScene* const scene = RenderScene::GetCurrent()) {
        QueryContext context{&pass, this, frameSeconds};
        scene->QueryObjects(*this, tags, &PoseFound, &context, stats);
    }
    m_poseFrameTime = 0.0f;
    pass.GetStats().Add(stats);
}

void Camera::Render(RenderPass& pass, const RenderTagMask tags, Camera*)
{
    RenderStats stats;
    if (RenderScene* const scene = RenderScene::GetCurrent()) {
        // RenderFound never reads the frame time, so zero is enough here.
        QueryContext context{&pass, this, 0.0f};
        scene->QueryObjects(*this, tags, &RenderFound, &context, stats);
    }
    pass.GetStats().Add(stats);
    if (pass.GetCommandStream().GetCount() < 2)
        SubmitPassTarget(pass);
}

float Camera::GetNearPlaneDistance(const AABB& bounds) const
{
    // The centre's signed distance to the plane, less the box's extent along the plane normal,
    // gives the distance of the box's nearest point. A centre at 10 with a radius of 3 yields 7; a
    // box that crosses the plane yields a negative value.
    const Plane& nearPlane = m_frustum.GetPlane(0);
    return nearPlane.DistanceTo(bounds.GetCenter()) -
           bounds.GetProjectedRadius(Vector3D(nearPlane.a, nearPlane.b, nearPlane.c));
}

void Camera::SetPosition(const Vector3D& position)
{
    m_position = position;
    UpdateView();
}

// Leaves m_euler alone: after a direct call GetEulerAngles still returns the angles of the last
// SetEulerAngles, and LookAt and ApplyScreenShake start from those.
void Camera::SetRotation(const Quaternion& rotation)
{
    m_rotation = rotation;
    m_rotation.Normalize(RotationEpsilon);
    UpdateView();
}

void Camera::UpdateView()
{
    const Matrix4D world = Matrix4D::CreateFromRotationAndTranslation(m_rotation, m_position);
    // The cheap inverse holds only for a matrix of pure rotation and translation, which is why
    // SetRotation normalizes first. The product and the frustum read m_view, so they must follow
    // it.
    m_view = world.OrthonormalInverse();
    m_viewProjection = m_projection * m_view;
    m_frustum.Set(m_projection, m_view);
}

void Camera::UpdateProjectionDependents()
{
    m_viewProjection = m_projection * m_view;
    m_frustum.Set(m_projection, m_view);
}

void Camera::SetPerspective(const float fieldOfView, const float aspectRatio, const float nearPlane, float farPlane)
{
    // Limits the depth range by pulling the far plane in: near 1 and far 5000 become 1 and 1000.
    // GetFarPlane then returns the reduced value.
    if (farPlane / nearPlane > 1000.0f + RatioEpsilon)
        farPlane = 1000.0f * nearPlane;
    m_perspective = true;
    m_fieldOfView = fieldOfView;
    m_aspectRatio = aspectRatio;
    m_nearPlane = nearPlane;
    m_farPlane = farPlane;
    m_projection = Matrix4D::CreatePerspectiveFromFieldOfView(fieldOfView, aspectRatio, nearPlane, farPlane);
    UpdateProjectionDependents();
}

void Camera::SetOrthographic(const float left, const float right, const float bottom, const float top,
                             const float nearPlane, const float farPlane)
{
    // The field of view and aspect ratio keep their last perspective values, so check
    // IsPerspective before using them. No far plane limit applies in this mode.
    m_perspective = false;
    m_left = left;
    m_right = right;
    m_bottom = bottom;
    m_top = top;
    m_nearPlane = nearPlane;
    m_farPlane = farPlane;
    m_projection = Matrix4D::CreateOrthographicOffCenter(left, right, bottom, top, nearPlane, farPlane);
    UpdateProjectionDependents();
}

Vector3D Camera::GetRightVector() const
{
    // The rows of the view matrix hold the camera's axes in world space; their fourth component
    // belongs to the translation and is dropped.
    return NormalizedXYZ(m_view.GetRow(0));
}

Vector3D Camera::GetUpVector() const
{
    return NormalizedXYZ(m_view.GetRow(1));
}

Vector3D Camera::GetForwardVector() const
{
    return -NormalizedXYZ(m_view.GetRow(2));
}

void Camera::SetEulerAngles(const float first, const float second, const float third)
{
    m_euler[0] = first;
    m_euler[1] = second;
    m_euler[2] = third;
    // The angles are stored in argument order but passed on in reverse. The optional extra
    // quaternion is multiplied on the right, and m_euler does not include it.
    Quaternion rotation = Quaternion::CreateFromEulerAngles(third, second, first);
    if (m_preRotate)
        rotation = rotation * Quaternion(0.70710677f, 0.70710677f, 0.0f, 0.0f);
    SetRotation(rotation);
}

void Camera::LookAt(const Vector3D& target)
{
    // The z of the unit direction is the sine of the pitch. For an offset of (0, 1, 1) the yaw is
    // 0 and the pitch 45 degrees; for (1, 0, 0) the yaw is -90 degrees and the pitch 0. A target
    // straight above or below has no defined yaw, so the camera then keeps its rotation.
    const Vector3D d = target - m_position;
    Vector3D n = d;
    n.Normalize();
    Vector3D h(d.x, d.y, 0.0f);
    if (h.IsZero(RatioEpsilon))
        return;
    h.Normalize();
    // The yaw turns about the up axis, which the first angle rotates about; the second tilts.
    SetEulerAngles(Atan2(-h.x, h.y), std::asin(n.z), m_euler[2]);
}

void Camera::ApplyScreenShake()
{
    ScreenShakeManager* const shake = ScreenShakeManager::GetInstance();
    if (!shake)
        return;
    // The shake works on copies, and the setters then store the result and rebuild the view. The
    // stored position and angles therefore include the shake afterwards.
    Vector3D position = m_position;
    Vector3D angles(m_euler[0], m_euler[1], m_euler[2]);
    shake->GetShake(position, angles);
    SetPosition(position);
    SetEulerAngles(angles.x, angles.y, angles.z);
}

Vector3D Camera::WorldToScreen(const Vector3D& point) const
{
    Vector4D c = GetViewProjectionMatrix().Transform(Vector4D(point.x, point.y, point.z, 1.0f));
    // A zero w skips the divide, which would otherwise produce infinities.
    if (c.w != 0.0f) {
        c.x /= c.w;
        c.y /= c.w;
        c.z /= c.w;
    }
    float width = 0.0f;
    float height = 0.0f;
    float letterbox = 0.0f;
    if (const RenderDevice* const device = GetRenderDeviceForRenderer()) {
        width = static_cast<float>(device->GetCurrentViewport().width);
        height = static_cast<float>(device->GetCurrentViewport().height);
        letterbox = static_cast<float>(device->GetLetterboxOffset());
    }
    // Maps -1..1 to pixels and flips y. In a 1280 by 720 viewport (0, 0) lands on 640, 360 and
    // (-1, 1) on 0, 0, before the letterbox offset is added to y. Without a device x and y are
    // both 0.
    return Vector3D((c.x + 1.0f) / 2.0f * width, (1.0f - c.y) / 2.0f * height + letterbox, c.z);
}

} // namespace Kestrum
