/*
 * Reads the looks of the worn items through GetItem, whose empty item stands for an unfilled slot.
 */
#include "game/player/EquippedItems.h"

namespace Kestrum {

void EquippedItems::CollectMaterialOverrides(MaterialOverrideList& list) const
{
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot) {
        const RPGItem& item = GetItem(slot);
        if (!item.HasValidSlot())
            continue;
        for (const MaterialOverrideSettings& materialOverride : item.materialOverrides)
            list.PushBack(materialOverride);
    }
}

// The reference points into the worn item, so it must not be kept past an unequip of the Head
// slot.
const FilePath& EquippedItems::GetHeadPlayerMesh() const { return GetItem(SlotHead).playerMesh; }

} // namespace Kestrum
