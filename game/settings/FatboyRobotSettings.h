/*
 * Holds the tuning values of one robot as public fields with defaults, plus two lookup tables that
 * say what its arms do. Load fills the fields from an ini section, while LoadArmAIPercents turns
 * one text into one table row and LoadArmAITable deals with a whole table. A row is chosen from
 * the states of both arms together, so the row keys, the state indices and the table size must
 * stay in step. The tables keep their rows on the heap and must be allocated before they are
 * indexed; the other fields hold their defaults from construction.
 */
#pragma once

#include "engine/sound/SoundEvent.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RobotDamageSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

// What the Fatboy's arms do for one combination of the arms' states.
struct FatboyArmAIPercents {
    // The two hand values are whole numbers and the six below are floats, so a fraction can be
    // kept for a swipe, fire or pound but not for a hand.
    std::uint32_t rightHand = 0;
    std::uint32_t leftHand = 0;
    float rightSwipe = 0.0f;
    float leftSwipe = 0.0f;
    float rightFire = 0.0f;
    float leftFire = 0.0f;
    float rightPound = 0.0f;
    float leftPound = 0.0f;
};

// Nine rows, allocated (budget "Game") on first use; copies are deep.
class FatboyArmAITable {
public:
    // Three states for the right arm times three for the left. A fourth state would need 16 rows
    // and a new index formula, not just a larger number here.
    static constexpr std::uint32_t RowCount = 9;

    // Starts without rows, so a settings object that is never read carries only a null pointer for
    // each table.
    FatboyArmAITable() = default;
    // Copying has to be written out because the rows sit behind a raw pointer: a member-wise copy
    // would leave two tables sharing one array.
    FatboyArmAITable(const FatboyArmAITable& other);
    FatboyArmAITable& operator=(const FatboyArmAITable& other);
    ~FatboyArmAITable();

    // Ask this before indexing a table that may not have been read yet, since the index operators
    // do not test the pointer themselves.
    bool IsAllocated() const { return m_rows != nullptr; }
    // Allocates the rows, all zero, unless they are there; true when this call allocated them.
    bool Allocate();
    // Needs allocated rows and a row below RowCount; neither is checked. For a right arm in state
    // 1 and a left arm in state 2 the row is 1 * 3 + 2 = 5, and the last valid row is 2 * 3 + 2 =
    // 8.
    FatboyArmAIPercents& operator[](const std::uint32_t row) { return m_rows[row]; }
    const FatboyArmAIPercents& operator[](const std::uint32_t row) const { return m_rows[row]; }

private:
    // Owned by this table alone. Null means not allocated, which is the state IsAllocated reports.
    FatboyArmAIPercents* m_rows = nullptr;
};

// The Fatboy's tuning: attacks, phases, arms with their damage states and arm-AI tables, oil, effects,
// lights and sounds. Read from the robot's section on every level of its inheritance chain.
class FatboyRobotSettings : public SettingsBase {
public:
    // Taken from the table's own constant so that the key array below has exactly one key for each
    // row.
    static constexpr std::uint32_t ArmAIRowCount = FatboyArmAITable::RowCount;
    // Row i of a table is the right arm's state i / 3 and the left arm's i % 3 (empty, holding, disabled).
    static const char* const ArmAIKeys[ArmAIRowCount];
    // Corresponds to the second table, armAIPercentsNoLiveUnheldPlayers. LoadArmAITable takes the
    // table and the suffix as parameters, so one routine can serve both tables.
    static constexpr const char* NoLiveUnheldPlayersSuffix = "_No_Live_Unheld_Players";

    // The initialisers from here on are the values in force before any section is read. Several
    // are not zero, so changing one alters robots whose sections leave that key out.
    float breathAttackDamage = 0.0f;
    float shakeAttackDamage = 0.0f;
    float armTrackingTimer = 0.0f;
    float playerHoldTime = 0.0f;
    float swipeAnimDuration = 0.0f;
    float groundPoundAnimDuration = 0.0f;
    float minPlayerHeadTrackingTime = 0.0f;
    float maxPlayerHeadTrackingTime = 0.0f;
    Vector3D handSwipeExtents{300.0f, 300.0f, 300.0f};
    Vector3D fireDamageVelocity;
    bool rightSwipeDisabled = false;
    bool leftSwipeDisabled = false;
    bool cycleFireAttacks = false;
    float playerShakeTimeInterval = 5.0f;
    float attackZoneWidth = 1000.0f;
    std::uint32_t numAttackZones = 3;
    bool scaleOilExtentsForAttackZone = false;
    float vomitOilAnimDuration = 5.0f;
    float postVomitOilPauseAnimDuration = 0.0f;
    float igniteOilAnimDuration = 2.0f;
    float breatheFireAnimDuration = 2.0f;
    // Signed, unlike the other counts in this class, so a negative setting stays negative instead
    // of turning into a very large number.
    std::int32_t maxBreatheFireOnHeldPlayerPhaseCount = 0;
    float swipeToBreatheFireTransitionDuration = 0.0f;
    float delayBetweenBreathingFire = 0.0f;
    AreaOfEffectDamageSettings groundPoundDamageSettings;
    float groundPoundDamageTimer = 0.0f;

    // The three attack phases are measured in numbers of attacks, the idle phase below in seconds,
    // so the four values cannot be compared or added.
    std::uint32_t firePhaseNumAttacks = 0;
    std::uint32_t armPhaseNumAttacks = 0;
    std::uint32_t groundPoundPhaseNumAttacks = 0;
    float idlePhaseNumSeconds = 5.0f;
    float stopIdlingDamageThreshold = 20.0f;
    String callReinforcementsEvent;
    bool startInSpawnedState = false;
    String leaveSpawnStateEventName;
    // The default is negative, which no real radius can be, so it stays distinct from a radius of
    // 0.
    float healthBarVisibilityRadius = -1.0f;
    float hitEffectMaxBlend = 1.0f;

    float armHealthPctOfMaxHealth = 0.0f;
    float armDamageDropThreshold = 0.0f;
    float destroyedArmDamagePercent = 25.0f;
    // Like the record's other switches, off unless a section sets it.
    bool noSeparateArmDamage = false;
    std::uint32_t wiggleFreedomCount = 20;
    std::uint32_t wiggleDecayCount = 1;
    float wiggleDecayTime = 5.0f;
    Vector3D leftArmHeldPlayerOffset;
    Vector3D leftArmHeldPlayerRotation;
    Vector3D rightArmHeldPlayerOffset;
    Vector3D rightArmHeldPlayerRotation;
    String rightHandBoneName;
    String leftHandBoneName;
    String rightArmBoneName;
    String leftArmBoneName;
    String fireBoneName;
    String fireBoneParentName;
    SettingsTextList rightArmCollision;
    SettingsTextList leftArmCollision;
    SettingsTextList headCollision;
    FilePath rightArmDestroyedMesh;
    FilePath leftArmDestroyedMesh;
    Vector3D rightArmDestroyedAngularVelocity;
    Vector3D leftArmDestroyedAngularVelocity;
    Vector3D rightArmDestroyedVelocity;
    Vector3D leftArmDestroyedVelocity;
    FilePath leftArmDestroyedTexture;
    FilePath rightArmDestroyedTexture;
    bool leftArmSelfDestruct = false;
    bool rightArmSelfDestruct = false;
    float leftArmSelfDestructTimer = 0.0f;
    float rightArmSelfDestructTimer = 0.0f;

    // The three ids start at the largest 32-bit value instead of 0, which keeps an unset id
    // distinct from an id of 0.
    std::uint32_t mainBodyDamageStateMaterialId = 0xFFFFFFFFu;
    std::uint32_t leftArmDamageStateMaterialId = 0xFFFFFFFFu;
    std::uint32_t rightArmDamageStateMaterialId = 0xFFFFFFFFu;
    RobotDamageStateList leftArmDamageStates;
    RobotDamageStateList rightArmDamageStates;

    FilePath oilMesh;
    float minOilVomitHeadAngle = 0.0f;
    float maxOilVomitHeadAngle = 0.0f;
    float oilVomitPoolActivationDelay = 0.0f;
    float oilWarningSoundLength = 1.0f;

    // These defaults number the arm states in the order that the table rows use: row 3 is a right
    // arm holding a player with an empty left hand, as 1 * 3 + 0 = 3.
    std::uint32_t armAIEmptyHandIndex = 0;
    std::uint32_t armAIHoldingPlayerIndex = 1;
    std::uint32_t armAIDisabledIndex = 2;
    // 0 until the first reading, then ArmAIRowCount.
    std::uint32_t armAIRowCount = 0;
    // Allocated by the first reading.
    FatboyArmAITable armAIPercents;
    // Has the same row layout as the table above but its own storage, so one table being allocated
    // says nothing about the other.
    FatboyArmAITable armAIPercentsNoLiveUnheldPlayers;

    EffectSettings leftArmDisabledParticleEffect;
    EffectSettings rightArmDisabledParticleEffect;
    EffectSettings fireCenterParticleEffect;
    EffectSettings fireLeftParticleEffect;
    EffectSettings fireRightParticleEffect;
    EffectSettings fireCenterBreathParticleEffect;
    EffectSettings fireLeftBreathParticleEffect;
    EffectSettings fireRightBreathParticleEffect;
    EffectSettings vomitOilEffect;
    EffectSettings igniteOilEffect;
    EffectSettings groundPoundDamageParticleEffect;
    EffectSettingsList smokeEffects;

    AttachedObjectSettings furnaceLight;
    EffectSettings furnaceLightEffect;
    AttachedObjectSettings headLight;
    EffectSettings headLightEffect;
    AttachedObjectSettings mouthLight;
    EffectSettings mouthLightEffect;
    AttachedObjectSettings deathLight;
    EffectSettings deathLightEffect;

    SoundEventRef idleLoopSoundEvent;
    SoundEventRef openArmsSoundEvent;
    SoundEventRef closeArmsSoundEvent;
    SoundEventRef openCloseHandSoundEvent;
    SoundEventRef oilWarningSoundEvent;
    SoundEventRef oilSpraySoundEvent;
    SoundEventRef oilIgniteSoundEvent;
    SoundEventRef oilOnFireSoundEvent;
    SoundEventRef openMouthSoundEvent;
    SoundEventRef closeMouthSoundEvent;
    SoundEventRef deathSoundEvent;
    SoundEventRef groundPoundDamageSoundEvent;
    SoundEventRef shakeSoundEvent;
    SoundEventRef swipeSoundEvent;
    String oilOnFireSoundParameterName;

    bool drawDebugBoxes = false;
    bool debugPlayFireSound = false;
    bool debugPlayHandSound = false;
    bool debugPlayOpenMouthSound = false;
    bool debugPlayCloseMouthSound = false;
    bool debugPlayOpenArmsSound = false;
    bool debugPlayCloseArmsSound = false;

    // Reads the keys of the robot's section; the owner names the robot in messages.
    void Load(const IniSection& section, const String& owner = String());
    // False, with the row unchanged, when the text is no inline table.
    static bool LoadArmAIPercents(FatboyArmAIPercents& row, const String& text);
    // Assigns a freshly constructed row, so a field added to the struct later is reset to its
    // initialiser without a change here.
    static void ClearArmAIPercents(FatboyArmAIPercents& row) { row = FatboyArmAIPercents(); }

private:
    // The owner is passed along so that messages about a table can name the robot.
    void LoadArmAITable(const IniSection& section, FatboyArmAITable& table, const char* suffix, const String& owner);
};

} // namespace Kestrum
