#pragma once

#include "core/math/Vector2D.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/SettingsBase.h"

namespace Kestrum {

// One death effect of a robot type: "DeathEffect1", "DeathEffect2", ... of its section.
class RobotDeathEffectSettings : public SettingsBase {
public:
    float duration = 0.0f;
    bool gibAtEnd = false;
    float probability = 0.0f;
    float soundDelay = 0.0f;
    SoundEventRef soundEvent;
    SoundEvent soundEventHandle;
    float particleDelay = 0.0f;
    EffectSettings effect;
    Vector3D addedVelocity;
};

// One stage of a robot's damage, entered below its share of health.
class RobotDamageStateSettings : public SettingsBase {
public:
    String name;
    float percentHealth = 0.0f;
    EffectSettingsList effects;
    SoundEventRef soundEvent;
    FilePath diffuseTexture;
};

using RobotDamageStateList = Vector<RobotDamageStateSettings, MemoryBudgets::Game>;
using RobotDeathEffectList = Vector<RobotDeathEffectSettings, MemoryBudgets::Game>;

// How a robot type reacts to hits and to death, read from its section on every level of its inheritance
// chain: the death effects are appended to the ancestor's, a damage-state list replaces the ancestor's.
class RobotDamageSettings : public SettingsBase {
public:
    // "DeathEffect%d" numbers looked at.
    static constexpr std::uint32_t MaxDeathEffects = 100;

    bool canBeKnockedBackFromMelee = true;
    bool canBeKnockedBackFromSlide = true;
    bool canGibFromDeathBlow = true;
    bool canCorpseGib = true;
    bool canRagdoll = false;
    bool leaveCorpse = false;
    float areaOfEffectDamageVelocityMultiplier = 1.0f;
    float jugglePhysicsMinGravity = 1.0f;
    float jugglePhysicsMaxGravity = 1.0f;
    float jugglePhysicsHighSpeed = 0.0f;
    float groundImpactDuration = 0.0f;
    float stunDuration = 0.0f;
    float stunRecoveryDuration = 0.5f;
    float deathBlowGibThreshold = 100.0f;
    float ragdollProbability = 0.0f;
    bool ragdollLimitedToYPlane = false;
    float corpseHealth = 100.0f;
    bool stationaryCorpse = false;
    float bitLifetime = 5.0f;
    float bitFadeDuration = 1.0f;
    float corpseLifetime = 5.0f;
    float corpseFadeDuration = 1.0f;
    EffectSettings exitWoundParticleEffect;
    SoundEventRef exitWoundSoundEvent;
    EffectSettings heavyHitParticleEffect;
    SoundEventRef heavyHitSoundEvent;
    EffectSettings lightHitParticleEffect;
    SoundEventRef lightHitSoundEvent;
    EffectSettings slideHitParticleEffect;
    SoundEventRef slideHitSoundEvent;
    EffectSettings slamHitParticleEffect;
    SoundEventRef slamHitSoundEvent;
    EffectSettings critHitParticleEffect;
    SoundEventRef critHitSoundEvent;
    EffectSettings corpseParticleEffect;
    SoundEventRef corpseSoundEvent;
    float exitWoundProbability = 0.0f;
    bool deathEffectsEnabled = true;
    RobotDeathEffectList deathEffects;
    bool showHealthWhenDamaged = false;
    Vector3D healthBarOffsetFromHead;
    Vector2D healthBarScale{1.0f, 1.0f};
    bool positionHealthBarAtBone = false;
    String healthBarPositionOverrideBoneName;
    bool useLocalSpaceHealthBarOffset = false;
    RobotDamageStateList damageStates;

    // Reads the keys of the robot's section; true. The robot's name names it in messages.
    bool Load(const IniSection& section);
    // The death effect of an inline table: false when the text is none, or when its duration or
    // probability is not above 0.
    static bool LoadDeathEffect(const String& text, RobotDeathEffectSettings& entry);
};

// Replaces the list with the states of the texts, highest "PercentHealth" first. A text that is no inline
// table or lacks "PercentHealth" is left out, and so is every state past MaxSettingsListCount; each is
// reported with the owner and the key.
void LoadDamageStateList(RobotDamageStateList& list, const SettingsTextList& texts, const String& owner = String(),
                         const char* key = "DamageStates");

// The last stage whose share of maxHealth is at or above health (the list runs from healthy to broken); -1 for
// none.
std::int32_t FindRobotDamageState(const RobotDamageStateList& states, float health, float maxHealth);

// What moving on from stage from (-1 before the first) to stage to shows: of the stages from..to, the last
// texture, the last effect list holding a valid effect and the last sound; null where none.
struct RobotDamageStateShow {
    const FilePath* texture = nullptr;
    const EffectSettingsList* effects = nullptr;
    const SoundEventRef* sound = nullptr;
};
RobotDamageStateShow CollectRobotDamageStateShow(const RobotDamageStateList& states, std::int32_t from,
                                                 std::int32_t to);

} // namespace Kestrum
