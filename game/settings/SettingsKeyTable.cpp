/*
 * Conversions behind the key table for values that need more than their type's own read: degree
 * lists, effect lists, aim angle limits and files. ReadField picks one by the field's type and the
 * key's form.
 */
#include "game/settings/SettingsKeyTable.h"

#include "core/text/FromString.h"

#include <cmath>

namespace Kestrum::SettingsKeyDetail {

void ConvertDegreeList(SettingsNumberList& angles)
{
    for (float& angle : angles)
        angle = DegreesToRadians(angle);
}

void AppendEffects(const String& text, EffectSettingsList& effects)
{
    SettingsTextList items;
    if (!SplitString(text, items))
        return;
    for (const String& item : items) {
        EffectSettings effect;
        effect.LoadFromString(item);
        // Invalid effects are dropped, so the list can grow by fewer entries than there are items.
        if (effect.IsValid())
            effects.PushBack(effect);
    }
}

void LoadAimAngleLimits(const SettingsTextList& items, AimAngleLimitList& limits)
{
    constexpr float QuarterTurn = 1.5707964f;
    constexpr float FullTurn = 6.2831855f;
    limits.Clear();
    // One empty list per item is made up front. An item that is skipped below keeps its empty
    // list, so limits[index] still belongs to items[index].
    limits.Resize(items.GetSize());
    for (std::uint32_t index = 0; index < items.GetSize(); ++index) {
        // Brackets go before the comparison, so "(AllAngles)" matches as well.
        const String item = TrimWhiteSpace(items[index].ReplaceAll(String("("), String()).ReplaceAll(String(")"), String()));
        if (item.CompareASCIICaseInsensitive("AllAngles") == 0)
            continue;
        SettingsTextList pieces;
        if (!SplitString(item, pieces))
            continue;
        for (const String& piece : pieces) {
            float degrees = 0.0f;
            // 90 degrees is stored as about 3.14 and 0 as about 1.57. fmod keeps the sign of its
            // first operand, so -180 stays negative, at about -1.57.
            if (FromString(piece, degrees))
                limits[index].PushBack(std::fmod(DegreesToRadians(degrees) + QuarterTurn, FullTurn));
        }
    }
}

bool ReadFile(SettingsBase& record, const IniSection& section, FilePath& field, const char* key, const ValueForm form,
              const ReadMode mode)
{
    const SettingsFolder folder = form == ValueForm::AlternateContentFile ? SettingsFolder::AlternateContent : SettingsFolder::Content;
    // Both modes give the field the same file, but only the checked read tells OnValueRead.
    if (mode == ReadMode::Checked)
        return record.ReadValue(section, field, key, folder);
    String text;
    if (!section.GetValue(String(key), text))
        return false;
    field = MakeSettingsFilePath(folder, text);
    return true;
}

} // namespace Kestrum::SettingsKeyDetail
