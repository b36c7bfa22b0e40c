#include "game/progress/SaveGameSlot.h"

#include "core/loc/LocManager.h"

namespace Kestrum {

SaveGameSlot::SaveGameSlot(const PlatformContentRecord& record, const std::uint32_t expectedVersion,
                           const std::uint32_t slotIndex)
    : GameSaveFile(record, expectedVersion)
    , m_slotIndex(slotIndex)
{
}

void SaveGameSlot::BuildTitle()
{
    SetTitle(InsertNumber(Localize(HString(TitleKey)), m_slotIndex));
    m_description = InsertNumber(Localize(HString(DescriptionKey)), m_slotIndex);
}

String SaveGameSlot::InsertNumber(const String& text, const std::uint32_t number)
{
    String digits;
    digits.Printf("%u", number);
    String result;
    const char* const bytes = text.CStr();
    const std::uint32_t length = text.GetSize();
    std::uint32_t copied = 0;
    for (std::uint32_t position = 0; position + 1 < length; ++position) {
        if (bytes[position] != '%')
            continue;
        const char next = bytes[position + 1];
        const bool isNumber = next == 'u' || next == 'd' || next == 'i';
        if (!isNumber && next != '%')
            continue;
        result.Append(bytes + copied, position - copied);
        if (isNumber)
            result.Append(digits);
        else
            result.Append("%");
        copied = position + 2;
        ++position;
    }
    result.Append(bytes + copied, length - copied);
    return result;
}

} // namespace Kestrum
