#include "game/player/EquippedItems.h"

namespace Kestrum {

namespace {
constexpr std::int32_t HeadSlot = 4;
} // namespace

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

const FilePath& EquippedItems::GetHeadPlayerMesh() const { return GetItem(HeadSlot).playerMesh; }

} // namespace Kestrum
