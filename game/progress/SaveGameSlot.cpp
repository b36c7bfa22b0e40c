#include "game/progress/SaveGameSlot.h"

namespace Kestrum {

SaveGameSlot::SaveGameSlot(const PlatformContentRecord& record, const std::uint32_t expectedVersion,
                           const std::uint32_t slotIndex)
    : SaveGame(record, expectedVersion)
    , m_slotIndex(slotIndex)
{
}

void SaveGameSlot::BuildTitle()
{
    String title;
    title.Printf("Slot %u", m_slotIndex + 1);
    SetTitle(title);
    m_description.Printf("Corvane save slot %u", m_slotIndex + 1);
}

bool SaveGameSlot::HasSpaceFor(const std::uint64_t byteSize) const
{
    return FitsSizeLimit(byteSize, SizeLimitLow, SizeLimitHigh);
}

} // namespace Kestrum
