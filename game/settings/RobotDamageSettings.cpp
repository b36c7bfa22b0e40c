/*
 * Reads how a robot type reacts to damage and death, then answers which damage stage a health
 * value falls in. Load fills plain fields through three key tables, limits the durations, and
 * passes nested tables to LoadDeathEffect and LoadDamageStateList. The latter sorts the stages
 * from the highest health share down, and FindRobotDamageState depends on that order. The stage
 * indices it returns, -1 included, are the kind that CollectRobotDamageStateShow takes as its
 * range.
 */
#include "game/settings/RobotDamageSettings.h"

#include "core/text/FromString.h"
#include "core/text/StringUtils.h"
#include "game/settings/SettingsKeyTable.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

using D = RobotDamageSettings;

// "CorpseLifetime" is not in this table because its upper limit depends on a second key; Load
// reads it by hand. The key texts spell "Gibb" with two b's, unlike the fields.
const SettingsKey<D> ReactionKeys[] = {
    Direct("CanBeKnockedBackFromMelee", &D::canBeKnockedBackFromMelee),
    Direct("CanBeKnockedBackFromSlide", &D::canBeKnockedBackFromSlide),
    Direct("CanGibbFromDeathBlow", &D::canGibFromDeathBlow),
    Direct("CanCorpseGibb", &D::canCorpseGib),
    Direct("CanRagdoll", &D::canRagdoll),
    Direct("LeaveCorpse", &D::leaveCorpse),
    Direct("AreaOfEffectDamageVelocityMultiplier", &D::areaOfEffectDamageVelocityMultiplier),
    Direct("JugglePhysicsMinGravity", &D::jugglePhysicsMinGravity),
    Direct("JugglePhysicsMaxGravity", &D::jugglePhysicsMaxGravity),
    Direct("JugglePhysicsHighSpeed", &D::jugglePhysicsHighSpeed),
    Direct("GroundImpactDuration", &D::groundImpactDuration),
    Direct("StunDuration", &D::stunDuration),
    Direct("StunRecoveryDuration", &D::stunRecoveryDuration),
    Direct("DeathBlowGibbThresh", &D::deathBlowGibThreshold),
    Direct("RagdollProb", &D::ragdollProbability),
    Direct("RagdollLimitedToYPlane", &D::ragdollLimitedToYPlane),
    Direct("CorpseHealth", &D::corpseHealth),
    Direct("BitLifetime", &D::bitLifetime),
    Direct("BitFadeDuration", &D::bitFadeDuration),
    Direct("CorpseFadeDuration", &D::corpseFadeDuration),
};

// Holds "DeathEffectsEnabled", so Load has to read this table before it decides whether to look
// for numbered death effects.
const SettingsKey<D> HitKeys[] = {
    Direct("ExitWoundParticleEffect", &D::exitWoundParticleEffect),
    Direct("ExitWoundSoundEvent", &D::exitWoundSoundEvent),
    Direct("HeavyHitParticleEffect", &D::heavyHitParticleEffect),
    Direct("HeavyHitSoundEvent", &D::heavyHitSoundEvent),
    Direct("LightHitParticleEffect", &D::lightHitParticleEffect),
    Direct("LightHitSoundEvent", &D::lightHitSoundEvent),
    Direct("SlideHitParticleEffect", &D::slideHitParticleEffect),
    Direct("SlideHitSoundEvent", &D::slideHitSoundEvent),
    Direct("SlamHitParticleEffect", &D::slamHitParticleEffect),
    Direct("SlamHitSoundEvent", &D::slamHitSoundEvent),
    Direct("CritHitParticleEffect", &D::critHitParticleEffect),
    Direct("CritHitSoundEvent", &D::critHitSoundEvent),
    Direct("CorpseParticleEffect", &D::corpseParticleEffect),
    Direct("CorpseSoundEvent", &D::corpseSoundEvent),
    Direct("ExitWoundProb", &D::exitWoundProbability),
    Direct("DeathEffectsEnabled", &D::deathEffectsEnabled),
};

// These values are taken as read; Load puts no limits on them.
const SettingsKey<D> HealthBarKeys[] = {
    Direct("ShowHealthWhenDamaged", &D::showHealthWhenDamaged),
    Direct("HealthBarOffsetFromHead", &D::healthBarOffsetFromHead),
    Direct("HealthBarScale", &D::healthBarScale),
    Direct("PositionHealthBarAtBone", &D::positionHealthBarAtBone),
    Direct("HealthBarPositionOverrideBoneName", &D::healthBarPositionOverrideBoneName),
    Direct("UseLocalSpaceHealthBarOffset", &D::useLocalSpaceHealthBarOffset),
    Direct("StationaryCorpse", &D::stationaryCorpse),
};

// "((a), (b))" loses one pair of outer parentheses before the split at top-level commas.
void LoadStateEffects(const String& text, EffectSettingsList& effects)
{
    // Traced: "((a), (b))" first becomes "(a), (b))", then "(a), (b)". A text with a single
    // opening parenthesis, such as "(a)", is split as it stands.
    String list = text;
    if (list.GetSize() >= 2 && list[0] == '(' && list[1] == '(') {
        list = String(list.CStr() + 1, list.GetSize() - 1);
        // The size is tested again because "((" has shrunk to "(" by now, and the index GetSize()
        // - 2 would fall outside the text.
        if (list.GetSize() >= 2 && list[list.GetSize() - 1] == ')' && list[list.GetSize() - 2] == ')')
            list = String(list.CStr(), list.GetSize() - 1);
    }
    SettingsTextList pieces;
    if (!SplitString(list, pieces))
        return;
    for (const String& piece : pieces) {
        // The result of the parse is not looked at, so an effect that is not valid can enter the
        // list. CollectRobotDamageStateShow therefore tests IsValid before it picks a list.
        EffectSettings effect;
        effect.LoadFromString(piece);
        effects.PushBack(effect);
    }
}

} // namespace

bool RobotDamageSettings::Load(const IniSection& section)
{
    ReadSettingsKeys<D>(*this, section, ReactionKeys);
    // The bit lifetime is limited first because it is the upper limit of the fade: a lifetime of 8
    // with a fade of 6 ends as 5 and 5.
    bitLifetime = std::clamp(bitLifetime, 0.0f, 5.0f);
    bitFadeDuration = std::clamp(bitFadeDuration, 0.0f, bitLifetime);
    // Without the override a value of 10 becomes 7; with it, 10 stays. A negative value becomes 0
    // either way.
    if (section.GetValue(String("CorpseLifetime"), corpseLifetime)) {
        bool allowOverride = false;
        section.GetValue(String("AllowCorpseLifetimeOverride"), allowOverride);
        corpseLifetime = allowOverride ? std::max(corpseLifetime, 0.0f) : std::clamp(corpseLifetime, 0.0f, 7.0f);
    }
    // Done outside the branch above, since the fade can change without the lifetime. The inner max
    // keeps the upper limit from dropping below 0, which std::clamp does not allow.
    corpseFadeDuration = std::clamp(corpseFadeDuration, 0.0f, std::max(corpseLifetime, 0.0f));

    ReadSettingsKeys<D>(*this, section, HitKeys);
    if (deathEffectsEnabled) {
        // Numbers must run on from 1 without a gap: with "DeathEffect1", "DeathEffect2" and
        // "DeathEffect4", the last is not read. An entry that LoadDeathEffect refuses ends the
        // search in the same way.
        for (std::uint32_t number = 1; number <= MaxDeathEffects; ++number) {
            String key;
            key.Printf("DeathEffect%u", number);
            String text;
            if (!section.GetValue(key, text))
                break;
            RobotDeathEffectSettings entry;
            if (!LoadDeathEffect(text, entry))
                break;
            deathEffects.PushBack(entry);
        }
    } else {
        // Switching death effects off also drops the ones already gathered from ancestors.
        deathEffects.Clear();
    }

    ReadSettingsKeys<D>(*this, section, HealthBarKeys);
    SettingsTextList states;
    // The list is replaced just when the section has the key; otherwise the states loaded earlier
    // stay.
    if (section.GetValue(String("DamageStates"), states))
        LoadDamageStateList(damageStates, states, GetName(), "DamageStates");
    return true;
}

// The entry may be partly filled when this returns false, so the caller must drop it. Duration and
// probability start at 0 in a new entry and must both end above 0, so a table has to give both.
bool RobotDamageSettings::LoadDeathEffect(const String& text, RobotDeathEffectSettings& entry)
{
    IniSection table(String("DeathEffect"));
    if (!table.ParseInlineTable(text))
        return false;
    table.GetValue(String("Duration"), entry.duration);
    table.GetValue(String("GibbAtEnd"), entry.gibAtEnd);
    table.GetValue(String("Probability"), entry.probability);
    table.GetValue(String("ParticleDelay"), entry.particleDelay);
    table.GetValue(String("SoundDelay"), entry.soundDelay);
    entry.effect.Load(table);
    LoadSoundEventSettings(entry.soundEvent, table.GetKeys());
    String velocity;
    if (table.GetValue(String("AddedVelocity"), velocity)) {
        // Strips the parentheses so that "(1, 2, 3)" reaches FromString as "1, 2, 3".
        const String numbers = velocity.ReplaceAll(String("("), String()).ReplaceAll(String(")"), String());
        FromString(numbers, entry.addedVelocity);
    }
    return entry.duration > 0.0f && entry.probability > 0.0f;
}

void LoadDamageStateList(RobotDamageStateList& list, const SettingsTextList& texts, const String& owner, const char* key)
{
    // Cleared before any text is checked, so a list whose texts are all dropped ends up empty and
    // does not keep the old states.
    list.Clear();
    for (const String& text : texts) {
        IniSection table(String("DamageState"));
        if (!table.ParseInlineTable(text)) {
            std::fprintf(stderr, "Settings: robot \"%s\" key \"%s\": the damage state \"%s\" is no table and is dropped\n",
                         owner.CStr(), key, text.CStr());
            continue;
        }
        RobotDamageStateSettings state;
        // The share is required because the sort below and the stage search both run on it.
        if (!table.GetValue(String("PercentHealth"), state.percentHealth)) {
            std::fprintf(stderr, "Settings: robot \"%s\" key \"%s\": a damage state without \"PercentHealth\" is dropped\n",
                         owner.CStr(), key);
            continue;
        }
        // Tested after the checks above, so dropped texts do not use up room. The states kept are
        // the first ones in text order, not those with the highest shares, because sorting comes
        // later.
        if (list.GetSize() >= static_cast<std::uint32_t>(MaxSettingsListCount)) {
            std::fprintf(stderr, "Settings: robot \"%s\" key \"%s\" holds more than %d damage states; the rest are dropped\n",
                         owner.CStr(), key, MaxSettingsListCount);
            break;
        }
        // Stands in as the name for a table that gives none.
        state.name = String("<unknown damage state>");
        table.GetValue(String("Name"), state.name);
        String effects;
        if (table.GetValue(String("Effects"), effects))
            LoadStateEffects(effects, state.effects);
        // Extra effects cost the state its tail, not its place in the list: the first
        // MaxSettingsListCount effects stay.
        if (state.effects.GetSize() > static_cast<std::uint32_t>(MaxSettingsListCount)) {
            std::fprintf(stderr, "Settings: robot \"%s\" key \"%s\": a damage state's %u effects are cut to %d\n", owner.CStr(),
                         key, state.effects.GetSize(), MaxSettingsListCount);
            state.effects.Resize(static_cast<std::uint32_t>(MaxSettingsListCount));
        }
        LoadSoundEventSettings(state.soundEvent, table.GetKeys());
        String texture;
        if (table.GetValue(String("DiffuseTexture"), texture))
            state.diffuseTexture = MakeSettingsFilePath(SettingsFolder::Content, texture);
        list.PushBack(state);
    }
    // Highest share first, as FindRobotDamageState needs. std::sort is not stable, so states with
    // equal shares may come out in either order.
    std::sort(list.begin(), list.end(), [](const RobotDamageStateSettings& a, const RobotDamageStateSettings& b) {
        return a.percentHealth > b.percentHealth;
    });
}

// Stops at the first stage whose threshold lies below health, which is right just for a list
// sorted from high to low. With shares 0.75, 0.5 and 0.25, maxHealth 200 and health 90, the
// thresholds are 150, 100 and 50, so the result is 1. At health 200 no stage is reached and the
// result is -1.
std::int32_t FindRobotDamageState(const RobotDamageStateList& states, const float health, const float maxHealth)
{
    std::int32_t found = -1;
    for (std::uint32_t index = 0; index < states.GetSize() && states[index].percentHealth * maxHealth >= health;
         ++index)
        found = static_cast<std::int32_t>(index);
    return found;
}

// The three results are chosen separately and may come from different stages; a later stage
// overwrites an earlier one. The pointers lead into states, so they must not be used after that
// list is changed or destroyed.
RobotDamageStateShow CollectRobotDamageStateShow(const RobotDamageStateList& states, const std::int32_t from,
                                                 const std::int32_t to)
{
    RobotDamageStateShow show;
    // Both ends are included. A from of -1 starts at stage 0, a to of -1 visits nothing, and a to
    // past the end stops at the last stage.
    for (std::int32_t index = std::max(from, 0); index <= to && index < static_cast<std::int32_t>(states.GetSize());
         ++index) {
        const RobotDamageStateSettings& entry = states[static_cast<std::uint32_t>(index)];
        if (entry.diffuseTexture.IsValid())
            show.texture = &entry.diffuseTexture;
        for (const EffectSettings& effect : entry.effects) {
            // One valid effect is enough to take the whole list, so users of show.effects can
            // still meet entries that are not valid.
            if (effect.IsValid()) {
                show.effects = &entry.effects;
                break;
            }
        }
        if (entry.soundEvent.IsValid())
            show.sound = &entry.soundEvent;
    }
    return show;
}

} // namespace Kestrum
