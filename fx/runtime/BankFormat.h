#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace Lumora {

// Banks are read in place and their values are handed out as pointers into the image, so the host must
// share the image's little-endian byte order.
static_assert(std::endian::native == std::endian::little, "bank images are read in place as little-endian words");

// Four bytes compared as one word: the first byte is the lowest.
using FourCC = std::uint32_t;

constexpr FourCC MakeFourCC(const char (&text)[5])
{
    return static_cast<std::uint8_t>(text[0]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

// The value types of properties and inputs.
namespace PropertyType {
enum Code : std::int32_t {
    Integer = 0,
    IntegerRange = 1,
    IntegerArray = 2,
    IntegerKeyFrame = 3,
    Float = 4,
    FloatRange = 5,
    FloatArray = 6,
    FloatKeyFrame = 7,
    String = 8,
    StringArray = 9,
    Vector3 = 10,
    Vector3Range = 11,
    Vector3Array = 12,
    FixedFunction = 13,
    Vector4 = 14,
};
} // namespace PropertyType

// Byte layout of a bank image. Offsets in records are counted from the record's first byte; offsets stored
// in the image are counted from the image's first byte.
namespace BankLayout {

constexpr FourCC TypeId = MakeFourCC("FxBk");
constexpr std::uint32_t Version = 7;
constexpr FourCC Platform = MakeFourCC("Wn32");
constexpr std::uint32_t NoLevelTable = 0xFFFFFFFFu;

constexpr std::uint32_t HeaderSize = 96;
constexpr std::uint32_t HeaderTypeId = 0x00;
constexpr std::uint32_t HeaderVersion = 0x04;
constexpr std::uint32_t HeaderPlatform = 0x08;
constexpr std::uint32_t HeaderImageSize = 0x0C;
constexpr std::uint32_t HeaderBankName = 0x10;
constexpr std::uint32_t HeaderStringPoolStart = 0x14;
constexpr std::uint32_t HeaderLayoutWordA = 0x3C;
constexpr std::uint32_t HeaderStringPoolEnd = 0x40;
constexpr std::uint32_t HeaderLayoutWordB = 0x44;
constexpr std::uint32_t HeaderSection2Start = 0x48;
constexpr std::uint32_t HeaderSection3Start = 0x4C;
constexpr std::uint32_t HeaderFxByNameTable = 0x50;
constexpr std::uint32_t HeaderFxByIdTable = 0x54;
constexpr std::uint32_t HeaderFxCount = 0x58;
constexpr std::uint32_t HeaderFirstFxDefinition = 0x5C;

constexpr std::uint32_t FxTableEntrySize = 8;

constexpr std::uint32_t FxDefinitionSize = 44;
constexpr std::uint32_t FxName = 0x00;
constexpr std::uint32_t FxId = 0x04;
constexpr std::uint32_t FxDuration = 0x08;
constexpr std::uint32_t FxLevelTable = 0x0C;
constexpr std::uint32_t FxInputCount = 0x10;
constexpr std::uint32_t FxInputList = 0x14;
constexpr std::uint32_t FxInputBufferSize = 0x18;
constexpr std::uint32_t FxPhaseCount = 0x1C;
constexpr std::uint32_t FxPhaseTable = 0x20;
constexpr std::uint32_t FxComponentCount = 0x24;
constexpr std::uint32_t FxFirstComponent = 0x28;

constexpr std::uint32_t PhaseSize = 12;
constexpr std::uint32_t PhaseName = 0;
constexpr std::uint32_t PhaseDuration = 4;
constexpr std::uint32_t PhaseRepeatCount = 8;

constexpr std::uint32_t LevelTableName = 0;
constexpr std::uint32_t LevelTableCount = 4;
constexpr std::uint32_t LevelTableThresholds = 8;

constexpr std::uint32_t InputSize = 12;
constexpr std::uint32_t InputName = 0;
constexpr std::uint32_t InputType = 4;
constexpr std::uint32_t InputDefault = 8;

constexpr std::uint32_t ComponentHeadSize = 40;
constexpr std::uint32_t ComponentType = 0;
constexpr std::uint32_t ComponentStart = 4;
constexpr std::uint32_t ComponentEnd = 8;
constexpr std::uint32_t ComponentTag = 12;
constexpr std::uint32_t ComponentOverrideCount = 16;
constexpr std::uint32_t ComponentOverrideTable = 20;
constexpr std::uint32_t ComponentBindingCount = 24;
constexpr std::uint32_t ComponentBindingTable = 28;
constexpr std::uint32_t ComponentTrailingCount = 32;
constexpr std::uint32_t OverrideEntrySize = 8;
constexpr std::uint32_t BindingEntrySize = 8;
constexpr std::uint32_t TrailingEntrySize = 12;

constexpr std::uint32_t TypeRecordName = 0;
constexpr std::uint32_t TypeRecordPropertyCount = 4;
constexpr std::uint32_t TypeRecordProperties = 8;
constexpr std::uint32_t PropertySize = 16;
constexpr std::uint32_t PropertyName = 0;
constexpr std::uint32_t PropertyTypeCode = 4;
constexpr std::uint32_t PropertyFlags = 8;
constexpr std::uint32_t PropertyDefault = 12;
constexpr std::uint32_t PropertyHighestIndexMask = 0x7Fu;
constexpr std::uint32_t PropertyPerLevelFlag = 0x80u;

} // namespace BankLayout

inline std::uint32_t ReadWord(const void* at)
{
    std::uint32_t word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

inline std::int32_t ReadInt(const void* at)
{
    return static_cast<std::int32_t>(ReadWord(at));
}

inline float ReadFloat(const void* at)
{
    return std::bit_cast<float>(ReadWord(at));
}

inline std::uint32_t ReadWord(const std::uint8_t* record, std::uint32_t field)
{
    return ReadWord(record + field);
}

inline float ReadFloat(const std::uint8_t* record, std::uint32_t field)
{
    return ReadFloat(record + field);
}

// The component record after this one in a definition's record list.
inline const std::uint8_t* NextComponentRecord(const std::uint8_t* record)
{
    return record + BankLayout::ComponentHeadSize +
           std::size_t(ReadWord(record, BankLayout::ComponentOverrideCount)) * BankLayout::OverrideEntrySize +
           std::size_t(ReadWord(record, BankLayout::ComponentBindingCount)) * BankLayout::BindingEntrySize +
           std::size_t(ReadWord(record, BankLayout::ComponentTrailingCount)) * BankLayout::TrailingEntrySize;
}

// The number of levels of an Fx definition in the image; 0 without a level table.
inline std::uint32_t LevelCountOf(const std::uint8_t* image, const std::uint8_t* definition)
{
    const std::uint32_t levelTable = ReadWord(definition, BankLayout::FxLevelTable);
    return levelTable == BankLayout::NoLevelTable ? 0 : ReadWord(image + levelTable, BankLayout::LevelTableCount);
}

// Three floats, as Vector3 inputs hold them.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// ASCII letters compare as their lower-case forms, then bytes compare unsigned.
int CompareNoCase(const char* a, const char* b);
inline bool EqualsNoCase(const char* a, const char* b)
{
    return CompareNoCase(a, b) == 0;
}

} // namespace Lumora
