/*
 * Holds the tunable values of the player character as plain public fields that other code reads
 * directly. The member initialisers supply the defaults, so a record whose section is absent still
 * carries them. Load is the one public way to fill a record; private readers handle the weapons,
 * the melee states and the buff effects. Some fields hold a converted form of the file's value, so
 * code that writes such a field directly must store the converted form as well. Melee states are
 * held by pointer in a small owning list, whose deep copies let a whole record be copied by value.
 */
#pragma once

#include "core/containers/Vector.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

// Load takes the file by reference, so this header does not need the full definition.
class IniFile;

// The four timed buffs, in this order.
enum BuffType : std::uint32_t { BuffCrit = 0, BuffSpeed = 1, BuffMeleeDamage = 2, BuffMeleeCooldownAndEnergy = 3 };
// Sizes the buffEffects array and doubles as the "no match" result of BuffTypeFromString. As an
// index it is one past the last element, so test for it before indexing. A new buff type must take
// the next value, 4, and raise this to 5; a gap in the values would break the indexing.
constexpr std::uint32_t BuffTypeCount = 4;

// "Crit", "Speed", "MeleeDamage", "MeleeCooldownAndEnergy"; "UnknownBuffType" for any other value.
const char* BuffTypeToString(std::uint32_t type);
// The type whose name equals the text exactly; BuffTypeCount when none does.
std::uint32_t BuffTypeFromString(const String& text);

// One melee attack of the player's chain, read from keys numbered with its index ("MeleeDamage0", ...).
class PlayerMeleeState : public SettingsBase {
public:
    float duration = 0.0f;
    float durationAtFullExtent = 0.0f;
    float damage = 0.0f;
    float energyCost = 0.0f;
    Vector3D extents;
    Vector3D offset;
    Vector3D knockBack;
    EffectSettings attackEffectLeft;
    EffectSettings attackEffectRight;

    void Load(const IniSection& section, std::int32_t index);
};

// The melee states a player settings record owns, allocated under the "Game" budget; copies are deep.
class PlayerMeleeStateList {
public:
    // Must be spelled out: declaring the copy constructor suppresses the implicit default
    // constructor, and PlayerSettings default-constructs its list.
    PlayerMeleeStateList() = default;
    // The implicit copy would copy the pointers only, leaving two lists that own the same states
    // and two destructors that clear them.
    PlayerMeleeStateList(const PlayerMeleeStateList& other);
    // The states held before the assignment belong to this list, so references obtained from it
    // earlier must not be used afterwards. With the copy operations and destructor declared, no
    // implicit move exists: assigning from a temporary list also comes through here and copies.
    PlayerMeleeStateList& operator=(const PlayerMeleeStateList& other);
    ~PlayerMeleeStateList() { Clear(); }

    std::uint32_t GetSize() const { return m_states.GetSize(); }
    // Dereferences the stored pointer without a check of its own, so the index must be below
    // GetSize() and a null state must not be pushed. The reference points into a state the list
    // owns and ends with it, on Clear, assignment or destruction.
    const PlayerMeleeState& operator[](std::uint32_t index) const { return *m_states[index]; }
    // Takes ownership.
    void PushBack(PlayerMeleeState* state) { m_states.PushBack(state); }
    // Also run by the destructor, so it has to cope with a list that is already empty. It ends the
    // life of the states, not just their entries.
    void Clear();

private:
    // Holds pointers rather than objects, so when the vector grows only the pointers move and a
    // reference to a state survives a later PushBack.
    Vector<PlayerMeleeState*, MemoryBudgets::Game> m_states;
};

// The effects and sounds of one buff type, read from keys of its name and a suffix ("Crit_ExpireSound").
struct PlayerBuffEffects {
    EffectSettings durationEffect;
    EffectSettings runningOutEffect;
    EffectSettings expireEffect;
    SoundEventRef durationSound;
    SoundEventRef runningOutSound;
    SoundEventRef expireSound;
    // The default lies below zero, so a value that was not set can be told from a time of 0.
    float timeBeforeEndToPlayRunningOutEffects = -1.0f;
};

// The tuning of the player character, from the "Player" section of the player settings file. Percent values
// are stored as ratios, colours clamped to [0, 1], the experience radius squared and the scale clamped to
// [0.1, 10]; weapon names are interned in lower case. The record owns its melee states.
class PlayerSettings : public SettingsBase {
public:
    float maxWalkableGroundAngleDegrees = 45.0f;
    float maxStepHeight = 1.0f;
    // The three speed limits start at 0, so a record that found no section has no usable running
    // speed, unlike health or gravity, which have working defaults.
    float maxHorizontalSpeed = 0.0f;
    float maxBackwardsHorizontalSpeed = 0.0f;
    float maxHorizontalSpeedOnFire = 0.0f;
    float minAngleFromVertical = 0.0f;
    float jumpApexDistanceThreshold = 0.0f;
    float jumpHeight = 0.0f;
    float jumpVelocityX = 0.0f;
    float doubleJumpHeight = 0.0f;
    float doubleJumpVelocityX = 0.0f;
    bool wallJumpEnabled = true;
    float wallJumpHeight = 0.0f;
    float wallJumpVelocityX = 0.0f;
    float minJumpableWallAngleDegrees = 60.0f;
    float jumpCooldown = 0.0f;
    float jumpDownDeflection = 0.0f;
    EffectSettings jumpEffect;
    EffectSettings doubleJumpEffect;
    // Minimum and maximum start equal, which keeps the range valid though empty; a change to one
    // default should keep the minimum no higher than the maximum.
    float minSlideDashGroundSpeed = 1.0f;
    float maxSlideDashGroundSpeed = 1.0f;
    float maxSlideDashLaunchSpeed = 0.0f;
    float slideDashTime = 0.0f;
    float slideDashDamage = 0.0f;
    float slideDashCooldownTime = 0.0f;
    float slideDashCollisionHeight = 0.0f;
    float knockedOutOfSlideStunDuration = 1.0f;
    bool jumpGetsVelocityFromSlide = false;
    Vector3D slideDashRobotJuggleVelocity = Vector3D(500.0f, 0.0f, 1000.0f);
    Vector3D slideDashStunVelocity;
    bool activateSlideFromShift = false;
    bool leaveSlideDashOnButtonRelease = false;
    bool slideDashWeaponSnap = false;
    EffectSettings slideDashParticleTrailEffect;
    float hangTimeMaxSpeed = 100.0f;
    Vector3D hangTimeAcceleration = Vector3D(5000.0f, 0.0f, 5000.0f);
    float hangTimeDuration = 2.0f;
    float hangTimeExtendDuration = 0.2f;
    std::int32_t hangTimeExtendedMaxCount = 1;
    String shiftHangTimeSprite;
    float hangTimeCoolDownTime = 0.0f;
    float hangTimeDecendDistance = 0.0f;
    float hangTimeFalloffTime = 0.0f;
    float hangTimeFalloffDecendDistance = 0.0f;
    float hangTimeUpwardBumpVelocity = 0.0f;
    bool hangTimeWeaponSnap = true;
    bool hangTimeBumpToStartHeight = true;
    float hangTimeExtraBumpDistance = 0.0f;
    float timeToIdle = 1.0f;
    float animationChangingDirectionTime = 0.1f;
    float groundAcc = 0.0f;
    // Z is the vertical axis and up is positive, hence the negative value here and in
    // bodySlamDownwardAcceleration. The launch and hang-time vectors of this record leave Y at 0
    // by default and act in the X-Z plane.
    Vector3D groundGravity = Vector3D(0.0f, 0.0f, -666.0f);
    float airAcc = 0.0f;
    float groundCoastingFriction = 0.0f;
    float airFriction = 0.0f;
    float groundCheckDistance = 10.0f;
    float wallCheckDistance = 1.0f;
    float minGroundMovementX = 0.0f;
    float health = 100.0f;
    float minTutorialHealthPct = 0.0f;
    float damageCooldown = 0.0f;
    float healthRegenPerSecond = 10.0f;
    float healthRegenDelaySeconds = 3.0f;
    float healthRegenMaxRatio = 1.0f;
    // A fraction, not a percentage: 0.8 of the default health of 100 is 80 points. Storing 80 here
    // would be a hundred times too much.
    float healthPackRestorationRatio = 0.8f;
    std::int32_t healthPackMaxInventory = 3;
    float lowHealthPct = 0.0f;
    float lowHealthAudioCuePct = 0.0f;
    Vector3D lowHealthIconOffset;
    String lowHealthSpriteName;
    EffectSettings usedHealthPackEffect;
    SoundEventRef usedHealthPackSoundEvent;
    bool showDamageNumbersOutsideOfLobby = false;
    EffectSettings spawnEffect;
    float reviveInitiateDistance = 0.0f;
    float reviveInitiaionDelay = 0.0f;
    float reviverDuration = 0.0f;
    float reviveeDuration = 0.0f;
    float reviveHealthRecover = 100.0f;
    float reviveIconYOffset = 180.0f;
    float reviveeInvulnerableAfterRevive = 0.0f;
    bool reviverMustHoldButton = true;
    EffectSettings reviverCompletedEffect;
    String reviveInRangeSpriteName;
    String reviveOutOfRangeSpriteName;
    FilePath mesh;
    FilePath animation;
    float hitEffectDuration = 0.0f;
    Vector4D hitEffectColor;
    Vector4D invulnerabilityEffectColor;
    Vector4D healthIndicatorColor;
    float defaultStunDuration = 0.0f;
    float damagedKnockbackVelocity = 0.0f;
    float postTeleportStunDuration = 0.0f;
    SoundEventRef bodySlamFallSoundEvent;
    SoundEventRef bodySlamInitiateSoundEvent;
    SoundEventRef bodySlamLandSoundEvent;
    SoundEventRef damageSoundEvent;
    SoundEventRef lowHealthDamageSoundEvent;
    SoundEventRef deathSoundEvent;
    SoundEventRef hangTimeStartSoundEvent;
    SoundEventRef hangTimeStopSoundEvent;
    SoundEventRef hangTimeBeginFallSoundEvent;
    SoundEventRef jumpSoundEvent;
    SoundEventRef landedSoundEvent;
    SoundEventRef lowHealthSoundEvent;
    HString lowHealthSoundParameterName;
    SoundEventRef meleeAttackSoundEvent;
    SoundEventRef meleeDeflectSoundEvent;
    SoundEventRef meleeFailedSoundEvent;
    SoundEventRef meleeImpactSoundEvent;
    SoundEventRef reviveCancelledSoundEvent;
    SoundEventRef reviveInitiatedSoundEvent;
    SoundEventRef reviveCompletedSoundEvent;
    SoundEventRef shiftHangTimeSoundEvent;
    SoundEventRef slideDashEnterSoundEvent;
    SoundEventRef slideDashExitSoundEvent;
    SoundEventRef slideDashLoopSoundEvent;
    SoundEventRef slideDashStunSoundEvent;
    SoundEventRef spawnSoundEvent;
    SoundEventRef weaponSwitchSoundEvent;
    SoundEventRef levelUpSoundEvent;
    SoundEventRef teleportSoundEvent;
    SoundEventRef pendingTeleportSoundEvent;
    EffectSettings levelUpEffect;
    EffectSettings teleportEffect;
    EffectSettings pendingTeleportEffect;
    SoundEventRef useHealthPackFailSoundEvent;
    EffectSettings useHealthPackFailEffect;
    // The four skins are separate members, not an array, so code that picks one by number has to
    // name them one by one. The same holds for the four HUD colours.
    FilePath skinTexture0;
    FilePath skinTexture1;
    FilePath skinTexture2;
    FilePath skinTexture3;
    std::uint32_t upperBodyMaterialID = 0xFFFFFFFFu;
    // HUD colours are kept as text, unlike the Vector4D effect colours and the integer damage
    // number colours, so the three kinds cannot be exchanged without a conversion.
    String hudColor0 = String("blue");
    String hudColor1 = String("red");
    String hudColor2 = String("green");
    String hudColor3 = String("yellow");
    Vector3D meshOffset;
    float damageNumberScale = 1.0f;
    // Critical and ordinary hits share one default colour and look alike until one of the two is
    // changed.
    std::uint32_t damageNumberColorCrit = 0xFFFFFFFFu;
    std::uint32_t damageNumberColorNoCrit = 0xFFFFFFFFu;
    Vector3D damageNumberOffset;
    // The lower-case form matters: GetPlayerWeaponValue uses the name unchanged as the row key of
    // the weapon table, whose rows are named in lower case. Names added by other code should be
    // lowered first.
    Vector<HString, MemoryBudgets::Game> weapons;
    // Not read from the section; the player code's.
    SettingsNumberList weaponValues;
    Vector3D weaponSocket;
    std::uint32_t weaponSnapAngles = 0u;
    bool snapAimToHorizInDeadZone = true;
    bool useCustomAimAngles = false;
    SettingsNumberList customAimAngles;
    SettingsNumberList customAimConeAngles;
    float weaponHolsterSeconds = 0.0f;
    float weaponEquipSeconds = 0.0f;
    // Starts below zero, which keeps the unset state distinct from a delay of 0, an immediate
    // switch.
    float switchToPrimaryWhenOutOfAmmoDelay = -1.0f;
    Vector<HString, MemoryBudgets::Game> defaultLoadout;
    float maxOffScreenTime = 0.0f;
    float flashOffScreenArrowTime = 0.0f;
    bool tacticalStanceWeaponSnap = false;
    // A list, where the slide dash has a single height, so readers must check its size before they
    // index it.
    SettingsNumberList tacticalStanceCollisionHeight;
    float nutGravityVelocity = 1500.0f;
    float nutGravityBaseRange = 250.0f;
    float nutGravityComboBonusRange = 100.0f;
    // Its own copy operations and destructor are what allow PlayerSettings to declare none. A bare
    // vector of pointers here would make copied records share their states.
    PlayerMeleeStateList meleeStates;
    float meleeChainTime = 0.0f;
    float meleeCooldown = 0.0f;
    float meleeEnergyRegenRate = 0.0f;
    float meleeEnergyRegenDelay = 0.0f;
    float meleeEnergyMax = 100.0f;
    bool meleeEnergyDisplayBar = false;
    EffectSettings meleeImpactEffect;
    float targetCursorDamping = 0.0f;
    float targetCursorIgnoreBarrelPosDistance = 0.0f;
    float targetCursorFullBarrelPosDistance = 0.0f;
    Vector3D targetCursorDirectionOffset;
    bool bodySlamEnabled = true;
    float bodySlamHangDuration = 0.0f;
    // About three times the default groundGravity: 2000 against 666 downwards.
    Vector3D bodySlamDownwardAcceleration = Vector3D(0.0f, 0.0f, -2000.0f);
    float bodySlamEnergyCost = 0.0f;
    float bodySlamStunDuration = 0.0f;
    // A signed ratio in spite of the name: half way down is -0.5, not 50 and not 0.5.
    float bodySlamLeftStickPercentDown = -0.5f;
    AreaOfEffectDamageSettings bodySlamDamage;
    EffectSettings bodySlamFallParticleEffect;
    EffectSettings bodySlamLandParticleEffect;
    float idleFidgetTime = 5.0f;
    // Held squared, as every read compares squared distances: 1000 units unless the key says otherwise.
    float maxDistanceToAwardXP = 1000.0f * 1000.0f;
    // Kept per axis, with 1 leaving the size unchanged. The limits belong to loading; a direct
    // write to this field is not clamped.
    Vector3D scale = Vector3D(1.0f, 1.0f, 1.0f);
    FootstepSettings footsteps;
    AnimTriggeredEventSettings triggeredEvent;
    EffectSettings onFireEffect;
    EffectSettings projectileHitEffect;
    EffectSettings meleeHitEffect;
    EffectSettings explosionHitEffect;
    EffectSettings worldDamageHitEffect;
    String attachBoneToRobot;
    // From here to animParamAimingBackwards the fields are names used by the animation data. The
    // record stores only the text and does not check that such a parameter, transition or state
    // machine exists.
    String animParamAimAngle;
    String animParamMovementSpeed;
    String animParamIsInIdle;
    String animParamIsInJump;
    String animParamIsInJumpApex;
    String animParamIsInDoubleJump;
    String animParamIsMovingUp;
    String animParamIsFiring;
    String animParamIsTouchingFloor;
    String animParamIsInHangTime;
    String animParamIsInTacStance;
    String animParamIsHeldByRobot;
    String animParamIsReloading;
    String animParamReloadSpeed;
    String animParamIsInDash;
    String animParamIsInBodySlam;
    String animParamIsStunned;
    String animParamIsPostTeleport;
    String animParamIsDead;
    String animParamIsInRevive;
    String animParamReviverDuration;
    String animParamReviveeDuration;
    String animParamIsInMelee;
    String animParamMeleeAttackNumber;
    String animParamMeleeAttackDuration;
    String animTransitionFired;
    String animParamWeaponSize;
    String animTransitionFidget;
    String animParamIdleTimer;
    String animStateMachineWalkingLowerBody;
    String animStateMachineWalkingUpperBody;
    String animTransitionOutOfAmmo;
    String animTransitionHolsterWeapon;
    String animTransitionEquipWeapon;
    String animParamFacingLeft;
    String animStateMachineRecoil;
    // Goes with animStateMachineRecoil. The out-of-ammo and walking state machines have mirrored
    // partners too, so a renamed state machine usually means changing two fields.
    String animStateMachineRecoilMirrored;
    String animStateMachineOutOfAmmo;
    String animStateMachineOutOfAmmoMirrored;
    String animStateMachineWalkingLowerBodyMirrored;
    String animStateMachineWalkingUpperBodyMirrored;
    String animParamStunAnimationNumber;
    String animParamAimingBackwards;
    // Indexed by BuffType, so buffEffects[BuffMeleeDamage] is element 2. Reordering the
    // enumerators moves the entries with them.
    PlayerBuffEffects buffEffects[BuffTypeCount];
    bool useMetaMap = false;
    float dropThroughCooldownTime = 0.25f;

    // Reads the "Player" section (nothing without it), then reloads the player level and experience
    // multiplier tables in any case.
    void Load(const IniFile& file);

private:
    // This reader and the two below it take a section, not the file, so they can run only once
    // Load has found the "Player" section.
    void ReadWeapons(const IniSection& section);
    void ReadMeleeStates(const IniSection& section);
    void ReadBuffEffects(const IniSection& section);
};

} // namespace Kestrum
