#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "engine/sound/SoundEvent.h"
#include "fx/engine/FxReference.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

// One effect to play, placed on a bone with an offset. Written as an inline table: "EffectBank" (a bank of
// the alternate content folder) and "EffectName", both needed, then "EffectBone", "PositionOffset" and
// "RotationOffset" (degrees).
class EffectSettings : public SettingsBase {
public:
    FxReference effect;
    String bone;
    Quaternion rotationOffset = Quaternion::Identity;
    Vector3D positionOffset;

    // Without both effect keys the record is cleared and nothing else is read (the offsets stay). Otherwise
    // an absent bone becomes empty, an absent or short offset zero, an absent or short rotation the identity.
    void Load(const IniSection& table);
    // Load of the text as an inline table; a text that is not one clears the record.
    void LoadFromString(const String& text);
    // Resets the effect and empties the bone; the offsets stay.
    void Clear();
    bool IsValid() const { return effect.IsValid(); }
};

using EffectSettingsList = Vector<EffectSettings, MemoryBudgets::Game>;

// The effect played when something hits an object, one per object type (Object's types, in index order).
class ImpactEffectSettings : public SettingsBase {
public:
    static constexpr std::uint32_t ObjectTypeCount = 9;
    static const char* const ObjectTypeNames[ObjectTypeCount];

    ImpactEffectSettings();

    // Reads the section of that name from the impact-effects file: "Default" fills every entry, then each
    // type's own key loads its entry over it. A file that does not load or lacks the section changes nothing.
    void Load(const FilePath& impactEffectsFile, const String& sectionName);
    void Load(const IniFile& impactEffects, const String& sectionName);
    // The caller keeps the index below ObjectTypeCount.
    const EffectSettings& GetEffect(std::uint32_t objectType) const { return m_effects[objectType]; }

private:
    EffectSettingsList m_effects;
};

// Footstep effects and sounds with the bones of the feet, from one inline table.
class FootstepSettings : public SettingsBase {
public:
    using BoneTable = HashTable<String, String, MemoryBudgets::Game>;

    static const char* GetLeftBackFootBoneKey() { return "LeftBackFootBone"; }
    static const char* GetLeftFrontFootBoneKey() { return "LeftFrontFootBone"; }
    static const char* GetRightBackFootBoneKey() { return "RightBackFootBone"; }
    static const char* GetRightFrontFootBoneKey() { return "RightFrontFootBone"; }
    static const char* GetLeftFootBoneKey() { return "LeftFootBone"; }
    static const char* GetRightFootBoneKey() { return "RightFootBone"; }

    FootstepSettings() = default;
    FootstepSettings(const FootstepSettings& other);
    FootstepSettings& operator=(const FootstepSettings& other);

    BoneTable footBones;
    EffectSettings effect;
    SoundEventRef sound;
    float traceLength = 10.0f;

    // A text that is not an inline table changes nothing.
    void Load(const String& text);
};

struct TriggeredEventEffect {
    EffectSettings effect;
    SoundEventRef sound;
};

// Numbered effects with sounds, fired by animation events: "TriggeredEvent0", "TriggeredEvent1", ... each an
// inline table of effect and sound keys, read up to the first number missing or not a table.
class AnimTriggeredEventSettings : public SettingsBase {
public:
    using EventTable = HashTable<std::int32_t, TriggeredEventEffect, MemoryBudgets::Game>;

    AnimTriggeredEventSettings() = default;
    AnimTriggeredEventSettings(const AnimTriggeredEventSettings& other);
    AnimTriggeredEventSettings& operator=(const AnimTriggeredEventSettings& other);

    EventTable events;

    void Load(const String& text);
};

} // namespace Kestrum
