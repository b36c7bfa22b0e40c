/*
 * Gives the game camera a base position, view angles, field of view and look-at point for as long
 * as a campfire track runs. Start resolves the track's references through Reset and then registers
 * the track with the camera. Update recomputes the base position from the moment's root, a curve
 * or a followed object, and the camera pulls the rest through the getters. Failed lookups fall
 * back to the root or to the players' average position, so a bad reference does not stop the
 * track. Stop and the destructor both hand the camera back.
 */
#include "game/level/campfire/CampfireCameraTrack.h"

#include "core/math/MathFunctions.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/services/GameServices.h"
#include "world/scene/DottedNames.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {
namespace {

// Keeps the travelled distance just inside the curve's two ends, and serves as the length below
// which a curve is too short to loop.
constexpr float CameraTrackEpsilon = 1.1920929e-7f;
// Reference values: 1 a named object, 2-11 an actor slot, 12-22 an anchor, 23 and above nothing.
constexpr std::int32_t CameraRefNamed = 1;
constexpr std::int32_t CameraRefFirstActor = 2;
constexpr std::int32_t CameraRefFirstAnchor = 12;
constexpr std::int32_t CameraRefEnd = 23;

// Edits of these need the instance rebuilt; every other property is read live.
const char* const CameraStructuralProperties[] = {
    "Movement Controls.Movement Control Type",
    "Movement Controls.Spline.Curve Name",
    "Movement Controls.Follow Object.Object To Follow",
    "Movement Controls.Follow Object.Object To Follow Name (Outside of CFM)",
    "View Controls.Look At Object.Look At Specified Object",
    "View Controls.Look At Object.Object To Look At",
    "View Controls.Look At Object.Object To Look At Name (Outside of CFM)",
    "Movement Controls.Spline.Curve Start Position",
};

// Null both without a moment and for a moment without an owner, so callers have one pointer to
// test.
const Object* CameraMomentRoot(const CampfireMoment* moment)
{
    return moment ? moment->GetOwner() : nullptr;
}

bool CameraAveragePlayerPosition(Vector3D& point)
{
    // On failure the point is left as it was. Update depends on this: it passes in a base position
    // that already holds the root's position.
    ViewService* const view = GameServices::View();
    if (!view)
        return false;
    const Vector3D average = view->GetAveragePlayerPosition(false);
    if (!average.IsFinite())
        return false;
    point = average;
    return true;
}

} // namespace

CorvaneCamera* FindCampfireGameCamera()
{
    ViewService* const view = GameServices::View();
    if (!view)
        return nullptr;
    // The game camera is preferred. The view's current camera is tried when there is no game
    // camera or it is of another class.
    if (auto* const camera = dynamic_cast<CorvaneCamera*>(view->GetGameCamera()))
        return camera;
    return dynamic_cast<CorvaneCamera*>(view->GetCamera());
}

Campfire_FxCameraController::Campfire_FxCameraController(const Lumora::ComponentCreationRecord& creation,
                                                         void* const userData)
    : CampfireTrack(creation, userData),
      m_controlTypeProperty("Movement Controls.Movement Control Type", this, true),
      m_offset("Movement Controls.Offset", this, true),
      m_curveName("Movement Controls.Spline.Curve Name", this, true),
      m_splineSpeed("Movement Controls.Spline.Speed", this, true),
      m_curveStartPosition("Movement Controls.Spline.Curve Start Position", this, true),
      m_loop("Movement Controls.Spline.Loop", this, true),
      m_followRef("Movement Controls.Follow Object.Object To Follow", this, true),
      m_followName("Movement Controls.Follow Object.Object To Follow Name (Outside of CFM)", this, true),
      m_lookAtSpecified("View Controls.Look At Object.Look At Specified Object", this, true),
      m_lookAtRef("View Controls.Look At Object.Object To Look At", this, true),
      m_lookAtName("View Controls.Look At Object.Object To Look At Name (Outside of CFM)", this, true),
      m_fieldOfView("General Settings.FOV", this, true),
      m_angle("General Settings.Angle", this, true),
      m_allowOffScreen("General Settings.Allow Players to be Off Screen", this, true),
      m_resetAtEnd("General Settings.Reset To Player Position At End", this, true)
{
    // Gives the camera a usable position even before the first Reset or Update; without a root the
    // member keeps its default.
    if (const Object* const root = CameraMomentRoot(GetMoment()))
        m_basePosition = root->GetPosition();
}

Campfire_FxCameraController::~Campfire_FxCameraController()
{
    // Start gave the camera a pointer to this track, so it has to be withdrawn here too in case
    // the track is destroyed without a Stop. No snap to the players is asked for.
    if (CorvaneCamera* const camera = FindCampfireGameCamera())
        camera->ReleaseCampfireController(this, false);
}

float Campfire_FxCameraController::SampleKey(const Lumora::BaseProperty& property, const std::uint32_t element,
                                             float& lastGood) const
{
    // The last good value is also the fallback handed to the property. If the samples run 40, NaN,
    // 42, the caller sees 40, 40, 42.
    const float value = property.SampleFloatAtComponentTime(element, lastGood);
    if (std::isfinite(value))
        lastGood = value;
    return lastGood;
}

Vector3D Campfire_FxCameraController::GetOffset() const
{
    // Each axis remembers its own last value, so a bad key on one axis leaves the other two live.
    return Vector3D(SampleKey(m_offset, 0, m_lastOffset[0]), SampleKey(m_offset, 1, m_lastOffset[1]),
                    SampleKey(m_offset, 2, m_lastOffset[2]));
}

float Campfire_FxCameraController::GetHorizontalAngle() const { return SampleKey(m_angle, 0, m_lastAngle[0]); }

float Campfire_FxCameraController::GetVerticalAngle() const { return SampleKey(m_angle, 1, m_lastAngle[1]); }

float Campfire_FxCameraController::GetFieldOfView() const { return SampleKey(m_fieldOfView, 0, m_lastFieldOfView); }

bool Campfire_FxCameraController::AllowsPlayersOffScreen() const { return m_allowOffScreen.GetBoolValue(false); }

bool Campfire_FxCameraController::GetLookAtPoint(Vector3D& point) const
{
    if (!m_lookAt)
        return false;
    // A null pointer covers both a look-at without a named object and a lookup that failed; either
    // way the camera looks at the players instead.
    if (const Object* const object = m_lookAtObject.GetPtr()) {
        point = object->GetPosition();
        return true;
    }
    return CameraAveragePlayerPosition(point);
}

void Campfire_FxCameraController::ReadControlType()
{
    // For example, 3 or 7 becomes ControlRoot, while -1 is kept: DrivesPosition is then true, but
    // Update matches neither spline nor follow and leaves the base position at the root.
    const std::int32_t value = m_controlTypeProperty.GetIntValue(ControlRoot);
    // Unknown kinds above the three hold the root; a negative kind drives the position from the root.
    m_controlType = value >= 3 ? ControlRoot : value;
}

bool Campfire_FxCameraController::FindSpline()
{
    // Cleared first so that a failed lookup cannot leave the curve of an earlier Reset in use.
    // Reset, Start and AdvanceSpline all take a null spline to mean there is no curve to run
    // along.
    m_pSpline = nullptr;
    if (!m_curveName.IsBound() || m_controlType != ControlSpline)
        return false;
    m_startAtBeginning = m_curveStartPosition.GetIntValue(0) == 0;
    const String name(m_curveName.GetStringValue(""));
    const Object* const root = CameraMomentRoot(GetMoment());
    if (name.IsEmpty() || !root)
        return false;
    // The curve is looked up by name together with the root's path, and only when the root's owner
    // is a scene manager.
    if (const auto* const scene = dynamic_cast<const SceneManager*>(root->GetOwner()))
        m_pSpline = scene->FindCurve(name, root->GetPath(), true);
    if (!m_pSpline)
        std::fprintf(stderr, "Campfire: camera spline \"%s\" not found; the camera holds the moment's root\n",
                     name.CStr());
    return m_pSpline != nullptr;
}

void Campfire_FxCameraController::AdvanceSpline(const float dt, const bool restart)
{
    if (!m_pSpline)
        return;
    const float length = m_pSpline->GetLength();
    if (restart) {
        // A camera that starts at the end needs a negative speed to travel: on a curve of length
        // 10 with speed -2, it is at about 9 after half a second.
        m_splineDistance = m_startAtBeginning ? CameraTrackEpsilon : length - CameraTrackEpsilon;
    } else {
        const float speed = SampleKey(m_splineSpeed, 0, m_lastSpeed);
        if (std::isfinite(dt))
            m_splineDistance += dt * speed;
        if (m_loop.GetBoolValue(false)) {
            // Wrapped into the curve either way round, so a camera running backwards keeps going round.
            if (length > CameraTrackEpsilon) {
                // fmod keeps the sign of its first argument, so a negative remainder needs one
                // length added. With length 10, a distance of 12.5 wraps to 2.5, and -3 stays -3
                // and then becomes 7.
                m_splineDistance = std::fmod(m_splineDistance, length);
                if (m_splineDistance < 0.0f)
                    m_splineDistance += length;
            } else {
                m_splineDistance = 0.0f;
            }
        } else {
            // Without looping the camera comes to rest at whichever end it reaches.
            m_splineDistance = Clamp(m_splineDistance, CameraTrackEpsilon, length - CameraTrackEpsilon);
        }
    }
    // The distance is carried from frame to frame, so a single NaN would otherwise spoil all later
    // positions.
    if (!std::isfinite(m_splineDistance))
        m_splineDistance = CameraTrackEpsilon;
    // Converting length to curve parameter makes the speed a distance along the curve per unit of
    // time, however unevenly the parameter is spread. A point that is not finite is dropped, which
    // during Update leaves the root's position in place.
    const Vector3D point = m_pSpline->GetSampledPosition(m_pSpline->GetParameterAtLength(m_splineDistance));
    if (point.IsFinite())
        m_basePosition = point;
}

bool Campfire_FxCameraController::DecodeObjectRef(const std::int32_t value, const char* const name,
                                                  ObjectRef& decoded) const
{
    // Starts from the "none" values, so at most one of the three fields is set on return. Zero and
    // negative values succeed as a reference to nothing.
    decoded = ObjectRef();
    if (value <= 0)
        return true;
    if (value == CameraRefNamed) {
        const String text(name ? name : "");
        if (text.IsEmpty())
            return false;
        const Object* const root = CameraMomentRoot(GetMoment());
        // The name is taken as relative to the moment's root; without a root it stays unqualified.
        decoded.name = root ? JoinDottedName(root->GetPath(), text) : text;
        return true;
    }
    if (value < CameraRefFirstAnchor) {
        // Value 2 is slot 0 and value 11 is slot 9.
        decoded.actorSlot = value - CameraRefFirstActor;
        return true;
    }
    if (value < CameraRefEnd) {
        // Value 12 is anchor 0 and value 22 is anchor 10.
        decoded.anchor = value - CameraRefFirstAnchor;
        return true;
    }
    return false;
}

bool Campfire_FxCameraController::FindRefObject(const Lumora::BaseProperty& reference,
                                                const Lumora::BaseProperty& name, ObjectHandle& handle) const
{
    // Emptied first, so a false return leaves no stale object behind. True with an empty handle
    // means that the reference names nothing, which is not an error.
    handle = ObjectHandle();
    ObjectRef decoded;
    if (!DecodeObjectRef(reference.GetIntValue(0), name.GetStringValue(""), decoded))
        return false;
    if (IsValidCampfireActorSlot(decoded.actorSlot)) {
        const ICampfireActor* const actor = GetActorInSlot(decoded.actorSlot);
        const Object* const object = actor ? actor->GetObject() : nullptr;
        if (!object)
            return false;
        handle = object->GetHandle();
        return true;
    }
    if (IsValidCampfireAnchor(decoded.anchor)) {
        const Object* const anchor = GetAnchorInSlot(decoded.anchor);
        if (!anchor)
            return false;
        handle = anchor->GetHandle();
        return true;
    }
    if (decoded.name.IsEmpty())
        return true;
    const Object* const root = CameraMomentRoot(GetMoment());
    const auto* const scene = root ? dynamic_cast<const SceneManager*>(root->GetOwner()) : nullptr;
    const Object* const found = scene ? scene->FindObjectByPath(decoded.name, String()) : nullptr;
    if (!found) {
        std::fprintf(stderr, "Campfire: camera object \"%s\" not found\n", decoded.name.CStr());
        return false;
    }
    handle = found->GetHandle();
    return true;
}

void Campfire_FxCameraController::FindFollowObject()
{
    m_followObject = ObjectHandle();
    // The result is not needed: after a failure the handle is empty, and Update then follows the
    // players' average position.
    if (GetMoment() && m_controlType == ControlFollow)
        FindRefObject(m_followRef, m_followName, m_followObject);
}

void Campfire_FxCameraController::FindLookAtObject()
{
    m_lookAtObject = ObjectHandle();
    if (GetMoment() && m_lookAt)
        FindRefObject(m_lookAtRef, m_lookAtName, m_lookAtObject);
}

void Campfire_FxCameraController::Reset()
{
    // Order matters here. FindSpline and FindFollowObject test the control type, and
    // FindLookAtObject tests the look-at flag, so both must be read first.
    m_lookAt = m_lookAtSpecified.GetBoolValue(false);
    ReadControlType();
    FindSpline();
    FindFollowObject();
    FindLookAtObject();
    // A curve is restarted rather than updated, because Update would carry on from the distance
    // left by the previous run.
    if (m_pSpline)
        AdvanceSpline(0.0f, true);
    else
        Update(0.0f);
}

void Campfire_FxCameraController::Start()
{
    m_running = true;
    // Resolved before the camera learns of the track, so its first reading already belongs to this
    // window.
    Reset();
    if (m_pSpline)
        std::fprintf(stderr, "Campfire: camera spline \"%s\" starts\n", m_pSpline->GetName().CStr());
    else
        std::fprintf(stderr, "Campfire: camera control %d starts\n", static_cast<int>(m_controlType));
    if (CorvaneCamera* const camera = FindCampfireGameCamera())
        camera->SetCampfireController(this);
}

void Campfire_FxCameraController::Update(const float dt)
{
    const Object* const root = CameraMomentRoot(GetMoment());
    if (!root)
        return;
    // Written first as the fallback for what follows: a missing curve, an unusable curve point or
    // an absent players' average leaves the camera at the root.
    m_basePosition = root->GetPosition();
    if (m_controlType == ControlSpline) {
        AdvanceSpline(dt, false);
    } else if (m_controlType == ControlFollow) {
        if (const Object* const followed = m_followObject.GetPtr())
            m_basePosition = followed->GetPosition();
        else
            CameraAveragePlayerPosition(m_basePosition);
    }
}

void Campfire_FxCameraController::Stop()
{
    m_running = false;
    // With the reset flag set, the camera is asked to snap on release.
    const bool snap = m_resetAtEnd.GetBoolValue(false);
    std::fprintf(stderr, "Campfire: camera released%s\n", snap ? " to the players" : "");
    if (CorvaneCamera* const camera = FindCampfireGameCamera())
        camera->ReleaseCampfireController(this, snap);
}

bool Campfire_FxCameraController::OnPropertyChanged(const char* const propertyName)
{
    if (!propertyName)
        return false;
    // The listed properties are read in Reset and cached, so an edit to one returns false. The
    // spline speed, for instance, is sampled at each step, so its edit returns true and needs no
    // further work.
    for (const char* const structural : CameraStructuralProperties) {
        if (std::strcmp(propertyName, structural) == 0)
            return false;
    }
    return true;
}

} // namespace Kestrum
