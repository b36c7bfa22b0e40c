#include "game/settings/RPGItemManager.h"

#include "core/settings/CSVFile.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/settings/ConfigFolderScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kestrum {

namespace {

const char* const SlotNames[RPGItemSlotCount] = {"PrimaryWeapon", "SecondaryWeapon", "LowerBody", "Back", "Head", "Melee"};
const char* const AbilityNames[] = {"HangTime", "Slide", "BodySlam"};
const std::uint32_t AbilityFlags[] = {2, 1, 4};
constexpr std::int32_t AbilityCount = 3;

void ReadPresentation(const IniSection& section, RPGItem& item)
{
    String text;
    if (section.GetValue(String("PlayerMesh"), text))
        item.playerMesh = MakeSettingsFilePath(SettingsFolder::Content, text);
    Vector<String, MemoryBudgets::Game> overrides;
    if (!section.GetValue(String("MaterialOverrides"), overrides))
        return;
    for (const String& entry : overrides) {
        MaterialOverrideSettings materialOverride;
        materialOverride.Load(entry);
        if (materialOverride.texture.IsValid())
            item.materialOverrides.PushBack(materialOverride);
    }
}

} // namespace

const char* GetRPGItemSlotName(const std::int32_t slot)
{
    return slot >= 0 && slot < RPGItemSlotCount ? SlotNames[slot] : "InvalidSlot";
}

std::int32_t FindRPGItemSlot(const String& name)
{
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot) {
        if (name.CompareASCIICaseInsensitive(SlotNames[slot]) == 0)
            return slot;
    }
    return InvalidRPGItemSlot;
}

const char* GetRPGAbilityName(const std::int32_t ability)
{
    return ability >= 0 && ability < AbilityCount ? AbilityNames[ability] : "InvalidAbility";
}

std::uint32_t GetRPGAbilityFlag(const std::int32_t ability)
{
    return ability >= 0 && ability < AbilityCount ? AbilityFlags[ability] : 0;
}

float RPGItem::GetStatModifier(const String& stat) const
{
    for (const StatModifier& modifier : statModifiers) {
        if (modifier.stat == stat)
            return modifier.amount;
    }
    return 0.0f;
}

float RPGItem::GetStatModifier(const std::int32_t index) const
{
    if (index < 0 || index >= RPGStatModifierCount)
        return 0.0f;
    const char* const name = GetRPGStatModifierName(index);
    for (const StatModifier& modifier : statModifiers) {
        if (modifier.stat.CompareASCIICaseInsensitive(name) == 0)
            return modifier.amount;
    }
    return 0.0f;
}

RPGItemManager& RPGItemManager::Get()
{
    static RPGItemManager manager;
    return manager;
}

bool RPGItemManager::LoadTable(const FilePath& file)
{
    CSVFile reader;
    return reader.Parse(m_table, file, 1, 0);
}

namespace {

void ReadAbilityEffects(const IniSection& section, RPGItem& item)
{
    Vector<String, MemoryBudgets::Game> entries;
    if (!section.GetValue(String("AbilityEffects"), entries))
        return;
    for (const String& entry : entries) {
        IniSection table(String("AbilityEffect"));
        if (!table.ParseInlineTable(entry))
            continue;
        RPGAbilityEffect record;
        String text;
        if (table.GetValue(String("Ability"), text)) {
            for (std::int32_t index = 0; index < AbilityCount && record.ability == AbilityCount; ++index) {
                if (text.CompareASCIICaseInsensitive(AbilityNames[index]) == 0)
                    record.ability = index;
            }
        }
        if (table.GetValue(String("Effect"), text))
            record.effect.LoadFromString(text);
        if (record.IsValid())
            item.abilityEffects.PushBack(record);
    }
}

} // namespace

std::uint32_t RPGItemManager::Load(const IniFile& file)
{
    std::uint32_t added = 0;
    IniSectionList sections;
    GetSectionsInFileOrder(file, sections);
    for (const IniSection* const section : sections) {
        String type;
        if (!section->GetValue(String("ObjectType"), type) || type != "RPGItem")
            continue;
        RPGItem item;
        item.name = HString(section->GetName().ToLowerASCII());
        String text;
        if (section->GetValue(String("Slot"), text))
            item.slot = FindRPGItemSlot(text);
        float tier = 0.0f;
        CSVTableKey key;
        key.Add(section->GetName().ToLowerASCII());
        key.Add(String("Tier"));
        if (m_table.GetFloat(key, tier) || section->GetValue(String("Tier"), tier))
            item.tier = tier < 0.0f ? 0 : static_cast<std::int32_t>(std::fmin(tier + 0.5f, 2147483520.0f));
        section->GetValue(String("Cost"), item.cost);
        section->GetValue(String("RequiredLevel"), item.requiredLevel);
        section->GetValue(String("DropOnly"), item.dropOnly);
        Vector<String, MemoryBudgets::Game> abilities;
        if (section->GetValue(String("Abilities"), abilities)) {
            for (const String& ability : abilities) {
                for (std::int32_t index = 0; index < AbilityCount; ++index) {
                    if (ability.CompareASCIICaseInsensitive(AbilityNames[index]) == 0)
                        item.abilityFlags |= AbilityFlags[index];
                }
            }
        }
        IniSection modifiers(String("StatModifiers"));
        if (section->GetValue(String("StatModifiers"), modifiers)) {
            for (const auto& node : modifiers.GetKeys()) {
                float amount = 0.0f;
                if (modifiers.GetValue(node.key, amount))
                    item.statModifiers.PushBack({node.key, amount});
            }
        }
        ReadAbilityEffects(*section, item);
        ReadPresentation(*section, item);
        m_items.PushBack(item);
        ++added;
    }
    return added;
}

void RPGItemManager::FinishLoading()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const RPGItem& a, const RPGItem& b) { return std::strcmp(a.name.CStr(), b.name.CStr()) < 0; });
    m_table.Clear();
}

void RPGItemManager::Clear()
{
    m_items.Clear();
    m_table.Clear();
}

const RPGItem& RPGItemManager::FindItem(const HString name) const
{
    static const RPGItem empty;
    for (const RPGItem& item : m_items) {
        if (item.name == name && item.HasValidSlot())
            return item;
    }
    return empty;
}

} // namespace Kestrum
