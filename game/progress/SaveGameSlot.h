#pragma once

#include "core/save/SaveGame.h"

#include <cstdint>

namespace Kestrum {

// One of a player's profile save slots.
class SaveGameSlot : public SaveGame {
public:
    // Room the platform is asked for per user.
    static constexpr std::uint32_t SizeLimitLow = 131072;
    static constexpr std::uint32_t SizeLimitHigh = 0;

    SaveGameSlot(const PlatformContentRecord& record, std::uint32_t expectedVersion, std::uint32_t slotIndex);

    // "Slot N" (N = index + 1) and its description.
    void BuildTitle() override;
    bool HasSpaceFor(std::uint64_t byteSize) const override;

    std::uint32_t GetSlotIndex() const { return m_slotIndex; }
    const String& GetDescription() const { return m_description; }

private:
    std::uint32_t m_slotIndex;
    String m_description;
};

} // namespace Kestrum
