#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/jobs/Job.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/memory/MemoryBudgets.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "core/text/HString.h"
#include "core/threads/Mutex.h"
#include "world/animation/AnimationPose.h"
#include "world/components/AttachmentBoneSource.h"

#include <atomic>
#include <cstdint>

namespace Kestrum {

namespace Anim {
class DispatcherBasic;
class Network;
} // namespace Anim

struct MorphemeBundle;

// What a skinned mesh takes from an animation: one skinning matrix per model bone, in the model's bone
// order. The model component implements it.
class ISkinningTarget {
public:
    virtual ~ISkinningTarget() = default;
    virtual void SetSkinningMatrices(const Matrix3x4* matrices, std::uint32_t count) = 0;
};

// Plays one animation network for its owner (type index 0). The network advances on a worker job
// started by each tick; game code drives it through control parameters, requests and state selection
// by 16-bit ids (0xFFFF is the invalid id: every operation given it does nothing). The events the
// network samples reach the owner's components at the next tick. Readers see the pose of the last
// finished update: the job writes back buffers, which the next reader or tick publishes.
class AnimationComponent : public Component, public IAnimationNetworkLoader, public IAttachmentBoneSource {
public:
    static constexpr std::uint16_t InvalidId = 0xFFFF;
    static constexpr std::int32_t UpdateJobPriority = 3;

    AnimationComponent();
    ~AnimationComponent() override;

    // The factory objects use for a mesh that names an animation network (Object::CreateAnimationComponent);
    // the animation runtime installs it while it exists.
    static Component* Create();

    // A copy with the settings (not level placed, mirror, time scale or external time), bound to the same
    // bundle; allocated with the Animation budget.
    Component* Clone() const override;
    bool NeedsTick() const override { return true; }
    // 150, or one above the owner's attachment component when that ticks later.
    std::int32_t GetUpdatePriority() const override;
    // Publishes the last update, forwards its events, then starts the next update when the owner is
    // relevant or visible (or the component was just bound).
    void Tick(float seconds) override;
    void PostTick(float) override {}
    // "PlaySpeed", "PlaySpeedRange", "AlwaysUpdate", "PersistentUpdateWithinPlayInfluence", "AlwaysDraw",
    // "EnableEventSampling", "AnimationNetwork" (alternate content folder). Keeps the component's name.
    void LoadSettings(const IniSection& section) override;

    // Where the "AnimationNetwork" setting names a bundle: under the alternate content folder, whichever
    // settings it comes from (an animation component's own or a model's).
    static FilePath GetNetworkSettingPath(const String& setting);
    // Binds the network of the bundle (loading it when needed); false when the bundle cannot be loaded
    // or has no network.
    bool SetNetwork(const FilePath& bundlePath, bool eventSampling);
    // SetNetwork with the component's own event sampling.
    bool LoadNetwork(const FilePath& bundlePath) override { return SetNetwork(bundlePath, m_eventSampling); }
    FilePath GetNetworkFilePath() const;
    bool HasNetwork() const { return m_network != nullptr; }

    std::uint16_t GetNodeIDByName(const char* pathName);
    std::uint16_t GetMessageIDByName(const char* name);
    void SetControlParameter(std::uint16_t id, float value);
    void SetControlParameter(std::uint16_t id, bool value);
    // 3.4028235e38 for an invalid id.
    float GetControlParameterFloat(std::uint16_t id);
    // Above 0.5.
    bool GetControlParameterBool(std::uint16_t id);
    bool SendRequest(std::uint16_t stateMachine, std::uint16_t request);
    // The state's position among the machine's states (-1 when it is none of them); 0 for invalid ids.
    std::int32_t SetActiveState(std::uint16_t stateMachine, std::uint16_t state);
    std::uint16_t GetActiveState(std::uint16_t stateMachine);

    // The speed the network plays at: each update advances by the frame time times the scale.
    void SetTimeScale(float scale) { m_timeScale = scale; }
    float GetTimeScale() const { return m_timeScale; }
    void SetUseExternalTime(bool use) { m_useExternalTime = use; }
    void SetExternalTimePaused(bool paused) { m_externalTimePaused = paused; }
    void SetExternalTime(float seconds) { m_accumulatedExternalTime = seconds; }
    void SetLevelPlaced(bool levelPlaced);
    // Updated every frame wherever the object is (a player's body).
    void SetAlwaysUpdate(bool always) { m_alwaysUpdate = always; }
    // 0 none, 1 to 3 mirror along the root's x, y or z axis.
    void SetMirrorMode(std::int32_t mode);
    std::int32_t GetMirrorMode() const { return m_mirrorMode.load(); }
    void SetAllowPoseLatency(bool allow) { m_synchronousSkinning = !allow; }
    void SetRootMotionEnabled(bool enabled);
    bool IsRootMotionEnabled() const { return m_rootMotion.enabled; }
    float GetPlaySpeed() const { return m_playSpeed; }

    // Pose queries. A bone index outside the rig gives the identity matrix.
    const Matrix3x4& GetBoneTransform(std::int32_t bone, bool waitWhenStale);
    void ApplySkinning(ISkinningTarget& target);
    Vector3D GetBoneWorldPosition(std::int32_t bone);
    Quaternion GetBoneWorldRotation(std::int32_t bone);
    bool FindBoneIndex(const String& name, std::int32_t& bone) const;
    // What attachments to a bone of the owner ask: the index (-1 when the rig has no such bone), the bone's
    // transform in the owner's space (waiting for a stale pose), and a pose this frame.
    std::int32_t GetBoneIndex(const String& name) const override;
    Matrix4D GetBoneTransform(std::int32_t bone) override;
    void ForcePoseUpdate() override;
    bool GetBoneName(std::int32_t bone, String& name) const;
    std::int32_t GetTrajectoryBoneIndex() const;
    std::uint32_t GetRigBoneCount() const { return m_rigBoneCount; }
    std::uint32_t GetModelBoneCount() const { return m_modelBoneCount; }

    // The trajectory's motion in the last published update, in character space (zero and identity when
    // root motion is off or that update was the first after enabling it).
    void GetRootMotionDelta(Vector3D& position, Quaternion& rotation) const;
    // The animation moves its owner: root motion is on.
    bool DrivesRoot() const { return m_rootMotion.enabled; }
    // A pose published since this frame's tick began carries root motion (the delta above is this frame's).
    bool HasRootMotionThisFrame() const { return m_publishedHasRootMotion; }

    // The owner's model names its skeleton's bones; skinning then gives one matrix per model bone. Until
    // then the model's bones are the rig's own, in rig order.
    void SetModelSkeleton(const char* const* boneNames, std::uint32_t count);

    // Hands one sampled event to the owner's components.
    void ForwardAnimationEvent(HString name, std::int32_t value);

private:
    using Matrices = Vector<Matrix3x4, MemoryBudgets::Animation>;

    bool UpdateNetwork(float deltaTime);
    void SampleEvents();
    void QueueEvent(std::uint32_t id, float value);
    bool ShouldUpdate() const;
    void BuildBoneMap(const char* const* boneNames, std::uint32_t count);
    void PublishPose();
    void WaitForPose();
    void ReleaseNetwork();

    std::uint32_t m_rigBoneCount = 0;
    std::uint32_t m_modelBoneCount = 0;
    Matrices m_inverseBindPose;
    Matrices m_rigPose[2];
    Matrices m_skinning[2];
    std::uint32_t m_front = 0; // which of each pair readers see
    Vector<std::uint16_t, MemoryBudgets::Animation> m_boneMap;
    AnimationRootMotion m_rootMotion; // written by the job
    Vector3D m_publishedPositionDelta;
    Quaternion m_publishedRotationDelta;
    bool m_publishedHasRootMotion = false;
    HashTable<std::uint32_t, HString, MemoryBudgets::Animation> m_eventNames;
    Vector<AnimationEvent, MemoryBudgets::Animation> m_pendingEvents;
    MorphemeBundle* m_bundle = nullptr;
    Anim::Network* m_network = nullptr;
    Anim::DispatcherBasic* m_dispatcher = nullptr;
    Mutex m_poseMutex;
    SimpleUpdateJob m_updateJob;
    std::atomic<std::int32_t> m_mirrorMode{AnimationPose::MirrorNone}; // read by the job
    float m_timeScale = 1.0f;
    float m_playSpeed = 1.0f;
    float m_accumulatedExternalTime = 0.0f;
    float m_consumedExternalTime = 0.0f;
    std::uint16_t m_staticRandomId = InvalidId;
    std::uint16_t m_dynamicRandomId = InvalidId;
    std::uint16_t m_playSpeedId = InvalidId;
    bool m_levelPlaced = false;
    bool m_alwaysUpdate = false;
    bool m_persistentUpdateWithinPlayInfluence = false;
    bool m_useExternalTime = false;
    bool m_externalTimePaused = false;
    bool m_synchronousSkinning = false;
    bool m_alwaysDraw = false;
    bool m_eventSampling = true;
    std::atomic<bool> m_poseReady{false};
    bool m_publishPending = false;
    bool m_poseStale = false;
    bool m_forceUpdate = false;
};

} // namespace Kestrum
