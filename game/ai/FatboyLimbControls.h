#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

class FatboyRobotSettings;
class Player;
class StationaryRobot;

// One of the fatboy's two arms: its state (Disabled is final), health and damage intake, damage-state visuals,
// hit flash, the player its hand holds, and the pieces thrown when it is destroyed. The fatboy behaviour owns
// two and drives them; gameplay changes run on the host, the visuals wherever they are called.
class FatboyLimbControls {
public:
    enum State : std::uint32_t {
        Spawned = 0,
        Idle = 1,
        Track_Swipe = 2,
        Track_Pound = 3,
        Swipe = 4,
        Pound = 5,
        Hold = 6,
        Disabled = 7,
        StateCount = 8
    };
    static const char* GetStateName(std::uint32_t state);

    FatboyLimbControls();
    virtual ~FatboyLimbControls();
    FatboyLimbControls(const FatboyLimbControls&) = delete;
    FatboyLimbControls& operator=(const FatboyLimbControls&) = delete;

    virtual std::int32_t GetDamageStateMaterialId() const { return m_iDamageStateMaterialId; }

    // The fatboy's first update: health, bones, meshes, velocities, materials, damage states, textures, effects,
    // the held player's offset and rotation and the self-destruct timer of the right or the left arm.
    void SetUp(StationaryRobot& robot, const FatboyRobotSettings& settings, bool rightArm);
    // The arm's animation ids, looked up when the robot sets up its animation.
    void LookUpAnimationIds(StationaryRobot& robot, bool rightArm);

    std::uint32_t GetState() const { return m_uState; }
    // Refused (false, nothing changes) while Disabled.
    bool SetState(std::uint32_t state);

    float GetHealth() const { return m_fHealth; }
    float GetMaxHealth() const { return m_fMaxHealth; }
    // Host only; nothing while Disabled.
    void ApplyDamage(float amount);

    bool IsHoldingPlayer() const { return m_heldPlayer.IsValid(); }
    ObjectHandle GetHeldPlayerObject() const { return m_heldPlayer; }
    Player* GetHeldPlayer() const;
    bool GrabPlayer(Player* player);
    void DetachHeldPlayer();
    void ReleaseHeldPlayer();
    void DropHeldPlayer();

    void TickHitEffect(float dt);
    void SetHitEffectBlend(float duration, float timeLeft);
    void UpdateDamageState();
    // The texture-only damage state, for arms that follow the body's health.
    void ApplyDamageStateForHealthFraction(float fraction);
    void SetDiffuseTexture(TextureHandle texture);
    TextureHandle GetDestroyedTexture() const { return m_destroyedTexture; }

    // Set on every peer when a pound begins; the impact comes when it runs out.
    void SetGroundPoundTimer(float seconds) { m_fGroundPoundTimer = seconds; }
    float GetGroundPoundTimer() const { return m_fGroundPoundTimer; }

    const Vector3D& GetHandPosition() const { return m_vHandPosition; }
    const Vector3D& GetHeldPoint() const { return m_vHeldPoint; }

    // The replicated arm state: the behaviour registers this word.
    std::uint32_t* GetReplicatedStateWord() { return &m_uState; }

private:
    std::uint32_t m_uState = Idle;
    std::int32_t m_iDamageStateMaterialId = -1;
    float m_fHealth = 100.0f;
    float m_fMaxHealth = 100.0f;
    ObjectHandle m_heldPlayer;
    Vector3D m_vHandPosition;
    Vector3D m_vHeldPoint;
    TextureHandle m_destroyedTexture;
    float m_fGroundPoundTimer = 0.0f;
};

} // namespace Kestrum
