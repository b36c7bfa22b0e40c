/*
 * Fills a PlayerSettings object from the "Player" section of an ini file. A table pairs the plain
 * keys with their fields and is applied first; later steps rescale, clamp or square some of those
 * values and read the weapon lists, melee states and buff effects by hand. Melee states are heap
 * objects owned by a list that clones them when it is copied. A load ends by refreshing the level
 * and multiplier tables, which the whole process shares.
 */
#include "game/settings/PlayerSettings.h"

#include "core/memory/MemoryManager.h"
#include "core/settings/IniFile.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/SettingsKeyTable.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

// The position in this array is the buff type number, which also indexes buffEffects. The names
// serve as the text form of a type and as the prefix of its ini keys, so renaming one changes
// which keys are read. A new type needs a name here, as an entry left out would be a null pointer
// that the loops below pass on.
const char* const BuffTypeNames[BuffTypeCount] = {"Crit", "Speed", "MeleeDamage", "MeleeCooldownAndEnergy"};

// Every key read the plain way, in field order; the weapon lists, the packed colours, the experience radius,
// footsteps, triggered events, melee states and buffs are read by hand.
const SettingsKey<PlayerSettings> PlayerKeys[] = {
    Checked("MaxWalkableGroundAngleDegrees", &PlayerSettings::maxWalkableGroundAngleDegrees),
    Checked("MaxStepHeight", &PlayerSettings::maxStepHeight),
    Checked("MaxHorizontalSpeed", &PlayerSettings::maxHorizontalSpeed),
    Checked("MaxBackwardsHorizontalSpeed", &PlayerSettings::maxBackwardsHorizontalSpeed),
    Checked("MaxHorizontalSpeedOnFire", &PlayerSettings::maxHorizontalSpeedOnFire),
    Checked("MinAngleFromVertical", &PlayerSettings::minAngleFromVertical),
    Checked("JumpApexDistanceThreshold", &PlayerSettings::jumpApexDistanceThreshold),
    Checked("JumpHeight", &PlayerSettings::jumpHeight),
    Checked("JumpVelocityX", &PlayerSettings::jumpVelocityX),
    Checked("DoubleJumpHeight", &PlayerSettings::doubleJumpHeight),
    Checked("DoubleJumpVelocityX", &PlayerSettings::doubleJumpVelocityX),
    Checked("WallJumpEnabled", &PlayerSettings::wallJumpEnabled),
    Checked("WallJumpHeight", &PlayerSettings::wallJumpHeight),
    Checked("WallJumpVelocityX", &PlayerSettings::wallJumpVelocityX),
    Checked("MinJumpableWallAngleDegrees", &PlayerSettings::minJumpableWallAngleDegrees),
    Checked("JumpCooldown", &PlayerSettings::jumpCooldown),
    Checked("JumpDownDeflection", &PlayerSettings::jumpDownDeflection),
    Direct("JumpEffect", &PlayerSettings::jumpEffect),
    Direct("DoubleJumpEffect", &PlayerSettings::doubleJumpEffect),
    Checked("MinSlideDashGroundSpeed", &PlayerSettings::minSlideDashGroundSpeed),
    Checked("MaxSlideDashGroundSpeed", &PlayerSettings::maxSlideDashGroundSpeed),
    Checked("MaxSlideDashLaunchSpeed", &PlayerSettings::maxSlideDashLaunchSpeed),
    Checked("SlideDashTime", &PlayerSettings::slideDashTime),
    Checked("SlideDashDamage", &PlayerSettings::slideDashDamage),
    Checked("SlideDashCooldownTime", &PlayerSettings::slideDashCooldownTime),
    Checked("SlideDashCollisionHeight", &PlayerSettings::slideDashCollisionHeight),
    Checked("KnockedOutOfSlideStunDuration", &PlayerSettings::knockedOutOfSlideStunDuration),
    Checked("JumpGetsVelocityFromSlide", &PlayerSettings::jumpGetsVelocityFromSlide),
    Checked("SlideDashRobotJuggleVelocity", &PlayerSettings::slideDashRobotJuggleVelocity),
    Checked("SlideDashStunVelocity", &PlayerSettings::slideDashStunVelocity),
    Checked("ActivateSlideFromShift", &PlayerSettings::activateSlideFromShift),
    Checked("LeaveSlideDashOnButtonRelease", &PlayerSettings::leaveSlideDashOnButtonRelease),
    Checked("SlideDashWeaponSnap", &PlayerSettings::slideDashWeaponSnap),
    Direct("SlideDashParticleTrailEffect", &PlayerSettings::slideDashParticleTrailEffect),
    Checked("HangTimeMaxSpeed", &PlayerSettings::hangTimeMaxSpeed),
    Checked("HangTimeAcceleration", &PlayerSettings::hangTimeAcceleration),
    Checked("HangTimeDuration", &PlayerSettings::hangTimeDuration),
    Checked("HangTimeExtendDuration", &PlayerSettings::hangTimeExtendDuration),
    Checked("HangTimeExtendedMaxCount", &PlayerSettings::hangTimeExtendedMaxCount),
    Checked("ShiftHangTimeSprite", &PlayerSettings::shiftHangTimeSprite),
    Checked("HangTimeCoolDownTime", &PlayerSettings::hangTimeCoolDownTime),
    Checked("HangTimeDecendDistance", &PlayerSettings::hangTimeDecendDistance),
    Checked("HangTimeFalloffTime", &PlayerSettings::hangTimeFalloffTime),
    Checked("HangTimeFalloffDecendDistance", &PlayerSettings::hangTimeFalloffDecendDistance),
    Checked("HangTimeUpwardBumpVelocity", &PlayerSettings::hangTimeUpwardBumpVelocity),
    Checked("HangTimeWeaponSnap", &PlayerSettings::hangTimeWeaponSnap),
    Checked("HangTimeBumpToStartHeight", &PlayerSettings::hangTimeBumpToStartHeight),
    Checked("HangTimeExtraBumpDistance", &PlayerSettings::hangTimeExtraBumpDistance),
    Checked("TimeToIdle", &PlayerSettings::timeToIdle),
    Checked("AnimationChangingDirectionTime", &PlayerSettings::animationChangingDirectionTime),
    Checked("GroundAcc", &PlayerSettings::groundAcc),
    Checked("GroundGravity", &PlayerSettings::groundGravity),
    Checked("AirAcc", &PlayerSettings::airAcc),
    Checked("GroundCoastingFriction", &PlayerSettings::groundCoastingFriction),
    Checked("AirFriction", &PlayerSettings::airFriction),
    Checked("GroundCheckDistance", &PlayerSettings::groundCheckDistance),
    Checked("WallCheckDistance", &PlayerSettings::wallCheckDistance),
    Checked("MinGroundMovementX", &PlayerSettings::minGroundMovementX),
    Checked("Health", &PlayerSettings::health),
    Checked("MinTutorialHealthPct", &PlayerSettings::minTutorialHealthPct),
    Checked("DamageCooldown", &PlayerSettings::damageCooldown),
    Checked("HealthRegenPerSecond", &PlayerSettings::healthRegenPerSecond),
    Checked("HealthRegenDelaySeconds", &PlayerSettings::healthRegenDelaySeconds),
    Checked("HealthRegenMaxRatio", &PlayerSettings::healthRegenMaxRatio),
    Checked("HealthPackRestorationRatio", &PlayerSettings::healthPackRestorationRatio),
    Checked("HealthPackMaxInventory", &PlayerSettings::healthPackMaxInventory),
    Checked("LowHealthPct", &PlayerSettings::lowHealthPct),
    Checked("LowHealthAudioCuePct", &PlayerSettings::lowHealthAudioCuePct),
    Checked("LowHealthIconOffset", &PlayerSettings::lowHealthIconOffset),
    Checked("LowHealthSpriteName", &PlayerSettings::lowHealthSpriteName),
    Direct("UsedHealthPackEffect", &PlayerSettings::usedHealthPackEffect),
    Direct("UsedHealthPackSoundEvent", &PlayerSettings::usedHealthPackSoundEvent),
    Checked("ShowDamageNumbersOutsideOfLobby", &PlayerSettings::showDamageNumbersOutsideOfLobby),
    Direct("SpawnEffect", &PlayerSettings::spawnEffect),
    Checked("ReviveInitiateDistance", &PlayerSettings::reviveInitiateDistance),
    Checked("ReviveInitiaionDelay", &PlayerSettings::reviveInitiaionDelay),
    Checked("ReviverDuration", &PlayerSettings::reviverDuration),
    Checked("ReviveeDuration", &PlayerSettings::reviveeDuration),
    Checked("ReviveHealthRecover", &PlayerSettings::reviveHealthRecover),
    Checked("ReviveIconYOffset", &PlayerSettings::reviveIconYOffset),
    Checked("ReviveeInvulnerableAfterRevive", &PlayerSettings::reviveeInvulnerableAfterRevive),
    Checked("ReviverMustHoldButton", &PlayerSettings::reviverMustHoldButton),
    Direct("ReviverCompletedEffect", &PlayerSettings::reviverCompletedEffect),
    Checked("ReviveInRangeSpriteName", &PlayerSettings::reviveInRangeSpriteName),
    Checked("ReviveOutOfRangeSpriteName", &PlayerSettings::reviveOutOfRangeSpriteName),
    Checked("Mesh", &PlayerSettings::mesh, ValueForm::ContentFile),
    Checked("Animation", &PlayerSettings::animation, ValueForm::AlternateContentFile),
    Checked("HitEffectDuration", &PlayerSettings::hitEffectDuration),
    Checked("HitEffectColor", &PlayerSettings::hitEffectColor),
    Checked("InvulnerabilityEffectColor", &PlayerSettings::invulnerabilityEffectColor),
    Checked("HealthIndicatorColor", &PlayerSettings::healthIndicatorColor),
    Checked("DefaultStunDuration", &PlayerSettings::defaultStunDuration),
    Checked("DamagedKnockbackVelocity", &PlayerSettings::damagedKnockbackVelocity),
    Checked("PostTeleportStunDuration", &PlayerSettings::postTeleportStunDuration),
    Checked("BodySlamFallSoundEvent", &PlayerSettings::bodySlamFallSoundEvent),
    Checked("BodySlamInitiateSoundEvent", &PlayerSettings::bodySlamInitiateSoundEvent),
    Checked("BodySlamLandSoundEvent", &PlayerSettings::bodySlamLandSoundEvent),
    Checked("DamageSoundEvent", &PlayerSettings::damageSoundEvent),
    Checked("LowHealthDamageSoundEvent", &PlayerSettings::lowHealthDamageSoundEvent),
    Checked("DeathSoundEvent", &PlayerSettings::deathSoundEvent),
    Checked("HangTimeStartSoundEvent", &PlayerSettings::hangTimeStartSoundEvent),
    Checked("HangTimeStopSoundEvent", &PlayerSettings::hangTimeStopSoundEvent),
    Checked("HangTimeBeginFallSoundEvent", &PlayerSettings::hangTimeBeginFallSoundEvent),
    Checked("JumpSoundEvent", &PlayerSettings::jumpSoundEvent),
    Checked("LandedSoundEvent", &PlayerSettings::landedSoundEvent),
    Checked("LowHealthSoundEvent", &PlayerSettings::lowHealthSoundEvent),
    Checked("LowHealthSoundParameterName", &PlayerSettings::lowHealthSoundParameterName),
    Checked("MeleeAttackSoundEvent", &PlayerSettings::meleeAttackSoundEvent),
    Checked("MeleeDeflectSoundEvent", &PlayerSettings::meleeDeflectSoundEvent),
    Checked("MeleeFailedSoundEvent", &PlayerSettings::meleeFailedSoundEvent),
    Checked("MeleeImpactSoundEvent", &PlayerSettings::meleeImpactSoundEvent),
    Checked("ReviveCancelledSoundEvent", &PlayerSettings::reviveCancelledSoundEvent),
    Checked("ReviveInitiatedSoundEvent", &PlayerSettings::reviveInitiatedSoundEvent),
    Checked("ReviveCompletedSoundEvent", &PlayerSettings::reviveCompletedSoundEvent),
    Checked("ShiftHangTimeSoundEvent", &PlayerSettings::shiftHangTimeSoundEvent),
    Checked("SlideDashEnterSoundEvent", &PlayerSettings::slideDashEnterSoundEvent),
    Checked("SlideDashExitSoundEvent", &PlayerSettings::slideDashExitSoundEvent),
    Checked("SlideDashLoopSoundEvent", &PlayerSettings::slideDashLoopSoundEvent),
    Checked("SlideDashStunSoundEvent", &PlayerSettings::slideDashStunSoundEvent),
    Checked("SpawnSoundEvent", &PlayerSettings::spawnSoundEvent),
    Checked("WeaponSwitchSoundEvent", &PlayerSettings::weaponSwitchSoundEvent),
    Checked("LevelUpSoundEvent", &PlayerSettings::levelUpSoundEvent),
    Checked("TeleportSoundEvent", &PlayerSettings::teleportSoundEvent),
    Checked("PendingTeleportSoundEvent", &PlayerSettings::pendingTeleportSoundEvent),
    Direct("LevelUpEffect", &PlayerSettings::levelUpEffect),
    Direct("TeleportEffect", &PlayerSettings::teleportEffect),
    Direct("PendingTeleportEffect", &PlayerSettings::pendingTeleportEffect),
    Checked("UseHealthPackFailSoundEvent", &PlayerSettings::useHealthPackFailSoundEvent),
    Direct("UseHealthPackFailEffect", &PlayerSettings::useHealthPackFailEffect),
    Checked("SkinTexture0", &PlayerSettings::skinTexture0, ValueForm::ContentFile),
    Checked("SkinTexture1", &PlayerSettings::skinTexture1, ValueForm::ContentFile),
    Checked("SkinTexture2", &PlayerSettings::skinTexture2, ValueForm::ContentFile),
    Checked("SkinTexture3", &PlayerSettings::skinTexture3, ValueForm::ContentFile),
    Checked("UpperBodyMaterialID", &PlayerSettings::upperBodyMaterialID),
    Checked("HUDColor0", &PlayerSettings::hudColor0),
    Checked("HUDColor1", &PlayerSettings::hudColor1),
    Checked("HUDColor2", &PlayerSettings::hudColor2),
    Checked("HUDColor3", &PlayerSettings::hudColor3),
    Checked("MeshOffset", &PlayerSettings::meshOffset),
    Checked("DamageNumberScale", &PlayerSettings::damageNumberScale),
    Checked("DamageNumberOffset", &PlayerSettings::damageNumberOffset),
    Checked("WeaponSocket", &PlayerSettings::weaponSocket),
    Checked("WeaponSnapAngles", &PlayerSettings::weaponSnapAngles),
    Checked("SnapAimToHorizInDeadZone", &PlayerSettings::snapAimToHorizInDeadZone),
    Checked("UseCustomAimAngles", &PlayerSettings::useCustomAimAngles),
    Checked("CustomAimAngles", &PlayerSettings::customAimAngles),
    Checked("CustomAimConeAngles", &PlayerSettings::customAimConeAngles),
    Checked("WeaponHolsterSeconds", &PlayerSettings::weaponHolsterSeconds),
    Checked("WeaponEquipSeconds", &PlayerSettings::weaponEquipSeconds),
    Checked("SwitchToPrimaryWhenOutOfAmmoDelay", &PlayerSettings::switchToPrimaryWhenOutOfAmmoDelay),
    Checked("MaxOffScreenTime", &PlayerSettings::maxOffScreenTime),
    Checked("FlashOffScreenArrowTime", &PlayerSettings::flashOffScreenArrowTime),
    Checked("TacticalStanceWeaponSnap", &PlayerSettings::tacticalStanceWeaponSnap),
    Checked("TacticalStanceCollisionHeight", &PlayerSettings::tacticalStanceCollisionHeight),
    Checked("NutGravityVelocity", &PlayerSettings::nutGravityVelocity),
    Checked("NutGravityBaseRange", &PlayerSettings::nutGravityBaseRange),
    Checked("NutGravityComboBonusRange", &PlayerSettings::nutGravityComboBonusRange),
    Checked("MeleeChainTime", &PlayerSettings::meleeChainTime),
    Checked("MeleeCooldown", &PlayerSettings::meleeCooldown),
    Checked("MeleeEnergyRegenRate", &PlayerSettings::meleeEnergyRegenRate),
    Checked("MeleeEnergyRegenDelay", &PlayerSettings::meleeEnergyRegenDelay),
    Checked("MeleeEnergyMax", &PlayerSettings::meleeEnergyMax),
    Checked("MeleeEnergyDisplayBar", &PlayerSettings::meleeEnergyDisplayBar),
    Direct("MeleeImpactEffect", &PlayerSettings::meleeImpactEffect),
    Checked("TargetCursorDamping", &PlayerSettings::targetCursorDamping),
    Checked("TargetCursorIgnoreBarrelPosDistance", &PlayerSettings::targetCursorIgnoreBarrelPosDistance),
    Checked("TargetCursorFullBarrelPosDistance", &PlayerSettings::targetCursorFullBarrelPosDistance),
    Checked("TargetCursorDirectionOffset", &PlayerSettings::targetCursorDirectionOffset),
    Checked("BodySlamEnabled", &PlayerSettings::bodySlamEnabled),
    Checked("BodySlamHangDuration", &PlayerSettings::bodySlamHangDuration),
    Checked("BodySlamDownwardAcceleration", &PlayerSettings::bodySlamDownwardAcceleration),
    Checked("BodySlamEnergyCost", &PlayerSettings::bodySlamEnergyCost),
    Checked("BodySlamStunDuration", &PlayerSettings::bodySlamStunDuration),
    Checked("BodySlamLeftStickPercentDown", &PlayerSettings::bodySlamLeftStickPercentDown),
    Direct("BodySlamDamage", &PlayerSettings::bodySlamDamage),
    Direct("BodySlamFallParticleEffect", &PlayerSettings::bodySlamFallParticleEffect),
    Direct("BodySlamLandParticleEffect", &PlayerSettings::bodySlamLandParticleEffect),
    Checked("IdleFidgetTime", &PlayerSettings::idleFidgetTime),
    Checked("Scale", &PlayerSettings::scale),
    Direct("OnFireEffect", &PlayerSettings::onFireEffect),
    Direct("ProjectileHitEffect", &PlayerSettings::projectileHitEffect),
    Direct("MeleeHitEffect", &PlayerSettings::meleeHitEffect),
    Direct("ExplosionHitEffect", &PlayerSettings::explosionHitEffect),
    Direct("WorldDamageHitEffect", &PlayerSettings::worldDamageHitEffect),
    Direct("AttachBoneToRobot", &PlayerSettings::attachBoneToRobot),
    Direct("AnimParamAimAngle", &PlayerSettings::animParamAimAngle),
    Direct("AnimParamMovementSpeed", &PlayerSettings::animParamMovementSpeed),
    Direct("AnimParamIsInIdle", &PlayerSettings::animParamIsInIdle),
    Direct("AnimParamIsInJump", &PlayerSettings::animParamIsInJump),
    Direct("AnimParamIsInJumpApex", &PlayerSettings::animParamIsInJumpApex),
    Direct("AnimParamIsInDoubleJump", &PlayerSettings::animParamIsInDoubleJump),
    Direct("AnimParamIsMovingUp", &PlayerSettings::animParamIsMovingUp),
    Direct("AnimParamIsFiring", &PlayerSettings::animParamIsFiring),
    Direct("AnimParamIsTouchingFloor", &PlayerSettings::animParamIsTouchingFloor),
    Direct("AnimParamIsInHangTime", &PlayerSettings::animParamIsInHangTime),
    Direct("AnimParamIsInTacStance", &PlayerSettings::animParamIsInTacStance),
    Direct("AnimParamIsHeldByRobot", &PlayerSettings::animParamIsHeldByRobot),
    Direct("AnimParamIsReloading", &PlayerSettings::animParamIsReloading),
    Direct("AnimParamReloadSpeed", &PlayerSettings::animParamReloadSpeed),
    Direct("AnimParamIsInDash", &PlayerSettings::animParamIsInDash),
    Direct("AnimParamIsInBodySlam", &PlayerSettings::animParamIsInBodySlam),
    Direct("AnimParamIsStunned", &PlayerSettings::animParamIsStunned),
    Direct("AnimParamIsPostTeleport", &PlayerSettings::animParamIsPostTeleport),
    Direct("AnimParamIsDead", &PlayerSettings::animParamIsDead),
    Direct("AnimParamIsInRevive", &PlayerSettings::animParamIsInRevive),
    Direct("AnimParamReviverDuration", &PlayerSettings::animParamReviverDuration),
    Direct("AnimParamReviveeDuration", &PlayerSettings::animParamReviveeDuration),
    Direct("AnimParamIsInMelee", &PlayerSettings::animParamIsInMelee),
    Direct("AnimParamMeleeAttackNumber", &PlayerSettings::animParamMeleeAttackNumber),
    Direct("AnimParamMeleeAttackDuration", &PlayerSettings::animParamMeleeAttackDuration),
    Direct("AnimTransitionFired", &PlayerSettings::animTransitionFired),
    Direct("AnimParamWeaponSize", &PlayerSettings::animParamWeaponSize),
    Direct("AnimTransitionFidget", &PlayerSettings::animTransitionFidget),
    Direct("AnimParamIdleTimer", &PlayerSettings::animParamIdleTimer),
    Direct("AnimStateMachineWalkingLowerBody", &PlayerSettings::animStateMachineWalkingLowerBody),
    Direct("AnimStateMachineWalkingUpperBody", &PlayerSettings::animStateMachineWalkingUpperBody),
    Direct("AnimTransitionOutOfAmmo", &PlayerSettings::animTransitionOutOfAmmo),
    Direct("AnimTransitionHolsterWeapon", &PlayerSettings::animTransitionHolsterWeapon),
    Direct("AnimTransitionEquipWeapon", &PlayerSettings::animTransitionEquipWeapon),
    Direct("AnimParamFacingLeft", &PlayerSettings::animParamFacingLeft),
    Direct("AnimStateMachineRecoil", &PlayerSettings::animStateMachineRecoil),
    Direct("AnimStateMachineRecoilMirrored", &PlayerSettings::animStateMachineRecoilMirrored),
    Direct("AnimStateMachineOutOfAmmo", &PlayerSettings::animStateMachineOutOfAmmo),
    Direct("AnimStateMachineOutOfAmmoMirrored", &PlayerSettings::animStateMachineOutOfAmmoMirrored),
    Direct("AnimStateMachineWalkingLowerBodyMirrored", &PlayerSettings::animStateMachineWalkingLowerBodyMirrored),
    Direct("AnimStateMachineWalkingUpperBodyMirrored", &PlayerSettings::animStateMachineWalkingUpperBodyMirrored),
    Direct("AnimParamStunAnimationNumber", &PlayerSettings::animParamStunAnimationNumber),
    Direct("AnimParamAimingBackwards", &PlayerSettings::animParamAimingBackwards),
    Checked("UseMetaMap", &PlayerSettings::useMetaMap),
    Checked("DropThroughCooldownTime", &PlayerSettings::dropThroughCooldownTime),

};

// Puts the part into the format's single %s, so "%s_ExpireSound" with "Speed" gives
// "Speed_ExpireSound". The format goes straight to snprintf, so it must be a literal with exactly
// that one placeholder.
String MakeKey(const char* format, const char* part)
{
    // The longest key built here, "MeleeCooldownAndEnergy_TimeBeforeEndToPlayRunningOutEffects",
    // has 59 characters. A name too long for the buffer would be cut without notice and then
    // looked up under the wrong key.
    char key[96];
    std::snprintf(key, sizeof(key), format, part);
    return String(key);
}

// 25 gives 0.25; 150 is held to 1 and -5 to 0.
float PercentToRatio(float percent) { return std::clamp(percent * 0.01f, 0.0f, 1.0f); }

} // namespace

// Accepts any number. BuffTypeCount, the "no match" result of BuffTypeFromString, falls in the
// unknown case too, so that result can be passed here without a check.
const char* BuffTypeToString(const std::uint32_t type)
{
    return type < BuffTypeCount ? BuffTypeNames[type] : "UnknownBuffType";
}

// The inverse of BuffTypeToString for the listed names. Callers must compare the result with
// BuffTypeCount before they use it as an index.
std::uint32_t BuffTypeFromString(const String& text)
{
    for (std::uint32_t type = 0; type < BuffTypeCount; ++type) {
        if (text == BuffTypeNames[type])
            return type;
    }
    // One past the last valid type, so it cannot be mistaken for a real one.
    return BuffTypeCount;
}

// Reads one melee state from keys that carry its index as a suffix: index 2 reads
// "MeleeDuration2", "MeleeDamage2" and so on. The states share one flat section, and the suffix is
// all that keeps their values apart.
void PlayerMeleeState::Load(const IniSection& section, const std::int32_t index)
{
    const auto key = [index](const char* name) {
        // The longest name has 25 characters and a 32-bit index adds at most 11, so the text and
        // its terminator fit.
        char text[64];
        std::snprintf(text, sizeof(text), "%s%d", name, index);
        return String(text);
    };
    // The String returned by key lives until the end of the full expression, so the CStr pointer
    // is valid during this call but must not be kept after it.
    ReadValue(section, duration, key("MeleeDuration").CStr());
    ReadValue(section, durationAtFullExtent, key("MeleeDurationAtFullExtent").CStr());
    ReadValue(section, damage, key("MeleeDamage").CStr());
    ReadValue(section, energyCost, key("MeleeEnergyCost").CStr());
    ReadValue(section, extents, key("MeleeExtents").CStr());
    ReadValue(section, offset, key("MeleeOffset").CStr());
    ReadValue(section, knockBack, key("MeleeKnockBack").CStr());
    // Shared by both effect lookups. Each effect is parsed only when its own lookup succeeds, so
    // text left over from the left effect is not applied to the right one.
    String text;
    if (section.GetValue(key("MeleeAttackEffectLeft"), text))
        attackEffectLeft.LoadFromString(text);
    if (section.GetValue(key("MeleeAttackEffectRight"), text))
        attackEffectRight.LoadFromString(text);
}

// Starts with an empty m_states and leaves the cloning to the assignment operator, so there is one
// place that defines how states are copied.
PlayerMeleeStateList::PlayerMeleeStateList(const PlayerMeleeStateList& other)
{
    *this = other;
}

// Makes a deep copy. Both lists delete their own states in Clear, so copying the pointers alone
// would have the same state deleted twice.
PlayerMeleeStateList& PlayerMeleeStateList::operator=(const PlayerMeleeStateList& other)
{
    // Without this test a self-assignment would delete the states in Clear and then have nothing
    // left to copy.
    if (this != &other) {
        // The states held so far are owned by this list and must be deleted before new ones are
        // added; otherwise they would leak and the clones would be appended to them.
        Clear();
        // Clones are added in the order of the source, so an index means the same melee state in
        // both lists.
        for (const PlayerMeleeState* const state : other.m_states)
            m_states.PushBack(new (MemoryBudgets::Game) PlayerMeleeState(*state));
    }
    return *this;
}

// Deletes the states as well as emptying the list, so pointers to them taken earlier are invalid
// afterwards.
void PlayerMeleeStateList::Clear()
{
    for (PlayerMeleeState* const state : m_states)
        delete state;
    // Must follow the deletes, since it drops the last pointers to the states; skipping it would
    // leave dangling pointers for the next Clear to delete again.
    m_states.Clear();
}

// The order of steps matters: the key table has to be applied before the conversions and clamps,
// which work in place on the fields it fills.
void PlayerSettings::Load(const IniFile& file)
{
    // Without a "Player" section the fields keep the values they had, and only the two shared
    // tables at the end are loaded.
    if (const IniSection* const section = file.GetSection(String("Player"))) {
        ReadSettingsKeys<PlayerSettings>(*this, *section, PlayerKeys);
        // Turns a percentage into a fraction, 50 into 0.5. Unlike the low health values below, it
        // is not held to the range 0 to 1, so 150 gives 1.5.
        reviveHealthRecover *= 0.01f;
        // The lower bound has 0 in its fourth component as well, so clamping against it does not
        // force that component to 1.
        const Vector4D black(0.0f, 0.0f, 0.0f, 0.0f);
        const Vector4D white(1.0f, 1.0f, 1.0f, 1.0f);
        // These three colours are bounded here because the key table stores them as read; the HUD
        // colours from the same table get no such step in this function.
        hitEffectColor = Clamp(hitEffectColor, black, white);
        invulnerabilityEffectColor = Clamp(invulnerabilityEffectColor, black, white);
        healthIndicatorColor = Clamp(healthIndicatorColor, black, white);
        ReadPackedColor(*section, "DamageNumberColorCrit", damageNumberColorCrit);
        ReadPackedColor(*section, "DamageNumberColorNoCrit", damageNumberColorNoCrit);
        ReadWeapons(*section);
        // The two lists are parallel: entry N of the cones belongs to entry N of the angles. The
        // angles decide the length, so five angles with three cones gain two cones of 0, while
        // three angles with five cones lose the last two. This has to follow the key table, which
        // reads both lists.
        if (customAimConeAngles.GetSize() != customAimAngles.GetSize())
            customAimConeAngles.Resize(customAimAngles.GetSize(), 0.0f);
        ReadMeleeStates(*section);
        // Both values arrive as percentages and are kept as ratios. The conversion must run once
        // for each read: 25 becomes 0.25, and a second pass would make it 0.0025.
        lowHealthPct = PercentToRatio(lowHealthPct);
        lowHealthAudioCuePct = PercentToRatio(lowHealthAudioCuePct);
        // The distance is kept squared, 30 as 900, so it must be compared with a squared distance.
        // It is squared only when the read succeeds, because a value already in the field is taken
        // to be squared and would otherwise grow with each load.
        if (ReadValue(*section, maxDistanceToAwardXP, "MaxDistanceToAwardXP"))
            maxDistanceToAwardXP *= maxDistanceToAwardXP;
        // The bounds are 0.1 and 10 on each axis, which keeps a zero or negative scale from the
        // file out of the field.
        scale = Clamp(scale, Vector3D(0.1f, 0.1f, 0.1f), Vector3D(10.0f, 10.0f, 10.0f));
        // Footsteps and the triggered event are parsed from text by their own Load, which is
        // called only when the key is present; without it the member is left as it was.
        String text;
        if (section->GetValue(String("Footsteps"), text))
            footsteps.Load(text);
        if (section->GetValue(String("TriggeredEvent"), text))
            triggeredEvent.Load(text);
        ReadBuffEffects(*section);
    }
    // Outside the section test, so these run on each load. They take their data from CSV files of
    // fixed name and not from the ini file passed in, and they replace tables shared by the whole
    // process, so loading any one PlayerSettings object refreshes them for all.
    LoadPlayerLevelTable();
    LoadExperienceMultiplierTable();
}

// The two lists are handled differently: "Weapons" adds to what is already there, while
// "DefaultLoadout" replaces it.
void PlayerSettings::ReadWeapons(const IniSection& section)
{
    SettingsTextList names;
    // The list is not cleared first, so names from an earlier load stay and a later one can only
    // add to them.
    if (ReadValue(section, names, "Weapons")) {
        for (const String& name : names) {
            // Lowercased before the HString is built, so "Rifle" and "rifle" become the same entry
            // and the duplicate test below catches them.
            const HString weapon(name.ToLowerASCII());
            // Keeps the first occurrence and its position, so the order of the list is the order
            // in which names were first met.
            if (!weapons.Contains(weapon))
                weapons.PushBack(weapon);
        }
    }
    // The loadout is cleared only once the key has been found, so a section without it keeps the
    // previous loadout.
    if (section.GetValue(String("DefaultLoadout"), names)) {
        // Repeats are kept from here on: "Rifle, rifle" yields two loadout entries but a single
        // one in weapons. A name is not checked against the weapon list either, so the loadout may
        // hold one that is missing there.
        defaultLoadout.Clear();
        for (const String& name : names)
            defaultLoadout.PushBack(HString(name.ToLowerASCII()));
    }
}

// Rebuilds the whole list, sized by "MeleeStateCount"; numbered keys at or beyond that count are
// not looked at.
void PlayerSettings::ReadMeleeStates(const IniSection& section)
{
    // Frees the states of an earlier load. It comes before the count is read, so a section without
    // a count does not keep old states.
    meleeStates.Clear();
    // The starting value stands if the read stores nothing, and then no states are built.
    std::int32_t count = 0;
    ReadValue(section, count, "MeleeStateCount");
    // Bounds the allocations a large number in the file could cause. A count above the limit is
    // reported and reduced, not rejected, so the first states are still read.
    if (count > MaxSettingsListCount) {
        std::fprintf(stderr, "Settings: \"MeleeStateCount\" %d is more than %d; %d melee states are read\n", count,
                     MaxSettingsListCount, MaxSettingsListCount);
        count = MaxSettingsListCount;
    }
    // The index is signed like the count, so a negative count ends the loop at once; an unsigned
    // index would turn it into a huge number. Suffixes start at 0: a count of 3 reads 0, 1 and 2.
    for (std::int32_t index = 0; index < count; ++index) {
        PlayerMeleeState* const state = new (MemoryBudgets::Game) PlayerMeleeState();
        state->Load(section, index);
        // From here the list owns the state and deletes it in Clear, so it must not be deleted
        // here as well.
        meleeStates.PushBack(state);
    }
}

// Reads seven keys for each buff type, named after the type: type 1 reads "Speed_DurationEffect",
// "Speed_DurationSound" and so on. Entries are updated in place, and an effect whose key is absent
// keeps what it had.
void PlayerSettings::ReadBuffEffects(const IniSection& section)
{
    for (std::uint32_t type = 0; type < BuffTypeCount; ++type) {
        // A reference, since a copy would take the values read below and then be thrown away.
        PlayerBuffEffects& buff = buffEffects[type];
        const char* const name = BuffTypeNames[type];
        // Declared inside the loop, so no text carries over from one buff type to the next.
        String text;
        // Effects come as text that LoadFromString has to parse, so they go through a String
        // first; the sounds and the time below are read straight into their fields.
        if (section.GetValue(MakeKey("%s_DurationEffect", name), text))
            buff.durationEffect.LoadFromString(text);
        if (section.GetValue(MakeKey("%s_RunningOutEffect", name), text))
            buff.runningOutEffect.LoadFromString(text);
        if (section.GetValue(MakeKey("%s_ExpireEffect", name), text))
            buff.expireEffect.LoadFromString(text);
        GetValue(section, MakeKey("%s_DurationSound", name), buff.durationSound);
        GetValue(section, MakeKey("%s_RunningOutSound", name), buff.runningOutSound);
        GetValue(section, MakeKey("%s_ExpireSound", name), buff.expireSound);
        // The result is not checked, as nothing after it depends on whether the key was there.
        section.GetValue(MakeKey("%s_TimeBeforeEndToPlayRunningOutEffects", name), buff.timeBeforeEndToPlayRunningOutEffects);
    }
}

} // namespace Kestrum
