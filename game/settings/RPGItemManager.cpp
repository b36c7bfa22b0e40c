/*
 * Builds the store of equippable items from ini sections and a CSV table, then serves lookups,
 * filtered copies and preload requests from it. The table must be loaded first, because
 * RPGItem::Load pulls its numbers, flags, abilities and stat modifiers from it by name. Load then
 * runs for each item file and sends an item either to m_items or over the item part of a weapon
 * with the same name. FinishLoading comes last: it sorts m_items and empties the table, after
 * which the queries work on m_items alone.
 */
#include "game/settings/RPGItemManager.h"

#include "core/content/ContentLoadManager.h"
#include "core/loc/LocManager.h"
#include "core/settings/CSVFile.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/settings/ConfigFolderScan.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/settings/SettingsBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kestrum {

namespace {

// Indexed by RPGItemSlot, so the order must follow the enum. Both directions of the name
// conversion use these texts.
const char* const ItemSlotNames[RPGItemSlotCount] = {"PrimaryWeapon", "SecondaryWeapon", "Head",
                                                     "Back",          "LowerBody",       "Melee"};
// Each text serves twice: as the ability's name in item files and as the title of the table column
// that RPGItemManager::HasAbility reads.
const char* const ItemAbilityNames[RPGAbilityCount] = {"HangTime", "Slide", "BodySlam"};
// Indexed by ability, with a separate bit for each so that they can be combined: HangTime with
// BodySlam gives 2 | 4 = 6.
const std::uint32_t ItemAbilityFlags[RPGAbilityCount] = {2, 1, 4};
constexpr float ItemFlagEpsilon = 1.1920929e-7f;

bool IsItemSpace(const char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Moves two bounds inwards from both ends and copies what lies between them. For a text of nothing
// but blanks the bounds meet, and the result is empty.
String TrimItemText(const String& text)
{
    const char* const begin = text.CStr();
    std::size_t first = 0;
    std::size_t last = std::strlen(begin);
    while (first < last && IsItemSpace(begin[first]))
        ++first;
    while (last > first && IsItemSpace(begin[last - 1]))
        --last;
    // The remaining piece has no terminator of its own, so it passes through a std::string to get
    // one.
    return String(std::string(begin + first, last - first).c_str());
}

// An absent key gives a default path, so assigning the result also replaces a path the item held
// before.
FilePath ReadItemContentPath(const IniSection& section, const char* key)
{
    String text;
    return section.GetValue(String(key), text) ? MakeSettingsFilePath(SettingsFolder::Content, text) : FilePath();
}

// Entries without a valid object file are left out; the rest keep the order of the file.
void ReadItemMeshes(const IniSection& section, RPGItem& item)
{
    Vector<String, MemoryBudgets::Game> entries;
    if (!section.GetValue(String("Meshes"), entries))
        return;
    for (const String& entry : entries) {
        AttachedObjectSettings mesh;
        mesh.Load(entry);
        if (mesh.objectFile.IsValid())
            item.meshes.PushBack(mesh);
    }
}

void ReadItemMaterialOverrides(const IniSection& section, RPGItem& item)
{
    Vector<String, MemoryBudgets::Game> entries;
    if (!section.GetValue(String("MaterialOverrides"), entries))
        return;
    for (const String& entry : entries) {
        MaterialOverrideSettings materialOverride;
        materialOverride.Load(entry);
        if (materialOverride.texture.IsValid())
            item.materialOverrides.PushBack(materialOverride);
    }
}

// Each entry is a small inline table with the keys Ability and Effect, parsed into a temporary
// section of its own.
void ReadItemAbilityEffects(const IniSection& section, RPGItem& item)
{
    Vector<String, MemoryBudgets::Game> entries;
    if (!section.GetValue(String("AbilityEffects"), entries))
        return;
    for (const String& entry : entries) {
        IniSection table(String("AbilityEffect"));
        // An entry that does not parse is skipped, and the ones after it are still read.
        if (!table.ParseInlineTable(TrimItemText(entry)))
            continue;
        RPGAbilityEffect record;
        String text;
        if (table.GetValue(String("Ability"), text))
            record.ability = GetRPGAbilityFromName(text);
        if (table.GetValue(String("Effect"), text))
            record.effect.LoadFromString(text);
        // An unknown ability name and a missing Ability key both leave InvalidRPGAbility in the
        // record, so this one test drops them along with entries whose effect is not valid.
        if (record.IsValid())
            item.abilityEffects.PushBack(record);
    }
}

// Tests the path itself, so callers can pass optional paths unchecked. The name selects one piece
// of content within the file, as for an effect in its bank; meshes and textures leave it empty.
void RequestItemContent(ContentLoadManager& content, const char* type, const FilePath& file, HString name = HString())
{
    if (file.IsValid())
        content.Load(HString(type), ContentId(file, name));
}

void RequestItemEffect(ContentLoadManager& content, const EffectSettings& effect)
{
    if (effect.IsValid())
        RequestItemContent(content, "Fx", effect.effect.bank, effect.effect.name);
}

// Decides at the first difference, so level 5 at cost 900 comes before level 6 at cost 100. Items
// equal in all three values are equivalent, and std::sort does not promise to keep their relative
// order.
bool ItemOrder(const RPGItem& a, const RPGItem& b)
{
    if (a.requiredLevel != b.requiredLevel)
        return a.requiredLevel < b.requiredLevel;
    if (a.cost != b.cost)
        return a.cost < b.cost;
    return a.slot < b.slot;
}

} // namespace

const char* GetRPGItemSlotName(const std::int32_t slot)
{
    // SlotInvalid equals RPGItemSlotCount, so the upper bound keeps it out of the array as well.
    return slot >= 0 && slot < RPGItemSlotCount ? ItemSlotNames[slot] : "InvalidSlot";
}

std::int32_t GetRPGItemSlotFromName(const String& name)
{
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot) {
        if (name.CompareASCIICaseInsensitive(ItemSlotNames[slot]) == 0)
            return slot;
    }
    return InvalidRPGItemSlot;
}

// Rules out just two values, so an index such as 7 passes. The caller has to know that the slot is
// in range, as IsLoadoutItem does by testing HasValidSlot first.
bool IsLoadoutSlot(const std::int32_t slot) { return slot != SlotMelee && slot != SlotInvalid; }

bool IsMeleeSlot(const std::int32_t slot) { return slot == SlotMelee; }

const char* GetRPGAbilityName(const std::int32_t ability)
{
    return ability >= 0 && ability < RPGAbilityCount ? ItemAbilityNames[ability] : "InvalidAbility";
}

std::int32_t GetRPGAbilityFromName(const String& name)
{
    for (std::int32_t ability = 0; ability < RPGAbilityCount; ++ability) {
        if (name.CompareASCIICaseInsensitive(ItemAbilityNames[ability]) == 0)
            return ability;
    }
    return InvalidRPGAbility;
}

std::uint32_t GetRPGAbilityFlag(const std::int32_t ability)
{
    return ability >= 0 && ability < RPGAbilityCount ? ItemAbilityFlags[ability] : 0;
}

float RPGItem::GetStatModifier(const std::int32_t index) const
{
    return index >= 0 && index < RPGStatModifierCount ? statModifiers[index] : 0.0f;
}

float RPGItem::GetStatModifier(const String& stat) const { return GetStatModifier(GetRPGStatModifierFromName(stat)); }

void RPGItem::SetStatModifier(const std::int32_t index, const float amount)
{
    // An index out of range is ignored, matching the getter, which returns 0 for it.
    if (index >= 0 && index < RPGStatModifierCount)
        statModifiers[index] = amount;
}

bool RPGItem::HasAbility(const std::int32_t ability) const
{
    for (const std::int32_t held : abilities) {
        if (held == ability)
            return true;
    }
    return false;
}

void RPGItem::AddAbility(const std::int32_t ability)
{
    if (ability < 0 || ability >= RPGAbilityCount || HasAbility(ability))
        return;
    abilities.PushBack(ability);
    // Restores index order after the append: adding 0 to {1, 2} gives {0, 1, 2}.
    std::sort(abilities.begin(), abilities.end());
}

std::uint32_t RPGItem::GetAbilityFlags() const
{
    std::uint32_t flags = 0;
    for (const std::int32_t ability : abilities)
        flags |= GetRPGAbilityFlag(ability);
    return flags;
}

// Texts, paths and effects come from the section, numbers and flags from the table. It has to run
// before FinishLoading, which empties that table.
void RPGItem::Load(const IniSection& section, const RPGItemManager& table)
{
    // Set before anything else because the table lookups below use it as their row key, and the
    // rows are keyed in lower case.
    name = HString(section.GetName().ToLowerASCII());
    String text;
    // A missing key leaves the slot as it was, invalid on a fresh item, and an unknown text makes
    // it invalid. The manager's Load drops such an item.
    if (section.GetValue(String("Slot"), text))
        slot = GetRPGItemSlotFromName(text);

    ReadItemMeshes(section, *this);
    playerMesh = ReadItemContentPath(section, "PlayerMesh");
    pickupTexture = ReadItemContentPath(section, "PickupTexture");
    pickupMesh = ReadItemContentPath(section, "PickupMesh");
    ReadItemMaterialOverrides(section, *this);

    requiredLevel = table.GetRequiredLevel(name);
    cost = table.GetCost(name);
    dropOnly = table.GetDropOnly(name);
    buyable = table.GetBuyable(name);
    tier = table.GetTier(name);
    // Walking the indices upwards builds the list sorted and without duplicates, so AddAbility is
    // not needed here.
    abilities.Clear();
    for (std::int32_t ability = 0; ability < RPGAbilityCount; ++ability) {
        if (table.HasAbility(name, ability))
            abilities.PushBack(ability);
    }
    for (std::int32_t modifier = 0; modifier < RPGStatModifierCount; ++modifier)
        statModifiers[modifier] = table.GetStatModifier(name, modifier);

    // The text is used as a key for Localize. Without a DisplayName, the lower-case item name
    // becomes that key.
    displayName = section.GetValue(String("DisplayName"), text) ? text : String(name.CStr());
    displayName = Localize(HString(displayName.CStr()));
    // The placeholder for a missing description goes through Localize in the same way.
    description = section.GetValue(String("Description"), text) ? text : String(MissingDescription);
    description = Localize(HString(description.CStr()));
    // Cleared first so that a section without this key does not keep the lines of an earlier load.
    displayStats.Clear();
    if (section.GetValue(String("DisplayStats"), displayStats)) {
        for (String& stat : displayStats)
            stat = Localize(HString(stat.CStr()));
    }

    // Reset for the same reason: without the key, no earlier effect remains.
    ambientEffect = EffectSettings();
    if (section.GetValue(String("AmbientEffect"), text))
        ambientEffect.LoadFromString(text);
    ReadItemAbilityEffects(section, *this);
}

RPGItemManager& RPGItemManager::Get()
{
    // Created on the first call, and only once even if several threads arrive together.
    static RPGItemManager manager;
    return manager;
}

bool RPGItemManager::LoadTable(const FilePath& file)
{
    CSVFile reader;
    return reader.Parse(m_table, file, 1, 0);
}

// Parses a table already in memory with the same options as LoadTable, so rows and columns are
// addressed alike whichever way it was loaded.
bool RPGItemManager::LoadTableText(const String& text)
{
    CSVFile reader;
    return reader.ParseText(m_table, text.CStr(), static_cast<std::uint32_t>(std::strlen(text.CStr())), 1, 0);
}

std::uint32_t RPGItemManager::Load(const IniFile& file, const WeaponItemLookup& weapons)
{
    std::uint32_t added = 0;
    IniSectionList sections;
    // File order matters because the first definition of an item name wins.
    GetSectionsInFileOrder(file, sections);
    for (const IniSection* const section : sections) {
        RPGItem item;
        item.Load(*section, *this);
        if (!item.HasValidSlot())
            continue;
        // An empty std::function tests false and would throw if called, so the lookup runs only
        // when one was given. For weapons the last definition wins, as each one is assigned over
        // the item before it, and none of them is counted.
        if (RPGItem* const weaponItem = weapons ? weapons(item.name) : nullptr) {
            *weaponItem = item;
            continue;
        }
        // FindItem returns an item with an invalid slot for an unknown name, so this tests whether
        // the name is already stored. A file with three valid sections, one named like a weapon
        // and one repeating a stored name, returns 1.
        if (FindItem(item.name).HasValidSlot())
            continue;
        m_items.PushBack(item);
        ++added;
    }
    return added;
}

void RPGItemManager::FinishLoading()
{
    // Sorting moves items between positions, so references and indices obtained before this call
    // may lead to a different item afterwards.
    std::sort(m_items.begin(), m_items.end(), ItemOrder);
    m_table.Clear();
}

void RPGItemManager::Clear()
{
    ClearItems();
    ClearTable();
}

// A linear search on the exact name. The reference may point into m_items, so it should not be
// held while items are added, sorted or cleared.
const RPGItem& RPGItemManager::FindItem(const HString name) const
{
    // Static so that the returned reference outlives the call. Its slot is invalid, which is how
    // callers recognise a failed search.
    static const RPGItem defaultItem;
    for (const RPGItem& item : m_items) {
        if (item.name == name && item.HasValidSlot())
            return item;
    }
    return defaultItem;
}

// Fills the list with copies, so it stays usable when the database changes. Level 10 includes
// items that require exactly 10.
void RPGItemManager::GetItemsForSlot(const std::int32_t slot, const std::int32_t level, ItemList& items) const
{
    items.Clear();
    for (const RPGItem& item : m_items) {
        if (item.HasValidSlot() && item.slot == slot && item.requiredLevel <= level)
            items.PushBack(item);
    }
}

void RPGItemManager::GetItemsForLevel(const std::int32_t level, ItemList& items) const
{
    items.Clear();
    for (const RPGItem& item : m_items) {
        if (item.HasValidSlot() && item.requiredLevel <= level)
            items.PushBack(item);
    }
}

void RPGItemManager::PreloadItemContent(const HString name) const
{
    const RPGItem& item = FindItem(name);
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    // The slot test covers a name that is not stored. Without a content manager there is nothing
    // to ask, so the call does nothing.
    if (!item.HasValidSlot() || !content)
        return;
    RequestItemContent(*content, "QuenData", item.playerMesh);
    for (const AttachedObjectSettings& mesh : item.meshes)
        RequestItemContent(*content, "QuenData", mesh.objectFile);
    RequestItemEffect(*content, item.ambientEffect);
    for (const RPGAbilityEffect& record : item.abilityEffects)
        RequestItemEffect(*content, record.effect);
    for (const MaterialOverrideSettings& materialOverride : item.materialOverrides)
        RequestItemContent(*content, "Texture", materialOverride.texture);
}

void RPGItemManager::PreloadPickupTextures() const
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!content)
        return;
    for (const RPGItem& item : m_items)
        RequestItemContent(*content, "Texture", item.pickupTexture);
}

// A cell is addressed by item name and then column title. The result tells callers whether to use
// the value or their own default.
bool RPGItemManager::GetNumber(const HString name, const char* const column, float& value) const
{
    CSVTableKey key;
    key.Add(String(name.CStr()));
    key.Add(String(column));
    return m_table.GetFloat(key, value);
}

std::int32_t RPGItemManager::GetCount(const HString name, const char* const column) const
{
    float value = 0.0f;
    // Written as a negated comparison so that NaN gives 0 along with zero and negative numbers. A
    // cell of 2.9 gives 2 and one of -3 gives 0.
    if (!GetNumber(name, column, value) || !(value > 0.0f))
        return 0;
    return TruncateToInt32(value);
}

bool RPGItemManager::GetFlag(const HString name, const char* const column) const
{
    float value = 0.0f;
    // The sign is ignored, so -1 counts as set just as 1 does. A cell that cannot be read is false
    // before the value is looked at.
    return GetNumber(name, column, value) && std::fabs(value) >= ItemFlagEpsilon;
}

std::int32_t RPGItemManager::GetCost(const HString name) const { return GetCount(name, "Cost"); }
std::int32_t RPGItemManager::GetTier(const HString name) const { return GetCount(name, "Tier"); }
std::int32_t RPGItemManager::GetRequiredLevel(const HString name) const { return GetCount(name, "RequiredLevel"); }
bool RPGItemManager::GetDropOnly(const HString name) const { return GetFlag(name, "DropOnly"); }
bool RPGItemManager::GetBuyable(const HString name) const { return GetFlag(name, "Buyable"); }

bool RPGItemManager::HasAbility(const HString name, const std::int32_t ability) const
{
    // The range tests come first because the ability then indexes the array of column titles.
    return ability >= 0 && ability < RPGAbilityCount && GetFlag(name, ItemAbilityNames[ability]);
}

float RPGItemManager::GetStatModifier(const HString name, const std::int32_t modifier) const
{
    float value = 0.0f;
    // The index is checked before it is turned into a column title. Unlike the counts, a modifier
    // may be negative and is returned unchanged.
    if (modifier < 0 || modifier >= RPGStatModifierCount || !GetNumber(name, GetRPGStatModifierName(modifier), value))
        return 0.0f;
    return value;
}

// A weapon takes precedence over an item of the same name, and null settings go straight to the
// items. The item pointer is set on both paths, to the shared default item if nothing matches, so
// callers should test found and not the pointer. It is borrowed from the settings or the manager.
RPGItemOrWeapon FindRPGItemOrWeapon(const LevelSettings* const settings, const HString name)
{
    RPGItemOrWeapon result;
    if (const WeaponSettings* const weapon = settings ? settings->GetWeaponSettings(name) : nullptr) {
        result.item = weapon;
        result.isWeapon = true;
    } else {
        result.item = &RPGItemManager::Get().FindItem(name);
    }
    result.found = result.item->HasValidSlot();
    return result;
}

} // namespace Kestrum
