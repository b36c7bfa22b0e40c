#pragma once

#include "game/settings/GameSaveFile.h"

#include <cstdint>

namespace Kestrum {

// One of a player's profile save slots.
class SaveGameSlot : public GameSaveFile {
public:
    // Localisation keys of the title and the description; "%u" in their texts stands for the slot index.
    static constexpr const char* TitleKey = "gearfall_save_file_name";
    static constexpr const char* DescriptionKey = "gearfall_save_slot_details";

    SaveGameSlot(const PlatformContentRecord& record, std::uint32_t expectedVersion, std::uint32_t slotIndex);

    // The localised title and description with the slot index in them.
    void BuildTitle() override;

    std::uint32_t GetSlotIndex() const { return m_slotIndex; }
    const String& GetDescription() const { return m_description; }

    // The text with every "%u", "%d" or "%i" replaced by the number and "%%" by "%"; any other "%" stays
    // as it is. Localised texts come from data, so they are never used as a format.
    static String InsertNumber(const String& text, std::uint32_t number);

private:
    std::uint32_t m_slotIndex;
    String m_description;
};

} // namespace Kestrum
