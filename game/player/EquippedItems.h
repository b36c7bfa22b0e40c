#pragma once

#include "core/objects/ObjectHandle.h"
#include "game/settings/RPGItemManager.h"

#include <cstdint>

namespace Kestrum {

class Object;

// A player's worn items, one per equipment slot, with the stat sums and ability flags they give. Keeps its
// own copy of each worn item.
class EquippedItems {
public:
    static constexpr std::int32_t MeleeItemSlot = SlotMelee;

    EquippedItems() = default;
    // Unequips slots 0 to 5 in order.
    ~EquippedItems();

    EquippedItems(const EquippedItems&) = delete;
    EquippedItems& operator=(const EquippedItems&) = delete;

    // The player's level object.
    void SetOwner(ObjectHandle owner) { m_owner = owner; }
    ObjectHandle GetOwner() const { return m_owner; }
    // The item part of the weapon the player holds, added to every sum; null without a weapon. Not owned.
    void SetHeldWeaponItem(const RPGItem* item) { m_heldWeaponItem = item; }

    // Replaces the item of the item's slot and, while there is an owner, attaches the objects of its "Meshes"
    // to it; an item without a valid slot is ignored (false).
    bool Equip(const RPGItem& item);
    // Stops the slot's ability effects and destroys its attached objects. False when the slot was empty (or
    // is not a slot).
    bool Unequip(std::int32_t slot);
    // The worn item of the slot, or an empty item whose slot is not valid.
    const RPGItem& GetItem(std::int32_t slot) const;
    bool IsSlotFilled(std::int32_t slot) const { return InRange(slot) && m_slots[slot]; }

    // The stat's base value plus the modifiers of every worn item and of the held weapon.
    float GetStat(std::int32_t stat) const;
    // The OR of the ability bits of every worn item and of the held weapon.
    std::uint32_t GetAbilityFlags() const;

    // The worn items' effects of an ability (0 hang time, 1 slide, 2 body slam), over slots 0 to 5 or for one
    // slot. A Head item's effects play on the owner object; another slot's play on the item's first attached
    // object, and nowhere while it has none.
    void StartAbilityEffects(std::int32_t ability);
    void StopAbilityEffects(std::int32_t ability);
    void StartAbilityEffects(std::int32_t slot, std::int32_t ability);
    void StopAbilityEffects(std::int32_t slot, std::int32_t ability);
    // The level objects made for a slot's item (its attached objects), in order; the slot's unequip destroys
    // them. Equip makes those of the item's meshes; others can be handed in here.
    void AddAttachedObject(std::int32_t slot, ObjectHandle object);
    const Vector<ObjectHandle, MemoryBudgets::Game>& GetAttachedObjects(std::int32_t slot) const;
    // Hides or shows every attached object of the slot (its model, light and particles).
    void SetSlotHidden(std::int32_t slot, bool hidden);
    // Presentation.
    using MaterialOverrideList = Vector<MaterialOverrideSettings, MemoryBudgets::Game>;
    // Appends the material overrides of every worn item, slots 0 to 5 in order.
    void CollectMaterialOverrides(MaterialOverrideList& list) const;
    // The body mesh the Head item gives ("PlayerMesh"); the invalid path without one.
    const FilePath& GetHeadPlayerMesh() const;

private:
    static constexpr std::int32_t HeadSlot = SlotHead;
    Object* GetAbilityEffectTarget(std::int32_t slot) const;

    static bool InRange(std::int32_t slot) { return slot >= 0 && slot < RPGItemSlotCount; }

    RPGItem* m_slots[RPGItemSlotCount] = {};
    Vector<ObjectHandle, MemoryBudgets::Game> m_attachedObjects[RPGItemSlotCount];
    RPGItem m_emptyItem;
    ObjectHandle m_owner;
    const RPGItem* m_heldWeaponItem = nullptr;
};

} // namespace Kestrum
