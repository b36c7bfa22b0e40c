/*
 * Follows the local players with one shared camera: an update takes a focus point, turns it into a
 * look target held by the current spline or box volume, zooms until the players fit and sets the
 * pose. TransitionTo switches volumes by name and starts a blend, which BlendStep carries from the
 * previous to the target settings inside the current ones. Screen shake goes on last, over a saved
 * pose from which the next update starts. Network calls name a volume by one index, splines first
 * and boxes after, so host and clients must hold the same volumes in the same order.
 */
#include "game/level/CorvaneCamera.h"
#include "game/level/campfire/CampfireCameraTrack.h"

#include "core/math/MathFunctions.h"
#include "core/math/NurbsCurve.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "online/NetworkManager.h"
#include "render/device/RenderDevice.h"
#include "world/components/MovementComponent.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {
namespace {

constexpr float CameraEpsilon = 1.1920929e-7f;
constexpr float CameraTinyStep = 2.220446e-16f;
// A focus that jumps further than this within one update snaps the camera there instead of letting
// it pan. Update compares squares, 1750 * 1750 = 3062500, which saves the root.
constexpr float CameraResetDistance = 1750.0f;
// A client may ask the host to disable a volume once a second.
constexpr float CameraDisableRequestInterval = 1.0f;

// The length is turned into a parameter first, because equal parameter steps on a NURBS curve do
// not cover equal distances. Callers can so move along the curve in world units.
Vector3D CameraCurvePointAtLength(const NurbsCurve& curve, const float length)
{
    return curve.GetSampledPosition(curve.GetParameterAtLength(length));
}

// (0, 1, 0) turned down by the vertical angle and about Z by the horizontal one (degrees).
Vector3D CameraViewDirection(const float verticalDegrees, const float horizontalDegrees)
{
    const Quaternion turn = Quaternion::CreateFromRotationX(-DegreesToRadians(verticalDegrees)) *
                            Quaternion::CreateFromRotationZ(DegreesToRadians(horizontalDegrees));
    return turn.Rotate(Vector3D(0.0f, 1.0f, 0.0f));
}

// Where a ray from inside the frustum leaves it: the nearest hit on a plane that lies within the others.
bool CameraRayLeavesFrustum(const Frustum& frustum, const Vector3D& origin, const Vector3D& direction, Vector3D& exit)
{
    // Planes are endless, so a hit counts only if it also lies on the inner side of the others;
    // the small negative tolerance keeps hits on a shared edge. Squared distances are enough to
    // find the nearest. With no hit the result is false and the exit point is left untouched.
    bool found = false;
    float nearest = 0.0f;
    for (std::uint32_t index = 0; index < Frustum::PlaneCount; ++index) {
        Vector3D hit;
        if (!Plane::IntersectRay(hit, frustum.GetPlane(index), origin, direction))
            continue;
        bool inside = true;
        for (std::uint32_t other = 0; other < Frustum::PlaneCount && inside; ++other)
            inside = other == index || frustum.GetPlane(other).DistanceTo(hit) >= -CameraEpsilon;
        const float distance = (hit - origin).LengthSquared();
        if (inside && (!found || distance < nearest)) {
            found = true;
            nearest = distance;
            exit = hit;
        }
    }
    return found;
}

float CameraLimitStep(const float step, const float difference, const float outSpeed, const float inSpeed,
                      const float dt)
{
    const float limit = (difference >= 0.0f ? outSpeed : inSpeed) * dt;
    return Abs(step) > limit ? (step < 0.0f ? -limit : limit) : step;
}

// The largest distance at which every player stays inside the half angle about the axis.
float CameraRequiredDistance(const Vector<Vector3D, MemoryBudgets::Game>& players, const Vector3D& rawPoint,
                             const Vector3D& buffer, const Vector3D& axis, const float halfAngle, const float base,
                             const float maxZoom)
{
    const float tangent = std::tan(halfAngle);
    float required = 0.0f;
    // A half angle whose tangent is about zero would divide by zero. Such an angle leaves the
    // requirement at 0, and the clamp below then returns the base distance, as it does for an
    // empty player list.
    if (Abs(tangent) >= CameraEpsilon) {
        for (const Vector3D& position : players) {
            // The offset is taken without its sign, so players on either side count alike, and the
            // buffer widens it. An offset of 300 along the axis with a buffer of 100 and a 45
            // degree half angle needs 400 / 1 = 400. With a base of 350 and a maximum zoom of 200
            // that stands, while a need of 700 would be cut to 550.
            const Vector3D v = Vector3D::Abs(position - rawPoint) + buffer;
            required = Max(required, (axis * v.Dot(axis)).Length() / tangent);
        }
    }
    return Clamp(required, base, base + maxZoom);
}

// Volume names are matched without regard to ASCII case, here for splines and boxes alike.
bool CameraNamesMatch(const String& a, const String& b)
{
    return a.CompareASCIICaseInsensitive(b) == 0;
}

} // namespace

CorvaneCamera::CorvaneCamera() : Camera(true)
{
    m_targetSettings.CopyValues(m_currentSettings);
    m_networkObject.SetNetworkID(NetworkId);
    m_networkObject.SetParent(this);
    SetPerspective(DegreesToRadians(m_defaultSettings.fieldOfView), 4.0f / 3.0f, m_defaultSettings.nearPlane,
                   m_defaultSettings.farPlane);
    // Comes after the perspective is set, because the reset stores a copy of the frustum.
    ResetToPosition(Vector3D::Zero);
}

CorvaneCamera::~CorvaneCamera()
{
    // Takes the network object out of the id manager, so that the id no longer leads to a camera
    // that is being destroyed.
    m_networkObject.SetNetworkIDManager(nullptr);
}

void CorvaneCamera::AttachNetwork(NetworkManager* const network)
{
    // The old manager is left before the new one is joined, and a null network ends here,
    // detached. The camera then works as in a game without a connection: disabling a volume acts
    // locally and transitions are not sent.
    m_networkObject.SetNetworkIDManager(nullptr);
    m_network = network;
    if (!network)
        return;
    m_networkObject.SetNetworkIDManager(network->GetNetworkIDManager());
    // A taken id is only logged. The calls are still bound and the camera keeps working locally.
    if (!m_networkObject.SetNetworkID(NetworkId))
        std::fprintf(stderr, "Camera: network id %u is taken; remote transitions will not reach this camera\n",
                     static_cast<unsigned>(NetworkId));
    // The first of the three calls stands for all of them: they are bound together, so attaching
    // to the same network again does not bind them twice.
    if (!network->IsRPCBound(static_cast<std::uint8_t>(RPCNames::CorvaneCamera_ClientTransition))) {
        network->BindRPC<RPCNames::CorvaneCamera_ClientTransition>(&CorvaneCamera::ClientTransition);
        network->BindRPC<RPCNames::CorvaneCamera_ClientDisableTransition>(&CorvaneCamera::ClientDisableTransition);
        network->BindRPC<RPCNames::CorvaneCamera_ServerDisableTransition>(&CorvaneCamera::ServerDisableTransition);
    }
}

void CorvaneCamera::ApplyProjectionSettings(const CameraSettings* const settings, const float width,
                                            const float height)
{
    if (!settings)
        return;
    // A height of about zero would divide by zero, so the width alone serves as the aspect then.
    const float aspect = std::fabs(height) < 2.220446e-16f ? width : width / height;
    float fieldOfView = GetFieldOfView();
    float nearPlane = GetNearPlane();
    float farPlane = GetFarPlane();
    // The settings are stored as given, while the projection below uses limited values. They
    // become the current settings at the next reset to defaults, not here.
    m_defaultSettings.CopyValues(*settings);
    // Values of zero or less keep what the camera has; others are held to a range. A field of view
    // of 1 degree is 0.017 radians and is raised to 0.05, and a near plane of 0.2 becomes 1.
    if (settings->fieldOfView > CameraEpsilon)
        fieldOfView = Clamp(DegreesToRadians(settings->fieldOfView), 0.05f, Pi);
    if (settings->nearPlane > CameraEpsilon)
        nearPlane = Max(settings->nearPlane, 1.0f);
    if (settings->farPlane > CameraEpsilon)
        farPlane = Max(settings->farPlane, 1000.0f);
    SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
}

void CorvaneCamera::Update(const float dt)
{
    // The clock spaces out the disable requests of clients. A single NaN added to it would stay
    // there for good and make each later comparison false, so only finite, positive steps count.
    if (std::isfinite(dt) && dt > 0.0f)
        m_clock += dt;
    ViewService* const view = GameServices::View();

    // Who the camera frames: the living local players, and for a while after one falls, the fallen too.
    std::int32_t living = 0;
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry)
        living += *entry && (*entry)->IsLocalPlayer() && !(*entry)->IsDead() ? 1 : 0;
    // A drop in the count starts the timer at 0, and a rise puts it out of reach at FLT_MAX. Going
    // from 2 living players to 1 opens the window in which the fallen still count; a revival
    // closes it at once. A reset sets the count to 0, so the update after it sees a rise and opens
    // no window.
    if (living != m_livingLocalPlayerCount)
        m_postDeathTimer = living < m_livingLocalPlayerCount ? 0.0f : FLT_MAX;
    m_livingLocalPlayerCount = living;
    m_includeDeadPlayers = false;
    if (m_postDeathTimer <= CameraSettings::GetPostDeathTransitionDelay()) {
        m_postDeathTimer += dt;
        m_includeDeadPlayers = true;
    }
    // Without a view service the focus stays where it was, so the distance check below sees no
    // jump.
    const Vector3D focus = view ? view->GetAveragePlayerPosition(m_includeDeadPlayers) : m_lastFocus;

    // FramePlayers reads the right and up vectors of the pose set here; with the shake still in
    // it, the zoom would tremble along.
    SetPosition(m_unshakenPosition);
    SetEulerAngles(m_unshakenAngles.x, m_unshakenAngles.y, m_unshakenAngles.z);

    // A running campfire track is read here and at the pose; the one driving the position replaces the framing.
    const Campfire_FxCameraController* const track =
        m_campfireController && m_campfireController->IsRunning() ? m_campfireController : nullptr;
    const bool trackDrives = track && track->DrivesPosition();

    // A locked camera does not follow the focus and a driving track has its own position, so
    // neither is reset by a jump. After a reset the update ends: ResetToPosition has already
    // stored the new focus and pose.
    if ((focus - m_lastFocus).LengthSquared() > CameraResetDistance * CameraResetDistance &&
        !m_currentSettings.locked && !trackDrives) {
        ResetToPosition(focus);
        return;
    }
    // Runs before the framing, which reads both the blended settings and the elapsed time. On the
    // last step the blend is switched off here, so the framing in the same update already uses its
    // own pose in full.
    if (m_blendActive)
        BlendStep(dt);

    // Read from the back buffer on each update, so a changed window size takes effect at once. The
    // last aspect stays in use if there is no device or the viewport is empty.
    float aspect = GetAspectRatio();
    if (GameStateService* const state = GameServices::State()) {
        if (const RenderDevice* const device = state->GetEngine().GetRenderDevice()) {
            const Viewport& viewport = device->GetBackBufferViewport();
            if (viewport.width > 0 && viewport.height > 0)
                aspect = static_cast<float>(viewport.width) / static_cast<float>(viewport.height);
        }
    }
    float fieldOfView = DegreesToRadians(m_currentSettings.fieldOfView);
    // While a track drives the position FramePlayers is not called, so the look target, zoom and
    // framing offset keep their values and the framing goes on from them afterwards.
    const Vector3D position =
        trackDrives ? track->GetBasePosition() + track->GetOffset() : FramePlayers(dt, focus, aspect, fieldOfView);
    m_controllerHidesArrows = false;
    // The track's angles and field of view apply even if it does not drive the position; only the
    // place then comes from the framing.
    if (track) {
        m_viewDirection = CameraViewDirection(track->GetVerticalAngle(), track->GetHorizontalAngle());
        // A field of view of nothing (an unset key) keeps the camera's own; others are held to its range.
        const float trackFieldOfView = track->GetFieldOfView();
        if (std::isfinite(trackFieldOfView) && trackFieldOfView > CameraEpsilon)
            fieldOfView = Clamp(DegreesToRadians(trackFieldOfView), 0.05f, Pi);
        m_controllerHidesArrows = track->AllowsPlayersOffScreen();
        Vector3D lookAt;
        // A look-at point overrides the angles. One that coincides with the camera gives no
        // direction, so the angles stay in force.
        if (track->GetLookAtPoint(lookAt) && (lookAt - position).LengthSquared() > CameraEpsilon)
            m_viewDirection = lookAt - position;
    }

    // Stored before the shake; the next transition starts its blend from this position.
    m_lastCameraPosition = position;
    SetPerspective(fieldOfView, aspect, GetNearPlane(), GetFarPlane());
    SetPosition(position);
    LookAt(position + m_viewDirection);
    m_unshakenFrustum = GetFrustum();
    ApplyScreenShake();

    UpdateOffScreenArrows(dt);

    const Vector3D moved = focus - m_lastFocus;
    m_lastFocus = focus;
    // A disabled volume is checked even while the players stand still, since they might otherwise
    // be held in it until they move.
    if (m_currentSettings.disabled || !moved.IsZero(CameraEpsilon)) {
        const float size = m_currentSettings.autoTransitionQuerySearchSize;
        // The box is given by half extents and is five times as tall as it is wide: a search size
        // of 100 covers 200 by 1000 by 200 around the look target. The distance passed along with
        // it leaves out the height.
        const AABB query = AABB::CreateFromCenterAndHalfExtents(m_lastTarget, Vector3D(size, 5.0f * size, size));
        const float dx = m_lastFocus.x - m_lastTarget.x;
        const float dz = m_lastFocus.z - m_lastTarget.z;
        CheckAutoTransition(query, m_lastFocus, dx * dx + dz * dz);
    }
}

// Works in a fixed order, each part using the one before: look target, view direction, zoom
// distance, position and finally the framing offset. The zoom measures with the vectors and field
// of view the camera already has, while the new field of view is used only for the framing's
// scratch camera.
Vector3D CorvaneCamera::FramePlayers(const float dt, const Vector3D& focus, const float aspect,
                                     const float fieldOfView)
{
    const CameraSettings& settings = m_currentSettings;

    // The look target: along the current curve, held in the current box, or the focus plus the offset.
    Vector3D raw;
    Vector3D target;
    Vector3D start;
    Vector3D end;
    if (m_currentSpline && m_currentSpline->curve) {
        const NurbsCurve& curve = *m_currentSpline->curve;
        // A locked spline pins the target to the start of the curve, however the players move.
        if (settings.locked) {
            m_splineDistance = 0.0f;
            target = CameraCurvePointAtLength(curve, 0.0f);
            raw = start = end = target;
        } else {
            const float total = curve.GetLength();
            start = CameraCurvePointAtLength(curve, 0.0f);
            end = CameraCurvePointAtLength(curve, total);
            const float nearest = curve.GetParameterAtX(focus.x);
            raw = curve.GetSampledPosition(nearest);
            const float limit = settings.maxSpeed * dt;
            // The step is a share of the remaining length, capped by the maximum speed. With 200
            // units to go, a spring constant of 30 and dt 0.02 it would be 200 * 30 * 0.02 * 0.1 =
            // 12; a maximum speed of 500 allows 500 * 0.02 = 10.
            const float step = Clamp((curve.GetLengthAtParameter(nearest) - m_splineDistance) *
                                         settings.springConstant * dt * 0.1f,
                                     -limit, limit);
            m_splineDistance = Clamp(m_splineDistance + step, CameraEpsilon, total);
            target = CameraCurvePointAtLength(curve, m_splineDistance);
        }
        m_lastTarget = target;
    } else {
        if (m_currentBox) {
            const AABB& box = *m_currentBox;
            const Vector3D centre = box.GetCenter();
            if (settings.locked) {
                raw = centre;
            } else {
                raw = focus + settings.offset;
                // The focus may move the target within the box only along X and Z, and along Z
                // alone if the centre is used for X. The height is that of the box's centre.
                raw.x = settings.useVolumeCenterX ? centre.x : Clamp(raw.x, box.min.x, box.max.x);
                raw.y = centre.y;
                raw.z = Clamp(raw.z, box.min.z, box.max.z);
            }
            start = end = raw;
            if (!settings.useVolumeCenterX) {
                start.x = box.min.x;
                end.x = box.max.x;
            }
        } else {
            raw = focus + settings.offset;
        }
        // Moves a share of the gap each update: a spring constant of 30 and dt 0.02 give 0.06, so
        // a gap of 100 shrinks by 6. Capping the share at 1 keeps a long frame from overshooting.
        const Vector3D delta = (raw - m_lastTarget) * Min(1.0f, settings.springConstant * 0.1f * dt);
        // Once the step is about zero the target lands exactly on the wanted point instead of
        // creeping towards it.
        target = delta.IsZero(CameraEpsilon) ? raw : m_lastTarget + delta;
        m_lastTarget = target;
    }
    // The camera looks at the players' own height. The height of the curve or box enters only
    // through the base zoom distance below.
    const Vector3D lookPoint(target.x, focus.y, target.z);
    const Vector3D rawPoint(raw.x, focus.y, raw.z);

    m_viewDirection = CameraViewDirection(settings.verticalAngle, settings.horizontalAngle);
    // BlendStep has run already, so a blend still active here is not yet complete. After 0.5 of 2
    // seconds the share is 0.25, and three quarters of the starting direction remain.
    float blend = 0.0f;
    if (m_blendActive) {
        if (m_blendElapsed <= m_blendDuration && m_blendDuration > 0.0f)
            blend = m_blendElapsed / m_blendDuration;
        m_viewDirection = Vector3D::Lerp(m_blendStartDirection, m_viewDirection, blend);
    }

    // The players this camera frames, for the zoom and the framing.
    Vector<Vector3D, MemoryBudgets::Game> players;
    Vector3D velocitySum;
    // Only living players count for the zoom and framing, even while the focus still takes in the
    // fallen.
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        if (*entry && (*entry)->IsLocalPlayer() && !(*entry)->IsDead()) {
            players.PushBack((*entry)->GetPosition());
            velocitySum += (*entry)->GetVelocity();
        }
    }

    const float base = Abs(focus.y - target.y);
    float requiredH = base;
    float requiredV = base;
    if (!settings.locked) {
        // The buffer shrinks near the ends of the volume, so the camera does not zoom out for room
        // it cannot pan into. With the nearest end 5 units away along X, 50 is allowed there, even
        // if the setting says 200; at the end itself it is 0.
        Vector3D toStart = Vector3D::Abs(start - raw) * 10.0f;
        Vector3D toEnd = Vector3D::Abs(end - raw) * 10.0f;
        toStart.y = 0.0f;
        toEnd.y = 0.0f;
        const Vector3D buffer = Vector3D::Min(Vector3D::Min(toStart, toEnd), settings.edgeOfScreenPlayerBuffer);
        // The half angle across the screen is taken as the aspect times the vertical one.
        requiredH = CameraRequiredDistance(players, rawPoint, buffer, GetRightVector(),
                                           GetAspectRatio() * GetFieldOfView() * 0.5f, base, settings.maxZoomDistance);
        requiredV = CameraRequiredDistance(players, rawPoint, buffer, GetUpVector(), GetFieldOfView() * 0.5f, base,
                                           settings.maxZoomDistance);
    }
    const float differenceV = requiredV - m_zoomDistance;
    const float differenceH = requiredH - m_zoomDistance;
    const float stepV = CameraLimitStep(differenceV * Min(1.0f, settings.verticalZoomSpringConstant * 0.1f * dt),
                                        differenceV, settings.maxVerticalZoomOutSpeed,
                                        settings.maxVerticalZoomInSpeed, dt);
    const float stepH = CameraLimitStep(differenceH * Min(1.0f, settings.horizontalZoomSpringConstant * 0.1f * dt),
                                        differenceH, settings.maxHorizontalZoomOutSpeed,
                                        settings.maxHorizontalZoomInSpeed, dt);
    // The larger step wins: the camera moves out as soon as one direction needs it and in only if
    // both allow it. Steps of -4 and 6 give 6, while -4 and -1 give -1.
    const float zoomStep = Max(stepH, stepV);
    if (Abs(zoomStep) > CameraTinyStep)
        m_zoomDistance += zoomStep;

    Vector3D position = lookPoint - m_viewDirection * m_zoomDistance;
    if (m_blendActive)
        position = Vector3D::Lerp(m_blendStartPosition, position, blend);

    // Framing: one or two players moving steadily get more of the screen ahead of them.
    Vector3D framingTarget;
    const std::uint32_t framed = players.GetSize();
    if (!settings.locked && (framed == 1 || framed == 2)) {
        Vector3D average;
        for (const Vector3D& player : players)
            average += player;
        average = average / static_cast<float>(framed);
        const float velocity = velocitySum.x / static_cast<float>(framed);
        const float f = settings.framingStickiness * dt;
        // A running average that weighs the new velocity by stickiness times dt: a stickiness of 2
        // and dt 0.02 keep 96 percent of the old value. Short stops and turns so hardly move the
        // framing.
        m_smoothedForwardVelocity = (1.0f - f) * m_smoothedForwardVelocity + f * velocity;
        // Between the two thresholds the state is left as it is, which stops it from flickering.
        // With 100 for forward and 30 for centre, a velocity of 60 keeps the framing of a player
        // who is slowing down but does not start it for one who is speeding up.
        if (m_smoothedForwardVelocity > settings.framingForwardVelThreshold)
            m_framingState = 1;
        else if (m_smoothedForwardVelocity < -settings.framingForwardVelThreshold)
            m_framingState = 2;
        else if (m_smoothedForwardVelocity < settings.framingCenterVelThreshold &&
                 m_smoothedForwardVelocity > -settings.framingCenterVelThreshold)
            m_framingState = 0;
        if (m_framingState != 0) {
            // The visible width is measured with a separate camera at the position before the
            // framing offset. Using the real one would feed last frame's offset back into this
            // frame's target.
            Camera scratch(true);
            scratch.SetPerspective(fieldOfView, aspect, GetNearPlane(), GetFarPlane());
            scratch.SetEulerAngles(0.0f, 0.0f, 0.0f);
            scratch.SetPosition(position);
            scratch.LookAt(lookPoint);
            Vector3D ahead;
            Vector3D behind;
            // Two rays along X through the players' average position give the strip visible at
            // their depth. If either finds no exit, the framing target stays zero and the offset
            // returns to the middle.
            if (CameraRayLeavesFrustum(scratch.GetFrustum(), average, Vector3D(1.0f, 0.0f, 0.0f), ahead) &&
                CameraRayLeavesFrustum(scratch.GetFrustum(), average, Vector3D(-1.0f, 0.0f, 0.0f), behind)) {
                const Vector3D segment = ahead - behind;
                const float length = segment.Length();
                if (length > CameraTinyStep) {
                    const Vector3D axis = segment / length;
                    const float first = (players[0] - behind).Dot(axis);
                    const float second = (players[framed - 1] - behind).Dot(axis);
                    // The share of the strip not taken up by the gap between the players; a single
                    // player gives 1. On a strip of 1000 with a ratio of 0.7, one player yields k
                    // = 0.2 and a shift of 200. Two players 400 apart yield h = 0.6, k = 0.12 and
                    // a shift of 120. A ratio of 0.5 shifts nothing.
                    const float h = (length - Abs(second - first)) / length;
                    const float k = h * (settings.framingRatio - 0.5f);
                    // The side is taken from the sign of the velocity; the state only decides
                    // whether there is a shift at all.
                    if (m_smoothedForwardVelocity > CameraTinyStep)
                        framingTarget = segment * k;
                    else if (m_smoothedForwardVelocity < -CameraTinyStep)
                        framingTarget = -segment * k;
                }
            }
        }
    } else {
        // With a locked camera, no players or more than two, the average starts afresh. The
        // framing target is still zero here, so the offset below runs back to the middle.
        m_smoothedForwardVelocity = 0.0f;
    }
    const Vector3D towards = framingTarget - m_framingOffset;
    const float distance = towards.Length();
    // Leaves out a distance of about zero, which the step divides by. The step itself is capped at
    // the distance, so the offset cannot pass its target: a speed of 200 and dt 0.02 move it 4
    // units.
    if (distance > CameraTinyStep) {
        const float speed = framingTarget.LengthSquared() < CameraTinyStep ? settings.framingCenterAdjustVel
                                                                          : settings.framingForwardAdjustVel;
        m_framingOffset += towards * (Clamp(speed * dt, 0.0f, distance) / distance);
    }
    position += m_framingOffset;
    return position;
}

// Drops the volume, campfire track, framing and blend and starts over at the given focus without a
// visible pan. The settings go back to the defaults first, so they hold if no volume is chosen
// below.
void CorvaneCamera::ResetToPosition(const Vector3D& focus)
{
    m_currentSpline = nullptr;
    m_currentBox = nullptr;
    m_currentBoxName = String();
    m_splineDistance = 0.0f;
    m_campfireController = nullptr;
    m_controllerHidesArrows = false;
    m_framingOffset = Vector3D::Zero;
    m_smoothedForwardVelocity = 0.0f;
    m_livingLocalPlayerCount = 0;
    m_includeDeadPlayers = false;
    m_framingState = 0;
    m_postDeathTimer = FLT_MAX;
    m_currentSettings.CopyValues(m_defaultSettings);
    m_targetSettings.CopyValues(m_defaultSettings);
    SetEulerAngles(0.0f, 0.0f, 0.0f);

    RebuildVolumeTree();
    SelectVolumeAt(focus);
    if (!m_currentSpline && !m_currentBox) {
        // With no volume chosen at the focus, the enabled spline with the nearest end is taken.
        // Only the two ends are measured, not the curve between them, and boxes are not
        // considered.
        const NurbsCurve* closest = nullptr;
        float closestDistance = FLT_MAX;
        for (const SplineVolume& volume : m_splineVolumes) {
            if (!volume.curve || volume.settings.disabled)
                continue;
            const NurbsCurve& curve = *volume.curve;
            const float distance =
                Min((CameraCurvePointAtLength(curve, 0.0f) - focus).LengthSquared(),
                    (CameraCurvePointAtLength(curve, curve.GetLength()) - focus).LengthSquared());
            if (!closest || distance < closestDistance) {
                closest = &curve;
                closestDistance = distance;
            }
        }
        if (closest)
            TransitionTo(closest->GetName(), 0.0f);
    }
    // Makes the target settings current at once, whether they come from a volume or are still the
    // defaults. It must precede the next lines, which use the offset of the chosen volume.
    FinishBlend();

    Vector3D target = focus + m_currentSettings.offset;
    if (m_currentSpline && m_currentSpline->curve) {
        const NurbsCurve& curve = *m_currentSpline->curve;
        const float parameter = curve.GetParameterAtX(focus.x);
        target = curve.GetSampledPosition(parameter);
        // The distance along the curve is set to match, so the next update does not slide there
        // from the start.
        m_splineDistance = curve.GetLengthAtParameter(parameter);
    } else if (m_currentBox) {
        const AABB& box = *m_currentBox;
        target.x = Clamp(target.x, box.min.x, box.max.x);
        target.y = box.GetCenter().y;
        target.z = Clamp(target.z, box.min.z, box.max.z);
    }

    SetPosition(target);
    m_viewDirection = Vector3D(0.0f, 1.0f, 0.0f);
    m_blendStartDirection = m_viewDirection;
    LookAt(target + m_viewDirection);
    m_blendStartPosition = target;
    m_lastTarget = target;
    m_lastCameraPosition = target;
    m_zoomDistance = Abs(focus.y - target.y);
    m_lastFocus = focus;
    // The next update begins by restoring this pose; without the copies it would bring back the
    // one from before the reset.
    m_unshakenPosition = GetCameraPosition();
    m_unshakenAngles = GetEulerAngles();
    m_unshakenFrustum = GetFrustum();
}

void CorvaneCamera::TransitionTo(const String& volumeName, const float blendSeconds)
{
    // Asking for the volume already in use changes nothing, so repeated requests do not restart a
    // blend.
    if ((m_currentSpline && m_currentSpline->curve && CameraNamesMatch(m_currentSpline->curve->GetName(), volumeName)) ||
        (m_currentBox && CameraNamesMatch(m_currentBoxName, volumeName)))
        return;
    bool found = false;
    for (const SplineVolume& volume : m_splineVolumes) {
        if (!volume.curve || !CameraNamesMatch(volume.curve->GetName(), volumeName))
            continue;
        // A disabled volume ends the search and leaves the camera as it is. Splines are searched
        // first, so a box of the same name is not tried either.
        if (volume.settings.disabled)
            return;
        // The current volume is a pointer into the list, so the list must not move its elements
        // while the pointer is in use.
        m_currentSpline = &volume;
        m_currentBox = nullptr;
        m_currentBoxName = String();
        // Copies whatever is current, even halfway through another blend, so the new one starts
        // from the values in use and nothing jumps.
        m_previousSettings.CopyValues(m_currentSettings);
        m_targetSettings.CopyValues(volume.settings);
        if (m_targetSettings.locked) {
            m_splineDistance = 0.0f;
        } else {
            ViewService* const view = GameServices::View();
            const float x = view ? view->GetAveragePlayerPosition(m_includeDeadPlayers).x : m_lastFocus.x;
            // Puts the target level with the players on the new curve at once. The position blend
            // hides the jump, and a distance measured along the old curve would mean nothing here.
            m_splineDistance = volume.curve->GetLengthAtParameter(volume.curve->GetParameterAtX(x));
        }
        found = true;
        break;
    }
    for (std::uint32_t index = 0; !found && index < m_boxVolumes.GetSize(); ++index) {
        if (!CameraNamesMatch(m_boxVolumeNames[index], volumeName))
            continue;
        if (m_boxVolumeSettings[index].disabled)
            return;
        m_currentBox = &m_boxVolumes[index];
        m_currentBoxName = m_boxVolumeNames[index];
        m_currentSpline = nullptr;
        m_previousSettings.CopyValues(m_currentSettings);
        m_targetSettings.CopyValues(m_boxVolumeSettings[index]);
        found = true;
    }
    if (!found)
        return;
    // A time that is no time at all blends at once.
    const float seconds = std::isfinite(blendSeconds) && blendSeconds > 0.0f ? blendSeconds : 0.0f;
    // The flags have no values in between, so they switch at the start of the blend; BlendStep
    // leaves them alone.
    m_currentSettings.locked = m_targetSettings.locked;
    m_currentSettings.doNotAutoTransition = m_targetSettings.doNotAutoTransition;
    m_currentSettings.prioritize = m_targetSettings.prioritize;
    m_currentSettings.disabled = m_targetSettings.disabled;
    m_currentSettings.useVolumeCenterX = m_targetSettings.useVolumeCenterX;
    m_blendStartPosition = m_lastCameraPosition;
    m_blendStartDirection = m_viewDirection;
    m_blendActive = true;
    m_blendElapsed = 0.0f;
    m_blendDuration = seconds;
    // The start position already contains the offset, which would otherwise be added to it a
    // second time.
    m_framingOffset = Vector3D::Zero;
    std::fprintf(stderr, "Camera: transition to \"%s\" over %g s\n", volumeName.CStr(), static_cast<double>(seconds));
}

// With 3 splines the boxes start at index 3, so the second box is 4. A spline without a curve
// cannot be found by name but still takes up its index. The index is written only on success.
bool CorvaneCamera::FindVolumeIndex(const String& volumeName, std::uint32_t& index) const
{
    for (std::uint32_t spline = 0; spline < m_splineVolumes.GetSize(); ++spline) {
        const NurbsCurve* const curve = m_splineVolumes[spline].curve;
        if (curve && CameraNamesMatch(curve->GetName(), volumeName)) {
            index = spline;
            return true;
        }
    }
    for (std::uint32_t box = 0; box < m_boxVolumeNames.GetSize(); ++box) {
        if (CameraNamesMatch(m_boxVolumeNames[box], volumeName)) {
            index = m_splineVolumes.GetSize() + box;
            return true;
        }
    }
    return false;
}

// Sends the transition from the host to its clients and does not move the host's own camera.
// Without a network, on a client or for an unknown name nothing is sent.
void CorvaneCamera::RequestTransition(const String& volumeName, const float blendSeconds)
{
    NetworkManager* const network = m_network;
    std::uint32_t index = 0;
    if (!network || !network->IsServer() || !FindVolumeIndex(volumeName, index))
        return;
    if (network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::CorvaneCamera_ClientTransition), &m_networkObject, index, blendSeconds,
                         Net::UnassignedNetworkGuid);
}

// Counts and logs the refusal. It returns false so that a check can hand the result straight back
// to its caller.
bool CorvaneCamera::RefuseCall(const char* const call, const char* const reason)
{
    ++m_refusedCalls;
    const Net::NetworkGuid sender = m_network ? m_network->GetRPCSender() : Net::UnassignedNetworkGuid;
    std::fprintf(stderr, "CorvaneCamera: %s from %016llx refused: %s\n", call,
                 static_cast<unsigned long long>(sender.g), reason);
    return false;
}

// The sender is checked before the index. The range check is what lets the callers index the
// volume lists directly.
bool CorvaneCamera::AcceptsHostCall(const char* const call, const std::uint8_t rpcId, const std::uint32_t volumeIndex)
{
    if (!m_network || m_network->IsServer() || !m_network->IsRPCSenderAllowed(rpcId, m_network->GetRPCSender()))
        return RefuseCall(call, "not from the host to a client");
    if (volumeIndex >= GetVolumeCount())
        return RefuseCall(call, "no such volume");
    return true;
}

void CorvaneCamera::ClientTransition(const std::uint32_t volumeIndex, const float blendSeconds)
{
    constexpr const char* call = "ClientTransition";
    if (!AcceptsHostCall(call, static_cast<std::uint8_t>(RPCNames::CorvaneCamera_ClientTransition), volumeIndex))
        return;
    // TransitionTo would turn such a time into an instant blend; from the network it is refused
    // instead.
    if (!std::isfinite(blendSeconds) || blendSeconds < 0.0f) {
        RefuseCall(call, "bad blend time");
        return;
    }
    const std::uint32_t splines = m_splineVolumes.GetSize();
    if (volumeIndex < splines) {
        if (const NurbsCurve* const curve = m_splineVolumes[volumeIndex].curve)
            TransitionTo(curve->GetName(), blendSeconds);
        return;
    }
    TransitionTo(m_boxVolumeNames[volumeIndex - splines], blendSeconds);
}

void CorvaneCamera::DisableTransition(const String& volumeName)
{
    std::uint32_t index = 0;
    if (!FindVolumeIndex(volumeName, index))
        return;
    // The host, or a game without a network, acts at once. A client only asks and leaves its own
    // volume enabled until the host's call comes back.
    if (!m_network || m_network->IsServer()) {
        DisableOnHostAndClients(index);
        return;
    }
    // A client's first connection is taken to be the host; without one the request is dropped.
    const Net::NetworkGuid host = m_network->GetConnectionCount() > 0 ? m_network->GetConnections()[0]
                                                                      : Net::UnassignedNetworkGuid;
    if (host.IsAssigned())
        m_network->CallRPC(GetRPCName(RPCNames::CorvaneCamera_ServerDisableTransition), &m_networkObject, index, host);
}

// Applies the change here first and then passes it to the clients. A game without a network does
// only the first half.
void CorvaneCamera::DisableOnHostAndClients(const std::uint32_t index)
{
    DisableVolumeByIndex(index);
    if (m_network && m_network->IsServer() && m_network->GetConnectionCount() > 0)
        m_network->CallRPC(GetRPCName(RPCNames::CorvaneCamera_ClientDisableTransition), &m_networkObject, index,
                           Net::UnassignedNetworkGuid);
}

void CorvaneCamera::ServerDisableTransition(const std::uint32_t volumeIndex)
{
    constexpr const char* call = "ServerDisableTransition";
    const auto id = static_cast<std::uint8_t>(RPCNames::CorvaneCamera_ServerDisableTransition);
    const Net::NetworkGuid sender = m_network ? m_network->GetRPCSender() : Net::UnassignedNetworkGuid;
    if (!m_network || !m_network->IsServer() || !m_network->IsRPCSenderAllowed(id, sender)) {
        RefuseCall(call, "not from a connected client to the host");
        return;
    }
    if (volumeIndex >= GetVolumeCount()) {
        RefuseCall(call, "no such volume");
        return;
    }
    DisableRequest* previous = nullptr;
    for (DisableRequest& request : m_disableRequests)
        previous = request.sender == sender.g ? &request : previous;
    // Only accepted requests store their time, so repeated asking does not push the next chance
    // back. After one at 10.0 seconds, another at 10.6 is refused and one at 11.1 goes through.
    if (previous && m_clock - previous->time < CameraDisableRequestInterval) {
        RefuseCall(call, "more than once a second");
        return;
    }
    if (previous)
        previous->time = m_clock;
    else
        m_disableRequests.PushBack(DisableRequest{sender.g, m_clock});
    DisableOnHostAndClients(volumeIndex);
}

void CorvaneCamera::ClientDisableTransition(const std::uint32_t volumeIndex)
{
    const auto id = static_cast<std::uint8_t>(RPCNames::CorvaneCamera_ClientDisableTransition);
    if (AcceptsHostCall("ClientDisableTransition", id, volumeIndex))
        DisableVolumeByIndex(volumeIndex);
}

void CorvaneCamera::DisableVolumeByIndex(const std::uint32_t index)
{
    const std::uint32_t splines = m_splineVolumes.GetSize();
    if (index >= GetVolumeCount())
        return;
    bool current = false;
    String name;
    if (index < splines) {
        SplineVolume& volume = m_splineVolumes[index];
        volume.settings.disabled = true;
        current = m_currentSpline == &volume;
        name = volume.curve ? volume.curve->GetName() : String();
    } else {
        m_boxVolumeSettings[index - splines].disabled = true;
        current = m_currentBox == &m_boxVolumes[index - splines];
        name = m_boxVolumeNames[index - splines];
    }
    // The camera works on its own copy of the settings, so the flag has to be set there too. The
    // volume stays current, but Update then looks for another one even if nobody moves.
    if (current)
        m_currentSettings.disabled = true;
    std::fprintf(stderr, "Camera: volume \"%s\" disabled\n", name.CStr());
}

bool CorvaneCamera::IsAtMaxZoom() const
{
    // The widest distance is the base height plus the allowed zoom. With 400 and 600 it is 1000,
    // and the camera counts as fully out above 990.
    const float widest = Abs(m_lastTarget.y - m_lastFocus.y) + m_currentSettings.maxZoomDistance;
    // Written as a negation so that a NaN also ends here, along with a width of about zero that
    // would be divided by.
    if (!(Abs(widest) >= CameraEpsilon))
        return false;
    return m_zoomDistance / widest > 0.99f;
}

void CorvaneCamera::ReleaseCampfireController(Campfire_FxCameraController* const controller, const bool snap)
{
    // A controller that is no longer the current one is ignored, so its late release cannot end
    // the track that replaced it.
    if (!controller || controller != m_campfireController)
        return;
    m_campfireController = nullptr;
    // Without a snap the framing simply takes over from its last target and zoom; with one the
    // camera starts over at the players.
    if (!snap)
        return;
    ViewService* const view = GameServices::View();
    ResetToPosition(view ? view->GetAveragePlayerPosition(m_includeDeadPlayers) : m_lastFocus);
}

// Gives the camera's place over the ground at the height of the focus, not the height of the eye.
Vector3D CorvaneCamera::GetPosition() const
{
    const Vector3D position = GetCameraPosition();
    return Vector3D(position.x, m_lastFocus.y, position.z);
}

void CorvaneCamera::ApplyScreenShake()
{
    // The pose has to be saved before the base class shakes it; afterwards the copies would
    // contain the shake, and it would add up from one update to the next.
    m_unshakenPosition = GetCameraPosition();
    m_unshakenAngles = GetEulerAngles();
    Camera::ApplyScreenShake();
}

void CorvaneCamera::SetZoomRatio(const float ratio)
{
    if (!std::isfinite(ratio))
        return;
    const float widest = Abs(m_lastTarget.y - m_lastFocus.y) + m_currentSettings.maxZoomDistance;
    // Takes effect at once, without the zoom speeds: 0.5 of a widest distance of 1000 gives 500.
    // The next framing then moves it back towards what the players need.
    m_zoomDistance = Clamp(ratio, 0.0f, 1.0f) * widest;
}

String CorvaneCamera::GetCurrentVolumeName() const
{
    if (m_currentSpline && m_currentSpline->curve)
        return m_currentSpline->curve->GetName();
    return m_currentBox ? m_currentBoxName : String();
}

void CorvaneCamera::BlendStep(const float dt)
{
    m_blendElapsed += dt;
    // Each step is worked out from the two fixed ends, not from the last result, so the frame rate
    // does not change the path. A duration of zero gives 1, the target itself. A setting missing
    // both here and among the flags in TransitionTo would keep its old value through a transition.
    const float t = m_blendDuration > 0.0f ? Min(m_blendElapsed / m_blendDuration, 1.0f) : 1.0f;
    const CameraSettings& from = m_previousSettings;
    const CameraSettings& to = m_targetSettings;
    CameraSettings& out = m_currentSettings;
    const auto blend = [t](const float a, const float b) { return Lerp(a, b, t); };
    out.nearPlane = blend(from.nearPlane, to.nearPlane);
    out.farPlane = blend(from.farPlane, to.farPlane);
    out.offset = Vector3D::Lerp(from.offset, to.offset, t);
    out.verticalAngle = blend(from.verticalAngle, to.verticalAngle);
    out.horizontalAngle = blend(from.horizontalAngle, to.horizontalAngle);
    out.fieldOfView = blend(from.fieldOfView, to.fieldOfView);
    out.springConstant = blend(from.springConstant, to.springConstant);
    out.maxSpeed = blend(from.maxSpeed, to.maxSpeed);
    out.maxZoomDistance = blend(from.maxZoomDistance, to.maxZoomDistance);
    out.edgeOfScreenPlayerBuffer = Vector3D::Lerp(from.edgeOfScreenPlayerBuffer, to.edgeOfScreenPlayerBuffer, t);
    out.maxVerticalZoomInSpeed = blend(from.maxVerticalZoomInSpeed, to.maxVerticalZoomInSpeed);
    out.maxVerticalZoomOutSpeed = blend(from.maxVerticalZoomOutSpeed, to.maxVerticalZoomOutSpeed);
    out.maxHorizontalZoomInSpeed = blend(from.maxHorizontalZoomInSpeed, to.maxHorizontalZoomInSpeed);
    out.maxHorizontalZoomOutSpeed = blend(from.maxHorizontalZoomOutSpeed, to.maxHorizontalZoomOutSpeed);
    out.verticalZoomSpringConstant = blend(from.verticalZoomSpringConstant, to.verticalZoomSpringConstant);
    out.horizontalZoomSpringConstant = blend(from.horizontalZoomSpringConstant, to.horizontalZoomSpringConstant);
    out.autoTransitionTime = blend(from.autoTransitionTime, to.autoTransitionTime);
    out.autoTransitionQuerySearchSize = blend(from.autoTransitionQuerySearchSize, to.autoTransitionQuerySearchSize);
    out.autoTransitionSplineEndpointTolerance =
        blend(from.autoTransitionSplineEndpointTolerance, to.autoTransitionSplineEndpointTolerance);
    out.autoTransitionHysteresis = blend(from.autoTransitionHysteresis, to.autoTransitionHysteresis);
    out.framingRatio = blend(from.framingRatio, to.framingRatio);
    out.framingStickiness = blend(from.framingStickiness, to.framingStickiness);
    out.framingForwardVelThreshold = blend(from.framingForwardVelThreshold, to.framingForwardVelThreshold);
    out.framingCenterVelThreshold = blend(from.framingCenterVelThreshold, to.framingCenterVelThreshold);
    out.framingForwardAdjustVel = blend(from.framingForwardAdjustVel, to.framingForwardAdjustVel);
    out.framingCenterAdjustVel = blend(from.framingCenterAdjustVel, to.framingCenterAdjustVel);
    out.priorityMinimumDistance = blend(from.priorityMinimumDistance, to.priorityMinimumDistance);
    // Checked after the values are written, so the last step still sets them to the target.
    if (m_blendDuration <= m_blendElapsed)
        m_blendActive = false;
}

void CorvaneCamera::FinishBlend()
{
    // Equal times give a share of 1, so the previous settings carry no weight, even if no blend
    // was running.
    m_blendElapsed = m_blendDuration;
    BlendStep(0.0f);
}

void CorvaneCamera::UpdateOffScreenArrows(const float dt)
{
    ViewService* const view = GameServices::View();
    PlayerHUD* const hud = view ? view->GetGameHUD() : nullptr;
    const LevelService* const level = GameServices::Level();
    const bool tutorial = level && IsTutorialMissionKey(level->GetCurrentMissionKey());
    const Vector3D eye = GetCameraPosition();
    const Vector3D right = GetRightVector();
    const Vector3D up = GetUpVector();
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        Player* const player = *entry;
        const Object* const owner = player ? player->GetOwner() : nullptr;
        if (!owner)
            continue;
        const auto* const movement = static_cast<const MovementComponent*>(owner->GetMovementComponent());
        const Vector3D extents = movement ? movement->GetExtents() : player->GetBaseCollisionSize();
        const AABB box = AABB::Transform(Object::GetWorldTransform(owner),
                                         AABB::CreateFromCenterAndHalfExtents(Vector3D::Zero, extents));
        // Runs after the shake, so a player counts as outside by the frustum that is really shown,
        // and only once the whole collision box has left it.
        const bool outside = GetFrustum().Intersects(box) == Frustum::Outside;
        ArrowState wanted;
        wanted.kind = -1;
        // When the track hides the arrows, the player is still marked as off screen, but the time
        // is set back and no arrow is wanted.
        if (!outside || m_controllerHidesArrows) {
            player->SetOffScreenTime(0.0f);
            player->SetOffScreen(outside);
        } else {
            player->SetOffScreen(true);
            // In the tutorial the arrow is shown as usual, but the time off screen does not grow.
            if (!tutorial && std::isfinite(dt) && dt > 0.0f)
                player->SetOffScreenTime(player->GetOffScreenTime() + dt);
            Vector3D direction = player->GetPosition() - eye;
            direction.y = 0.0f;
            direction.Normalize();
            wanted.kind = player->IsDead() ? 2 : 0;
            // Rounded to hundredths, so that tiny movements do not count as a change: 0.7071
            // becomes 71 and reaches the HUD as 0.71.
            wanted.horizontal = static_cast<std::int32_t>(std::lround(direction.Dot(right) * 100.0f));
            wanted.vertical = static_cast<std::int32_t>(std::lround(direction.Dot(up) * 100.0f));
        }
        // The HUD hears of an arrow only when it changes.
        const std::int32_t slot = player->GetPlayerID();
        // Leaves before the state is recorded, so an arrow wanted while there is no HUD is still
        // sent once there is one. The slot check keeps the index within the arrow array.
        if (!hud || slot < 0 || slot >= 4)
            continue;
        ArrowState& told = m_arrows[slot];
        if (wanted.kind == told.kind && wanted.horizontal == told.horizontal && wanted.vertical == told.vertical)
            continue;
        if (wanted.kind < 0) {
            hud->HideArrows(static_cast<std::uint32_t>(slot));
        } else {
            // Showing one kind hides the slot's others.
            hud->ShowArrow(static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(wanted.kind),
                           static_cast<float>(wanted.horizontal) / 100.0f,
                           static_cast<float>(wanted.vertical) / 100.0f, 1.0f);
        }
        told = wanted;
    }
}

} // namespace Kestrum
