#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "fx/runtime/Property.h"
#include "game/level/campfire/CampfireTrack.h"

#include <cstdint>

namespace Kestrum {

class NurbsCurve;

// Puts a state machine of an actor's animation network into a state and sends it a request; with root motion the
// animation moves the actor, optionally drawing it into the players' depth plane by the end of the window.
class Campfire_FxAnimationController : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "AnimationController";
    static constexpr std::uint16_t InvalidAnimationId = 0xFFFF;

    Campfire_FxAnimationController(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    void Update(float dt) override;
    void Start() override;
    void Stop() override;

    std::uint16_t GetNodeId() const { return m_nodeId; }
    std::uint16_t GetStateId() const { return m_stateId; }
    std::uint16_t GetRequestId() const { return m_requestId; }
    bool IsRootMotionActive() const { return m_rootMotionActive; }

private:
    void ReadActorSlot();
    void LookUpIds();
    void BeginRootMotion();
    void EndRootMotion();
    void ApplyPlayerPlane();

    Lumora::StringProperty m_name;
    Lumora::IntegerProperty m_actorSlotProperty;
    Lumora::StringProperty m_node;
    Lumora::StringProperty m_state;
    Lumora::StringProperty m_request;
    Lumora::BooleanProperty m_rootMotion;
    Lumora::BooleanProperty m_moveToPlayerPlane;
    Lumora::BooleanProperty m_restartIfSame;

    std::int32_t m_actorSlot = InvalidCampfireActorSlot;
    std::uint16_t m_nodeId = InvalidAnimationId;
    std::uint16_t m_stateId = InvalidAnimationId;
    std::uint16_t m_requestId = InvalidAnimationId;
    Vector3D m_startPosition;
    bool m_rootMotionActive = false;
    float m_playerPlaneDepth = 0.0f;
};

// Moves an actor over the track's window: holds it (mode 0), along an inline key-framed path in the moment
// object's frame (1), along a curve of the level (2), or towards the players' depth plane (3).
class Campfire_FxMovementController : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "MovementController";
    static constexpr std::int32_t ModeHold = 0;
    static constexpr std::int32_t ModeInlineCurve = 1;
    static constexpr std::int32_t ModeExternalCurve = 2;
    static constexpr std::int32_t ModePlayerPlane = 3;

    Campfire_FxMovementController(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;
    void Start() override;
    void Stop() override;
    void Reset() override;

    float GetProgress() const { return m_progress; }
    std::int32_t GetMode() const { return m_mode; }
    const NurbsCurve* GetCurve() const { return m_pCurve; }
    bool IsMovementActive() const { return m_movementActive; }

private:
    void ReadActorSlot();
    void ReadMode();
    bool FindCurve();
    // The length of the track's window when "Time Scale" can drive the progress; 0 otherwise.
    float GetTimeScaleWindow() const;
    void ApplyModeStep();
    void ApplyHold();
    void ApplyInlineCurve();
    void ApplyExternalCurve();
    void ApplyPlayerPlane();
    void MoveActorTo(const Vector3D& position);

    Lumora::StringProperty m_name;
    Lumora::IntegerProperty m_actorSlotProperty;
    Lumora::IntegerProperty m_modeProperty;
    Lumora::StringProperty m_externalCurve;
    Lumora::FloatKeyFrameProperty m_inlinePosition;
    Lumora::FloatKeyFrameProperty m_timeScale;
    Lumora::BooleanProperty m_useConstantVelocity;

    Vector3D m_startPosition;
    float m_playerPlaneDepth = 0.0f;
    float m_progress = 0.0f;
    std::int32_t m_actorSlot = InvalidCampfireActorSlot;
    std::int32_t m_mode = ModeHold;
    const NurbsCurve* m_pCurve = nullptr;
    bool m_movementActive = false;
    // Where the last step sent the actor; reported at Stop.
    Vector3D m_lastTarget;
    bool m_hasTarget = false;
};

// Attaches an actor's object to an anchor or to another actor at one of the actor's attachment points; detaches
// it at the end of the window only when asked.
class Campfire_FxAttachActorToObject : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "AttachActorToObject";

    Campfire_FxAttachActorToObject(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    void Start() override;
    void Stop() override;

    ObjectHandle GetAttachedObject() const { return m_attachedObject; }

private:
    Lumora::IntegerProperty m_actorSlotProperty;
    Lumora::IntegerProperty m_targetObjectType;
    Lumora::IntegerProperty m_targetActor;
    Lumora::IntegerProperty m_targetAnchor;
    Lumora::StringProperty m_attachmentName;
    Lumora::BooleanProperty m_breakAtEnd;

    ObjectHandle m_attachedObject;
    std::int32_t m_attachedSlot = InvalidCampfireActorSlot;
};

} // namespace Kestrum
