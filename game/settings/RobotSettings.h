#pragma once

#include "game/settings/AttachmentSettings.h"
#include "game/settings/FatboyRobotSettings.h"
#include "game/settings/HordeRobotSettings.h"
#include "game/settings/RobotDamageSettings.h"
#include "game/settings/RobotDifficultySettings.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/RobotKindSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class IniFile;
class LevelSettings;

using RobotFiringSettingsList = Vector<RobotFiringSettings, MemoryBudgets::Game>;
using AttachedObjectSettingsList = Vector<AttachedObjectSettings, MemoryBudgets::Game>;
using AttachedRobotSettingsList = Vector<AttachedRobotSettings, MemoryBudgets::Game>;
using RobotDifficultyList = Vector<RobotDifficultySettings, MemoryBudgets::Game>;
using NameVector = Vector<HString, MemoryBudgets::Game>;

// One robot type: a file of "Robots" holding a section of the type's name. A section may name a parent in
// "InheritsFrom"; the chain is read root first into the same record, each level overriding key by key (a
// list key replaces the list; death effects and the Fatboy's smoke effects are appended). Every type holds
// one record of every robot kind, its damage record, firing patterns and three difficulty rows.
class RobotSettings : public SettingsBase {
public:
    // "InheritsFrom" chains longer than this are cut, with a message, so a chain that loops ends.
    static constexpr std::uint32_t MaxInheritanceDepth = 32;
    // Robot-behaviour kinds, each with a carried-by attachment.
    static constexpr std::uint32_t BehaviorKindCount = 11;
    static constexpr std::uint32_t DifficultyCount = 3;

    // Identity, class and state.
    String robotClass;
    String behavior;
    String initialState;
    bool isElite = false;
    String rpgPickupName;

    // Movement.
    float maxSpeed = 0.0f;
    float minSpeed = -1.0f;
    float maxAirSpeed = 0.0f;
    float maxRampUpDegrees = 0.0f;
    float maxRampDownDegrees = 0.0f;
    float maxStepHeight = 50.0f;
    float outsideKillboxSuicideSeconds = -1.0f;
    float movementTime = 0.0f;
    float ledgeHeight = 0.1f;
    bool turnAroundAtLedge = false;
    float turnAroundRate = 0.0f;
    float turnAroundDuration = 1.0f;
    float maxMoveTime = 2.0f;
    bool canMove = true;
    float groundCheckDistance = 10.0f;
    float jumpVelocity = 0.0f;
    float jumpCooldown = 0.0f;
    float jumpPrepTime = 0.0f;
    float airAcceleration = 0.0f;
    float curveDecelPercent = 0.0f;
    float minAirSpeed = 0.0f;
    float airDecelDistance = 0.0f;
    bool useGravity = true;
    bool rotationSpecifiedBySpawnerRotation = false;
    float slowDownEffectMultiplier = 1.0f;

    // Collision and contact.
    bool canTakeDamageFromRobots = true;
    bool collidesWithPlayer = true;
    bool disableCollision = false;
    bool canStandOn = false;
    Vector3D playerCollidedKnockbackVelocity;
    float aerialCollideSpeedMultiplier = 2.0f;
    float aerialCollideDamage = 0.0f;
    bool canBeKilledByHardCap = true;
    String complexCollisionNoStickyBoneName;

    // Model, textures and damage numbers.
    FilePath mesh;
    FilePath ragdollMesh;
    FilePath deadMesh;
    FilePath animation;
    float cameraExplodedBitSpeedMultiplier = 5.0f;
    float hitEffectDuration = 0.0f;
    Vector3D hitEffectColor;
    FilePath aggroTexture;
    FilePath calmTexture;
    FilePath deadTexture;
    FilePath corpseTexture;
    FilePath damagedTexture;
    FilePath aggroTextureEmissive;
    FilePath calmTextureEmissive;
    FilePath deadTextureEmissive;
    FilePath corpseTextureEmissive;
    FilePath damagedTextureEmissive;
    Vector3D meshOffset;
    Vector3D scale{1.0f, 1.0f, 1.0f};
    float damageNumberScale = 1.0f;
    Vector3D damageNumberOffset;
    std::uint32_t damageNumberColorCrit = 0xFFFFFFFFu;
    std::uint32_t damageNumberColorNoCrit = 0xFFFFFFFFu;

    // Animation states and requests.
    String animStateMachineBeingJuggledName{"GroundRobotStateMachine|GroundRobotNormal|BeingJuggled"};
    String animStateMachineParentName{"GroundRobotStateMachine|GroundRobotNormal"};
    String animStateMachineHitReactionName{"GroundRobotStateMachine|GroundRobotNormal|HitReaction"};
    String animStateMachineNormalBehaviorName{"GroundRobotStateMachine|GroundRobotNormal|NormalBehavior"};
    String animParamCFMEndStateName{"GroundRobotStateMachine|GroundRobotNormal"};
    String animParamCFMEndNodeName{"GroundRobotStateMachine"};
    String animStateMachineExpelCartridge;
    String animRequestExpelCartridge;
    String animStateMachineShootRequestName;
    String animStateMachineDeathName;
    String animRequestOnHitParentStateName;
    String animRequestOnHitName;
    String animRequestOnFireName;
    SettingsTextList animRequestOnFireParentStateNames;

    // Weapons and firing.
    NameVector weapons;
    Vector3D weaponSocket;
    float shootingAnimationLengthSeconds = 0.0f;
    // 0 or less: no rounds at all (reported as the kind is read).
    std::int32_t roundsPerMinute = 240;
    std::int32_t numBurstFireShots = 0;
    float secondsBetweenBursts = 2.0f;
    float secondsPreparingForBurst = 0.5f;
    float idealShootingDistance = 1000.0f;
    float idealShootingDistanceRadius = 200.0f;
    SettingsNumberList validShootAngles;
    bool shootAtAnyAngle = false;
    float maxKick = 0.0f;
    FilePath shellMeshFilename;
    float shellLifetime = 0.0f;
    float shellEjectTime = 0.0f;
    float shellEjectVelocity = 0.0f;
    float burstCooldown = 0.0f;
    float burstRefire = 0.0f;
    std::int32_t roundsPerBurst = 1;
    float aimDuration = 1.0f;
    bool outdatedHoverbotAimSupport = false;
    RobotFiringSettingsList firingPatterns;

    // Aggression and attack.
    float aggroRadius = 0.0f;
    float deaggroRadius = 1.0f;
    float maxAggroSpeed = 0.0f;
    float minAggroSpeed = -1.0f;
    float aggroAcceleration = 0.0f;
    float calmAccelerationDistance = 100.0f;
    float calmDecelerationDistance = 100.0f;
    float aggroAccelerationDistance = 100.0f;
    float aggroDecelerationDistance = 100.0f;
    float enemyDetectionRangeHorizontal = 50.0f;
    float enemyDetectionRangeVertical = 50.0f;
    float preAttackStopDistance = 50.0f;
    float preAttackTime = 2.0f;
    float attackStartSpeed = 500.0f;
    float attackEndSpeed = 1000.0f;
    float attackDistance = 400.0f;
    float attackDuration = 1.0f;
    float attackRecoveryTime = 1.5f;
    float attackAngle1 = 45.0f;
    float attackAngle2 = -45.0f;
    float attackHitLength = 100.0f;
    Vector3D attackVictimKnockBack;
    float attackVictimKnockBackInAirModifier = 1.0f;
    float maxSplineAttackDist = 3.0f;
    float flyerAttackCooldown = 0.0f;

    // Flying.
    float flyerVolumeChangeDirectionTime = 0.0f;
    float flyerVolumeMaxAngleChange = 0.0f;
    float flyerVolumeMinAngleChange = 0.0f;
    float flyerVolumeAngleChangeTime = 0.0f;
    float flyerAggroVolumePct = 0.0f;
    float flyerAggroVolumeMovementTimerMin = 0.0f;
    float flyerAggroVolumeMovementTimerMax = 0.0f;
    float flyerPatrollingVolumeMovementTimerMin = 0.0f;
    float flyerPatrollingVolumeMovementTimerMax = 0.0f;
    float flyerLoopingSplinePatrollingTimerMin = 0.0f;
    float flyerLoopingSplinePatrollingTimerMax = 0.0f;

    // Sounds.
    SoundEventRef aggroSoundEvent;
    SoundEventRef attackHitSoundEvent;
    SoundEventRef attackSoundEvent;
    SoundEventRef catapultSoundEvent;
    SoundEventRef ragdollSoundEvent;
    SoundEventRef explosionSoundEvent;
    SoundEventRef idleSoundEvent;
    SoundEventRef juggledSoundLoopEvent;
    HString juggledSoundLoopParameterName;
    SoundEventRef jumpSoundEvent;
    SoundEventRef landedSoundEvent;
    SoundEventRef movementSoundLoopEvent;
    HString movementSoundLoopParameterName;

    // Effects.
    EffectSettings prepareToAttackEffect;
    EffectSettings hitWallEffect;
    EffectSettings ragdollEffect;
    EffectSettings explosionEffect;
    AttachedLightSettings explosionLight;
    EffectSettings jetEffect;
    EffectSettings smokeEffect;
    EffectSettings shootEffect;
    EffectSettings runningEffect;

    // Explosion and corpse.
    float explosionMinAcc = 75000.0f;
    float explosionMaxAcc = 150000.0f;
    float explosionMinSpin = 1000.0f;
    float explosionMaxSpin = 1000.0f;
    float explosionAtCameraAcc = 200000.0f;
    AreaOfEffectDamageSettings explosionSettings;
    Vector3D suicideRocketCorpseAcceleration;
    float suicideRocketCorpseMaxSpeed = 0.0f;
    float suicideRocketMaxAngularAccel = 0.0f;

    // Drops and rewards.
    float pickupDropProbability = 0.0f;
    HString pickupDropList;
    float pickupDropProbabilityMultipliers[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Vector3D pickupDropVelocity;
    Vector3D nutPickupMaxInitialVelocity{500.0f, 0.0f, 500.0f};
    Vector3D nutPickupMinInitialVelocity;
    float nutActivationDelay = 0.0f;
    float chanceToDropRPGItems = 0.0f;

    // Attachments and nested records.
    AttachedObjectSettingsList attachedObjects;
    AttachedObjectSettings fuelTank;
    AttachedObjectSettings shield;
    AttachedObjectSettingsList carriedByAttachments;
    AttachedRobotSettingsList attachedRobots;
    FootstepSettings footsteps;
    AnimTriggeredEventSettings triggeredEvents;

    SuppressorRobotSettings suppressor;
    GorillaRobotSettings gorilla;
    FatboyRobotSettings fatboy;
    SixPackRobotSettings sixPack;
    BlimpRobotSettings blimp;
    HordeRobotSettings horde;
    TurretRobotSettings turret;
    DrillerRobotSettings driller;
    OverlordRobotSettings overlord;
    RobotDamageSettings damage;

    RobotDifficultyList difficultyRows;

    // The section of the file named sectionName, with its "InheritsFrom" parents looked for in the same file
    // first and then in their own files. False without the section. The file's messages call it
    // "Robots\\" + sectionName + ".ini", the name of the type's own file.
    bool Load(const IniFile& file, const String& sectionName, const LevelSettings* tables = nullptr);
    // The type's own file, "Robots\\" and the type name, holding a section of that name, with its parents
    // from their own files; the difficulty rows from the master settings object's tables when given. False
    // when the type's own file or section is missing.
    bool Load(const String& typeName, const LevelSettings* tables = nullptr);

    // Three rows, rows of an ancestor kept, then every cell of the type's own name from the robot tables.
    void LoadDifficultySettings(const LevelSettings& tables);
    // The row of a difficulty; one shared row of defaults past the rows.
    const RobotDifficultySettings& GetDifficultySettings(std::uint32_t difficulty) const;
    // The drop probability for a player count limited to one to four.
    float GetPickupDropProbability(std::int32_t playerCount) const;
    // Whether any level of the chain found a health cell in "robots.csv".
    bool HasDifficultyRows() const { return m_healthCellsFound > 0; }

    // The carried-by key of a behaviour kind, "CarriedBy%sAttachmentSetting".
    static const char* GetBehaviorKindName(std::uint32_t kind);

private:
    // The keys of one section of the chain; a number out of its key's range is named with the file and not read.
    void LoadSection(const IniSection& section, const String& fileName);
    void LoadDerivedValues(const IniSection& section);
    void LoadLists(const IniSection& section);

    std::uint32_t m_healthCellsFound = 0;
};

// Whether a robot behaviour goes by that name. The robot layer sets it as it registers its behaviours; a robot
// type whose "Behavior" names none is then reported as its settings load. Unset, no name is checked.
using RobotBehaviorNameCheck = bool (*)(const String& name);
void SetRobotBehaviorNameCheck(RobotBehaviorNameCheck check);

// One line per robot type of the master settings object: its health per difficulty for one to four players.
void LogRobotHealth(const LevelSettings& settings);

} // namespace Kestrum
