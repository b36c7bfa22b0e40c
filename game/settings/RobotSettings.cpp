/*
 * Builds a robot type's settings from its ini section, the sections it inherits from and, when
 * given, the difficulty tables. Load first walks from the robot to its furthest ancestor, then
 * applies the sections from the ancestor down, so later values overwrite earlier ones in the same
 * object. For each section, LoadSection reads the key table, applies the derived rules, then fills
 * the lists and the records of the robot kinds; LoadDifficultySettings follows with that section's
 * table rows. The object's name changes at each step, and messages, table keys and the damage
 * record depend on it.
 */
#include "game/settings/RobotSettings.h"

#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/SettingsInheritance.h"
#include "game/settings/SettingsKeyTable.h"
#include "game/settings/SettingsNumberCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Kestrum {

namespace {

// A count of the tables: the cell plus 0.5, truncated toward zero; below zero an unsigned count is 0. False, with
// the count unchanged, for a cell that is no number or that the count cannot hold.
template <typename Count>
bool RoundTableCount(const float cell, Count& count)
{
    // For example, 12.6 becomes 13.1 and then 13. A NaN or infinite cell stays so after the
    // addition and is turned away by the next test.
    const float rounded = cell + 0.5f;
    if (!std::isfinite(rounded))
        return false;
    // Compared as double because a float cannot hold the largest 32-bit values exactly: 4294967295
    // would round up to 4294967296 and let a value one too large through to the cast.
    const double truncated = std::trunc(static_cast<double>(rounded));
    if (truncated > static_cast<double>(std::numeric_limits<Count>::max()))
        return false;
    // A cell of -3 becomes -2.5 and then -2: a signed count that can hold it takes it, an unsigned
    // one gets 0. A cell of -1.2 becomes -0.7 and truncates to zero, so it does not enter this
    // branch.
    if (truncated < static_cast<double>(std::numeric_limits<Count>::min())) {
        if (std::numeric_limits<Count>::is_signed)
            return false;
        count = 0;
        return true;
    }
    // The tests above have put the value within Count's range; converting a float value outside it
    // would be undefined behaviour.
    count = static_cast<Count>(truncated);
    return true;
}

using R = RobotSettings;

// What else happens to a key's value once it is read.
enum class DerivedRule : std::uint8_t {
    None,
    Radians,          // written in degrees; converted when the key is read, not when inherited
    TurnRateFromTime, // a duration above the float epsilon sets the turn rate to 180 / duration
    ClampTenthToTen,  // each component held to 0.1 ... 10 after every reading, inherited values too
    LowerCaseName,    // lower-cased and interned when read
};

// One row of the key table: how to read the key, and what to do with the field afterwards. The
// field is a variant of member pointers, which is why the rules below ask for its type before they
// touch it.
struct RobotKey {
    SettingsKey<R> read;
    DerivedRule rule = DerivedRule::None;
};

// Builds a row from a pointer to a member of any type, so the table does not have to spell out the
// type of each field. Form and rule default to a plain read with no further step.
constexpr RobotKey Key(const char* key, auto R::*field, const ValueForm form = ValueForm::Plain,
                       const DerivedRule rule = DerivedRule::None)
{
    return {Direct(key, field, form), rule};
}

// Short names for the table: meshes and textures are read with this form, the animation with the
// one below.
constexpr ValueForm RobotFile = ValueForm::ContentFile;
constexpr ValueForm RobotAnimationFile = ValueForm::AlternateContentFile;

// Every key of the robot's section that fills one field; the lists that are rebuilt item by item, the
// colours, the carried-by attachments and the drop switches are read after them (LoadLists).
const RobotKey RobotKeys[] = {
    Key("Class", &R::robotClass),
    Key("Behavior", &R::behavior),
    Key("InitialState", &R::initialState),
    Key("IsElite", &R::isElite),
    Key("RPGPickupName", &R::rpgPickupName),
    Key("MaxSpeed", &R::maxSpeed),
    Key("MinSpeed", &R::minSpeed),
    Key("MaxAirSpeed", &R::maxAirSpeed),
    Key("MaxRampUpDegrees", &R::maxRampUpDegrees),
    Key("MaxRampDownDegrees", &R::maxRampDownDegrees),
    Key("MaxStepHeight", &R::maxStepHeight),
    Key("OutsideKillboxSuicideSeconds", &R::outsideKillboxSuicideSeconds),
    Key("MovementTime", &R::movementTime),
    Key("LedgeHeight", &R::ledgeHeight),
    Key("TurnAroundAtLedge", &R::turnAroundAtLedge),
    Key("TurnAroundRate", &R::turnAroundRate),
    Key("TurnAroundDuration", &R::turnAroundDuration, ValueForm::Plain, DerivedRule::TurnRateFromTime),
    Key("MaxMoveTime", &R::maxMoveTime),
    Key("CanMove", &R::canMove),
    Key("GroundCheckDistance", &R::groundCheckDistance),
    Key("JumpVelocity", &R::jumpVelocity),
    Key("JumpCooldown", &R::jumpCooldown),
    Key("JumpPrepTime", &R::jumpPrepTime),
    Key("AirAcceleration", &R::airAcceleration),
    Key("CurveDecelPercent", &R::curveDecelPercent),
    Key("MinAirSpeed", &R::minAirSpeed),
    Key("AirDecelDistance", &R::airDecelDistance),
    Key("UseGravity", &R::useGravity),
    Key("RotationSpecifiedBySpawnerRotation", &R::rotationSpecifiedBySpawnerRotation),
    Key("SlowDownEffectMultiplier", &R::slowDownEffectMultiplier),
    Key("CanTakeDamageFromRobots", &R::canTakeDamageFromRobots),
    Key("CollidesWithPlayer", &R::collidesWithPlayer),
    Key("DisableCollision", &R::disableCollision),
    Key("CanStandOn", &R::canStandOn),
    Key("PlayerCollidedKnockbackVelocity", &R::playerCollidedKnockbackVelocity),
    Key("AerialCollideSpeedMultiplier", &R::aerialCollideSpeedMultiplier),
    Key("AerialCollideDamage", &R::aerialCollideDamage),
    Key("CanBeKilledByHardCap", &R::canBeKilledByHardCap),
    Key("ComplexCollisionNoStickyBoneName", &R::complexCollisionNoStickyBoneName),
    Key("Mesh", &R::mesh, RobotFile),
    Key("RagdollMesh", &R::ragdollMesh, RobotFile),
    Key("DeadMesh", &R::deadMesh, RobotFile),
    Key("Animation", &R::animation, RobotAnimationFile),
    Key("CameraExplodedBitSpeedMultiplier", &R::cameraExplodedBitSpeedMultiplier),
    Key("HitEffectDuration", &R::hitEffectDuration),
    Key("HitEffectColor", &R::hitEffectColor),
    Key("AggroTexture", &R::aggroTexture, RobotFile),
    Key("CalmTexture", &R::calmTexture, RobotFile),
    Key("DeadTexture", &R::deadTexture, RobotFile),
    Key("CorpseTexture", &R::corpseTexture, RobotFile),
    Key("DamagedTexture", &R::damagedTexture, RobotFile),
    Key("AggroTextureEmissive", &R::aggroTextureEmissive, RobotFile),
    Key("CalmTextureEmissive", &R::calmTextureEmissive, RobotFile),
    Key("DeadTextureEmissive", &R::deadTextureEmissive, RobotFile),
    Key("CorpseTextureEmissive", &R::corpseTextureEmissive, RobotFile),
    Key("DamagedTextureEmissive", &R::damagedTextureEmissive, RobotFile),
    Key("MeshOffset", &R::meshOffset),
    Key("Scale", &R::scale, ValueForm::Plain, DerivedRule::ClampTenthToTen),
    Key("DamageNumberScale", &R::damageNumberScale, ValueForm::Plain, DerivedRule::ClampTenthToTen),
    Key("DamageNumberOffset", &R::damageNumberOffset),
    Key("AnimStateMachineBeingJuggledName", &R::animStateMachineBeingJuggledName),
    Key("AnimStateMachineParentName", &R::animStateMachineParentName),
    Key("AnimStateMachineHitReactionName", &R::animStateMachineHitReactionName),
    Key("AnimStateMachineNormalBehaviorName", &R::animStateMachineNormalBehaviorName),
    Key("AnimParamCFMEndStateName", &R::animParamCFMEndStateName),
    Key("AnimParamCFMEndNodeName", &R::animParamCFMEndNodeName),
    Key("AnimStateMachineExpelCartridge", &R::animStateMachineExpelCartridge),
    Key("AnimRequestExpelCartridge", &R::animRequestExpelCartridge),
    Key("AnimStateMachineShootRequestName", &R::animStateMachineShootRequestName),
    Key("AnimStateMachineDeathName", &R::animStateMachineDeathName),
    Key("AnimRequestOnHitParentStateName", &R::animRequestOnHitParentStateName),
    Key("AnimRequestOnHitName", &R::animRequestOnHitName),
    Key("AnimRequestOnFireName", &R::animRequestOnFireName),
    Key("AnimRequestOnFireParentStateNames", &R::animRequestOnFireParentStateNames),
    Key("WeaponSocket", &R::weaponSocket),
    Key("ShootingAnimationLengthSeconds", &R::shootingAnimationLengthSeconds),
    Key("RoundsPerMinute", &R::roundsPerMinute),
    Key("NumBurstFireShots", &R::numBurstFireShots),
    Key("SecondsBetweenBursts", &R::secondsBetweenBursts),
    Key("SecondsPreparingForBurst", &R::secondsPreparingForBurst),
    Key("IdealShootingDistance", &R::idealShootingDistance),
    Key("IdealShootingDistanceRadius", &R::idealShootingDistanceRadius),
    Key("ValidShootAngles", &R::validShootAngles),
    Key("ShootAtAnyAngle", &R::shootAtAnyAngle),
    Key("MaxKickDegrees", &R::maxKick, ValueForm::Plain, DerivedRule::Radians),
    Key("ShellMeshFilename", &R::shellMeshFilename, RobotFile),
    Key("ShellLifetime", &R::shellLifetime),
    Key("ShellEjectTime", &R::shellEjectTime),
    Key("ShellEjectVelocity", &R::shellEjectVelocity),
    Key("BurstCooldown", &R::burstCooldown),
    Key("BurstRefire", &R::burstRefire),
    Key("RoundsPerBurst", &R::roundsPerBurst),
    Key("AimDuration", &R::aimDuration),
    Key("OutdatedHoverbotAimSupport", &R::outdatedHoverbotAimSupport),
    Key("AggroRadius", &R::aggroRadius),
    Key("DeaggroRadius", &R::deaggroRadius),
    Key("MaxAggroSpeed", &R::maxAggroSpeed),
    Key("MinAggroSpeed", &R::minAggroSpeed),
    Key("AggroAcceleration", &R::aggroAcceleration),
    Key("CalmAccelerationDistance", &R::calmAccelerationDistance),
    Key("CalmDecelerationDistance", &R::calmDecelerationDistance),
    Key("AggroAccelerationDistance", &R::aggroAccelerationDistance),
    Key("AggroDecelerationDistance", &R::aggroDecelerationDistance),
    Key("EnemyDetectionRangeHorizontal", &R::enemyDetectionRangeHorizontal),
    Key("EnemyDetectionRangeVertical", &R::enemyDetectionRangeVertical),
    Key("PreAttackStopDistance", &R::preAttackStopDistance),
    Key("PreAttackTime", &R::preAttackTime),
    Key("AttackStartSpeed", &R::attackStartSpeed),
    Key("AttackEndSpeed", &R::attackEndSpeed),
    Key("AttackDistance", &R::attackDistance),
    Key("AttackDuration", &R::attackDuration),
    Key("AttackRecoveryTime", &R::attackRecoveryTime),
    Key("AttackAngle1", &R::attackAngle1),
    Key("AttackAngle2", &R::attackAngle2),
    Key("AttackHitLength", &R::attackHitLength),
    Key("AttackVictimKnockBack", &R::attackVictimKnockBack),
    Key("AttackVictimKnockBackInAirModifier", &R::attackVictimKnockBackInAirModifier),
    Key("MaxSplineAttackDist", &R::maxSplineAttackDist),
    Key("FlyerAttackCooldown", &R::flyerAttackCooldown),
    Key("FlyerVolumeChangeDirectionTime", &R::flyerVolumeChangeDirectionTime),
    Key("FlyerVolumeMaxAngleChange", &R::flyerVolumeMaxAngleChange, ValueForm::Plain, DerivedRule::Radians),
    Key("FlyerVolumeMinAngleChange", &R::flyerVolumeMinAngleChange, ValueForm::Plain, DerivedRule::Radians),
    Key("FlyerVolumeAngleChangeTime", &R::flyerVolumeAngleChangeTime),
    Key("FlyerAggroVolumePct", &R::flyerAggroVolumePct),
    Key("FlyerAggroVolumeMovementTimerMin", &R::flyerAggroVolumeMovementTimerMin),
    Key("FlyerAggroVolumeMovementTimerMax", &R::flyerAggroVolumeMovementTimerMax),
    Key("FlyerPatrollingVolumeMovementTimerMin", &R::flyerPatrollingVolumeMovementTimerMin),
    Key("FlyerPatrollingVolumeMovementTimerMax", &R::flyerPatrollingVolumeMovementTimerMax),
    Key("FlyerLoopingSplinePatrollingTimerMin", &R::flyerLoopingSplinePatrollingTimerMin),
    Key("FlyerLoopingSplinePatrollingTimerMax", &R::flyerLoopingSplinePatrollingTimerMax),
    Key("AggroSoundEvent", &R::aggroSoundEvent),
    Key("AttackHitSoundEvent", &R::attackHitSoundEvent),
    Key("AttackSoundEvent", &R::attackSoundEvent),
    Key("CatapultSoundEvent", &R::catapultSoundEvent),
    Key("RagdollSoundEvent", &R::ragdollSoundEvent),
    Key("ExplosionSoundEvent", &R::explosionSoundEvent),
    Key("IdleSoundEvent", &R::idleSoundEvent),
    Key("JuggledSoundLoopEvent", &R::juggledSoundLoopEvent),
    Key("JuggledSoundLoopParameterName", &R::juggledSoundLoopParameterName),
    Key("JumpSoundEvent", &R::jumpSoundEvent),
    Key("LandedSoundEvent", &R::landedSoundEvent),
    Key("MovementSoundLoopEvent", &R::movementSoundLoopEvent),
    Key("MovementSoundLoopParameterName", &R::movementSoundLoopParameterName),
    Key("PrepareToAttackEffect", &R::prepareToAttackEffect),
    Key("HitWallEffect", &R::hitWallEffect),
    Key("RagdollEffect", &R::ragdollEffect),
    Key("ExplosionEffect", &R::explosionEffect),
    Key("JetEffect", &R::jetEffect),
    Key("SmokeEffect", &R::smokeEffect),
    Key("ShootEffect", &R::shootEffect),
    Key("RunningEffect", &R::runningEffect),
    Key("ExplosionMinAcc", &R::explosionMinAcc),
    Key("ExplosionMaxAcc", &R::explosionMaxAcc),
    Key("ExplosionMinSpin", &R::explosionMinSpin),
    Key("ExplosionMaxSpin", &R::explosionMaxSpin),
    Key("ExplosionAtCameraAcc", &R::explosionAtCameraAcc),
    Key("ExplosionSettings", &R::explosionSettings),
    Key("SuicideRocketCorpseAcceleration", &R::suicideRocketCorpseAcceleration),
    Key("SuicideRocketCorpseMaxSpeed", &R::suicideRocketCorpseMaxSpeed),
    Key("SuicideRocketMaxAngularAccel", &R::suicideRocketMaxAngularAccel),
    Key("PickupDropProbability", &R::pickupDropProbability),
    Key("PickupDropList", &R::pickupDropList, ValueForm::Plain, DerivedRule::LowerCaseName),
    Key("PickupDropVelocity", &R::pickupDropVelocity),
    Key("NutPickupMaxInitialVelocity", &R::nutPickupMaxInitialVelocity),
    Key("NutPickupMinInitialVelocity", &R::nutPickupMinInitialVelocity),
    Key("NutActivationDelay", &R::nutActivationDelay),
};

// The position of a name is its index in carriedByAttachments, and its text is part of an ini key,
// so reordering or renaming entries changes which key fills which slot. A missing name would leave
// a null pointer at the end of the array.
const char* const BehaviorKindNames[RobotSettings::BehaviorKindCount] = {
    "AerialPatrol", "Blimp", "Chopper", "Driller", "Fatboy", "Gorilla", "Overlord", "Shooter", "SixPack", "Suppressor", "Turret",
};

// Runs after the key's field has been read; the flag tells whether this section held the key or
// the field still carries an inherited value.
void ApplyRule(RobotSettings& robot, const RobotKey& key, const bool read)
{
    switch (key.rule) {
    case DerivedRule::None:
        break;
    case DerivedRule::Radians:
        // An inherited value is in radians already. Converting it again for a child that leaves
        // the key out would turn 90 degrees, stored as about 1.571, into about 0.027.
        if (read)
            if (float R::* const* const field = std::get_if<float R::*>(&key.read.field))
                robot.*(*field) = DegreesToRadians(robot.*(*field));
        break;
    case DerivedRule::TurnRateFromTime:
        // A duration of 0.5 gives a rate of 360, one of 2 gives 90; one at or below the epsilon
        // leaves the rate alone and avoids a division by zero. TurnAroundRate stands earlier in
        // the table, so when a section writes both, the duration wins.
        if (read)
            if (float R::* const* const field = std::get_if<float R::*>(&key.read.field))
                if (robot.*(*field) > FloatEpsilon)
                    robot.turnAroundRate = 180.0f / robot.*(*field);
        break;
    case DerivedRule::ClampTenthToTen:
        // Needs no test of the flag, because clamping twice gives the same result. A scale of 0
        // becomes 0.1 and one of 25 becomes 10; for a vector this is done for each component.
        if (float R::* const* const field = std::get_if<float R::*>(&key.read.field))
            robot.*(*field) = std::clamp(robot.*(*field), 0.1f, 10.0f);
        else if (Vector3D R::* const* const vector = std::get_if<Vector3D R::*>(&key.read.field))
            robot.*(*vector) = Clamp(robot.*(*vector), Vector3D(0.1f, 0.1f, 0.1f), Vector3D(10.0f, 10.0f, 10.0f));
        break;
    case DerivedRule::LowerCaseName:
        // An inherited name went through this when its own section was read, so it is skipped
        // here.
        if (read)
            if (HString R::* const* const field = std::get_if<HString R::*>(&key.read.field))
                robot.*(*field) = HString(String((robot.*(*field)).CStr()).ToLowerASCII());
        break;
    }
}

// A robot type's own file.
String GetRobotFileName(const String& typeName) { return String("Robots\\") + typeName + ".ini"; }

// Shared by all robots; while it is null, every behaviour name is accepted.
RobotBehaviorNameCheck RobotBehaviorNameChecker = nullptr;

// Without a check installed there is nothing to compare with, so the warning in Load stays silent.
bool IsKnownRobotBehavior(const String& name) { return !RobotBehaviorNameChecker || RobotBehaviorNameChecker(name); }

// The format must hold exactly one %s, which the value fills.
String MakeRobotKey(const char* format, const char* value)
{
    String key;
    key.Printf(format, value);
    return key;
}

} // namespace

// Install the check before loading robots: Load consults it as it finishes, and robots loaded
// earlier are not looked at again. Passing null turns the check off.
void SetRobotBehaviorNameCheck(const RobotBehaviorNameCheck check) { RobotBehaviorNameChecker = check; }

// An index past the end gives an empty string rather than null, so the result can be printed or
// compared directly.
const char* RobotSettings::GetBehaviorKindName(const std::uint32_t kind)
{
    return kind < BehaviorKindCount ? BehaviorKindNames[kind] : "";
}

// Applies one section of the chain on top of what the object already holds. It does not reset
// anything first, which is what makes inheritance work, so the caller must go from the furthest
// ancestor to the robot itself.
void RobotSettings::LoadSection(const IniSection& fileSection, const String& fileName)
{
    IniSection section(fileSection.GetName());
    // Everything below reads the copy and not the file's section. A key that was not copied
    // therefore counts as absent, and the value from the parent or the default stays.
    CopyInRangeRobotKeys(fileSection, fileName, section);
    for (const RobotKey& key : RobotKeys) {
        // Looked up only for keys with a rule, since the others have no use for the answer.
        const bool read = key.rule != DerivedRule::None && section.HasKey(String(key.read.key));
        // The visit calls the lambda with the member pointer of the row's own type, so one loop
        // can read fields of many types.
        std::visit([&](auto member) {
            SettingsKeyDetail::ReadField(*this, section, this->*member, key.read.key, key.read.form, key.read.mode);
        }, key.read.field);
        // Called even when the key is absent, because the clamp also applies to inherited values;
        // the other rules look at the flag.
        ApplyRule(*this, key, read);
    }
    LoadDerivedValues(section);
    LoadLists(section);

    // Each record takes the same copied section, whatever class the robot has, and picks out its
    // own keys.
    suppressor.Load(section);
    gorilla.Load(section);
    fatboy.Load(section, GetName());
    sixPack.Load(section);
    blimp.Load(section);
    horde.Load(section);
    turret.Load(section);
    driller.Load(section);
    overlord.Load(section);
    // Reused for both keys; each Load runs only if its own key was just read, so a text left from
    // the first cannot reach the second.
    String text;
    if (section.GetValue(String("Footsteps"), text))
        footsteps.Load(text);
    if (section.GetValue(String("TriggeredEvent"), text))
        triggeredEvents.Load(text);
    // Named again for each section, before its values load, so it follows the section being
    // applied and ends with the robot's own name.
    damage.SetName(GetName());
    damage.Load(section);
}

// Handles the keys that do not fit the table because they fill an array slot, need their own
// parser or depend on another key.
void RobotSettings::LoadDerivedValues(const IniSection& section)
{
    // Player counts run from 1 and slots from 0: "PickupDropProbabilityMultiplier_3Player" fills
    // index 2. A missing key leaves that slot as inherited.
    for (std::uint32_t players = 1; players <= 4; ++players) {
        String key;
        key.Printf("PickupDropProbabilityMultiplier_%uPlayer", players);
        section.GetValue(key, pickupDropProbabilityMultipliers[players - 1]);
    }
    ReadPackedColor(section, "DamageNumberColorCrit", damageNumberColorCrit);
    ReadPackedColor(section, "DamageNumberColorNoCrit", damageNumberColorNoCrit);
    // The chance wins over the on/off switch when a section has both. The choice is made per
    // section: a child that writes only DropRPGItems as false sets 0, even if its parent gave a
    // chance of 0.3.
    if (!section.GetValue(String("ChanceToDropRPGItems"), chanceToDropRPGItems)) {
        bool drop = false;
        if (section.GetValue(String("DropRPGItems"), drop))
            chanceToDropRPGItems = drop ? 1.0f : 0.0f;
    }
    String text;
    if (section.GetValue(String("ExplosionLight"), text))
        explosionLight.Load(text);
}

// A list whose key is present replaces the inherited list as a whole; one whose key is absent
// stays as the parent left it. The single objects at the end of each group are loaded over their
// present values instead.
void RobotSettings::LoadLists(const IniSection& section)
{
    SettingsTextList items;
    if (section.GetValue(String("Weapon"), items)) {
        weapons.Clear();
        // Lower-cased and interned in the same way as names under the LowerCaseName rule.
        for (const String& item : items)
            weapons.PushBack(HString(item.ToLowerASCII()));
    }

    if (section.GetValue(String("FiringPatterns"), items)) {
        firingPatterns.Clear();
        for (const String& item : items) {
            // Checked before the item is parsed, so the list never grows past the limit. Items
            // dropped for not being tables do not count toward it.
            if (firingPatterns.GetSize() >= static_cast<std::uint32_t>(MaxSettingsListCount)) {
                std::fprintf(stderr, "Settings: robot \"%s\" key \"FiringPatterns\" holds more than %d patterns; the rest are dropped\n",
                             GetName().CStr(), MaxSettingsListCount);
                break;
            }
            // A new object for each item, because loading a pattern appends points; a reused one
            // would carry the points of the items before it.
            RobotFiringSettings pattern;
            if (!pattern.Load(item)) {
                std::fprintf(stderr, "Settings: robot \"%s\" key \"FiringPatterns\": the pattern \"%s\" is no table and is dropped\n",
                             GetName().CStr(), item.CStr());
                continue;
            }
            // The first points are kept and the tail is cut. The message comes before the resize
            // so that it can show the original count.
            if (pattern.points.GetSize() > static_cast<std::uint32_t>(MaxSettingsListCount)) {
                std::fprintf(stderr, "Settings: robot \"%s\" key \"FiringPatterns\": a pattern of %u points is cut to %d\n",
                             GetName().CStr(), pattern.points.GetSize(), MaxSettingsListCount);
                pattern.points.Resize(static_cast<std::uint32_t>(MaxSettingsListCount));
            }
            firingPatterns.PushBack(pattern);
        }
    }

    if (section.GetValue(String("AttachedObject"), items)) {
        attachedObjects.Clear();
        for (const String& item : items) {
            // Starts from the defaults for each item, so keys left out of one attachment do not
            // take the values of the previous one.
            AttachedObjectSettings attachment;
            attachment.Load(item);
            attachedObjects.PushBack(attachment);
        }
    }
    String text;
    if (section.GetValue(String("FuelTank"), text))
        fuelTank.Load(text);
    if (section.GetValue(String("Shield"), text))
        shield.Load(text);
    // Sized before the loop indexes it, and not cleared, so an attachment loaded from a parent's
    // section stays when the child leaves its key out.
    carriedByAttachments.Resize(BehaviorKindCount);
    for (std::uint32_t kind = 0; kind < BehaviorKindCount; ++kind) {
        // Kind 8, for example, reads "CarriedBySixPackAttachmentSetting" into slot 8.
        if (section.GetValue(MakeRobotKey("CarriedBy%sAttachmentSetting", BehaviorKindNames[kind]), text))
            carriedByAttachments[kind].Load(text);
    }
    if (section.GetValue(String("AttachedRobots"), items)) {
        attachedRobots.Clear();
        for (const String& item : items) {
            AttachedRobotSettings attachment;
            attachment.Load(item);
            attachedRobots.PushBack(attachment);
        }
    }
}

// Works in two passes over the chain: the first only finds the sections and their order, the
// second loads them. It returns true only if the robot's own section was found; values are written
// into this object as they are read, so a failed load may leave it changed.
bool RobotSettings::Load(const IniFile& file, const String& sectionName, const LevelSettings* const tables)
{
    // Parents outside this file are read from their own files, kept until the chain is read.
    struct ParentFile {
        IniFile* file;
        String name;
    };
    // The sections returned by the lookup point into these files, so none may be deleted before
    // the last section is loaded.
    Vector<ParentFile, MemoryBudgets::Game> parentFiles;
    // Looks in the given file first, then in parent files already opened, and only then opens a
    // new one. The file name is optional: the first pass has no use for it, the second needs it
    // for messages.
    auto findSection = [&](const String& name, String* const fileName) -> const IniSection* {
        if (const IniSection* const section = file.GetSection(name)) {
            // The given file is taken to be the robot's own, so its name comes from the robot and
            // not from the section looked up.
            if (fileName)
                *fileName = GetRobotFileName(sectionName);
            return section;
        }
        for (const ParentFile& parent : parentFiles) {
            if (const IniSection* const section = parent.file->GetSection(name)) {
                if (fileName)
                    *fileName = parent.name;
                return section;
            }
        }
        const String parentName = GetRobotFileName(name);
        const FilePath path = FilePath::CreateConfigFilePath(parentName);
        if (!path.IsValid())
            return nullptr;
        IniFile* const parent = new (MemoryBudgets::Game) IniFile();
        // Stored before it is loaded, so the clean-up at the end deletes it even when reading
        // fails.
        parentFiles.PushBack({parent, parentName});
        if (fileName)
            *fileName = parentName;
        // An unreadable file and a file without the section give the same null, which the walk
        // treats as a missing parent.
        return parent->Load(path, false, false) ? parent->GetSection(name) : nullptr;
    };
    SettingsTextList chain;
    WalkInheritanceChain("robot", sectionName, MaxInheritanceDepth,
                         [&](const String& name, String& parent) {
                             const IniSection* const section = findSection(name, nullptr);
                             if (!section)
                                 return false;
                             // Clears the parent when the key is absent, so this section is taken
                             // as the top of the chain.
                             if (!section->GetValue(String("InheritsFrom"), parent))
                                 parent = String();
                             return true;
                         },
                         chain);
    // The chain runs from the furthest ancestor to the robot, so its own section must come last.
    // An empty chain is tested first to keep the index from wrapping below zero.
    const bool found = !chain.IsEmpty() && chain[chain.GetSize() - 1] == sectionName;
    String behaviorFile;
    for (const String& name : chain) {
        // Must come before the two loads below: they use the name in their messages, for the
        // damage record and as the first part of the table keys.
        SetName(name);
        String fileName;
        // Can be dereferenced because a name enters the chain only after the first pass found its
        // section, and the files from that pass are still open.
        const IniSection& section = *findSection(name, &fileName);
        // Ends up as the file of the last section that writes the key, so the warning below points
        // to the place that sets the behaviour and not always to the robot's own file.
        if (section.HasKey(String("Behavior")))
            behaviorFile = fileName;
        LoadSection(section, fileName);
        // Follows each section, so a robot's own table cells land on top of its parent's. If the
        // parent has a health cell and the child has none, the child keeps the parent's number.
        if (tables)
            LoadDifficultySettings(*tables);
    }
    // No section may be used from here on; what the messages below need was copied into strings or
    // fields.
    for (const ParentFile& parent : parentFiles)
        delete parent.file;
    // Checked once the whole chain is applied, since a child may replace a bad value from its
    // parent. It only warns; the load still succeeds.
    if (found && roundsPerMinute <= 0)
        std::fprintf(stderr, "Settings: robot \"%s\" key \"RoundsPerMinute\" is %d: the robot fires no rounds\n",
                     sectionName.CStr(), static_cast<int>(roundsPerMinute));
    // An empty behaviour is not reported, and an unknown one does not make the load fail.
    if (found && !behavior.IsEmpty() && !IsKnownRobotBehavior(behavior))
        std::fprintf(stderr, "Settings: \"%s\" robot \"%s\" key \"Behavior\": \"%s\" names no robot behaviour (names match exactly, "
                             "letter case and spaces too); its robots would have no AI\n",
                     behaviorFile.CStr(), sectionName.CStr(), behavior.CStr());
    return found;
}

// The type name serves twice: it gives the file under "Robots\" and the section to start from in
// it. If the file cannot be read, the object is left untouched.
bool RobotSettings::Load(const String& typeName, const LevelSettings* const tables)
{
    IniFile file;
    const FilePath path = FilePath::CreateConfigFilePath(GetRobotFileName(typeName));
    if (!path.IsValid() || !file.Load(path, false, false)) {
        std::fprintf(stderr, "Settings: robot \"%s\": its file could not be read\n", typeName.CStr());
        return false;
    }
    return Load(file, typeName, tables);
}

// Overlays the table cells stored under the object's current name, one row per difficulty. Each
// cell that is missing or refused leaves its value alone, so calling this for a parent and then
// for the child layers the tables just as the ini sections are layered.
void RobotSettings::LoadDifficultySettings(const LevelSettings& tables)
{
    // Takes effect on the first call, or when there are too many rows. Later calls for the same
    // robot keep the rows and with them the parent's values.
    if (difficultyRows.IsEmpty() || difficultyRows.GetSize() > DifficultyCount)
        difficultyRows.Resize(DifficultyCount);
    const String type = GetName();
    for (std::uint32_t index = 0; index < difficultyRows.GetSize(); ++index) {
        RobotDifficultySettings& row = difficultyRows[index];
        // The index turns into the difficulty's name because the tables are keyed by text.
        const String difficulty(GetDifficultyName(static_cast<std::int32_t>(index)).CStr());
        // The parts must be added in this order: robot type, difficulty, column.
        auto makeKey = [&](const String& column) {
            CSVTableKey key;
            key.Add(type);
            key.Add(difficulty);
            key.Add(column);
            return key;
        };
        // A cell out of its column's range is named and leaves the value as it was (the parent's or the default).
        auto accepted = [&](const char* file, const char* column, const float cell) {
            // Names the file, robot, difficulty and column, so that a refused cell can be found in
            // the table.
            String place;
            place.Printf("\"%s\" robot \"%s\" difficulty \"%s\" cell \"%s\"", file, type.CStr(), difficulty.CStr(), column);
            return AcceptSettingsNumber(place, cell, GetRobotTableColumnRange(column));
        };
        auto readCell = [&](const char* file, const char* column, float& value) {
            float cell = 0.0f;
            // The file name does two jobs: it selects the table to ask and appears in the message.
            // Any other name goes to the robot table.
            const bool nuts = std::strcmp(file, "robotnuts.csv") == 0;
            const bool found = nuts ? tables.GetRobotNutsValue(cell, makeKey(String(column)))
                                    : tables.GetRobotTableValue(cell, makeKey(String(column)));
            // The range is checked only for a cell that was found, and the caller's value is
            // written only after both tests pass.
            if (!found || !accepted(file, column, cell))
                return false;
            value = cell;
            return true;
        };
        auto robotCell = [&](const char* column, float& value) { return readCell("robots.csv", column, value); };
        // Reads one column per player count: "Health" becomes "Health_1P", "Health_2P" and so on,
        // with "Health_2P" going to index 1. It returns how many cells were found and accepted.
        auto perPlayer = [&](const char* column, float* values) {
            std::uint32_t found = 0;
            for (std::uint32_t players = 1; players <= RobotDifficultySettings::PlayerCounts; ++players) {
                String name;
                name.Printf("%s_%uP", column, players);
                found += robotCell(name.CStr(), values[players - 1]) ? 1 : 0;
            }
            return found;
        };
        // A count takes the cell plus 0.5, truncated toward zero.
        auto countCell = [&](const char* column, auto& count) {
            float cell = 0.0f;
            // The count stays as it was if the cell is missing, is refused or does not fit after
            // rounding.
            if (robotCell(column, cell))
                RoundTableCount(cell, count);
        };

        countCell("Combo_Points", row.comboPoints);
        // Has its own loop because experience is a count: a cell of 149.5 becomes 150, where
        // perPlayer would store the plain float.
        for (std::uint32_t players = 1; players <= RobotDifficultySettings::PlayerCounts; ++players) {
            String column;
            column.Printf("Experience_%uP", players);
            countCell(column.CStr(), row.experience[players - 1]);
        }
        // Added up over the difficulties and over every section of the chain; nothing here sets it
        // back to zero. Health is the one column whose hits are counted.
        m_healthCellsFound += perPlayer("Health", row.health);
        robotCell("Melee_Damage", row.meleeDamage);
        robotCell("Projectile_Damage_Min", row.projectileDamageMin);
        robotCell("Projectile_Damage_Max", row.projectileDamageMax);
        perPlayer("CorpseHealth", row.corpseHealth);
        perPlayer("DeathBlowGibbThresh", row.deathBlowGibThreshold);
        robotCell("Other_Damage_Min", row.otherDamageMin);
        robotCell("Other_Damage_Max", row.otherDamageMax);
        countCell("Level", row.level);
        // These two come from the nut table, under the same three-part key as the others.
        readCell("robotnuts.csv", "NutPoints", row.nutPoints);
        readCell("robotnuts.csv", "CorpseNutMultiplier", row.corpseNutMultiplier);
    }
}

// An index without a row, which includes a robot loaded without tables, gives a shared row of
// defaults that lives until the program ends. A reference to a real row is valid only until the
// rows are resized, so do not hold it across a load.
const RobotDifficultySettings& RobotSettings::GetDifficultySettings(const std::uint32_t difficulty) const
{
    static const RobotDifficultySettings defaults;
    return difficulty < difficultyRows.GetSize() ? difficultyRows[difficulty] : defaults;
}

// Scales the base chance by the multiplier for the party size: a base of 0.2 with a multiplier of
// 1.5 gives 0.3.
float RobotSettings::GetPickupDropProbability(const std::int32_t playerCount) const
{
    return pickupDropProbability * pickupDropProbabilityMultipliers[RobotDifficultySettings::GetPlayerIndex(playerCount)];
}

// Writes one line per robot with the health for each difficulty and each of one to four players,
// as a quick view of what the tables and inheritance produced.
void LogRobotHealth(const LevelSettings& settings)
{
    // Borrowed pointers: the settings keep the robots, and the list lives only for this call.
    Vector<const RobotSettings*, MemoryBudgets::Game> robots;
    for (LevelSettings::RobotTable::ConstIterator entry = settings.GetRobots().Begin(); entry != settings.GetRobots().End(); ++entry)
        robots.PushBack(entry->value);
    // Sorted by name so that the output does not depend on the order of the table. The comparison
    // goes byte by byte, which puts capital letters before small ones.
    std::sort(robots.begin(), robots.end(),
              [](const RobotSettings* a, const RobotSettings* b) { return std::strcmp(a->GetName().CStr(), b->GetName().CStr()) < 0; });
    for (const RobotSettings* const robot : robots) {
        String line;
        line.Printf("Robots: %s health", robot->GetName().CStr());
        for (std::uint32_t difficulty = 0; difficulty < RobotSettings::DifficultyCount; ++difficulty) {
            // A robot without table rows still gets its full line, filled from the default row.
            const RobotDifficultySettings& row = robot->GetDifficultySettings(difficulty);
            String part;
            // For one difficulty with health 100, 150, 200 and 250 this adds its name and then
            // "100/150/200/250".
            part.Printf(" %s %g/%g/%g/%g", GetDifficultyName(static_cast<std::int32_t>(difficulty)).CStr(), row.GetHealth(1),
                        row.GetHealth(2), row.GetHealth(3), row.GetHealth(4));
            line += part;
        }
        // Printed once the line is complete, so all difficulties of a robot stay together.
        std::fprintf(stderr, "%s\n", line.CStr());
    }
}

} // namespace Kestrum
