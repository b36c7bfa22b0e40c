/*
 * Keeps the worn items in an array of owned copies, one pointer per slot, with a parallel list of
 * the level objects made for each slot. Equip first empties the slot through Unequip, then stores
 * its copy and attaches the objects of the item's meshes to the owner. The sums walk the same
 * array on each call and add the held weapon, so nothing is cached that a change of items would
 * have to refresh.
 */
#include "game/player/EquippedItems.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "game/characters/AttachedObjects.h"
#include "game/settings/RPGStatModifiers.h"

namespace Kestrum {

EquippedItems::~EquippedItems()
{
    // The owner may be going too: its effects are not stopped now.
    m_owner = ObjectHandle();
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot)
        Unequip(slot);
}

bool EquippedItems::Equip(const RPGItem& item)
{
    if (!item.HasValidSlot())
        return false;
    // Having passed the check above, the slot indexes the arrays directly. Unequip must come
    // first, since the next line overwrites the pointer it deletes.
    const std::int32_t slot = item.GetSlot();
    Unequip(slot);
    m_slots[slot] = new (MemoryBudgets::Game) RPGItem(item);
    Object* const owner = m_owner.IsValid() ? m_owner.GetPtr() : nullptr;
    // Without an owner the item still counts as worn but gets no objects. SetOwner does not make
    // them later, so the owner has to be set before equipping.
    if (!owner)
        return true;
    Vector<ObjectHandle, MemoryBudgets::Game> created;
    for (const AttachedObjectSettings& mesh : m_slots[slot]->GetMeshes()) {
        CreateAttachedObjects(mesh, *owner, created);
        for (const ObjectHandle handle : created)
            m_attachedObjects[slot].PushBack(handle);
    }
    return true;
}

bool EquippedItems::Unequip(const std::int32_t slot)
{
    if (!InRange(slot) || !m_slots[slot])
        return false;
    // Stopping needs both the item, for its effect records, and the first attached object, as the
    // target, so it runs before either is destroyed.
    for (std::int32_t ability = 0; ability < RPGAbilityCount; ++ability)
        StopAbilityEffects(slot, ability);
    for (const ObjectHandle handle : m_attachedObjects[slot]) {
        if (Object* const object = handle.GetPtr())
            DestroyAttachedObject(*object);
    }
    m_attachedObjects[slot].Clear();
    delete m_slots[slot];
    m_slots[slot] = nullptr;
    return true;
}

void EquippedItems::AddAttachedObject(const std::int32_t slot, const ObjectHandle object)
{
    // Unequip returns early for an empty slot, so an object listed there would not be destroyed
    // with an item.
    if (IsSlotFilled(slot) && object.IsValid())
        m_attachedObjects[slot].PushBack(object);
}

const Vector<ObjectHandle, MemoryBudgets::Game>& EquippedItems::GetAttachedObjects(const std::int32_t slot) const
{
    static const Vector<ObjectHandle, MemoryBudgets::Game> none;
    return InRange(slot) ? m_attachedObjects[slot] : none;
}

void EquippedItems::SetSlotHidden(const std::int32_t slot, const bool hidden)
{
    if (!InRange(slot))
        return;
    // Reaches the objects attached at this moment; one added later keeps its own visibility.
    for (const ObjectHandle handle : m_attachedObjects[slot]) {
        if (Object* const object = handle.GetPtr())
            object->SetHidden(hidden);
    }
}

const RPGItem& EquippedItems::GetItem(const std::int32_t slot) const
{
    return IsSlotFilled(slot) ? *m_slots[slot] : m_emptyItem;
}

float EquippedItems::GetStat(const std::int32_t stat) const
{
    float sum = GetRPGStatModifierBaseValue(stat);
    for (const RPGItem* const item : m_slots) {
        if (item && item->HasValidSlot())
            sum += item->GetStatModifier(stat);
    }
    if (m_heldWeaponItem)
        sum += m_heldWeaponItem->GetStatModifier(stat);
    return sum;
}

std::uint32_t EquippedItems::GetAbilityFlags() const
{
    std::uint32_t flags = 0;
    for (const RPGItem* const item : m_slots) {
        if (item && item->HasValidSlot())
            flags |= item->GetAbilityFlags();
    }
    if (m_heldWeaponItem)
        flags |= m_heldWeaponItem->GetAbilityFlags();
    return flags;
}

} // namespace Kestrum
