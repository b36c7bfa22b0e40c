/*
 * Loads effect records, and the settings built from them, out of INI sections in which a nested
 * record is written as an inline table inside a value. Such text is parsed into a temporary
 * IniSection, whose keys then fill the members. EffectSettings is the record the other classes
 * hold. Text that is no table clears an EffectSettings, but leaves footstep and triggered event
 * settings as they were.
 */
#include "game/settings/EffectSettings.h"

#include "core/settings/IniFile.h"

#include <cstdio>

namespace Kestrum {

namespace {

// The target is emptied before the copy, so passing the same table twice would lose its content;
// the assignment operators test for self-assignment first.
template <typename Table>
void CopyTable(const Table& from, Table& to)
{
    to.Clear();
    for (const auto& node : from)
        to.Insert(node.key, node.value);
}

} // namespace

void EffectSettings::Load(const IniSection& table)
{
    if (!effect.Load(table.GetKeys())) {
        Clear();
        return;
    }
    // Bone and offsets are assigned whether or not their key is found, so a record loaded again
    // keeps no values from its earlier load.
    if (!table.GetValue(String("EffectBone"), bone))
        bone = String();
    Vector3D position;
    positionOffset = table.GetValue(String("PositionOffset"), position) ? position : Vector3D();
    Vector3D degrees;
    rotationOffset = table.GetValue(String("RotationOffset"), degrees) ? MakeDegreeRotation(degrees) : Quaternion::Identity;
}

void EffectSettings::LoadFromString(const String& text)
{
    IniSection table(String("Effect"));
    if (table.ParseInlineTable(text))
        Load(table);
    else
        Clear();
}

void EffectSettings::Clear()
{
    effect.Reset();
    bone = String();
}

// The position is the object type index given to GetEffect, and the text is the key Load reads for
// it. Reordering the names would attach effects to the wrong types.
const char* const ImpactEffectSettings::ObjectTypeNames[ObjectTypeCount] = {
    "Unknown",    "Player",        "Robot",  "RobotCorpse",          "Pickup",
    "Projectile", "WorldGeometry", "DamageableGeometry", "DynamicWorldGeometry",
};

ImpactEffectSettings::ImpactEffectSettings()
{
    // Sized here so that GetEffect has an entry for each type even before a Load, or after one
    // that found no section.
    m_effects.Resize(ObjectTypeCount);
}

void ImpactEffectSettings::Load(const FilePath& impactEffectsFile, const String& sectionName)
{
    IniFile file;
    if (!file.Load(impactEffectsFile, false, false)) {
        std::fprintf(stderr, "Settings: the impact effects file \"%s\" could not be read\n", impactEffectsFile.GetPathCStr());
        return;
    }
    Load(file, sectionName);
}

void ImpactEffectSettings::Load(const IniFile& impactEffects, const String& sectionName)
{
    const IniSection* const section = impactEffects.GetSection(sectionName);
    if (!section)
        return;
    // Reached only once the section is known to exist. Emptying the list makes each entry start
    // from the fallback and not from an earlier load.
    m_effects.Clear();
    EffectSettings fallback;
    String text;
    if (section->GetValue(String("Default"), text))
        fallback.LoadFromString(text);
    m_effects.Resize(ObjectTypeCount, fallback);
    for (std::uint32_t type = 0; type < ObjectTypeCount; ++type) {
        // A type's own text replaces the "Default" effect and bone even when it is no table: that
        // clears both, so the type ends up without an effect.
        if (section->GetValue(String(ObjectTypeNames[type]), text))
            m_effects[type].LoadFromString(text);
    }
}

FootstepSettings::FootstepSettings(const FootstepSettings& other)
    : SettingsBase(other)
    , effect(other.effect)
    , sound(other.sound)
    , traceLength(other.traceLength)
{
    CopyTable(other.footBones, footBones);
}

FootstepSettings& FootstepSettings::operator=(const FootstepSettings& other)
{
    if (this != &other) {
        SettingsBase::operator=(other);
        CopyTable(other.footBones, footBones);
        effect = other.effect;
        sound = other.sound;
        traceLength = other.traceLength;
    }
    return *this;
}

void FootstepSettings::Load(const String& text)
{
    IniSection table(String("Footsteps"));
    if (!table.ParseInlineTable(text))
        return;
    // The effect and sound keys stand directly in the footsteps table beside the bone keys, so the
    // same section is handed on.
    effect.Load(table);
    LoadSoundEventSettings(sound, table.GetKeys());
    const char* const boneKeys[] = {GetLeftBackFootBoneKey(),  GetLeftFrontFootBoneKey(), GetRightBackFootBoneKey(),
                                    GetRightFrontFootBoneKey(), GetLeftFootBoneKey(),      GetRightFootBoneKey()};
    // A foot without a key gets no entry, and entries from an earlier load are not removed.
    for (const char* const key : boneKeys) {
        String bone;
        if (table.GetValue(String(key), bone))
            footBones.Insert(String(key), bone);
    }
    table.GetValue(String("TraceLength"), traceLength);
}

AnimTriggeredEventSettings::AnimTriggeredEventSettings(const AnimTriggeredEventSettings& other)
    : SettingsBase(other)
{
    CopyTable(other.events, events);
}

AnimTriggeredEventSettings& AnimTriggeredEventSettings::operator=(const AnimTriggeredEventSettings& other)
{
    if (this != &other) {
        SettingsBase::operator=(other);
        CopyTable(other.events, events);
    }
    return *this;
}

void AnimTriggeredEventSettings::Load(const String& text)
{
    IniSection table(String("TriggeredEvents"));
    if (!table.ParseInlineTable(text))
        return;
    // A table holds at most one key per number, so the numbers it can give end before its key count.
    const std::int32_t keyCount = static_cast<std::int32_t>(table.GetKeyCount());
    // With TriggeredEvent0, 1 and 3 the key count is 3: numbers 0 and 1 load, 2 is missing and
    // ends the loop, and 3 is not read.
    for (std::int32_t number = 0; number <= keyCount; ++number) {
        char key[32];
        std::snprintf(key, sizeof(key), "TriggeredEvent%d", number);
        IniSection nested(String("TriggeredEvent"));
        if (!table.GetValue(String(key), nested))
            break;
        TriggeredEventEffect event;
        event.effect.Load(nested);
        LoadSoundEventSettings(event.sound, nested.GetKeys());
        // The event is stored even if its effect did not load, so one with only a sound keeps its
        // number.
        events.Insert(number, event);
    }
}

} // namespace Kestrum
