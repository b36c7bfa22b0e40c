/*
 * Three effect tracks that drive an actor of a campfire moment: one plays an animation, one moves
 * the actor along a path, one attaches it to another object. A track keeps a slot number rather
 * than an actor pointer and looks the actor up again at each use, so an emptied slot turns the
 * step into a no-op. Start reads the properties and takes hold of the actor, Update of the first
 * two applies the current time or progress, and Stop hands the actor back. Those two clear their
 * slot at the end of Stop, so their lookups and log lines have to come before that.
 */
#include "game/level/campfire/CampfireMotionTracks.h"

#include "core/math/Matrix4D.h"
#include "core/math/MathFunctions.h"
#include "core/math/NurbsCurve.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {
namespace {

// Lower bound for the window GetTimeScaleWindow returns: at or below it the window counts as none,
// which keeps Update from dividing by zero or nearly zero.
constexpr float MotionTrackEpsilon = 1.1920929e-7f;
// Steps of the progress sum when "Time Scale" is edited in preview.
constexpr std::int32_t MotionTimeScaleSteps = 100;

// Accepts a null actor, so one test of the result covers both an empty slot and an actor without
// animation.
AnimationComponent* MotionAnimationOf(const ICampfireActor* actor)
{
    return actor ? actor->GetAnimationComponent() : nullptr;
}

// A component of another type gives null through the cast, just like a missing object, so callers
// need a single check.
AttachmentComponent* MotionAttachmentOf(const Object* object)
{
    return object ? dynamic_cast<AttachmentComponent*>(object->GetAttachmentComponent()) : nullptr;
}

// The returned pointer points into storage, which must outlive its use; callers declare it just
// before their log call. When slot 20 has no name, the text becomes "slot 20".
const char* MotionSlotName(const std::int32_t slot, String& storage)
{
    storage = CampfireMoment::GetActorSlotName(slot);
    if (storage.IsEmpty()) {
        char fallback[16];
        std::snprintf(fallback, sizeof(fallback), "slot %d", static_cast<int>(slot));
        storage = String(fallback);
    }
    return storage.CStr();
}

// The depth the players move in; without a level the given depth stays.
float MotionPlayerPlaneDepth(const float fallback)
{
    LevelService* const level = GameServices::Level();
    if (!level)
        return fallback;
    const float depth = level->GetPlayerPlaneY();
    // An infinite or NaN depth would spoil each position interpolated towards it, so the fallback
    // replaces it too.
    return std::isfinite(depth) ? depth : fallback;
}

} // namespace

// Animation controller.

Campfire_FxAnimationController::Campfire_FxAnimationController(const Lumora::ComponentCreationRecord& creation,
                                                               void* const userData)
    : CampfireTrack(creation, userData),
      m_name("Name", this, true),
      m_actorSlotProperty("Actor Slot", this, true),
      m_node("Node", this, true),
      m_state("State", this, true),
      m_request("Request", this, true),
      m_rootMotion("Root Motion", this, true),
      m_moveToPlayerPlane("Move to Player Plane", this, true),
      m_restartIfSame("Restart if same", this, true)
{
}

void Campfire_FxAnimationController::ReadActorSlot()
{
    m_actorSlot = m_actorSlotProperty.GetIntValue(InvalidCampfireActorSlot);
}

// Needs m_actorSlot to be read already. With Node or State unbound the ids stay as they are, and
// Stop has left them invalid, so Start then gives up.
void Campfire_FxAnimationController::LookUpIds()
{
    ICampfireActor* const actor = GetActorInSlot(m_actorSlot);
    if (!m_node.IsBound() || !m_state.IsBound())
        return;
    AnimationComponent* const animation = MotionAnimationOf(actor);
    if (!animation) {
        m_nodeId = InvalidAnimationId;
        m_stateId = InvalidAnimationId;
        return;
    }
    m_nodeId = animation->GetNodeIDByName(m_node.GetStringValue(""));
    // States are looked up through the same call as nodes; only the request goes through the
    // message names.
    m_stateId = animation->GetNodeIDByName(m_state.GetStringValue(""));
    m_requestId = animation->GetMessageIDByName(m_request.GetStringValue(""));
}

void Campfire_FxAnimationController::Start()
{
    ReadActorSlot();
    LookUpIds();
    ICampfireActor* const actor = GetActorInSlot(m_actorSlot);
    AnimationComponent* const animation = MotionAnimationOf(actor);
    if (!animation)
        return;
    // A node alone is not enough: there must be a state to set or a request to send. Leaving here
    // means no control has been taken from the actor yet.
    if (m_nodeId == InvalidAnimationId || (m_stateId == InvalidAnimationId && m_requestId == InvalidAnimationId))
        return;
    // BeginRootMotion has to run before the depth is read, because it records the start position
    // whose y serves as the fallback depth.
    if (m_rootMotion.GetBoolValue(false)) {
        BeginRootMotion();
        if (m_moveToPlayerPlane.GetBoolValue(false))
            m_playerPlaneDepth = MotionPlayerPlaneDepth(m_startPosition.y);
    }
    actor->BeginAnimationControl();
    if (m_stateId != InvalidAnimationId) {
        // A state that is already active is set again only when "Restart if same" is true, which
        // is also its default; otherwise the running animation carries on undisturbed.
        if (animation->GetActiveState(m_nodeId) != m_stateId || m_restartIfSame.GetBoolValue(true))
            animation->SetActiveState(m_nodeId, m_stateId);
    }
    if (m_requestId != InvalidAnimationId)
        animation->SendRequest(m_nodeId, m_requestId);
    String slotName;
    std::fprintf(stderr, "Campfire: %s animation \"%s\" state \"%s\" request \"%s\"\n",
                 MotionSlotName(m_actorSlot, slotName), m_node.GetStringValue(""), m_state.GetStringValue(""),
                 m_request.GetStringValue(""));
}

// Takes movement control first, then records where the object stands. m_rootMotionActive is set
// last, so an actor without an object leaves it false and ApplyPlayerPlane does nothing.
void Campfire_FxAnimationController::BeginRootMotion()
{
    ICampfireActor* const actor = GetActorInSlot(m_actorSlot);
    if (!actor)
        return;
    actor->BeginMovementControl();
    Object* const object = actor->GetObject();
    if (!object)
        return;
    if (auto* const animation = dynamic_cast<AnimationComponent*>(object->GetAnimationComponent()))
        animation->SetRootMotionEnabled(true);
    m_startPosition = object->GetPosition();
    m_rootMotionActive = true;
}

void Campfire_FxAnimationController::EndRootMotion()
{
    if (ICampfireActor* const actor = GetActorInSlot(m_actorSlot)) {
        actor->EndMovementControl();
        if (Object* const object = actor->GetObject()) {
            if (auto* const animation = dynamic_cast<AnimationComponent*>(object->GetAnimationComponent()))
                animation->SetRootMotionEnabled(false);
        }
    }
    m_rootMotionActive = false;
    m_startPosition = Vector3D();
}

// Slides only y from the start depth to the player plane over the component's time. With a start
// of 200, a plane at 0 and a normalized time of 0.25, y becomes 150. The other two coordinates are
// read afresh from the object, so what root motion did to them is kept.
void Campfire_FxAnimationController::ApplyPlayerPlane()
{
    if (!m_moveToPlayerPlane.GetBoolValue(false) || !m_rootMotionActive)
        return;
    ICampfireActor* const actor = GetActorInSlot(m_actorSlot);
    Object* const object = actor ? actor->GetObject() : nullptr;
    if (!object)
        return;
    Vector3D position = object->GetPosition();
    position.y = Lerp(m_startPosition.y, m_playerPlaneDepth, GetCurrentNormalizedTime());
    if (position.IsFinite())
        object->SetPosition(position);
}

void Campfire_FxAnimationController::Update(float)
{
    if (m_rootMotion.GetBoolValue(false))
        ApplyPlayerPlane();
}

void Campfire_FxAnimationController::Stop()
{
    if (IsValidCampfireActorSlot(m_actorSlot) && GetMoment()) {
        if (m_rootMotion.GetBoolValue(false))
            EndRootMotion();
        ICampfireActor* const actor = GetActorInSlot(m_actorSlot);
        if (MotionAnimationOf(actor) && m_nodeId != InvalidAnimationId && m_stateId != InvalidAnimationId)
            actor->EndAnimationControl();
    }
    // Cleared after the hand-back, which needs the slot and the ids. A later Start whose lookup
    // stops early then finds invalid ids instead of those of the previous run.
    m_nodeId = InvalidAnimationId;
    m_stateId = InvalidAnimationId;
    m_requestId = InvalidAnimationId;
    m_actorSlot = InvalidCampfireActorSlot;
}

// Movement controller.

Campfire_FxMovementController::Campfire_FxMovementController(const Lumora::ComponentCreationRecord& creation,
                                                             void* const userData)
    : CampfireTrack(creation, userData),
      m_name("Name", this, true),
      m_actorSlotProperty("Actor Slot", this, true),
      m_modeProperty("Mode", this, true),
      m_externalCurve("External Curve.Curve", this, true),
      m_inlinePosition("Inline Curve.Position", this, true),
      m_timeScale("Time Scale", this, true),
      m_useConstantVelocity("External Curve.Use Constant Velocity", this, true)
{
    // The mode has to be read first, since FindCurve decides by it whether to search for the
    // external curve.
    if (GetMoment()) {
        ReadMode();
        FindCurve();
    }
}

void Campfire_FxMovementController::ReadActorSlot()
{
    m_movementActive = false;
    m_actorSlot = m_actorSlotProperty.GetIntValue(InvalidCampfireActorSlot);
}

void Campfire_FxMovementController::ReadMode() { m_mode = m_modeProperty.GetIntValue(ModeHold); }

// The result tells whether the curve setting was dealt with, not whether a curve was found:
// m_pCurve can be null when this returns true. The moment's own spline wins over the curve named
// on the track, whatever the mode.
bool Campfire_FxMovementController::FindCurve()
{
    CampfireMoment* const moment = GetMoment();
    if (moment) {
        if (const NurbsCurve* const spline = moment->GetSplineObject()) {
            m_pCurve = spline;
            return true;
        }
    }
    m_pCurve = nullptr;
    if (!m_externalCurve.IsBound())
        return false;
    // The other modes do not follow m_pCurve, so leaving it null is a valid outcome.
    if (m_mode != ModeExternalCurve)
        return true;
    const String name(m_externalCurve.GetStringValue(""));
    const Object* const owner = moment ? moment->GetOwner() : nullptr;
    if (!name.IsEmpty() && owner) {
        // The scene is reached as the owner of the moment's object; if that owner is of another
        // type, the curve stays null and ApplyExternalCurve moves nothing.
        if (const auto* const scene = dynamic_cast<const SceneManager*>(owner->GetOwner()))
            m_pCurve = scene->FindCurve(name, owner->GetPath(), true);
    }
    return true;
}

// Zero means that no time scale applies and progress follows plain time. The negated comparison
// also turns away a NaN window, which a plain "less or equal" test would let through.
float Campfire_FxMovementController::GetTimeScaleWindow() const
{
    const float window = GetEndTime() - GetStartTime();
    if (!m_timeScale.IsBound() || m_timeScale.GetArrayCount() < 1 || !(window > MotionTrackEpsilon))
        return 0.0f;
    return window;
}

void Campfire_FxMovementController::Start()
{
    // Also clears m_movementActive, so it has to come before BeginMovementControl sets it.
    ReadActorSlot();
    // The moment's spline may be known only once the level has finished loading.
    if (GetMoment() && !m_pCurve)
        FindCurve();
    if (ICampfireActor* const actor = GetActorInSlot(m_actorSlot)) {
        // When the actor refuses control, Update still advances the progress but does not move it.
        m_movementActive = actor->BeginMovementControl();
        // Only these two modes work from the place where the actor stood; the curve modes compute
        // the position from the curve alone.
        if (m_mode == ModeHold || m_mode == ModePlayerPlane) {
            const Object* const object = actor->GetObject();
            m_startPosition = object ? object->GetPosition() : Vector3D();
        }
        if (m_mode == ModePlayerPlane)
            m_playerPlaneDepth = MotionPlayerPlaneDepth(m_startPosition.y);
    }
    m_progress = 0.0f;
    m_hasTarget = false;
}

void Campfire_FxMovementController::Update(const float dt)
{
    // The step at progress 1 was applied in the update that reached it, so nothing is left to do.
    // Start sets the progress back to zero.
    if (m_progress >= 1.0f)
        return;
    if (const float window = GetTimeScaleWindow(); window > 0.0f) {
        const float scale = m_timeScale.SampleFloatAtComponentTime(0, 0.0f);
        // With a window of 4 seconds, a tick of 0.1 and a scale of 2, each tick adds 0.05, so the
        // path is done after 2 seconds. A negative scale runs it backwards, and the clamp stops it
        // at 0.
        const float progress = m_progress + dt / window * scale;
        // A scale that is not a number leaves the actor where it is.
        if (!std::isfinite(progress))
            return;
        m_progress = Clamp(progress, 0.0f, 1.0f);
    } else {
        m_progress = GetCurrentNormalizedTime();
    }
    if (m_movementActive)
        ApplyModeStep();
}

void Campfire_FxMovementController::ApplyModeStep()
{
    switch (m_mode) {
    case ModeHold:
        ApplyHold();
        break;
    case ModeInlineCurve:
        ApplyInlineCurve();
        break;
    case ModeExternalCurve:
        ApplyExternalCurve();
        break;
    case ModePlayerPlane:
        ApplyPlayerPlane();
        break;
    // An unknown mode leaves the actor where it is.
    default:
        break;
    }
}

// The target is remembered only once it has been passed to the actor, so Stop logs a position that
// was really requested. A position that is not finite is dropped and the previous target stands.
void Campfire_FxMovementController::MoveActorTo(const Vector3D& position)
{
    ICampfireActor* const actor = GetActorInSlot(m_actorSlot);
    if (!actor || !position.IsFinite())
        return;
    actor->SetCampfireTargetPosition(position);
    m_lastTarget = position;
    m_hasTarget = true;
}

void Campfire_FxMovementController::ApplyHold() { MoveActorTo(m_startPosition); }

void Campfire_FxMovementController::ApplyInlineCurve()
{
    CampfireMoment* const moment = GetMoment();
    const Object* const root = moment ? moment->GetOwner() : nullptr;
    if (!root || !m_inlinePosition.IsBound())
        return;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    const std::uint32_t elements = m_inlinePosition.GetArrayCount();
    // One or two elements fill x, then y, and the rest stay zero. Any count outside 1 to 3 leaves
    // the whole offset zero, which puts the actor at the root's own position.
    if (elements >= 1 && elements <= 3) {
        for (std::uint32_t k = 0; k < elements; ++k)
            offset[k] = m_inlinePosition.EvaluateFloatKeyFrame(k, m_progress, 0.0f);
    }
    // The inline curve is relative to the moment's object: the offset is rotated first and then
    // shifted, so moving or turning that object carries the path along.
    MoveActorTo(root->GetRotation().Rotate(Vector3D(offset[0], offset[1], offset[2])) + root->GetPosition());
}

void Campfire_FxMovementController::ApplyExternalCurve()
{
    CampfireMoment* const moment = GetMoment();
    if (!moment || !moment->GetOwner() || !m_pCurve)
        return;
    Vector3D position;
    // Constant velocity goes by distance: on a curve of length 800, progress 0.25 means 200 units
    // along it, converted back to a curve parameter. The other branch maps progress straight to
    // the parameter, so the speed can vary along the curve.
    if (m_useConstantVelocity.GetBoolValue(true)) {
        const float distance = m_pCurve->GetLength() * m_progress;
        position = m_pCurve->GetSampledPosition(m_pCurve->GetParameterAtLength(distance));
    } else {
        position = m_pCurve->GetSampledPosition(m_pCurve->NormalizedToParameter(m_progress));
    }
    MoveActorTo(position);
}

// Unlike the animation track's version, this keeps all but y at the recorded start, so the actor
// is held in place while it changes depth.
void Campfire_FxMovementController::ApplyPlayerPlane()
{
    Vector3D position = m_startPosition;
    position.y = Lerp(m_startPosition.y, m_playerPlaneDepth, m_progress);
    MoveActorTo(position);
}

void Campfire_FxMovementController::Stop()
{
    if (ICampfireActor* const actor = GetActorInSlot(m_actorSlot)) {
        actor->EndMovementControl();
        Vector3D where = m_lastTarget;
        // No target was set if, for example, the external curve was not found; the log then shows
        // where the object stands.
        if (!m_hasTarget) {
            const Object* const object = actor->GetObject();
            where = object ? object->GetPosition() : Vector3D();
        }
        String slotName;
        std::fprintf(stderr, "Campfire: %s moved to (%.0f, %.0f, %.0f)\n", MotionSlotName(m_actorSlot, slotName),
                     static_cast<double>(where.x), static_cast<double>(where.y), static_cast<double>(where.z));
    }
    m_movementActive = false;
    m_actorSlot = InvalidCampfireActorSlot;
}

// Progress and target are left alone here, as Start resets them.
void Campfire_FxMovementController::Reset() { ReadMode(); }

// Returns true when the edit was taken over and false for properties this track does not handle. A
// mode change searches for the curve again, because the new mode may need one that was skipped
// before.
bool Campfire_FxMovementController::OnPropertyChanged(const char* const propertyName)
{
    if (!propertyName)
        return false;
    if (std::strcmp(propertyName, "External Curve.Curve") == 0)
        return FindCurve();
    if (std::strcmp(propertyName, "Mode") == 0) {
        ReadMode();
        return FindCurve();
    }
    if (std::strcmp(propertyName, "Time Scale") != 0)
        return false;
    const float now = GetCurrentNormalizedTime();
    if (GetTimeScaleWindow() > 0.0f) {
        float sum = 0.0f;
        // Rebuilds the progress Update would have summed up by now, taking samples 0.01 apart.
        // With a constant scale of 2 and now at 0.25, steps 0 to 24 add up to 50, and dividing by
        // 100 gives 0.5.
        for (std::int32_t step = 0; step <= MotionTimeScaleSteps; ++step) {
            const float t = static_cast<float>(step) / static_cast<float>(MotionTimeScaleSteps);
            if (!(t < now))
                break;
            sum += m_timeScale.EvaluateFloatKeyFrame(0, t, 0.0f);
        }
        const float progress = sum / static_cast<float>(MotionTimeScaleSteps);
        // An edited curve that is not a number keeps the progress the actor has.
        if (std::isfinite(progress))
            m_progress = Clamp(progress, 0.0f, 1.0f);
    } else {
        m_progress = now;
    }
    // Applied at once, so the edit shows without waiting for the next Update.
    ApplyModeStep();
    return true;
}

// Attachment track.

Campfire_FxAttachActorToObject::Campfire_FxAttachActorToObject(const Lumora::ComponentCreationRecord& creation,
                                                               void* const userData)
    : CampfireTrack(creation, userData),
      m_actorSlotProperty("Actor Slot", this, true),
      m_targetObjectType("Target Object Type", this, true),
      m_targetActor("Target Actor", this, true),
      m_targetAnchor("Target Anchor", this, true),
      m_attachmentName("Attachment Name", this, true),
      m_breakAtEnd("Break Attachment At Component End", this, true)
{
}

void Campfire_FxAttachActorToObject::Start()
{
    if (!GetMoment())
        return;
    // Forgets the object of an earlier run, so that if Start returns early below, Stop finds
    // nothing to detach.
    m_attachedObject = ObjectHandle();
    m_attachedSlot = m_actorSlotProperty.GetIntValue(0);
    ICampfireActor* const actor = GetActorInSlot(m_attachedSlot);
    Object* const object = actor ? actor->GetObject() : nullptr;
    AttachmentComponent* const attachment = MotionAttachmentOf(object);
    if (!attachment)
        return;
    Object* target = nullptr;
    // Zero picks another actor's object as the target, any other value an anchor of the moment.
    if (m_targetObjectType.GetIntValue(0) != 0) {
        target = GetAnchorInSlot(m_targetAnchor.GetIntValue(0));
    } else if (ICampfireActor* const targetActor = GetActorInSlot(m_targetActor.GetIntValue(0))) {
        target = targetActor->GetObject();
    }
    if (!target)
        return;
    m_attachedObject = object->GetHandle();
    const String pointName(m_attachmentName.GetStringValue(""));
    const std::int32_t point = attachment->FindPointIndex(pointName);
    auto* const player = dynamic_cast<Player*>(actor);
    // A player whose attachment point is not found takes the general path below, which passes the
    // name on as it is.
    if (player && point >= 0) {
        // A player takes its seat the way its clients are told of it.
        const AttachmentPoint seat = attachment->GetPoint(static_cast<std::uint32_t>(point));
        Quaternion rotation;
        // An offset matrix that yields no rotation falls back to the default one; its translation
        // is still used.
        if (!Quaternion::CreateFromMatrix4D(rotation, seat.offset))
            rotation = Quaternion();
        player->AttachToObject(*target, seat.targetBone, seat.offset.GetTranslation(), rotation, pointName);
    } else {
        attachment->AttachTo(target->GetHandle(), pointName);
    }
    String slotName;
    // Success is judged by the parent the component now reports, which covers both ways of
    // attaching.
    if (attachment->GetParentHandle() == target->GetHandle()) {
        std::fprintf(stderr, "Campfire: %s attached to \"%s\"\n", MotionSlotName(m_attachedSlot, slotName),
                     target->GetName().CStr());
    } else {
        std::fprintf(stderr, "Campfire: %s could not attach to \"%s\" at \"%s\"\n",
                     MotionSlotName(m_attachedSlot, slotName), target->GetName().CStr(), pointName.CStr());
    }
}

void Campfire_FxAttachActorToObject::Stop()
{
    Object* const object = m_attachedObject.GetPtr();
    // Without the break flag the attachment outlives the track.
    if (!object || !m_breakAtEnd.GetBoolValue(false))
        return;
    AttachmentComponent* const attachment = MotionAttachmentOf(object);
    if (!attachment)
        return;
    ICampfireActor* const actor = GetActorInSlot(m_attachedSlot);
    auto* const player = dynamic_cast<Player*>(actor);
    // The slot may hold a different actor by now. The player's own detach is used only if it still
    // owns the object attached in Start; otherwise that object's component is detached directly.
    if (player && player->GetOwner() == object)
        player->DetachFromObject();
    else
        attachment->Detach();
    m_attachedObject = ObjectHandle();
    String slotName;
    std::fprintf(stderr, "Campfire: %s detached\n", MotionSlotName(m_attachedSlot, slotName));
}

} // namespace Kestrum
