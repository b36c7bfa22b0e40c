#pragma once

#include "core/math/Vector2D.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>
#include <span>
#include <variant>

namespace Kestrum {

using AimAngleLimitList = Vector<SettingsNumberList, MemoryBudgets::Game>;

// How a key's value becomes its field. Most forms follow from the field's type; the others say what
// else happens to the value.
enum class ValueForm : std::uint8_t {
    Plain,                // the field type's own conversion
    ContentFile,          // a file of the content folder
    AlternateContentFile, // a file of the alternate content folder
    DegreeList,           // a list of numbers written in degrees, stored in radians
    EffectList,           // a list of effect tables; each valid effect is appended
    AimAngleLimits,       // a list of "AllAngles" or lists of degrees, one angle list per item
};

// Checked: SettingsBase::ReadValue (the field changes only when the whole value converts). Direct: the
// section's own getter (a short vector keeps the numbers read; a sound reference that does not load is
// reset).
enum class ReadMode : std::uint8_t { Checked, Direct };

// One key of a record: the key, its form, the field it fills and how it is read. A record reads a table of
// these instead of one hand-written read per key.
template <typename Record>
struct SettingsKey {
    using Field = std::variant<float Record::*, std::int32_t Record::*, std::uint32_t Record::*, bool Record::*,
                               String Record::*, HString Record::*, Vector2D Record::*, Vector3D Record::*,
                               Vector4D Record::*, SoundEventRef Record::*, FilePath Record::*,
                               SettingsTextList Record::*, SettingsNumberList Record::*, SettingsFlagList Record::*,
                               EffectSettings Record::*, EffectSettingsList Record::*,
                               AreaOfEffectDamageSettings Record::*, AimAngleLimitList Record::*,
                               RobotFiringSettings Record::*>;

    const char* key;
    ValueForm form;
    Field field;
    ReadMode mode;
};

template <typename Record, typename T>
constexpr SettingsKey<Record> Direct(const char* key, T Record::*field, ValueForm form = ValueForm::Plain)
{
    return {key, form, field, ReadMode::Direct};
}

template <typename Record, typename T>
constexpr SettingsKey<Record> Checked(const char* key, T Record::*field, ValueForm form = ValueForm::Plain)
{
    return {key, form, field, ReadMode::Checked};
}

namespace SettingsKeyDetail {

// Angles written in degrees become radians in place.
void ConvertDegreeList(SettingsNumberList& angles);
// Each item of the list that loads into a valid effect is appended; the list is not emptied first.
void AppendEffects(const String& text, EffectSettingsList& effects);
// One angle list per item: "AllAngles" (any letter case) leaves it empty; otherwise each number a of the
// item, written in degrees, adds fmod(radians(a) + pi/2, 2 pi). Nothing changes when the text is not a list.
void LoadAimAngleLimits(const SettingsTextList& items, AimAngleLimitList& limits);

bool ReadFile(SettingsBase& record, const IniSection& section, FilePath& field, const char* key, ValueForm form,
              ReadMode mode);

template <typename T>
void ReadField(SettingsBase& record, const IniSection& section, T& field, const char* key, ValueForm form, ReadMode mode)
{
    if constexpr (std::is_same_v<T, FilePath>) {
        ReadFile(record, section, field, key, form, mode);
    } else if constexpr (std::is_same_v<T, EffectSettings> || std::is_same_v<T, EffectSettingsList> ||
                         std::is_same_v<T, AreaOfEffectDamageSettings> || std::is_same_v<T, AimAngleLimitList> ||
                         std::is_same_v<T, RobotFiringSettings>) {
        // Values that are themselves tables or lists: the text, when the key is present, goes to the record.
        String text;
        if (!section.GetValue(String(key), text))
            return;
        if constexpr (std::is_same_v<T, EffectSettings>) {
            field.LoadFromString(text);
        } else if constexpr (std::is_same_v<T, EffectSettingsList>) {
            AppendEffects(text, field);
        } else if constexpr (std::is_same_v<T, AreaOfEffectDamageSettings> || std::is_same_v<T, RobotFiringSettings>) {
            field.Load(text);
        } else {
            SettingsTextList items;
            if (SplitString(text, items))
                LoadAimAngleLimits(items, field);
        }
    } else if constexpr (std::is_same_v<T, SoundEventRef>) {
        if (mode == ReadMode::Checked)
            record.ReadValue(section, field, key);
        else
            GetValue(section, String(key), field);
    } else {
        bool read = false;
        if constexpr (requires { record.ReadValue(section, field, key); }) {
            if (mode == ReadMode::Checked)
                read = record.ReadValue(section, field, key);
            else
                read = section.GetValue(String(key), field);
        } else {
            read = section.GetValue(String(key), field);
        }
        if constexpr (std::is_same_v<T, SettingsNumberList>) {
            if (read && form == ValueForm::DegreeList)
                ConvertDegreeList(field);
        }
    }
}

} // namespace SettingsKeyDetail

// Reads every key of the table, in order, from the section into the record.
template <typename Record>
void ReadSettingsKeys(Record& record, const IniSection& section, std::span<const SettingsKey<Record>> keys)
{
    for (const SettingsKey<Record>& key : keys) {
        std::visit([&](auto member) { SettingsKeyDetail::ReadField(record, section, record.*member, key.key, key.form, key.mode); },
                   key.field);
    }
}

} // namespace Kestrum
