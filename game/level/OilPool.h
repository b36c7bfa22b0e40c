#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/EffectSettings.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class Robot;

// The tuning of one pool, read from its pool definition. Angles are kept in radians.
class OilPoolConfig {
public:
    virtual ~OilPoolConfig() = default;

    float decalRotationSafeEdgeRange[2] = {-3.14159265f, 3.14159265f};
    Vector3D fireExtents = Vector3D(20.0f, 20.0f, 20.0f);
    Vector3D damageDirection;
    bool limitDecalRotationAtSafeEdge = false;
    float meshZNudgeDistance = 0.0f;
    float igniteNeighbourDelay = 0.5f;
    float fireDuration = 2.0f;
    float fireFadeInTime = 0.0f;
    float attackFrequency = 1.0f;
    float meshScaleUpDuration = 0.2f;
    float meshScale = 1.0f;
    float burnPlayerDuration = 7.0f;
    float attackDamage = 10.0f;
    EffectSettings burningEffect;
    EffectSettings splashEffect;
    AttachedObjectSettings fireLight;
    EffectSettings fireLightEffect;
    SoundEventRef onFireSound;

    // Every key of the table; a key that is absent, or whose value is not finite or (for times and sizes) is
    // negative, keeps the field.
    void Load(const IniSection& section);
};

// A puddle of oil a robot spills in a row of pools and later sets alight. The authority decides the state
// (replicated as "OilState"); every peer plays the visuals from it. A new pool is gone (2) and hidden.
//
// A pool placed in level data (one whose section names an "OilChain" or an "IgniteEvent") places itself at its
// own position at post-load and the authority spills it; placed pools of one chain text are linked in the
// level's object order, and firing the pool's ignite event ignites it.
class OilPool : public GameComponent {
public:
    enum State : std::int32_t { Oil = 0, Burning = 1, Gone = 2 };
    static constexpr float TinyScale = 1.1920929e-7f;

    OilPool() = default;
    ~OilPool() override;

    void Tick(float seconds) override;
    bool NeedsTick() const override { return true; }
    void LoadSettings(const IniSection& section) override;
    void OnPostLoad() override;
    HString GetTypeName() const override;
    void HandleEvent(HString eventName) override;
    GameComponent* CloneGameComponent() const override;
    void RegisterReplicatedVariables() override;

    // Moves the pool to the point (raised by the nudge), sets its fire box (xExtent 0 or more replaces the
    // configured half width), activates its lifetime, makes its fire light and hides it. A robot's damage value
    // replaces the attack damage.
    void Place(const Vector3D& position, float xExtent, const Robot* robot);
    void Spill() { SetState(Oil); }
    // Only a pool of oil catches fire.
    void Ignite();
    void Remove() { SetState(Gone); }
    // Authority only; a value outside 0-2 or no change does nothing.
    void SetState(std::int32_t state);
    static void LinkPools(OilPool* first, OilPool* second);
    void SetAtSafeEdge(bool atSafeEdge) { m_bAtSafeEdge = atSafeEdge; }
    void SetRobotFlag(bool flag) { m_bRobotFlag = flag; }
    void DrawDebug() const;

    State GetState() const { return static_cast<State>(m_iState); }
    const OilPoolConfig& GetConfig() const { return m_config; }
    OilPoolConfig& GetConfig() { return m_config; }
    bool IsPlaced() const { return m_bPlaced; }
    bool IsAtSafeEdge() const { return m_bAtSafeEdge; }
    bool HasRobotFlag() const { return m_bRobotFlag; }
    const Vector3D& GetPlacedPosition() const { return m_placedPosition; }
    const Vector3D& GetFireExtents() const { return m_fireExtents; }
    const AABB& GetFireBox() const { return m_fireBox; }
    float GetBurnTimer() const { return m_fBurnTimer; }
    float GetCurrentScale() const { return m_fCurrentScale; }
    float GetDecalAngle() const { return m_fDecalAngle; }
    OilPool* GetPreviousPool() const;
    OilPool* GetNextPool() const;
    ObjectHandle GetFireLight() const { return m_fireLight; }
    ObjectHandle GetBurningEffect() const { return m_burningEffect; }
    std::uint32_t GetAttackCount() const { return m_uAttacks; }
    std::uint32_t GetRefusedStateCount() const { return m_uRefusedStates; }
    const String& GetChain() const { return m_chain; }
    // The colour DrawDebug uses for the current state.
    Vector4D GetDebugColour() const;

    // The pool attacks every object this finds in the fire box; the physics scene's box overlap (all groups).
    virtual void FindObjectsInFireBox(Vector<ObjectHandle, MemoryBudgets::Physics>& found) const;

protected:
    // Host side of the tick: timers, attacks, spread and burn-out.
    void Update(float seconds);
    void ApplyState();
    void Attack();

    // "OilState" as replicated, and the state whose visuals were last applied.
    std::int32_t m_iState = Gone;
    std::int32_t m_iAppliedState = Gone;

private:
    void RandomiseDecalAngle();
    void StopBurningEffect(bool finish);
    void ApplyTransform();
    void LinkLevelChain();
    void OnIgniteEvent();
    const char* ObjectName() const;

    OilPoolConfig m_config;
    Vector3D m_placedPosition;
    Vector3D m_fireExtents = Vector3D(20.0f, 20.0f, 20.0f);
    AABB m_fireBox;
    float m_fBurnTimer = 0.0f;
    float m_fNeighbourTimer = 0.0f;
    float m_fAttackTimer = 0.0f;
    Quaternion m_baseOrientation = Quaternion::Identity;
    ObjectHandle m_burningEffect;
    ObjectHandle m_fireLight;
    ObjectHandle m_previous;
    ObjectHandle m_next;
    bool m_bPlaced = false;
    bool m_bRobotFlag = false;
    bool m_bAtSafeEdge = false;
    bool m_bSplashPlayed = false;
    float m_fScaleTimer = -1.0f;
    float m_fScaleFrom = TinyScale;
    float m_fScaleTo = TinyScale;
    float m_fCurrentScale = TinyScale;
    float m_fDecalAngle = 0.0f;
    SoundEvent m_fireSound;
    std::uint32_t m_uAttacks = 0;
    std::uint32_t m_uRefusedStates = 0;
    // Level-placed pools.
    String m_chain;
    String m_igniteEvent;
    String m_listenedEvent;
};

} // namespace Kestrum
