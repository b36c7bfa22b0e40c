#pragma once

#include "core/containers/Vector.h"
#include "engine/sound/SoundEvent.h"
#include "game/player/MovementStateManager.h"

namespace Kestrum {

class Robot;

// The dash: a timed rush along the ground at a low collision height that knocks robots into the air and
// bounces off walls. It ends only where the standing box fits.
class Slide : public MovementState {
public:
    Slide() : MovementState(MovementStateType::Slide) {}
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t code,
                   const Vector3D& normal, const Vector3D& point, const Vector3D& extra) override;
    void OnBlockedByCameraEdge() override;
    void Enter(MovementStateType previous) override;
    bool Exit(MovementStateType next) override;
    Vector3D Update(float dt, bool firstFrame) override;
    // The robot stands on the side the player faces.
    bool IsInFront(const Object& robot) const;

    float GetTimeLeft() const { return m_fTimeLeft; }
    const Vector3D& GetDirection() const { return m_vDirection; }

private:
    float m_fTimeLeft = 0.0f;
    Vector3D m_vDirection;
};

// The throw-back after a slide met a wall or a robot it cannot knock; lasts until the player lands.
class StunnedSlide : public MovementState {
public:
    StunnedSlide() : MovementState(MovementStateType::StunnedSlide) {}
    void Enter(MovementStateType previous) override;
    bool Exit(MovementStateType next) override;
    Vector3D Update(float dt, bool firstFrame) override;
};

struct HangTimeCurvePoint {
    // The segment applies while the time left is at or below this.
    float time = 0.0f;
    Vector3D velocity;
};

// Hovering in the air: a sideways glide while sinking slowly, then faster in the last part. Robot kills
// extend it and bump the player upwards.
class HangTime : public MovementState {
public:
    HangTime() : MovementState(MovementStateType::HangTime) {}
    void Initialize(MovementStateManager& manager) override;
    void Enter(MovementStateType previous) override;
    bool Exit(MovementStateType next) override;
    Vector3D Update(float dt, bool firstFrame) override;
    static Vector3D MakeSegmentVelocity(float speed, float distance, float time);

    float GetTimeLeft() const { return m_fTimeLeft; }
    std::int32_t GetExtensionsLeft() const { return m_iExtensionsLeft; }
    bool IsBumping() const { return m_bBumping; }
    float GetBumpTargetHeight() const { return m_fBumpTargetHeight; }
    std::int32_t GetDirection() const { return m_eDirection; }
    const Vector<HangTimeCurvePoint, MemoryBudgets::Game>& GetCurve() const { return m_aCurve; }
    // How often the begin-fall sound was started, bound or not.
    std::uint32_t GetBeginFallPlayCount() const { return m_uBeginFallPlays; }
    std::uint32_t GetStopPlayCount() const { return m_uStopPlays; }

private:
    void PlayBeginFall();

    float m_fTimeLeft = 0.0f;
    std::int32_t m_iExtensionsLeft = 0;
    std::int32_t m_iKillsAtEnter = 0;
    std::int32_t m_iKillsCounted = 0;
    Vector<HangTimeCurvePoint, MemoryBudgets::Game> m_aCurve;
    float m_fStartHeight = 0.0f;
    bool m_bBumping = false;
    float m_fBumpTargetHeight = 0.0f;
    std::int32_t m_eDirection = 0;
    SoundEvent m_oStartSound;
    SoundEvent m_oStopSound;
    SoundEvent m_oBeginFallSound;
    bool m_bBeginFallPlayed = false;
    std::int32_t m_iLastSegment = 0;
    std::uint32_t m_uBeginFallPlays = 0;
    std::uint32_t m_uStopPlays = 0;
};

// Keeps the player on the spot until its timer runs out; a negative duration lasts until another
// transition. Stunned and StunnedPostTeleport take their duration from the player, OnFire has none.
class StunState : public MovementState {
public:
    explicit StunState(MovementStateType type) : MovementState(type) {}
    void Enter(MovementStateType previous) override;
    bool Exit(MovementStateType next) override;
    Vector3D Update(float dt, bool firstFrame) override;

    float GetDuration() const { return m_fDuration; }
    float GetTimeLeft() const { return m_fTimeLeft; }

private:
    float m_fDuration = -1.0f;
    float m_fTimeLeft = -1.0f;
};

class Stunned : public StunState {
public:
    Stunned() : StunState(MovementStateType::Stunned) {}
};

class StunnedPostTeleport : public StunState {
public:
    StunnedPostTeleport() : StunState(MovementStateType::StunnedPostTeleport) {}
};

class OnFire : public StunState {
public:
    OnFire() : StunState(MovementStateType::OnFire) {}
};

// The body slam's freeze in the air.
class BodySlamHang : public MovementState {
public:
    BodySlamHang() : MovementState(MovementStateType::BodySlamHang) {}
    void Enter(MovementStateType previous) override;
    Vector3D Update(float dt, bool firstFrame) override;
    float GetTimeLeft() const { return m_fTimeLeft; }

private:
    float m_fTimeLeft = 0.0f;
};

// The forced dive; its acceleration replaces gravity.
class BodySlamFall : public MovementState {
public:
    BodySlamFall() : MovementState(MovementStateType::BodySlamFall) {}
    void Enter(MovementStateType previous) override;
    bool Exit(MovementStateType next) override;
    Vector3D Update(float dt, bool firstFrame) override;
};

// The recovery on landing, which deals the area damage.
class BodySlamLanded : public MovementState {
public:
    BodySlamLanded() : MovementState(MovementStateType::BodySlamLanded) {}
    void Enter(MovementStateType previous) override;
    Vector3D Update(float dt, bool firstFrame) override;
    float GetTimeLeft() const { return m_fTimeLeft; }

private:
    float m_fTimeLeft = 0.0f;
};

} // namespace Kestrum
