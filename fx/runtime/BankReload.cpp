/*
 * Swaps a new image into a loaded bank while its effect instances keep running. Bank::Reload first
 * settles whether the swap is possible, then walks the instance list and asks
 * FxInstanceData::Rebind to carry an instance over to the definition of the same name. Rebind
 * compares old and new before it changes anything, then moves definition, time, level, phase,
 * inputs and components across, using the comparison helpers to find properties that differ. Both
 * images must stay readable until Reload returns, because old records are compared with new ones
 * throughout.
 */
#include "fx/runtime/BankReload.h"

#include "fx/runtime/Bank.h"
#include "fx/runtime/BankFormat.h"
#include "fx/runtime/Component.h"
#include "fx/runtime/FxInstanceData.h"
#include "fx/runtime/Property.h"

#include <algorithm>
#include <cstring>

namespace Lumora {

using namespace BankLayout;

namespace {

// The negated equality makes a NaN on either side count as a difference, while 0.0 and -0.0 match
// although their bits differ. A count of 0 gives true.
bool FloatsEqual(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!(ReadFloat(a + std::size_t(i) * 4) == ReadFloat(b + std::size_t(i) * 4)))
            return false;
    }
    return true;
}

const char* StringAt(const std::uint8_t* image, std::uint32_t offset)
{
    return reinterpret_cast<const char*>(image + offset);
}

// Scans the table in order and returns the first entry whose leading word is the key, so an
// earlier duplicate wins. With a count of 0 the table is not read and the result is null.
const std::uint8_t* FindEntry(const std::uint8_t* image, const std::uint8_t* record, std::uint32_t countField,
                              std::uint32_t tableField, std::uint32_t entrySize, std::uint32_t key)
{
    const std::uint32_t count = ReadWord(record, countField);
    const std::uint8_t* table = image + ReadWord(record, tableField);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = table + std::size_t(i) * entrySize;
        if (ReadWord(entry) == key)
            return entry;
    }
    return nullptr;
}

// One side of a property comparison: a property definition, the component record and the image it lies in.
struct PropertySide {
    const std::uint8_t* image;
    const std::uint8_t* record;
    const std::uint8_t* definition;

    // Override and binding entries name a property by the offset of its definition in their own
    // image. The key must therefore be formed per side; an offset from one image means nothing in
    // the other.
    std::uint32_t Key() const { return static_cast<std::uint32_t>(definition - image); }
    const std::uint8_t* Override() const
    {
        return FindEntry(image, record, ComponentOverrideCount, ComponentOverrideTable, OverrideEntrySize, Key());
    }
    const std::uint8_t* Binding() const
    {
        return FindEntry(image, record, ComponentBindingCount, ComponentBindingTable, BindingEntrySize, Key());
    }
};

// Both overrides of a property compared word by word: the H + 1 elements of an array, the N per-level words
// (each leading to H + 1 elements when the property is also an array), or the single value word.
bool OverridesEqual(const PropertySide& next, const PropertySide& previous, std::uint32_t nextLevels,
                    std::uint32_t previousLevels)
{
    // Type and flags come from the new definition alone. That suffices because HaveSameLayout has
    // already required the component type section to be byte for byte the same.
    const std::int32_t type = ReadInt(next.definition + PropertyTypeCode);
    const std::uint32_t flags = ReadWord(next.definition, PropertyFlags);
    // This is the highest index, not a count: a value of 3 means four elements, which is why the
    // loop below runs to i <= highest.
    const std::uint32_t highest = flags & PropertyHighestIndexMask;
    const bool perLevel = (flags & PropertyPerLevelFlag) != 0 && nextLevels > 0;
    // Skips the key word to reach the value word. Both overrides must exist, which PropertyChanged
    // establishes before it calls here.
    const std::uint8_t* a = next.Override() + 4;
    const std::uint8_t* b = previous.Override() + 4;
    const auto elementsEqual = [&](const std::uint8_t* arrayA, const std::uint8_t* arrayB) {
        for (std::uint32_t i = 0; i <= highest; ++i) {
            if (!ValuesEqual(type, arrayA + std::size_t(i) * 4, next.image, arrayB + std::size_t(i) * 4, previous.image))
                return false;
        }
        return true;
    };
    if (perLevel) {
        // Tables of different lengths count as different at once, so the loop below can index both
        // with one level count.
        if (previousLevels != nextLevels)
            return false;
        const std::uint8_t* levelsA = next.image + ReadWord(a);
        const std::uint8_t* levelsB = previous.image + ReadWord(b);
        for (std::uint32_t level = 0; level < nextLevels; ++level) {
            const std::uint8_t* wordA = levelsA + std::size_t(level) * 4;
            const std::uint8_t* wordB = levelsB + std::size_t(level) * 4;
            // A level's word is the offset of an element array when the property has more than one
            // element; otherwise it is itself the value word.
            const bool equal = highest > 0
                                   ? elementsEqual(next.image + ReadWord(wordA), previous.image + ReadWord(wordB))
                                   : ValuesEqual(type, wordA, next.image, wordB, previous.image);
            if (!equal)
                return false;
        }
        return true;
    }
    if (highest > 0)
        return elementsEqual(next.image + ReadWord(a), previous.image + ReadWord(b));
    return ValuesEqual(type, a, next.image, b, previous.image);
}

// An override is looked at before a binding, so when both sides have one, their bindings play no
// part in the answer.
bool PropertyChanged(const PropertySide& next, const PropertySide& previous, std::uint32_t nextLevels,
                     std::uint32_t previousLevels)
{
    const bool nextOverride = next.Override() != nullptr;
    const bool previousOverride = previous.Override() != nullptr;
    if (nextOverride != previousOverride)
        return true;
    if (nextOverride)
        return !OverridesEqual(next, previous, nextLevels, previousLevels);
    const std::uint8_t* nextBinding = next.Binding();
    const std::uint8_t* previousBinding = previous.Binding();
    // With no binding on either side both pointers are null and the property is unchanged; with
    // one on a single side it has changed.
    if (nextBinding == nullptr || previousBinding == nullptr)
        return nextBinding != previousBinding;
    const std::uint8_t* nextInput = next.image + ReadWord(nextBinding, 4);
    const std::uint8_t* previousInput = previous.image + ReadWord(previousBinding, 4);
    // Inputs are matched by name, since the same input may lie at different offsets in the two
    // images.
    return std::strcmp(StringAt(next.image, ReadWord(nextInput, InputName)),
                       StringAt(previous.image, ReadWord(previousInput, InputName))) != 0;
}

// A component bound the definition through a live property: it reads whatever the new image holds.
bool HasLiveBinding(const Component& component, const std::uint8_t* definition)
{
    // The properties form a linked list through their bindings. Rebind runs them through their own
    // Rebind first, so the definition to look for is the one in the new image.
    for (const BaseProperty* property = component.GetCreationRecord().properties; property != nullptr;
         property = property->GetBinding().next) {
        if (property->IsLive() && property->GetBinding().definition == definition)
            return true;
    }
    return false;
}

} // namespace

bool ValuesEqual(std::int32_t typeCode, const std::uint8_t* wordA, const std::uint8_t* imageA,
                 const std::uint8_t* wordB, const std::uint8_t* imageB)
{
    // Here the words are compared as bits, for Float too: two identical NaN words are equal and
    // 0.0 differs from -0.0, unlike in FloatsEqual.
    if (typeCode == PropertyType::Integer || typeCode == PropertyType::Float)
        return ReadWord(wordA) == ReadWord(wordB);
    // For the remaining types the word is an offset, resolved in its own image; comparing the
    // offsets would report a change whenever a record had merely moved.
    const std::uint8_t* a = imageA + ReadWord(wordA);
    const std::uint8_t* b = imageB + ReadWord(wordB);
    switch (typeCode) {
    case PropertyType::IntegerRange:
        return ReadWord(a) == ReadWord(b) && ReadWord(a, 4) == ReadWord(b, 4);
    case PropertyType::IntegerKeyFrame: {
        const std::uint32_t count = ReadWord(a);
        if (count != ReadWord(b))
            return false;
        for (std::uint32_t k = 0; k < count; ++k) {
            // Keys follow the count word and take 8 bytes, a float and then an integer word, so
            // key 2 starts at byte 4 + 2 * 8 = 20.
            const std::uint8_t* keyA = a + 4 + std::size_t(k) * 8;
            const std::uint8_t* keyB = b + 4 + std::size_t(k) * 8;
            if (!FloatsEqual(keyA, keyB, 1) || ReadWord(keyA, 4) != ReadWord(keyB, 4))
                return false;
        }
        return true;
    }
    case PropertyType::FloatRange:
        return FloatsEqual(a, b, 2);
    case PropertyType::FloatKeyFrame: {
        const std::uint32_t kind = ReadWord(a);
        const std::uint32_t count = ReadWord(a, 4);
        if (kind != ReadWord(b) || kind > 1 || count != ReadWord(b, 4))
            return false;
        // Kind 0 stores two floats a key and kind 1 five, so three keys of kind 1 compare 15
        // floats after the 8-byte head.
        const std::uint32_t floatsPerKey = kind == 0 ? 2 : 5;
        return FloatsEqual(a + 8, b + 8, count * floatsPerKey);
    }
    case PropertyType::String:
        return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
    case PropertyType::Vector3:
        return FloatsEqual(a, b, 3);
    case PropertyType::Vector4:
        return FloatsEqual(a, b, 4);
    case PropertyType::FixedFunction: {
        const std::uint32_t kind = ReadWord(a);
        if (kind != ReadWord(b) || kind > 2)
            return false;
        // The number of floats grows with the kind: 2 for kind 0, 3 for kind 1 and 4 for kind 2.
        return FloatsEqual(a + 4, b + 4, kind + 2);
    }
    default:
        return false;
    }
}

bool HaveSameLayout(const std::uint8_t* current, const std::uint8_t* next)
{
    const auto length = [](const std::uint8_t* image, std::uint32_t from, std::uint32_t to) {
        // Signed 64-bit subtraction keeps reversed bounds visible: from 100 to 60 gives -40, where
        // 32-bit unsigned words would wrap to a huge length.
        return std::int64_t(ReadWord(image, to)) - std::int64_t(ReadWord(image, from));
    };
    if (ReadWord(current, HeaderLayoutWordA) != ReadWord(next, HeaderLayoutWordA) ||
        ReadWord(current, HeaderLayoutWordB) != ReadWord(next, HeaderLayoutWordB))
        return false;
    if (length(current, HeaderStringPoolEnd, HeaderSection2Start) != length(next, HeaderStringPoolEnd, HeaderSection2Start) ||
        length(current, HeaderSection2Start, HeaderSection3Start) != length(next, HeaderSection2Start, HeaderSection3Start))
        return false;
    const std::int64_t section3 = length(current, HeaderSection3Start, HeaderFxByNameTable);
    // A negative length is refused here because the value is later cast to size_t for memcmp.
    if (section3 < 0 || section3 != length(next, HeaderSection3Start, HeaderFxByNameTable))
        return false;
    // The section must lie inside both images before its bytes are compared.
    const auto inside = [section3](const std::uint8_t* image) {
        return std::int64_t(ReadWord(image, HeaderSection3Start)) + section3 <= std::int64_t(ReadWord(image, HeaderImageSize));
    };
    if (!inside(current) || !inside(next))
        return false;
    return std::memcmp(current + ReadWord(current, HeaderSection3Start), next + ReadWord(next, HeaderSection3Start),
                       static_cast<std::size_t>(section3)) == 0;
}

// A false return leaves the bank and its instances as they were. On success the bank points
// straight at the caller's memory without copying it, so that memory must outlive its use; true is
// returned even when some instances had to be removed.
bool Bank::Reload(const void* image, std::size_t size)
{
    if (!ValidateImage(m_manager, image, size))
        return false;
    const auto* next = static_cast<const std::uint8_t*>(image);
    const std::uint8_t* previous = m_image;
    if (previous == nullptr || !HaveSameLayout(previous, next))
        return false;
    // Switched before the walk because Rebind takes the new image from the bank, while the old one
    // is passed to it separately.
    m_image = next;
    FxInstanceData* instance = m_instances;
    while (instance != nullptr) {
        // The instance still refers to its old definition, so the name offset has to be resolved
        // in the previous image.
        const char* name = StringAt(previous, ReadWord(instance->GetDefinition(), FxName));
        const std::uint8_t* definition = FindFxByName(name);
        // Rebind returns false only from its opening checks, before it has altered the instance,
        // so the removal below still finds a consistent old state.
        if (definition != nullptr && instance->Rebind(definition, previous)) {
            instance = instance->GetNext();
            continue;
        }
        // The instance goes with the image it was built from: its destruction reads its old definition.
        m_image = previous;
        // The call hands back the following instance, since the removed one can no longer be asked
        // for its successor.
        instance = RemoveInstanceAndAdvance(instance);
        m_image = next;
    }
    return true;
}

// Works in two stages: the checks that can return false come first, and once m_definition is
// replaced the method runs through to true. A new check that can fail belongs before that
// assignment.
bool FxInstanceData::Rebind(const std::uint8_t* definition, const std::uint8_t* previousImage)
{
    const std::uint8_t* image = m_bank->GetImage();
    const std::uint8_t* previous = m_definition;
    const std::uint32_t componentCount = ReadWord(definition, FxComponentCount);
    if (componentCount != ReadWord(previous, FxComponentCount))
        return false;
    const std::uint8_t* record = image + ReadWord(definition, FxFirstComponent);
    // The record advances in the loop header, so slots without a component are skipped without
    // records and slots falling out of step.
    for (std::uint32_t i = 0; i < componentCount; ++i, record = NextComponentRecord(record)) {
        const Component* component = m_componentSlots[i].component;
        if (component == nullptr)
            continue;
        const std::uint8_t* oldType = previousImage + ReadWord(component->GetCreationRecord().record, ComponentType);
        const std::uint8_t* newType = image + ReadWord(record, ComponentType);
        if (!EqualsNoCase(StringAt(previousImage, ReadWord(oldType, TypeRecordName)),
                          StringAt(image, ReadWord(newType, TypeRecordName))))
            return false;
    }
    const std::uint32_t inputCount = ReadWord(definition, FxInputCount);
    if (inputCount != ReadWord(previous, FxInputCount))
        return false;
    const std::uint8_t* inputList = image + ReadWord(definition, FxInputList);
    for (std::uint32_t i = 0; i < inputCount; ++i) {
        const std::uint8_t* input = image + ReadWord(inputList + std::size_t(i) * 4);
        const std::uint8_t* slotInput = m_inputSlots[i].definition;
        // Slots keep their values by index, so input i must have the same type and the same name,
        // case included; reordered inputs are refused.
        if (ReadWord(input, InputType) != ReadWord(slotInput, InputType) ||
            std::strcmp(StringAt(image, ReadWord(input, InputName)), StringAt(previousImage, ReadWord(slotInput, InputName))) != 0)
            return false;
    }

    // The old level count and duration must be read before m_definition is replaced.
    const std::uint32_t previousLevels = LevelCountOf(previousImage, previous);
    const float oldDuration = ReadFloat(previous, FxDuration);
    m_definition = definition;
    const float duration = GetDuration();
    if (oldDuration != duration) {
        // Keeps the relative position: 2 seconds into a 4 second effect becomes 3 when the new
        // duration is 6. An old duration of 0 skips the division and leaves just the clamp below.
        if (oldDuration > 0.0f)
            m_time *= duration / oldDuration;
        m_time = std::min(m_time, duration);
    }
    const std::uint32_t levels = GetLevelCount();
    // Level 4 with three levels left becomes 2; without levels it becomes 0, which also keeps
    // levels - 1 from wrapping.
    m_level = levels > 0 ? std::min(m_level, levels - 1) : 0;

    // m_time is not clamped above when the duration is unchanged, so it may lie past the end; the
    // phase search needs a bounded copy.
    const float time = std::min(m_time, duration);
    const std::uint32_t phaseCount = GetPhaseCount();
    std::uint32_t current = 0;
    float before = 0.0f;
    // The strict comparison leaves a time exactly on a boundary in the earlier phase. With phases
    // of 2 and 3 seconds, time 2 stays in phase 0 with 0 remaining, and time 4 gives phase 1 with
    // 3 + 2 - 4 = 1 remaining.
    while (current < phaseCount && time > ReadFloat(GetPhase(current), PhaseDuration) + before) {
        before += ReadFloat(GetPhase(current), PhaseDuration);
        ++current;
    }
    m_currentPhase = current;
    if (current < phaseCount) {
        m_remainingInPhase = ReadFloat(GetPhase(current), PhaseDuration) + before - time;
        m_remainingAfter = RemainingPhaseTime(GetPhase(0), phaseCount, current);
    } else {
        m_remainingInPhase = duration - time;
        m_remainingAfter = 0.0f;
    }

    for (std::uint32_t i = 0; i < inputCount; ++i) {
        InputSlot& slot = m_inputSlots[i];
        slot.definition = image + ReadWord(inputList + std::size_t(i) * 4);
        // A text input still holding its default points into the previous image: it takes the new default,
        // so nothing reads the previous image once the reload is over.
        if (ReadInt(slot.definition + InputType) == PropertyType::String && slot.ownedText == nullptr &&
            slot.place != nullptr) {
            const char* text = StringAt(image, ReadWord(slot.definition, InputDefault));
            // Copies the pointer, not the characters.
            std::memcpy(slot.place, &text, sizeof(text));
        }
    }

    bool accepted = true;
    record = image + ReadWord(definition, FxFirstComponent);
    for (std::uint32_t i = 0; i < componentCount; ++i, record = NextComponentRecord(record)) {
        Component* component = m_componentSlots[i].component;
        if (component == nullptr)
            continue;
        ComponentCreationRecord& creation = component->GetCreationRecord();
        // Kept because the comparison below still needs the old overrides and bindings after the
        // component has moved to its new record.
        const std::uint8_t* previousRecord = creation.record;
        creation.record = record;
        for (BaseProperty* property = creation.properties; property != nullptr; property = property->GetBinding().next)
            property->Rebind(previousImage);

        const std::uint8_t* newType = image + ReadWord(record, ComponentType);
        const std::uint8_t* oldType = previousImage + ReadWord(previousRecord, ComponentType);
        // Definitions are paired by index, and the smaller count keeps both sides within their own
        // type record.
        const std::uint32_t propertyCount =
            std::min(ReadWord(newType, TypeRecordPropertyCount), ReadWord(oldType, TypeRecordPropertyCount));
        for (std::uint32_t j = 0; j < propertyCount; ++j) {
            const PropertySide nextSide{image, record, newType + TypeRecordProperties + std::size_t(j) * PropertySize};
            const PropertySide previousSide{previousImage, previousRecord,
                                            oldType + TypeRecordProperties + std::size_t(j) * PropertySize};
            if (!PropertyChanged(nextSide, previousSide, levels, previousLevels))
                continue;
            // A true result means the component has dealt with the change itself. Otherwise a live
            // property bound to the definition is enough, and failing that the instance has to be
            // restarted.
            if (component->OnPropertyChanged(StringAt(image, ReadWord(nextSide.definition, PropertyName))))
                continue;
            if (!HasLiveBinding(*component, nextSide.definition))
                accepted = false;
        }
    }
    // The stop waits until the loop is over, so that every component present has been rebound
    // first, and one refused change is enough to cause it.
    if (!accepted)
        Stop(true);
    // Finished or paused instances are carried over without activating their components.
    if (!IsFinished() && !m_paused)
        ActivateComponents();
    return true;
}

} // namespace Lumora
