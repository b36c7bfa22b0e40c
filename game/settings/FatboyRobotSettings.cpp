/*
 * Fills a FatboyRobotSettings from one INI section. Simple members are read through static tables
 * that tie a key to a member, one group at a time; the arm AI tables, smoke effects, arm damage
 * states and lights are read by code of their own between those groups. Load clears nothing at its
 * start, so values from an ancestor can stay where a section is silent. FatboyArmAITable owns a
 * heap array of rows, which exists only after Allocate or after copying a table that has one.
 */
#include "game/settings/FatboyRobotSettings.h"

#include "core/memory/MemoryManager.h"
#include "game/settings/SettingsKeyTable.h"

#include <cstdio>

namespace Kestrum {

namespace {

using F = FatboyRobotSettings;

// The form passed for the mesh and texture keys in the table below; the other keys there name no
// form.
constexpr ValueForm FatboyFile = ValueForm::ContentFile;

// Each row ties the key text found in settings files to the member it fills. The two need not
// match: "FireDamageVel" fills fireDamageVelocity, so renaming a member must leave its key text
// alone. A member without a row in one of these tables is not read unless Load handles it by hand.
const SettingsKey<F> ScalarKeys[] = {
    Direct("BreathAttackDamage", &F::breathAttackDamage),
    Direct("ShakeAttackDamage", &F::shakeAttackDamage),
    Direct("ArmTrackingTimer", &F::armTrackingTimer),
    Direct("PlayerHoldTime", &F::playerHoldTime),
    Direct("SwipeAnimDuration", &F::swipeAnimDuration),
    Direct("GroundPoundAnimDuration", &F::groundPoundAnimDuration),
    Direct("MinPlayerHeadTrackingTime", &F::minPlayerHeadTrackingTime),
    Direct("MaxPlayerHeadTrackingTime", &F::maxPlayerHeadTrackingTime),
    Direct("HandSwipeExtents", &F::handSwipeExtents),
    Direct("FireDamageVel", &F::fireDamageVelocity),
    Direct("RightSwipeDisabled", &F::rightSwipeDisabled),
    Direct("LeftSwipeDisabled", &F::leftSwipeDisabled),
    Direct("CycleFireAttacks", &F::cycleFireAttacks),
    Direct("PlayerShakeTimeInterval", &F::playerShakeTimeInterval),
    Direct("AttackZoneWidth", &F::attackZoneWidth),
    Direct("NumAttackZones", &F::numAttackZones),
    Direct("ScaleOilExtentsForAttackZone", &F::scaleOilExtentsForAttackZone),
    Direct("VomitOilAnimDuration", &F::vomitOilAnimDuration),
    Direct("PostVomitOilPauseAnimDuration", &F::postVomitOilPauseAnimDuration),
    Direct("IgniteOilAnimDuration", &F::igniteOilAnimDuration),
    Direct("BreatheFireAnimDuration", &F::breatheFireAnimDuration),
    Direct("MaxBreatheFireOnHeldPlayerPhaseCount", &F::maxBreatheFireOnHeldPlayerPhaseCount),
    Direct("SwipeToBreatheFireTransitionDuration", &F::swipeToBreatheFireTransitionDuration),
    Direct("DelayBetweenBreathingFire", &F::delayBetweenBreathingFire),
    Direct("FirePhase_NumAttacks", &F::firePhaseNumAttacks),
    Direct("ArmPhase_NumAttacks", &F::armPhaseNumAttacks),
    Direct("GroundPoundPhase_NumAttacks", &F::groundPoundPhaseNumAttacks),
    Direct("IdlePhase_NumSeconds", &F::idlePhaseNumSeconds),
    Direct("StopIdlingDamageThreshold", &F::stopIdlingDamageThreshold),
    Direct("CallReinforcementsEvent", &F::callReinforcementsEvent),
    Direct("StartInSpawnedState", &F::startInSpawnedState),
    Direct("LeaveSpawnStateEventName", &F::leaveSpawnStateEventName),
    Direct("HealthBarVisibilityRadius", &F::healthBarVisibilityRadius),
    Direct("HitEffectMaxBlend", &F::hitEffectMaxBlend),
    Direct("ArmHealthPctOfMaxHealth", &F::armHealthPctOfMaxHealth),
    Direct("ArmDamageDropThreshold", &F::armDamageDropThreshold),
    Direct("DestroyedArmDamagePercent", &F::destroyedArmDamagePercent),
    Direct("NoSeparateArmDamage", &F::noSeparateArmDamage),
    Direct("WiggleFreedomCount", &F::wiggleFreedomCount),
    Direct("WiggleDecayCount", &F::wiggleDecayCount),
    Direct("WiggleDecayTime", &F::wiggleDecayTime),
    Direct("LeftArmHeldPlayerOffset", &F::leftArmHeldPlayerOffset),
    Direct("LeftArmHeldPlayerRotation", &F::leftArmHeldPlayerRotation),
    Direct("RightArmHeldPlayerOffset", &F::rightArmHeldPlayerOffset),
    Direct("RightArmHeldPlayerRotation", &F::rightArmHeldPlayerRotation),
    Direct("RightHandBoneName", &F::rightHandBoneName),
    Direct("LeftHandBoneName", &F::leftHandBoneName),
    Direct("RightArmBoneName", &F::rightArmBoneName),
    Direct("LeftArmBoneName", &F::leftArmBoneName),
    Direct("FireBoneName", &F::fireBoneName),
    Direct("FireBoneParentName", &F::fireBoneParentName),
    Direct("RightArmCollision", &F::rightArmCollision),
    Direct("LeftArmCollision", &F::leftArmCollision),
    Direct("HeadCollision", &F::headCollision),
    Direct("RightArmDestroyedMesh", &F::rightArmDestroyedMesh, FatboyFile),
    Direct("LeftArmDestroyedMesh", &F::leftArmDestroyedMesh, FatboyFile),
    Direct("RightArmDestroyedAngVel", &F::rightArmDestroyedAngularVelocity),
    Direct("LeftArmDestroyedAngVel", &F::leftArmDestroyedAngularVelocity),
    Direct("RightArmDestroyedVel", &F::rightArmDestroyedVelocity),
    Direct("LeftArmDestroyedVel", &F::leftArmDestroyedVelocity),
    Direct("LeftArmDestroyedTexture", &F::leftArmDestroyedTexture, FatboyFile),
    Direct("RightArmDestroyedTexture", &F::rightArmDestroyedTexture, FatboyFile),
    Direct("LeftArmSelfDestruct", &F::leftArmSelfDestruct),
    Direct("RightArmSelfDestruct", &F::rightArmSelfDestruct),
    Direct("LeftArmSelfDestructTimer", &F::leftArmSelfDestructTimer),
    Direct("RightArmSelfDestructTimer", &F::rightArmSelfDestructTimer),
    Direct("OilMesh", &F::oilMesh, FatboyFile),
    Direct("MinOilVomitHeadAngle", &F::minOilVomitHeadAngle),
    Direct("MaxOilVomitHeadAngle", &F::maxOilVomitHeadAngle),
    Direct("OilVomitPoolActivationDelay", &F::oilVomitPoolActivationDelay),
    Direct("OilWarningSoundLength", &F::oilWarningSoundLength),
    Direct("ArmAIEmptyHandIdx", &F::armAIEmptyHandIndex),
    Direct("ArmAIHoldingPlayerIdx", &F::armAIHoldingPlayerIndex),
    Direct("ArmAIDisabledIdx", &F::armAIDisabledIndex),
};

// Keys that hold one effect each. "SmokeEffects" holds a list and is therefore split and read in
// Load itself.
const SettingsKey<F> EffectKeys[] = {
    Direct("LeftArmDisabledParticleEffect", &F::leftArmDisabledParticleEffect),
    Direct("RightArmDisabledParticleEffect", &F::rightArmDisabledParticleEffect),
    Direct("FireCenterParticleEffect", &F::fireCenterParticleEffect),
    Direct("FireLeftParticleEffect", &F::fireLeftParticleEffect),
    Direct("FireRightParticleEffect", &F::fireRightParticleEffect),
    Direct("FireCenterBreathParticleEffect", &F::fireCenterBreathParticleEffect),
    Direct("FireLeftBreathParticleEffect", &F::fireLeftBreathParticleEffect),
    Direct("FireRightBreathParticleEffect", &F::fireRightBreathParticleEffect),
    Direct("VomitOilEffect", &F::vomitOilEffect),
    Direct("IgniteOilEffect", &F::igniteOilEffect),
};

// Only the material ids of the damage states. The states of the two arms are lists, which Load
// reads right after this group.
const SettingsKey<F> MaterialKeys[] = {
    Direct("MainBodyDamageStateMaterialID", &F::mainBodyDamageStateMaterialId),
    Direct("LeftArmDamageStateMaterialID", &F::leftArmDamageStateMaterialId),
    Direct("RightArmDamageStateMaterialID", &F::rightArmDamageStateMaterialId),
};

// The effects that belong to the four lights. The lights have separate keys, such as
// "FurnaceLight" beside "FurnaceLightEffect", and are read just before this group.
const SettingsKey<F> LightEffectKeys[] = {
    Direct("FurnaceLightEffect", &F::furnaceLightEffect),
    Direct("HeadLightEffect", &F::headLightEffect),
    Direct("MouthLightEffect", &F::mouthLightEffect),
    Direct("DeathLightEffect", &F::deathLightEffect),
};

// Besides sound events, this group holds the ground pound damage settings with their timer and
// effect, and the debug switches. A key looked for among the scalars may be here.
const SettingsKey<F> SoundKeys[] = {
    Direct("IdleLoopSoundEvent", &F::idleLoopSoundEvent),
    Direct("OpenArmsSoundEvent", &F::openArmsSoundEvent),
    Direct("CloseArmsSoundEvent", &F::closeArmsSoundEvent),
    Direct("OpenCloseHandSoundEvent", &F::openCloseHandSoundEvent),
    Direct("OilWarningSoundEvent", &F::oilWarningSoundEvent),
    Direct("OilSpraySoundEvent", &F::oilSpraySoundEvent),
    Direct("OilIgniteSoundEvent", &F::oilIgniteSoundEvent),
    Direct("OilOnFireSoundEvent", &F::oilOnFireSoundEvent),
    Direct("OpenMouthSoundEvent", &F::openMouthSoundEvent),
    Direct("CloseMouthSoundEvent", &F::closeMouthSoundEvent),
    Direct("DeathSoundEvent", &F::deathSoundEvent),
    Direct("GroundPoundDamageSoundEvent", &F::groundPoundDamageSoundEvent),
    Direct("ShakeSoundEvent", &F::shakeSoundEvent),
    Direct("SwipeSoundEvent", &F::swipeSoundEvent),
    Direct("OilOnFireSoundParameterName", &F::oilOnFireSoundParameterName),
    Direct("GroundPoundDamageSettings", &F::groundPoundDamageSettings),
    Direct("GroundPoundDamageTimer", &F::groundPoundDamageTimer),
    Direct("GroundPoundDamagelParticleEffect", &F::groundPoundDamageParticleEffect),
    Direct("DrawDebugBoxes", &F::drawDebugBoxes),
    Direct("DEBUGPlayFireSound", &F::debugPlayFireSound),
    Direct("DEBUGPlayHandSound", &F::debugPlayHandSound),
    Direct("DEBUGPlayOpenMouthSound", &F::debugPlayOpenMouthSound),
    Direct("DEBUGPlayCloseMouthSound", &F::debugPlayCloseMouthSound),
    Direct("DEBUGPlayOpenArmsSound", &F::debugPlayOpenArmsSound),
    Direct("DEBUGPlayCloseArmsSound", &F::debugPlayCloseArmsSound),
};

} // namespace

// The position in this list is the row number in FatboyArmAITable. The letter after R changes
// slowest: counting E, H and D as 0, 1 and 2, the row is 3 * R + L, so "RH_LD" is 3 * 1 + 2 = 5.
// Changing the order would load percentages into the wrong rows.
const char* const FatboyRobotSettings::ArmAIKeys[ArmAIRowCount] = {
    "ArmAIPercents_RE_LE", "ArmAIPercents_RE_LH", "ArmAIPercents_RE_LD", "ArmAIPercents_RH_LE", "ArmAIPercents_RH_LH",
    "ArmAIPercents_RH_LD", "ArmAIPercents_RD_LE", "ArmAIPercents_RD_LH", "ArmAIPercents_RD_LD",
};

// The assignment looks at m_rows to decide whether to allocate, and this constructor does not set
// it, so the member's declaration has to start it at null.
FatboyArmAITable::FatboyArmAITable(const FatboyArmAITable& other)
{
    *this = other;
}

// A deep copy, so that each table owns and deletes its own rows. A source without rows also takes
// them away from this table; "no rows" is a state of its own, because LoadArmAITable treats a
// table it has to create differently.
FatboyArmAITable& FatboyArmAITable::operator=(const FatboyArmAITable& other)
{
    if (this == &other)
        return *this;
    if (!other.m_rows) {
        delete[] m_rows;
        m_rows = nullptr;
        return *this;
    }
    // An array already present is reused. The result can be ignored, since the loop overwrites all
    // the rows either way.
    Allocate();
    for (std::uint32_t row = 0; row < RowCount; ++row)
        m_rows[row] = other.m_rows[row];
    return *this;
}

FatboyArmAITable::~FatboyArmAITable()
{
    // Deleting null is allowed, so a table that was never allocated needs no test.
    delete[] m_rows;
}

// True only when this call made the array. LoadArmAITable relies on that to tell new rows from
// rows taken over from an ancestor, so a call on an existing table must keep its content and
// answer false.
bool FatboyArmAITable::Allocate()
{
    if (m_rows)
        return false;
    m_rows = new (MemoryBudgets::Game) FatboyArmAIPercents[RowCount];
    return true;
}

// False only when the text is no inline table, and then the row is untouched. The results of the
// single reads are ignored, so a table naming just some of the eight values is accepted and the
// caller is not told which were absent.
bool FatboyRobotSettings::LoadArmAIPercents(FatboyArmAIPercents& row, const String& text)
{
    IniSection table(String("ArmAIPercents"));
    if (!table.ParseInlineTable(text))
        return false;
    table.GetValue(String("RHand"), row.rightHand);
    table.GetValue(String("LHand"), row.leftHand);
    table.GetValue(String("RSwipe"), row.rightSwipe);
    table.GetValue(String("LSwipe"), row.leftSwipe);
    table.GetValue(String("RFire"), row.rightFire);
    table.GetValue(String("LFire"), row.leftFire);
    table.GetValue(String("RPound"), row.rightPound);
    table.GetValue(String("LPound"), row.leftPound);
    return true;
}

// Reads one full set of rows, its keys made from ArmAIKeys plus the suffix. The owner serves only
// to name the robot in messages.
void FatboyRobotSettings::LoadArmAITable(const IniSection& section, FatboyArmAITable& table, const char* suffix,
                                         const String& owner)
{
    // Must be asked before the loop, because from here on the table has rows and no longer shows
    // whether they are new.
    const bool created = table.Allocate();
    for (std::uint32_t row = 0; row < ArmAIRowCount; ++row) {
        const String key = String(ArmAIKeys[row]) + suffix;
        String text;
        // A row follows its own key. If the first section gives only the key of row 0, that row is
        // read and rows 1 to 8 are cleared; if a later section then gives only the key of row 5,
        // row 5 changes and the other eight keep their values.
        if (section.GetValue(key, text)) {
            // A row is parsed into a copy so a malformed one leaves what an ancestor set.
            FatboyArmAIPercents read = table[row];
            if (LoadArmAIPercents(read, text))
                table[row] = read;
            else
                std::fprintf(stderr, "Settings: robot \"%s\" key \"%s\": \"%s\" is no table; the row is left as it was\n",
                             owner.CStr(), key.CStr(), text.CStr());
        } else if (created) {
            // Done only for a new table. Clearing whenever a key is absent would wipe rows an
            // ancestor had set.
            ClearArmAIPercents(table[row]);
        }
    }
}

void FatboyRobotSettings::Load(const IniSection& section, const String& owner)
{
    // The key groups and the keys read by hand fill different members, so a new group can be
    // placed anywhere in this method.
    ReadSettingsKeys<F>(*this, section, ScalarKeys);
    // Set from the constant on each load; it is not read from the section.
    armAIRowCount = ArmAIRowCount;
    LoadArmAITable(section, armAIPercents, "", owner);
    // The second table uses the same nine key names with a suffix. Each call creates its table if
    // needed, so after Load both have rows, even if the section gives none.
    LoadArmAITable(section, armAIPercentsNoLiveUnheldPlayers, NoLiveUnheldPlayersSuffix, owner);
    ReadSettingsKeys<F>(*this, section, EffectKeys);
    String text;
    if (section.GetValue(String("SmokeEffects"), text)) {
        SettingsTextList items;
        // Text that cannot be split adds nothing, and the effects already held stay.
        if (SplitString(text, items)) {
            for (const String& item : items) {
                // New effects are appended to those already held, so a section extends an
                // inherited list and does not replace it: two inherited effects and three in the
                // text make five. The limit counts both, and the test comes before each addition
                // so the list cannot grow past it.
                if (smokeEffects.GetSize() >= static_cast<std::uint32_t>(MaxSettingsListCount)) {
                    std::fprintf(stderr, "Settings: robot \"%s\" key \"SmokeEffects\" holds more than %d effects; the rest are dropped\n",
                                 owner.CStr(), MaxSettingsListCount);
                    break;
                }
                EffectSettings effect;
                // An item that is no inline table is still added, as a record without an effect,
                // and takes up one place towards the limit.
                effect.LoadFromString(item);
                smokeEffects.PushBack(effect);
            }
        }
    }
    ReadSettingsKeys<F>(*this, section, MaterialKeys);
    // An arm whose key is absent keeps its present list of states.
    SettingsTextList states;
    if (section.GetValue(String("LeftArmDamageStates"), states))
        LoadDamageStateList(leftArmDamageStates, states, owner, "LeftArmDamageStates");
    if (section.GetValue(String("RightArmDamageStates"), states))
        LoadDamageStateList(rightArmDamageStates, states, owner, "RightArmDamageStates");
    // The four lights follow one pattern. The text variable is shared with the smoke effects, so
    // each light loads only when its own key was found; otherwise it would be given the text of an
    // earlier key. A light without a key stays as it was.
    if (section.GetValue(String("FurnaceLight"), text))
        furnaceLight.Load(text);
    if (section.GetValue(String("HeadLight"), text))
        headLight.Load(text);
    if (section.GetValue(String("MouthLight"), text))
        mouthLight.Load(text);
    if (section.GetValue(String("DeathLight"), text))
        deathLight.Load(text);
    ReadSettingsKeys<F>(*this, section, LightEffectKeys);
    ReadSettingsKeys<F>(*this, section, SoundKeys);
}

} // namespace Kestrum
