/*
 * Runs an animation network on a worker job and passes its poses, root motion and sampled events
 * on to the owner and its model. A tick waits for the last job, publishes its pose, forwards its
 * events and then starts the next job if the owner should update. The job fills the back half of
 * paired buffers and raises m_poseReady; PublishPose swaps the halves. Code that replaces the
 * network or resizes those buffers first waits for the job, which uses both without a lock.
 * Binding a network resets the bone map, so a model skeleton must be given again afterwards.
 */
#include "world/animation/AnimationComponent.h"

#include "core/math/GlobalRandom.h"
#include "core/math/Matrix4D.h"
#include "core/math/Vector2D.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "platform/anim/AnimMemory.h"
#include "platform/anim/Network.h"
#include "platform/anim/NetworkDef.h"
#include "platform/anim/Rig.h"
#include "world/animation/AnimationRuntime.h"
#include "world/animation/MorphemeBundle.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace Kestrum {

namespace {

// GetBoneTransform returns a reference, so the matrix for an invalid bone index needs storage that
// outlives the call.
const Matrix3x4 IdentityBone;

// QueueEvent stores an empty name for these, which keeps them from reaching the owner.
bool IsIgnoredEventName(const char* name)
{
    return std::strcmp(name, "ErrorInStringTableLookup") == 0 || std::strcmp(name, "Unknown") == 0 ||
           std::strcmp(name, "DefaultDiscreteEventTrack") == 0;
}

// Overwrites the old elements as well as the new ones, so no matrix of a former network or bone
// map survives a resize.
void FillIdentity(Vector<Matrix3x4, MemoryBudgets::Animation>& matrices, std::uint32_t count)
{
    matrices.Resize(count);
    for (Matrix3x4& matrix : matrices)
        matrix = Matrix3x4();
}

} // namespace

// The job calls UpdateNetwork on this very object through the delegate, which is why the
// destructor has to wait for it.
AnimationComponent::AnimationComponent()
    : Component(ComponentTypes::Animation, String("Unknown AnimationComponent"))
    , m_updateJob(true, UpdateJobPriority, 0,
                  SimpleUpdateJob::UpdateDelegate::FromMember<&AnimationComponent::UpdateNetwork>(this))
{
}

Component* AnimationComponent::Create()
{
    return new (MemoryBudgets::Animation) AnimationComponent();
}

AnimationComponent::~AnimationComponent()
{
    // The job reads m_network and writes members of this object, so it must have ended before
    // either goes away.
    m_updateJob.WaitUntilJobIsNotRunning();
    ReleaseNetwork();
}

// Callers wait for the update job first, since it works on m_network. Both pointers end up null,
// so a second call does nothing.
void AnimationComponent::ReleaseNetwork()
{
    if (!m_network && !m_dispatcher)
        return;
    if (AnimationRuntime* const runtime = AnimationRuntime::GetInstance())
        runtime->DeferNetworkRelease(m_network, m_dispatcher);
    else
        delete m_dispatcher; // the network's allocator ended with the runtime; it cannot be released now
    m_network = nullptr;
    m_dispatcher = nullptr;
}

Component* AnimationComponent::Clone() const
{
    // The settings are copied before SetNetwork because binding reads the play speed and the
    // always-draw flag. The copy keeps the speed already drawn from a range, but binding draws it
    // a new static random value.
    AnimationComponent* const copy = new (MemoryBudgets::Animation) AnimationComponent();
    copy->m_playSpeed = m_playSpeed;
    copy->m_alwaysUpdate = m_alwaysUpdate;
    copy->m_persistentUpdateWithinPlayInfluence = m_persistentUpdateWithinPlayInfluence;
    copy->m_alwaysDraw = m_alwaysDraw;
    copy->m_eventSampling = m_eventSampling;
    if (m_bundle)
        copy->SetNetwork(m_bundle->path, m_eventSampling);
    return copy;
}

std::int32_t AnimationComponent::GetUpdatePriority() const
{
    const Object* const owner = GetOwner();
    const Component* const attachment = owner ? owner->GetAttachmentComponent() : nullptr;
    if (!attachment)
        return DefaultUpdatePriority;
    // One above the attachment's priority makes this component tick after it: an attachment at 200
    // gives 201, while one at 100 gives 101 and the default of 150 wins.
    return std::max(DefaultUpdatePriority, attachment->GetUpdatePriority() + 1);
}

void AnimationComponent::LoadSettings(const IniSection& section)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    section.GetValue("PlaySpeed", m_playSpeed);
    Vector2D range(m_playSpeed, m_playSpeed);
    if (section.GetValue("PlaySpeedRange", range)) {
        // Picks a speed evenly within the range: with 0.8 to 1.2 and r = 0.25 the result is 0.8 +
        // 0.4 * 0.25 = 0.9. The range takes precedence over "PlaySpeed".
        const float r = GlobalRandom::UniformRandomFloat32();
        m_playSpeed = range.x + (range.y - range.x) * r;
    }
    section.GetValue("AlwaysUpdate", m_alwaysUpdate);
    section.GetValue("PersistentUpdateWithinPlayInfluence", m_persistentUpdateWithinPlayInfluence);
    section.GetValue("AlwaysDraw", m_alwaysDraw);
    section.GetValue("EnableEventSampling", m_eventSampling);
    String network;
    // Read last because SetNetwork uses the values loaded above. A component that already has a
    // bundle keeps it, whatever the setting names.
    if (!m_bundle && section.GetValue("AnimationNetwork", network))
        SetNetwork(GetNetworkSettingPath(network), m_eventSampling);
}

FilePath AnimationComponent::GetNetworkSettingPath(const String& setting)
{
    return FilePath::CreateFromPath(GameDirectory::AlternateContent, setting);
}

bool AnimationComponent::SetNetwork(const FilePath& bundlePath, const bool eventSampling)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    m_eventSampling = eventSampling;
    AnimationRuntime* const runtime = AnimationRuntime::GetInstance();
    MorphemeBundle* bundle = nullptr;
    // Failing here leaves the former network bound and playing, though the new event sampling flag
    // is already stored. Past this point the former network is gone, even when the result is
    // false.
    if (!runtime || !runtime->GetBundle(bundlePath, bundle) || !bundle)
        return false;
    // A second binding replaces the first network, and the event names of its definition.
    ReleaseNetwork();
    m_eventNames.Clear();
    m_pendingEvents.Clear();
    m_poseReady.store(false, std::memory_order_release);
    m_rigBoneCount = 0;
    m_modelBoneCount = 0;
    m_bundle = bundle;
    // The bundle stays recorded, so GetNetworkFilePath still names it while HasNetwork is false.
    if (!bundle->networkDefinition)
        return false;

    m_dispatcher = new (MemoryBudgets::Animation) Anim::DispatcherBasic();
    m_network = Anim::Network::Create(*bundle->networkDefinition, *m_dispatcher, *runtime->GetPersistentAllocator());
    if (m_network) {
        const Anim::Rig& rig = m_network->GetRig();
        m_rigBoneCount = rig.GetBoneCount();
        // The arrays get their size here because BuildInverseBindPose and the job write through
        // raw pointers. Identity also gives readers a defined pose before the first update
        // finishes.
        FillIdentity(m_inverseBindPose, m_rigBoneCount);
        FillIdentity(m_rigPose[0], m_rigBoneCount);
        FillIdentity(m_rigPose[1], m_rigBoneCount);
        // Without names the map is the rig's own order. It needs m_rigBoneCount, so it comes after
        // that is set.
        BuildBoneMap(nullptr, 0);
        const std::uint16_t root = bundle->networkDefinition->GetRootNodeID();
        // UpdateNetwork and SampleEvents read these outputs of the root node after each update.
        m_network->KeepOutput(root, Anim::OutputSemantic::TransformBuffer);
        if (m_eventSampling)
            m_network->KeepOutput(root, Anim::OutputSemantic::SampledEvents);
        AnimationPose::BuildInverseBindPose(rig, m_inverseBindPose.GetData());
    }
    SetRootMotionEnabled(false);

    m_staticRandomId = GetNodeIDByName("ControlParameters|StaticRandom");
    m_dynamicRandomId = GetNodeIDByName("ControlParameters|DynamicRandom");
    m_playSpeedId = GetNodeIDByName("ControlParameters|PlaySpeed");
    // The static value is drawn once per binding, the dynamic one again in Tick before each
    // update. With no network these calls do nothing.
    SetControlParameter(m_staticRandomId, GlobalRandom::UniformRandomFloat32());
    SetControlParameter(m_dynamicRandomId, GlobalRandom::UniformRandomFloat32());
    SetControlParameter(m_playSpeedId, m_playSpeed);

    if (m_alwaysDraw) {
        if (Object* const owner = GetOwner()) {
            owner->SetUnpartitioned(true);
            owner->SetAlwaysDrawn(true);
        }
        UpdateOwnerTickState();
    }
    // Gives the new network a first pose even when the owner is out of view.
    m_forceUpdate = true;
    return m_network != nullptr;
}

FilePath AnimationComponent::GetNetworkFilePath() const
{
    return m_bundle ? m_bundle->path : FilePath();
}

std::uint16_t AnimationComponent::GetNodeIDByName(const char* const pathName)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    if (!m_bundle || !m_bundle->networkDefinition || !pathName)
        return InvalidId;
    return m_bundle->networkDefinition->GetNodeIDFromPathName(pathName);
}

std::uint16_t AnimationComponent::GetMessageIDByName(const char* const name)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    if (!m_bundle || !m_bundle->networkDefinition || !name)
        return InvalidId;
    return m_bundle->networkDefinition->GetMessageIDFromMessageName(name);
}

void AnimationComponent::SetControlParameter(const std::uint16_t id, const float value)
{
    // This wait, repeated in the other network accessors, keeps a value from changing in the
    // middle of an update. It can stall the caller when the job is still running.
    m_updateJob.WaitUntilJobIsNotRunning();
    if (m_network && id != InvalidId)
        m_network->SetControlParameter(id, value);
}

void AnimationComponent::SetControlParameter(const std::uint16_t id, const bool value)
{
    SetControlParameter(id, value ? 1.0f : 0.0f);
}

float AnimationComponent::GetControlParameterFloat(const std::uint16_t id)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    float value = FLT_MAX;
    if (!m_network || id == InvalidId || !m_network->GetControlParameter(id, value))
        return FLT_MAX;
    return value;
}

bool AnimationComponent::GetControlParameterBool(const std::uint16_t id)
{
    if (id == InvalidId)
        return false;
    // The failure value FLT_MAX is itself above 0.5, so it has to be excluded or a failed read
    // would count as true.
    const float value = GetControlParameterFloat(id);
    return value != FLT_MAX && value > 0.5f;
}

bool AnimationComponent::SendRequest(const std::uint16_t stateMachine, const std::uint16_t request)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    if (!m_network || stateMachine == InvalidId || request == InvalidId)
        return false;
    return m_network->SendRequest(stateMachine, request);
}

std::int32_t AnimationComponent::SetActiveState(const std::uint16_t stateMachine, const std::uint16_t state)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    if (!m_network || stateMachine == InvalidId || state == InvalidId)
        return 0;
    const std::int32_t position = m_network->GetNetworkDef().GetStateIndex(stateMachine, state);
    m_network->SetStateSelection(stateMachine, position);
    return position;
}

std::uint16_t AnimationComponent::GetActiveState(const std::uint16_t stateMachine)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    if (!m_network || stateMachine == InvalidId)
        return InvalidId;
    return m_network->GetActiveState(stateMachine);
}

void AnimationComponent::SetLevelPlaced(const bool levelPlaced)
{
    if (levelPlaced == m_levelPlaced)
        return;
    // ShouldUpdate follows a stricter rule for level placed objects, so the owner's tick state is
    // worked out again when this changes.
    m_levelPlaced = levelPlaced;
    UpdateOwnerTickState();
}

void AnimationComponent::SetMirrorMode(const std::int32_t mode)
{
    if (mode == m_mirrorMode)
        return;
    // The mode is atomic, so no wait is needed to store it. It is not checked here: UpdatePose
    // refuses a value outside 0 to 3, and the last published pose then stays.
    m_mirrorMode = mode;
    m_poseStale = true;
}

void AnimationComponent::SetRootMotionEnabled(const bool enabled)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    m_rootMotion.enabled = enabled;
    // The tracking starts afresh even when the flag does not change, so the next delta cannot span
    // the time before this call. The published delta is cleared along with it.
    m_rootMotion.Reset();
    m_publishedPositionDelta = Vector3D();
    m_publishedRotationDelta = Quaternion::Identity;
    m_publishedHasRootMotion = false;
}

void AnimationComponent::ForwardAnimationEvent(const HString name, const std::int32_t value)
{
    if (Object* const owner = GetOwner())
        owner->BroadcastToComponents(name, value);
}

bool AnimationComponent::ShouldUpdate() const
{
    // Comes before the owner test, so a forced update runs even without an owner. The job clears
    // the flag only once it has built a pose, so a failed update is tried again.
    if (m_forceUpdate)
        return true;
    const Object* const owner = GetOwner();
    if (!owner)
        return false;
    if (m_alwaysUpdate)
        return true;
    if (!m_levelPlaced)
        return owner->IsRelevant();
    if (m_persistentUpdateWithinPlayInfluence)
        return owner->IsRelevant();
    // A level placed object without the persistent flag updates only while one of the views shows
    // it; the other cases above need only relevance.
    return owner->IsInView() || owner->IsInSecondaryView();
}

void AnimationComponent::Tick(const float seconds)
{
    // From here until StartJob no job runs, so the pending events and the root motion can be read
    // without a lock.
    m_updateJob.WaitUntilJobIsNotRunning();
    m_publishedHasRootMotion = false;
    PublishPose();
    // PublishPose has just cleared this. Setting it again lets the next reader try once for the
    // job started below; that try clears it too, so later readers that do not wait keep seeing one
    // pose.
    m_publishPending = true;

    if (m_eventSampling) {
        Vector<AnimationEvent, MemoryBudgets::Animation> events;
        // The events are moved out before they are forwarded, so a handler that rebinds the
        // network clears the member and not the list being walked.
        events.Swap(m_pendingEvents);
        for (const AnimationEvent& event : events)
            ForwardAnimationEvent(event.name, event.value);
    }
    // Drops events left over from when sampling was on.
    m_pendingEvents.Clear();

    // External time goes on adding up while the owner is not updated, and the backlog is played
    // off later.
    if (m_useExternalTime && !m_externalTimePaused)
        m_accumulatedExternalTime += seconds;
    if (!ShouldUpdate())
        return;

    float step = seconds;
    if (m_useExternalTime) {
        // A step covers at most half a second, and time set backwards gives 0. With 2.0
        // accumulated and 1.2 consumed, the step is 0.5 and consumed becomes 1.7; the remaining
        // 0.3 waits for later ticks.
        step = std::clamp(m_accumulatedExternalTime - m_consumedExternalTime, 0.0f, 0.5f);
        m_consumedExternalTime += step;
    }
    if (!m_network)
        return;
    SetControlParameter(m_dynamicRandomId, GlobalRandom::UniformRandomFloat32());
    // Only the time scale multiplies the step; the play speed reaches the network as a control
    // parameter instead.
    m_updateJob.SetDeltaTime(step * m_timeScale);
    m_updateJob.StartJob(true);
}

// Runs on the worker. It touches only the back buffers, and m_poseReady is raised after they are
// complete.
bool AnimationComponent::UpdateNetwork(const float deltaTime)
{
    AnimationRuntime* const runtime = AnimationRuntime::GetInstance();
    if (!runtime || !m_network)
        return true;
    Anim::FastHeapAllocator* const scratch = runtime->AcquireTempAllocator();
    if (!scratch)
        return false;
    m_network->SetTempAllocator(scratch);
    m_network->StartUpdate(deltaTime, m_eventSampling);
    while (m_network->Update() != 0) {
    }
    // The network must let go of the scratch allocator before it returns to the runtime, where
    // another update may acquire it.
    m_network->ClearTempAllocator();
    runtime->ReleaseTempAllocator(scratch);

    const Anim::TransformBuffer* const pose =
        m_network->GetTransformBuffer(m_network->GetNetworkDef().GetRootNodeID());
    // Tick published any finished pose before starting this job, so m_front does not move until
    // m_poseReady is raised below.
    const std::uint32_t back = 1 - m_front;
    if (pose && AnimationPose::UpdatePose(m_network->GetRig(), *pose, m_inverseBindPose.GetData(),
                                          m_boneMap.GetData(), m_modelBoneCount, m_mirrorMode.load(), m_rootMotion,
                                          m_rigPose[back].GetData(), m_skinning[back].GetData())) {
        m_forceUpdate = false;
        // The release store pairs with the acquire load in PublishPose: a reader that sees true
        // also sees the finished matrices and root motion.
        m_poseReady.store(true, std::memory_order_release);
    }
    SampleEvents();
    return true;
}

void AnimationComponent::SampleEvents()
{
    if (!m_eventSampling)
        return;
    const Anim::SampledEventsBuffer* const events =
        m_network->GetSampledEvents(m_network->GetNetworkDef().GetRootNodeID());
    if (!events)
        return;
    for (std::uint32_t index = 0; index < events->count; ++index)
        QueueEvent(events->events[index].eventId, events->events[index].value);
}

void AnimationComponent::QueueEvent(const std::uint32_t id, const float value)
{
    HString name;
    // Each id is resolved once. Ignored and unnamed events are stored with an empty name, so they
    // too skip the text comparison next time.
    if (!m_eventNames.GetValue(id, name)) {
        const char* const text = m_network->GetNetworkDef().GetEventName(id);
        if (text && !IsIgnoredEventName(text))
            name = HString(text);
        m_eventNames.Insert(id, name);
    }
    if (!name.IsEmpty())
        m_pendingEvents.PushBack({name, static_cast<std::int32_t>(value)});
}

void AnimationComponent::PublishPose()
{
    m_publishPending = false;
    if (!m_poseReady.load(std::memory_order_acquire))
        return;
    Lock lock(m_poseMutex);
    // Another reader may have published between the first test and the lock. Without this second
    // test the halves would swap twice and the older pose would come back.
    if (!m_poseReady.load(std::memory_order_acquire))
        return;
    m_front = 1 - m_front;
    // Copied together with the swap, so the delta belongs to the pose that readers now see.
    m_publishedPositionDelta = m_rootMotion.positionDelta;
    m_publishedRotationDelta = m_rootMotion.rotationDelta;
    m_publishedHasRootMotion = m_rootMotion.enabled && m_rootMotion.primed;
    m_poseReady.store(false, std::memory_order_release);
}

void AnimationComponent::WaitForPose()
{
    // Once the job has ended, its pose, if it built one, is ready to publish at once.
    m_updateJob.WaitUntilJobIsNotRunning();
    PublishPose();
    m_poseStale = false;
}

const Matrix3x4& AnimationComponent::GetBoneTransform(const std::int32_t bone, const bool waitWhenStale)
{
    if (m_poseStale && waitWhenStale)
        WaitForPose();
    if (m_publishPending)
        PublishPose();
    if (bone < 0 || static_cast<std::uint32_t>(bone) >= m_rigBoneCount)
        return IdentityBone;
    // The reference points into the front buffer. After the next publish that buffer is the one
    // the job writes, so callers that keep the matrix must copy it.
    return m_rigPose[m_front][static_cast<std::uint32_t>(bone)];
}

void AnimationComponent::ApplySkinning(ISkinningTarget& target)
{
    // With pose latency disallowed every call waits for the running job, trading a possible stall
    // for the newest pose.
    if (m_poseStale || m_synchronousSkinning)
        WaitForPose();
    if (m_publishPending)
        PublishPose();
    target.SetSkinningMatrices(m_skinning[m_front].GetData(), m_modelBoneCount);
}

Vector3D AnimationComponent::GetBoneWorldPosition(const std::int32_t bone)
{
    const Matrix3x4& matrix = GetBoneTransform(bone, false);
    // The matrix is three rows of four, so the translation is the last element of each row: 0 * 4
    // + 3, 1 * 4 + 3 and 2 * 4 + 3.
    const Vector3D local(matrix.m[3], matrix.m[7], matrix.m[11]);
    return Object::GetWorldTransform(GetOwner()).TransformPosition(local);
}

Quaternion AnimationComponent::GetBoneWorldRotation(const std::int32_t bone)
{
    Matrix4D combined = Object::GetWorldTransform(GetOwner()) * Matrix4D(GetBoneTransform(bone, false));
    // Only the rotation is wanted, so the translation is removed before the conversion. Like the
    // world position, this does not wait for a stale pose.
    combined.SetTranslation(Vector3D());
    Quaternion rotation = Quaternion::Identity;
    Quaternion::CreateFromMatrix4D(rotation, combined);
    return rotation;
}

std::int32_t AnimationComponent::GetBoneIndex(const String& name) const
{
    std::int32_t bone = -1;
    return FindBoneIndex(name, bone) ? bone : -1;
}

Matrix4D AnimationComponent::GetBoneTransform(const std::int32_t bone)
{
    return Matrix4D(GetBoneTransform(bone, true));
}

void AnimationComponent::ForcePoseUpdate()
{
    m_forceUpdate = true;
}

// On failure bone keeps the caller's value.
bool AnimationComponent::FindBoneIndex(const String& name, std::int32_t& bone) const
{
    if (!m_network)
        return false;
    const std::int32_t index = m_network->GetRig().GetBoneIndexFromName(name.CStr());
    if (index < 0)
        return false;
    bone = index;
    return true;
}

bool AnimationComponent::GetBoneName(const std::int32_t bone, String& name) const
{
    if (!m_network || bone < 0 || static_cast<std::uint32_t>(bone) >= m_rigBoneCount)
        return false;
    name = String(m_network->GetRig().GetBoneName(static_cast<std::uint32_t>(bone)));
    return true;
}

// The -1 given without a network can go straight to GetBoneTransform, which answers it with
// identity.
std::int32_t AnimationComponent::GetTrajectoryBoneIndex() const
{
    return m_network ? static_cast<std::int32_t>(m_network->GetRig().GetTrajectoryBoneIndex()) : -1;
}

void AnimationComponent::GetRootMotionDelta(Vector3D& position, Quaternion& rotation) const
{
    position = m_publishedPositionDelta;
    rotation = m_publishedRotationDelta;
}

// Has no effect before a network is bound, since the names are matched against its rig.
void AnimationComponent::SetModelSkeleton(const char* const* const boneNames, const std::uint32_t count)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    if (m_network)
        BuildBoneMap(boneNames, count);
}

// Sizes the map and both skinning buffers for the model's bones. The job holds raw pointers into
// them, so it must not be running.
void AnimationComponent::BuildBoneMap(const char* const* const boneNames, const std::uint32_t count)
{
    m_updateJob.WaitUntilJobIsNotRunning();
    if (!m_network)
        return;
    if (boneNames) {
        m_modelBoneCount = count;
        m_boneMap.Resize(count);
        AnimationPose::BuildBoneMap(m_network->GetRig(), boneNames, count, m_boneMap.GetData());
    } else {
        m_modelBoneCount = m_rigBoneCount;
        m_boneMap.Resize(m_rigBoneCount);
        // Bone n of the model is bone n of the rig.
        for (std::uint32_t bone = 0; bone < m_rigBoneCount; ++bone)
            m_boneMap[bone] = static_cast<std::uint16_t>(bone);
    }
    FillIdentity(m_skinning[0], m_modelBoneCount);
    FillIdentity(m_skinning[1], m_modelBoneCount);
    // The skinning matrices of the last update belong to the former map.
    m_poseReady.store(false, std::memory_order_release);
    // The new map needs a pose of its own, even if the owner is out of view.
    m_forceUpdate = true;
}

} // namespace Kestrum
