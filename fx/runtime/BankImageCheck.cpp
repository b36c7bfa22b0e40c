/*
 * Walks a bank image from its header through both Fx tables to definitions, inputs, phases,
 * components, type records and values, testing offsets and counts against the image size before
 * following them. The checks return false on failure, and each caller passes that up, so the walk
 * ends at the first problem, whose code is kept in m_error. Sets of places already visited let
 * shared records be checked once. The order within each check matters, since Word reads without a
 * bounds test and depends on an earlier Range.
 */
#include "fx/runtime/BankImageCheck.h"

#include "fx/runtime/BankFormat.h"
#include "fx/runtime/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <unordered_set>

namespace Lumora {

namespace {

using namespace BankLayout;

// Serves one run over one image: the error and the visited sets are not reset between runs.
class ImageCheck {
public:
    ImageCheck(const std::uint8_t* image, std::uint32_t size) : m_image(image), m_size(size) {}

    // Returns 0 when the whole walk succeeded. The image must hold at least HeaderSize bytes,
    // since the header words are read without a Range test; ValidateImage ensures this before
    // calling.
    std::int32_t Run()
    {
        CheckHeader();
        return m_error;
    }

private:
    bool Fail(std::int32_t code)
    {
        // A later failure never replaces the first code.
        if (m_error == 0)
            m_error = code;
        // The constant false lets a check record its error and leave in a single return statement.
        return false;
    }

    // [offset, offset + length) lies inside the image.
    bool Range(std::uint64_t offset, std::uint64_t length)
    {
        // Subtracting from the size, rather than adding offset and length, cannot overflow. In an
        // image of 100 bytes, offset 100 with length 0 passes, while offset 96 with length 8 fails
        // because only 4 bytes remain.
        if (offset <= m_size && length <= m_size - offset)
            return true;
        return Fail(ErrorCode::ReadPastEnd);
    }

    // Has no bounds test of its own: the four bytes must already be covered by a Range or by the
    // header's minimum size.
    std::uint32_t Word(std::uint64_t offset) const { return ReadWord(m_image + offset); }

    // A NUL-terminated text starting at the offset ends inside the image.
    bool Text(std::uint32_t offset)
    {
        // The offset is tested first, so the remaining length given to memchr is at least 1 and
        // cannot wrap.
        if (offset >= m_size || std::memchr(m_image + offset, 0, m_size - offset) == nullptr)
            return Fail(ErrorCode::ReadPastEnd);
        return true;
    }

    // A name lies in the string pool, where the bank's string lookup finds it.
    bool Name(std::uint32_t offset)
    {
        if (offset >= m_size)
            return Fail(ErrorCode::ReadPastEnd);
        // Accepts the same offsets as Bank::GetString. With a pool end of 200, names may start at
        // 96 to 199. No terminator is searched for, because CheckHeader has already required a
        // zero byte at 199.
        if (offset < HeaderSize || offset >= Word(HeaderStringPoolEnd))
            return Fail(ErrorCode::Inconsistent);
        return true;
    }

    // Records of words are handed out as int32_t and float pointers: they must start on a word.
    bool Aligned(std::uint32_t offset)
    {
        // The address in memory is tested, not just the offset, so the result also depends on
        // where the host placed the image. With a base divisible by 4 the offset must be divisible
        // by 4 as well.
        if ((reinterpret_cast<std::uintptr_t>(m_image) + offset) % 4 != 0)
            return Fail(ErrorCode::Inconsistent);
        return true;
    }

    void CheckHeader()
    {
        // These header words are tested as positions with length 0, so a section may start exactly
        // at the image's end. The tables get their full length tested further down.
        static constexpr std::uint32_t Offsets[] = {HeaderStringPoolStart, HeaderStringPoolEnd, HeaderSection2Start,
                                                    HeaderSection3Start, HeaderFxByNameTable};
        for (const std::uint32_t field : Offsets) {
            if (!Range(Word(field), 0))
                return;
        }
        // Every text the pool hands out starts below its end, so a terminator right before the end bounds them.
        const std::uint32_t poolEnd = Word(HeaderStringPoolEnd);
        // The first comparison also keeps poolEnd - 1 from wrapping at 0. A pool ending at or
        // before the header's end is accepted here, but then no offset can pass Name.
        if (poolEnd > HeaderSize && m_image[poolEnd - 1] != 0) {
            Fail(ErrorCode::Inconsistent);
            return;
        }
        // A 64-bit count keeps the table size exact: 0x20000000 entries of 8 bytes would wrap to 0
        // in 32 bits and pass as an empty table.
        const std::uint64_t count = Word(HeaderFxCount);
        const std::uint32_t tables[] = {Word(HeaderFxByNameTable), Word(HeaderFxByIdTable)};
        for (const std::uint32_t table : tables) {
            if (!Range(table, count * FxTableEntrySize))
                return;
        }
        // Just the first table is tested for names, since the first word of an entry in the second
        // one is an id.
        for (std::uint64_t entry = 0; entry < count; ++entry) {
            if (!Name(Word(tables[0] + entry * FxTableEntrySize)))
                return;
        }
        // Both tables are followed because nothing above proves that they list the same
        // definitions. Definitions found in both are checked once, thanks to m_checkedFx.
        for (const std::uint32_t table : tables) {
            for (std::uint64_t entry = 0; entry < count; ++entry) {
                if (!CheckFx(Word(table + entry * FxTableEntrySize + 4)))
                    return;
            }
        }
    }

    bool CheckFx(std::uint32_t definition)
    {
        // Inserted before the checks have run. That is sound because a failure ends the whole
        // walk, so a definition met again has passed.
        if (!m_checkedFx.insert(definition).second)
            return true;
        if (!Range(definition, FxDefinitionSize))
            return false;
        const std::uint8_t* fx = m_image + definition;
        if (!Name(ReadWord(fx, FxName)))
            return false;
        // Stays 0 without a level table, and CheckComponents then treats per-level properties as
        // having no level layer.
        std::uint32_t levelCount = 0;
        const std::uint32_t levelTable = ReadWord(fx, FxLevelTable);
        if (levelTable != NoLevelTable) {
            if (!Range(levelTable, LevelTableThresholds) || !Name(Word(std::uint64_t(levelTable) + LevelTableName)))
                return false;
            levelCount = Word(levelTable + LevelTableCount);
            // The table holds one threshold more than there are levels: 3 levels need 4 words, or
            // 16 bytes, after the 8-byte head.
            if (!Range(std::uint64_t(levelTable) + LevelTableThresholds, (std::uint64_t(levelCount) + 1) * 4))
                return false;
        }
        if (!CheckInputs(ReadWord(fx, FxInputCount), ReadWord(fx, FxInputList)))
            return false;
        if (!CheckPhases(ReadWord(fx, FxPhaseCount), ReadWord(fx, FxPhaseTable), ReadFloat(fx, FxDuration)))
            return false;
        return CheckComponents(ReadWord(fx, FxComponentCount), ReadWord(fx, FxFirstComponent), levelCount);
    }

    // Every phase takes time on its Fx's timeline: a duration that is not a number, not above 0, or too small
    // to move the timeline's times (one loop pass per repeat, and a step that never shrinks) is refused.
    bool CheckPhases(std::uint32_t count, std::uint32_t table, float fxDuration)
    {
        if (!Range(table, std::uint64_t(count) * PhaseSize))
            return false;
        // The running total starts at the Fx duration, but not below 1, and a duration that is
        // infinite or not a number counts as 1. This gives a scale for judging whether a phase is
        // too short.
        float extent = std::isfinite(fxDuration) ? std::max(1.0f, fxDuration) : 1.0f;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t phase = table + i * PhaseSize;
            if (!Name(Word(phase + PhaseName)))
                return false;
            const float duration = ReadFloat(m_image + phase, PhaseDuration);
            // Zero is refused along with negative, infinite and NaN durations.
            if (!std::isfinite(duration) || !(duration > 0.0f))
                return Fail(ErrorCode::Inconsistent);
            extent += duration;
        }
        // A second pass is needed because the extent is complete only after all durations have
        // been added. At an extent of 20000000 neighbouring floats are 2 apart, so a phase of 0.5
        // leaves the sum unchanged and is refused. An extent that overflowed to infinity refuses
        // any phase as well.
        for (std::uint64_t i = 0; i < count; ++i) {
            const float duration = ReadFloat(m_image + table + i * PhaseSize, PhaseDuration);
            if (extent + duration == extent)
                return Fail(ErrorCode::Inconsistent);
        }
        return true;
    }

    bool CheckInputs(std::uint32_t count, std::uint32_t list)
    {
        // The list holds offsets of input records rather than the records themselves, hence 4
        // bytes per input.
        if (!Range(list, std::uint64_t(count) * 4))
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t input = Word(list + i * 4);
            if (!Range(input, InputSize) || !Name(Word(std::uint64_t(input) + InputName)))
                return false;
            const std::uint32_t defaultWord = Word(std::uint64_t(input) + InputDefault);
            // For these three types the default word is an offset to data elsewhere in the image;
            // for other codes it is not followed. A string default needs a terminator inside the
            // image but, unlike a name, may lie outside the string pool.
            switch (static_cast<std::int32_t>(Word(std::uint64_t(input) + InputType))) {
            case PropertyType::String:
                if (!Text(defaultWord))
                    return false;
                break;
            case PropertyType::Vector3:
                if (!Range(defaultWord, 12) || !Aligned(defaultWord))
                    return false;
                break;
            case PropertyType::Vector4:
                if (!Range(defaultWord, 16) || !Aligned(defaultWord))
                    return false;
                break;
            default:
                break;
            }
        }
        return true;
    }

    bool CheckComponents(std::uint32_t count, std::uint32_t first, std::uint32_t levelCount)
    {
        // Component records lie back to back with varying sizes, so each position depends on the
        // counts of the record before. A 64-bit position cannot wrap while those sizes are added.
        std::uint64_t record = first;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The fixed head has to be inside the image before the counts that give the full size
            // can be read.
            if (!Range(record, ComponentHeadSize))
                return false;
            const std::uint32_t overrides = Word(record + ComponentOverrideCount);
            const std::uint32_t overrideTable = Word(record + ComponentOverrideTable);
            const std::uint32_t bindings = Word(record + ComponentBindingCount);
            const std::uint32_t bindingTable = Word(record + ComponentBindingTable);
            // Must agree with NextComponentRecord, which steps through the same records at run
            // time. With 2 overrides, 1 binding and 1 trailing entry the size is 40 + 16 + 8 + 12
            // = 76.
            const std::uint64_t size = ComponentHeadSize + std::uint64_t(overrides) * OverrideEntrySize +
                                       std::uint64_t(bindings) * BindingEntrySize +
                                       std::uint64_t(Word(record + ComponentTrailingCount)) * TrailingEntrySize;
            if (!Range(record, size) || !CheckTypeRecord(Word(record + ComponentType)))
                return false;
            // The table is reached through its own offset, so the record's size test does not
            // cover it.
            if (!Range(overrideTable, std::uint64_t(overrides) * OverrideEntrySize))
                return false;
            for (std::uint64_t o = 0; o < overrides; ++o) {
                const std::uint64_t entry = overrideTable + o * OverrideEntrySize;
                // An entry pairs a property's offset with a value word. The property record
                // supplies the type and flags that tell how that word is to be read.
                const std::uint32_t property = Word(entry);
                if (!Range(property, PropertySize))
                    return false;
                const std::uint32_t flags = Word(std::uint64_t(property) + PropertyFlags);
                // Flags of 0x83 mean one value per level, each an array with highest index 3, so 4
                // elements. Without the per-level bit, or in an Fx without levels, the word leads
                // straight to the array or scalar.
                const std::uint32_t levels = (flags & PropertyPerLevelFlag) != 0 ? levelCount : 0;
                if (!CheckValue(static_cast<std::int32_t>(Word(std::uint64_t(property) + PropertyTypeCode)),
                                flags & PropertyHighestIndexMask, levels, Word(entry + 4)))
                    return false;
            }
            if (!Range(bindingTable, std::uint64_t(bindings) * BindingEntrySize))
                return false;
            for (std::uint64_t b = 0; b < bindings; ++b) {
                const std::uint64_t entry = bindingTable + b * BindingEntrySize;
                const std::uint32_t property = Word(entry);
                const std::uint32_t input = Word(entry + 4);
                // Both records are tested first, because the type comparison reads a word from
                // each.
                if (!Range(property, PropertySize) || !Range(input, InputSize))
                    return false;
                // A property reads a bound input's value place as a value of its own type.
                if (Word(std::uint64_t(property) + PropertyTypeCode) != Word(std::uint64_t(input) + InputType))
                    return Fail(ErrorCode::Inconsistent);
            }
            // The size was tested against the image above, so the position is at most the image's
            // end; the next pass tests it again before reading.
            record += size;
        }
        return true;
    }

    bool CheckTypeRecord(std::uint32_t typeRecord)
    {
        // Components can share a type record, and its property list needs just one check.
        if (!m_checkedTypes.insert(typeRecord).second)
            return true;
        if (!Range(typeRecord, TypeRecordProperties) || !Name(Word(std::uint64_t(typeRecord) + TypeRecordName)))
            return false;
        const std::uint64_t count = Word(std::uint64_t(typeRecord) + TypeRecordPropertyCount);
        const std::uint64_t properties = std::uint64_t(typeRecord) + TypeRecordProperties;
        if (!Range(properties, count * PropertySize))
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t property = properties + i * PropertySize;
            if (!Name(Word(property + PropertyName)))
                return false;
            // Defaults are checked with 0 levels even when the per-level flag is set: the levels
            // belong to an Fx, while a type record can serve several.
            if (!CheckValue(static_cast<std::int32_t>(Word(property + PropertyTypeCode)),
                            Word(property + PropertyFlags) & PropertyHighestIndexMask, 0, Word(property + PropertyDefault)))
                return false;
        }
        return true;
    }

    // A value word with its per-level and array layers.
    bool CheckValue(std::int32_t type, std::uint32_t highestIndex, std::uint32_t levels, std::uint32_t word)
    {
        // Layers are peeled from the outside in: levels, then array, then scalar. With 2 levels
        // and highest index 3 the word points to 2 offsets, each of which points to 4 elements.
        if (levels == 0)
            return CheckArray(type, highestIndex, word);
        // The whole reading is part of the key, since one offset may be reached with another type
        // or length. CheckArray stores 0 as the level count and this method never does, so their
        // entries cannot be confused.
        if (!m_checkedArrays.insert({word, type, highestIndex, levels}).second)
            return true;
        if (!Range(word, std::uint64_t(levels) * 4) || !Aligned(word))
            return false;
        for (std::uint64_t level = 0; level < levels; ++level) {
            if (!CheckArray(type, highestIndex, Word(word + level * 4)))
                return false;
        }
        return true;
    }

    bool CheckArray(std::int32_t type, std::uint32_t highestIndex, std::uint32_t word)
    {
        // A highest index of 0 means there is no array, and the word is the scalar itself.
        if (highestIndex == 0)
            return CheckScalar(type, word);
        if (!m_checkedArrays.insert({word, type, highestIndex, 0}).second)
            return true;
        // The index is inclusive, so a highest index of 3 needs 4 words, or 16 bytes.
        if (!Range(word, (std::uint64_t(highestIndex) + 1) * 4) || !Aligned(word))
            return false;
        for (std::uint64_t i = 0; i <= highestIndex; ++i) {
            if (!CheckScalar(type, Word(word + i * 4)))
                return false;
        }
        return true;
    }

    bool CheckScalar(std::int32_t type, std::uint32_t word)
    {
        // These values sit in the word itself, so there is nothing to follow and any bit pattern
        // is accepted.
        if (type == PropertyType::Integer || type == PropertyType::Float)
            return true;
        // The key has the offset in its low half and the type in its high half, so the same place
        // is checked again when read as another type. Offset 0x100 as a Vector4 gives
        // 0x0000000E00000100.
        if (!m_checkedRecords.insert(std::uint64_t(word) | std::uint64_t(static_cast<std::uint32_t>(type)) << 32).second)
            return true;
        switch (type) {
        case PropertyType::IntegerRange:
        case PropertyType::FloatRange:
            return Range(word, 8) && Aligned(word);
        case PropertyType::IntegerKeyFrame:
            // The && order matters: the key count is read only once its own word is known to be
            // inside. With 3 keys the record takes 4 + 24 = 28 bytes.
            return Range(word, 4) && Aligned(word) && Range(std::uint64_t(word) + 4, std::uint64_t(Word(word)) * 8);
        case PropertyType::FloatKeyFrame: {
            if (!Range(word, 8) || !Aligned(word))
                return false;
            // The first word selects the key size, 8 bytes for kind 0 and 20 for kind 1, and the
            // second is the key count. Other kinds need just the 8-byte head.
            const std::uint32_t kind = Word(word);
            const std::uint64_t keys = Word(std::uint64_t(word) + 4);
            if (kind == 0)
                return Range(std::uint64_t(word) + 8, keys * 8);
            if (kind == 1)
                return Range(std::uint64_t(word) + 8, keys * 20);
            return true;
        }
        case PropertyType::String:
            return Text(word);
        case PropertyType::Vector3:
            return Range(word, 12) && Aligned(word);
        case PropertyType::FixedFunction:
            return Range(word, 20) && Aligned(word);
        case PropertyType::Vector4:
            return Range(word, 16) && Aligned(word);
        default:
            // Records the runtime never reads: only their start must lie inside the image.
            return Range(word, 0);
        }
    }

    // Borrowed from the caller, never written or freed.
    const std::uint8_t* m_image;
    std::uint32_t m_size;
    // Zero stands for no error, so it also tells Fail whether a code has been recorded yet.
    std::int32_t m_error = 0;
    // Besides saving repeated work, the visited sets keep an image whose many entries lead to the
    // same large records from multiplying the time the walk takes.
    std::unordered_set<std::uint32_t> m_checkedFx;
    std::unordered_set<std::uint32_t> m_checkedTypes;
    std::unordered_set<std::uint64_t> m_checkedRecords;
    std::set<std::tuple<std::uint32_t, std::int32_t, std::uint32_t, std::uint32_t>> m_checkedArrays;
};

} // namespace

// Returns 0 or the first error code and reports nothing itself; ValidateImage raises the error.
// The size is the one the image claims, which the caller has already compared with the buffer.
std::int32_t CheckBankImage(const std::uint8_t* image, std::uint32_t imageSize)
{
    return ImageCheck(image, imageSize).Run();
}

} // namespace Lumora
