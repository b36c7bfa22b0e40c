/*
 * Holds the tunable values of seven robot kinds as plain records with public fields, default
 * values and one Load each. A section goes into Load and its values land in the fields, over
 * whatever was there before. Loading a parent's section first and the robot's own afterwards into
 * the same record therefore layers the two. The records do not refer to one another; they are
 * built from shared parts for effects, sounds, area damage and firing patterns. Several kinds
 * repeat the same field names, but each class declares its own copy, sometimes with another type.
 */
#pragma once

#include "core/math/Vector2D.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

using AimAngleLimitList = Vector<SettingsNumberList, MemoryBudgets::Game>;

// The tuning records of the robot kinds. Every robot type holds one of each (RobotSettings) and loads all of
// them from its section, whatever its class; each record's keys carry its kind's prefix. Every key is read
// with the section's own getter: an absent key keeps the field, so a parent section's values stay where
// the robot's own section is silent. Effect texts that are not inline tables clear their effect; the
// overheat effect lists and firing patterns are appended to, not replaced.

class SixPackRobotSettings : public SettingsBase {
public:
    // Filled for robots of other kinds too, so a value here does not show that the robot is a
    // six-pack.
    AreaOfEffectDamageSettings meleeSettings;
    EffectSettings meleeEffect;
    EffectSettings heatingUpEffect;
    // Grows with each section that gives its key: two effects from a parent and one from the
    // robot's own section leave three, the parent's first.
    EffectSettingsList overheatEffects;
    EffectSettings fallingPartsEffect;
    EffectSettings shellCasingsEffect;
    EffectSettings robotSpawnLeftEffect;
    EffectSettings robotSpawnRightEffect;
    EffectSettings enterSpawnStateEffect;
    EffectSettings leaveSpawnStateEffect;
    EffectSettings introEffect;
    SoundEventRef engineSound;
    SoundEventRef spinupSound;
    // A name kept as an HString among the sound events; it plays nothing by itself.
    HString spinupSustainParameterName;
    SoundEventRef stationaryAimSound;
    SoundEventRef spindownSound;
    SoundEventRef meleeAttackSound;
    SoundEventRef meleeChargeSound;
    SoundEventRef enterTurretModeSound;
    SoundEventRef exitTurretModeSound;
    SoundEventRef fireSound;
    SoundEventRef barrelAimingSound;
    SoundEventRef turretRotationSound;
    SoundEventRef robotSpawnSound;
    SoundEventRef enterSpawnStateSound;
    SoundEventRef leaveSpawnStateSound;
    SoundEventRef introSound;
    float stationaryAimTime = 0.0f;
    float gunSpoolUpTime = 0.0f;
    float gunSpoolDownTime = 0.0f;
    float perShotKickBack = 0.0f;
    // The one number in this record that does not start at zero. A section that leaves the key out
    // keeps -1, which can be told apart from a cap written as 0.
    float perShotKickBackCap = -1.0f;
    float overheatCap = 0.0f;
    float overheatDelta = 0.0f;
    float overheatDamagePerSec = 0.0f;
    float cooldownRate = 0.0f;
    float fireTime = 0.0f;
    float minMovementRange = 0.0f;
    float maxMovementRange = 0.0f;
    float meleeChargeTime = 0.0f;
    float meleeCooldownTime = 0.0f;
    // The four chances from here to hazardChance are inherited one by one. With 0.25 for each in
    // the parent and 0.5 for moveChance in the child, they add up to 1.25, so a child that changes
    // one should usually write all four.
    float stayAndRetargetChance = 0.0f;
    float stayAndKeepTargetChance = 0.0f;
    float moveChance = 0.0f;
    float hazardChance = 0.0f;
    // A list here and in the blimp's record, but a single float in those of the suppressor,
    // driller and turret. Code shared between the kinds cannot treat the field alike.
    SettingsNumberList maxAimDelta;
    float spawnRampUpTime = 0.0f;
    float spawnTime = 0.0f;
    float spawnCoolDownTime = 0.0f;
    float spawnProcessBeginDuration = 0.0f;
    float rangedAttackNearCap = 0.0f;
    float rangedAttackEndCap = 0.0f;
    // This list, maxAimDelta, mirrorAnimAimAngle and aimAngleLimits are declared apart and their
    // lengths are not tied together. Code that walks them with one index has to check the size of
    // each.
    SettingsTextList aimAngleBasisBoneNames;
    SettingsFlagList mirrorAnimAimAngle;
    // Has no initializer here, unlike the floats around it, so its starting value is whatever
    // Vector2D's default constructor gives.
    Vector2D movementRangeFromSpawn;
    // Starts true: a robot whose sections are silent has this flag set, and only a written false
    // clears it.
    bool meleeEnabled = true;
    float chanceToPickRandomTarget = 0.0f;
    // Only the name is held in this record, not the values of the section it names.
    String spawnUserPropSectionName;
    float introDuration = 0.0f;
    String leftSpawnBone;
    String rightSpawnBone;
    Vector3D spawnedRobotInitialVelocity;
    // A list of number lists, so one entry may hold more numbers than the next. Check the inner
    // size as well as the outer one before indexing.
    AimAngleLimitList aimAngleLimits;
    String aimAngleAnimParamBase;
    String animRequestOnFireParamBase;
    // The three state name lists from here on are separate lists; changing the one for firing
    // leaves the two for left and right spawns alone.
    SettingsTextList animRequestOnFireStateNames;
    SettingsTextList animOnSpawnLeftRequestStateNames;
    SettingsTextList animOnSpawnRightRequestStateNames;

    // Reads every key of the record from the robot's section; an absent key keeps its field.
    void Load(const IniSection& section);
};

// Repeats many of the six-pack's fields in a type of its own; the two share only the SettingsBase
// base, so a field added to one does not appear in the other. It has one spawn effect where the
// six-pack has a left and a right one, and aimTime where the six-pack, suppressor and turret have
// stationaryAimTime.
class BlimpRobotSettings : public SettingsBase {
public:
    AreaOfEffectDamageSettings meleeSettings;
    EffectSettings meleeEffect;
    EffectSettings heatingUpEffect;
    // Added to by each section that gives the key, so a child can extend a parent's list but
    // cannot shorten it by writing its own.
    EffectSettingsList overheatEffects;
    EffectSettings fallingPartsEffect;
    EffectSettings shellCasingsEffect;
    EffectSettings robotSpawnEffect;
    EffectSettings enterSpawnStateEffect;
    EffectSettings leaveSpawnStateEffect;
    EffectSettings introEffect;
    SoundEventRef engineSound;
    SoundEventRef spinupSound;
    HString spinupSustainParameterName;
    SoundEventRef stationaryAimSound;
    SoundEventRef spindownSound;
    SoundEventRef meleeAttackSound;
    SoundEventRef meleeChargeSound;
    SoundEventRef enterTurretModeSound;
    SoundEventRef exitTurretModeSound;
    SoundEventRef fireSound;
    SoundEventRef barrelAimingSound;
    SoundEventRef turretRotationSound;
    SoundEventRef robotSpawnSound;
    SoundEventRef enterSpawnStateSound;
    SoundEventRef leaveSpawnStateSound;
    SoundEventRef introSound;
    float aimTime = 0.0f;
    float gunSpoolUpTime = 0.0f;
    float gunSpoolDownTime = 0.0f;
    float perShotKickBack = 0.0f;
    // Below zero until a section writes it, so a test against 0 can separate an unset cap from a
    // written one.
    float perShotKickBackCap = -1.0f;
    float overheatCap = 0.0f;
    float overheatDelta = 0.0f;
    float overheatDamagePerSec = 0.0f;
    float cooldownRate = 0.0f;
    float fireTime = 0.0f;
    float minMovementRange = 0.0f;
    float maxMovementRange = 0.0f;
    float meleeChargeTime = 0.0f;
    float meleeCooldownTime = 0.0f;
    float stayAndRetargetChance = 0.0f;
    float stayAndKeepTargetChance = 0.0f;
    float moveChance = 0.0f;
    float hazardChance = 0.0f;
    // One number per list entry, as in the six-pack's record; size it against
    // aimAngleBasisBoneNames before pairing the two.
    SettingsNumberList maxAimDelta;
    float spawnRampUpTime = 0.0f;
    float spawnTime = 0.0f;
    float holdRobotTime = 0.0f;
    float rangedAttackNearCap = 0.0f;
    float rangedAttackEndCap = 0.0f;
    SettingsTextList aimAngleBasisBoneNames;
    Vector2D movementRangeFromSpawn;
    // Set unless a section writes false, as for the six-pack and the suppressor; the driller and
    // turret records have no such flag.
    bool meleeEnabled = true;
    float chanceToPickRandomTarget = 0.0f;
    String spawnUserPropSectionName;
    float introDuration = 0.0f;
    // Uses the same list of lists as the six-pack, but there is no mirror flag list here to go
    // with it.
    AimAngleLimitList aimAngleLimits;
    String aimAngleAnimParamBase;

    // Reads every key of the record from the robot's section; an absent key keeps its field.
    void Load(const IniSection& section);
};

// Close to the six-pack's record without the spawn state, spawned robot and intro fields. Where
// the six-pack and the blimp hold lists, it holds one value: a single maxAimDelta and a single
// basis bone name.
class SuppressorRobotSettings : public SettingsBase {
public:
    AreaOfEffectDamageSettings meleeSettings;
    EffectSettings meleeEffect;
    EffectSettings heatingUpEffect;
    EffectSettingsList overheatEffects;
    EffectSettings fallingPartsEffect;
    EffectSettings shellCasingsEffect;
    SoundEventRef engineSound;
    SoundEventRef spinupSound;
    HString spinupSustainParameterName;
    SoundEventRef stationaryAimSound;
    SoundEventRef spindownSound;
    SoundEventRef meleeAttackSound;
    SoundEventRef meleeChargeSound;
    SoundEventRef enterTurretModeSound;
    SoundEventRef exitTurretModeSound;
    SoundEventRef fireSound;
    SoundEventRef barrelAimingSound;
    SoundEventRef turretRotationSound;
    float stationaryAimTime = 0.0f;
    float gunSpoolUpTime = 0.0f;
    float gunSpoolDownTime = 0.0f;
    float perShotKickBack = 0.0f;
    // Keeps the same -1 start as the other kinds that have this cap.
    float perShotKickBackCap = -1.0f;
    float overheatCap = 0.0f;
    float overheatDelta = 0.0f;
    float overheatDamagePerSec = 0.0f;
    float cooldownRate = 0.0f;
    float fireTime = 0.0f;
    float minMovementRange = 0.0f;
    float maxMovementRange = 0.0f;
    float meleeChargeTime = 0.0f;
    float meleeCooldownTime = 0.0f;
    float stayAndRetargetChance = 0.0f;
    float stayAndKeepTargetChance = 0.0f;
    float moveChance = 0.0f;
    float hazardChance = 0.0f;
    // A single float, so a text that lists several deltas for a six-pack does not fit this field.
    float maxAimDelta = 0.0f;
    float rangedAttackNearCap = 0.0f;
    float rangedAttackEndCap = 0.0f;
    String aimAngleBasisBoneName;
    Vector2D movementRangeFromSpawn;
    bool meleeEnabled = true;
    float chanceToPickRandomTarget = 0.0f;

    // Reads every key of the record from the robot's section; an absent key keeps its field.
    void Load(const IniSection& section);
};

// Built around a cycle of emerging, firing and retracting, with a time for each stage and for the
// pauses between them. It has none of the overheat, spool time or movement chance fields of the
// six-pack, and it is the one record here that holds firing patterns.
class DrillerRobotSettings : public SettingsBase {
public:
    EffectSettings fallingPartsEffect;
    EffectSettings shellCasingsEffect;
    EffectSettings patrollingEffect;
    EffectSettings emergeEffect;
    EffectSettings emergeStayEffect;
    EffectSettings retractEffect;
    EffectSettings meleeAttackEffect;
    SoundEventRef engineSound;
    SoundEventRef spinupSound;
    HString spinupSustainParameterName;
    SoundEventRef stationaryAimSound;
    SoundEventRef spindownSound;
    SoundEventRef fireSound;
    SoundEventRef barrelAimingSound;
    SoundEventRef turretRotationSound;
    SoundEventRef meleeAttackSound;
    SoundEventRef undergroundSound;
    SoundEventRef aboveGroundSound;
    SoundEventRef emergeSound;
    SoundEventRef retractSound;
    float emergeTime = 0.0f;
    float emergeEnablePlayerCollisionTime = 0.0f;
    float postEmergePauseTime = 0.0f;
    float preRetractPauseTime = 0.0f;
    float postFirePauseTime = 0.0f;
    float retractTime = 0.0f;
    float perShotKickBack = 0.0f;
    float perShotKickBackCap = -1.0f;
    float patrolTime = 0.0f;
    float fireTime = 0.0f;
    float minMovementRange = 0.0f;
    float maxMovementRange = 0.0f;
    float maxAimDelta = 0.0f;
    float rangedAttackNearCap = 0.0f;
    float rangedAttackEndCap = 0.0f;
    String aimAngleBasisBoneName;
    String animRequestOnFireName;
    SettingsTextList animStateNamesForRequestOnFire;
    Vector2D movementRangeFromSpawn;
    float chanceToPickRandomTarget = 0.0f;
    // Starts at 1 rather than 0, so a driller whose sections leave the key out still has one
    // round. Being unsigned, it cannot hold a negative count.
    std::uint32_t roundsOfFiringPerEmergence = 1u;
    float postEmergePauseEmergeEffectTime = 0.0f;
    float postRetractUnPauseEmergeEffectTime = 0.0f;
    // Loading a pattern appends its points. If a parent gives three points and the child two, the
    // result has five, the parent's at indexes 0 to 2 and the child's at 3 and 4, while the
    // pattern's flags take the child's values where it writes them.
    RobotFiringSettings leftFiringPattern;
    // Separate from the left pattern in points and flags alike, so the two sides may differ in
    // length.
    RobotFiringSettings rightFiringPattern;
    // The same type as the other kinds' meleeSettings under another member name, so code that
    // handles melee for several kinds needs a case for it.
    AreaOfEffectDamageSettings meleeDamageSettings;
    float meleeRampUpTime = 0.0f;
    float meleeAttackTime = 0.0f;
    float meleeCoolDownTime = 0.0f;

    // Reads every key of the record from the robot's section; an absent key keeps its field.
    void Load(const IniSection& section);
};

// Holds no melee and no movement range fields. It keeps the heating, overheat and spool group that
// the six-pack, blimp and suppressor also have.
class TurretRobotSettings : public SettingsBase {
public:
    EffectSettings heatingUpEffect;
    EffectSettingsList overheatEffects;
    EffectSettings fallingPartsEffect;
    EffectSettings shellCasingsEffect;
    SoundEventRef engineSound;
    SoundEventRef spinupSound;
    HString spinupSustainParameterName;
    SoundEventRef stationaryAimSound;
    SoundEventRef spindownSound;
    SoundEventRef fireSound;
    SoundEventRef barrelAimingSound;
    float stationaryAimTime = 0.0f;
    float gunSpoolUpTime = 0.0f;
    float gunSpoolDownTime = 0.0f;
    float perShotKickBack = 0.0f;
    float perShotKickBackCap = -1.0f;
    float overheatCap = 0.0f;
    float overheatDelta = 0.0f;
    float overheatDamagePerSec = 0.0f;
    float cooldownRate = 0.0f;
    float fireTime = 0.0f;
    // Two chances take the place of the four in the six-pack, blimp and suppressor records; there
    // is none for moving.
    float retargetChance = 0.0f;
    float keepTargetChance = 0.0f;
    float maxAimDelta = 0.0f;
    float rangedAttackNearCap = 0.0f;
    float rangedAttackEndCap = 0.0f;
    String aimAngleBasisBoneName;
    float chanceToPickRandomTarget = 0.0f;
    String onFireMorphemeParentStateName;
    // Starts true, while invincible below starts false, so a section has to write a key only to
    // depart from that pair.
    bool playOnFireAnimation = true;
    bool invincible = false;

    // Reads every key of the record from the robot's section; an absent key keeps its field.
    void Load(const IniSection& section);
};

// The smallest of the records: one sound and two flags, which start as a shown health bar and a
// robot that is not invincible.
class OverlordRobotSettings : public SettingsBase {
public:
    SoundEventRef engineSound;
    bool showHealthBar = true;
    bool invincible = false;

    // Reads every key of the record from the robot's section; an absent key keeps its field.
    void Load(const IniSection& section);
};

// Organised by what the robot is doing (aiming, firing, chasing, swiping, grabbing, throwing,
// blocking), each with its own durations, distances, sounds or effects. It shares few field names
// with the other kinds and has neither the overheat nor the spool fields.
class GorillaRobotSettings : public SettingsBase {
public:
    EffectSettings meleeSwipeEffect;
    SoundEventRef meleeSwipeSound;
    EffectSettings meleeGrabEffect;
    SoundEventRef meleeGrabStartSound;
    SoundEventRef meleeGrabSound;
    EffectSettings meleeThrowEffect;
    SoundEventRef meleeThrowSound;
    SoundEventRef alertedSoundEvent;
    SoundEventRef angeredSoundEvent;
    SoundEventRef chaseSoundEvent;
    SoundEventRef aimSoundEvent;
    SoundEventRef shieldHitSoundEvent;
    // Three shooting probabilities but two boundaries: only the medium and the short range have a
    // distance of their own.
    float longRangeShootProb = 0.0f;
    float mediumRangeBoundaryXDistance = 0.0f;
    float mediumRangeShootProb = 0.0f;
    float shortRangeBoundaryXDistance = 0.0f;
    float shortRangeShootProb = 0.0f;
    float angeredAnimInsteadOfChaseProb = 0.0f;
    float patrolXRange = 0.0f;
    float maxDiffFromFloorNormalToJump = 0.0f;
    float aggroZDistToAlwaysShoot = 0.0f;
    float maxXDistFromAggroToMoveToFire = 0.0f;
    EffectSettings chaseParticleEffect;
    EffectSettings exhaustParticleEffect;
    EffectSettings shieldHitEffect;
    EffectSettings grabFailedParticleEffect;
    float grabFailedParticleEffectDelay = 0.0f;
    float aimDuration = 0.0f;
    float fireDuration = 0.0f;
    float fireCooldownDuration = 0.0f;
    float meleeChaseDuration = 0.0f;
    float meleeGrabDuration = 0.0f;
    float meleeThrowDuration = 0.0f;
    float meleeGrabFailedDuration = 0.0f;
    float meleeSwipeDuration = 0.0f;
    float meleeCooldownDuration = 0.0f;
    float blockTookDamageDuration = 0.0f;
    float blockWhileFiringDuration = 0.0f;
    float blockWhileFiringCooldownDuration = 0.0f;
    float angeredAnimDuration = 0.0f;
    float blockSpeedRatio = 0.0f;
    float blockCooldownDuration = 0.0f;
    String onFireMorphemeReqestName;
    String onFireMorphemeParentStateName;
    String aimAngleBasisBoneName;
    String animTransitionHit;
    String animStateMachineHit;
    // The ellipse is set by an offset along X and a length along X and along Z; there is no offset
    // along Z. All three start at 0, so without keys it has no extent.
    float aggroEllipseCenterXOffset = 0.0f;
    float aggroEllipseXAxisLen = 0.0f;
    float aggroEllipseZAxisLen = 0.0f;
    String meleePlayerBone;
    float meleeSwipeDistanceX = 0.0f;
    float meleeSwipeDistanceZ = 0.0f;
    float playerBoneSwipeDist = 0.0f;
    float meleeGrabDistanceX = 0.0f;
    float meleeGrabDistanceZ = 0.0f;
    float meleeGrabMoveDistanceX = 0.0f;
    float meleeGrabMaxSpeed = 0.0f;
    float playerBoneGrabDist = 0.0f;
    float grabPlayerAttachDelay = 0.0f;
    float meleeGrabPlayerDamage = 0.0f;
    // The offsets and the release velocity have no initializer here and start as Vector3D's
    // default constructor leaves them.
    Vector3D grabPlayerRotationOffset;
    Vector3D grabPlayerTranslationOffset;
    float meleeThrowReleaseDuration = 0.0f;
    Vector3D meleeThrowReleaseVelocity;
    Vector3D meleeThrowReleaseOffset;
    bool onlyKnockedBackBySlide = false;
    float minTargetChangeTime = 0.0f;
    bool playOnFireAnimation = true;

    // Reads every key of the record from the robot's section; an absent key keeps its field.
    void Load(const IniSection& section);
};

} // namespace Kestrum
