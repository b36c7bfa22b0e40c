/*
 * Finds the value of a component's named property in a bank image and hands it out as numbers,
 * texts, vectors, ranges or evaluated curves. Bind looks up the definition, checks its type, keeps
 * pointers to the value in m_binding and links the property into a list headed in the component's
 * creation record. Typed getters go through GetValue, which selects the level and array element
 * and returns null when nothing can be read, so the caller's default applies. When the component's
 * image is replaced, Rebind refreshes the pointers and needs the previous image still readable.
 */
#include "fx/runtime/Property.h"

#include "fx/runtime/Bank.h"
#include "fx/runtime/Component.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/FxInstanceData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Lumora {

using namespace BankLayout;

namespace {

template <typename T>
T ReadAs(const void* value)
{
    // Copying the bytes avoids any demand on the alignment of the source, which is just an address
    // inside a block of bytes.
    T result;
    std::memcpy(&result, value, sizeof(result));
    return result;
}

} // namespace

// Walks the definitions stored back to back in the type record and returns the first whose name
// matches without regard to case, or null.
const std::uint8_t* FindPropertyDefinition(const std::uint8_t* image, const std::uint8_t* typeRecord, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const std::uint32_t poolEnd = ReadWord(image, HeaderStringPoolEnd);
    const std::uint32_t count = ReadWord(typeRecord, TypeRecordPropertyCount);
    const std::uint8_t* definition = typeRecord + TypeRecordProperties;
    for (std::uint32_t i = 0; i < count; ++i, definition += PropertySize) {
        const std::uint32_t nameOffset = ReadWord(definition, PropertyName);
        // A name offset must lie behind the header and before the end of the string pool. A
        // definition that breaks this is skipped, not compared.
        if (nameOffset >= HeaderSize && nameOffset < poolEnd &&
            EqualsNoCase(reinterpret_cast<const char*>(image + nameOffset), name))
            return definition;
    }
    return nullptr;
}

const std::uint8_t* ToValuePointer(const std::uint8_t* image, const std::uint8_t* word, std::int32_t typeCode)
{
    // Integers and floats are stored in the word itself, so its own address is the value pointer.
    // For other types the word is an offset from the start of the image.
    if (typeCode == PropertyType::Integer || typeCode == PropertyType::Float)
        return word;
    return image + ReadWord(word);
}

// Tries three sources in a fixed order: an override in the component's record, then a binding to
// an input of the effect, then the default in the definition. The first entry for the definition
// ends the search, even if it yields no value.
PropertyValue FindPropertyValue(const std::uint8_t* definition, const ComponentCreationRecord& creation,
                                std::int32_t typeCode)
{
    PropertyValue found;
    const Bank& bank = *creation.bank;
    const std::uint8_t* image = bank.GetImage();
    const std::uint32_t flags = ReadWord(definition, PropertyFlags);
    found.highestIndex = flags & PropertyHighestIndexMask;
    // Override and binding entries name their property by the definition's offset in the image, so
    // the pointer is turned back into an offset for comparison.
    const std::uint32_t key = bank.OffsetOf(definition);
    const std::uint8_t* record = creation.record;

    const std::uint32_t overrideCount = ReadWord(record, ComponentOverrideCount);
    const std::uint8_t* overrides = image + ReadWord(record, ComponentOverrideTable);
    for (std::uint32_t i = 0; i < overrideCount; ++i) {
        const std::uint8_t* entry = overrides + std::size_t(i) * OverrideEntrySize;
        if (ReadWord(entry) != key)
            continue;
        if ((flags & PropertyPerLevelFlag) != 0 && creation.instance != nullptr)
            found.levels = creation.instance->GetLevelCount();
        // With an array or levels the pointer stays at the start of the table of words, and
        // SelectPropertyValue resolves the chosen word at each read. A single value is resolved
        // right here.
        if (found.highestIndex > 0 || found.levels > 0)
            found.value = image + ReadWord(entry, 4);
        else
            found.value = ToValuePointer(image, entry + 4, typeCode);
        return found;
    }

    const std::uint32_t bindingCount = ReadWord(record, ComponentBindingCount);
    const std::uint8_t* bindings = image + ReadWord(record, ComponentBindingTable);
    for (std::uint32_t i = 0; i < bindingCount; ++i) {
        const std::uint8_t* entry = bindings + std::size_t(i) * BindingEntrySize;
        if (ReadWord(entry) != key)
            continue;
        // An input supplies one value, so the array size from the definition must not apply.
        // Otherwise GetValue would index past that value as if it were a table.
        found.highestIndex = 0;
        InputSlot* slot =
            creation.instance != nullptr ? creation.instance->FindInputSlotByDefinition(ReadWord(entry, 4)) : nullptr;
        // Without a slot both value and inputCell stay null. The property then counts as not
        // bound, and getters return the caller's default instead of the definition's.
        if (slot == nullptr)
            return found;
        if (typeCode == PropertyType::String) {
            // For a string the address of the slot's place pointer is kept, so GetValue follows
            // whatever place holds at the time of the read, not what it held at binding.
            found.inputCell = &slot->place;
            if (slot->place != nullptr)
                found.value = ReadAs<const std::uint8_t*>(slot->place);
        } else if (typeCode == PropertyType::Integer || typeCode == PropertyType::Float) {
            // Points at the word inside the slot, so a number written there later is seen by the
            // next read without binding again.
            found.value = reinterpret_cast<const std::uint8_t*>(&slot->word);
        } else {
            found.value = slot->place;
        }
        return found;
    }

    // Defaults have no levels, so found.levels is still 0 here and only the array case needs a
    // table.
    if (found.highestIndex > 0)
        found.value = image + ReadWord(definition, PropertyDefault);
    else
        found.value = ToValuePointer(image, definition + PropertyDefault, typeCode);
    return found;
}

// Turns the base pointer of a binding into a pointer to one element. The layouts are a level
// table, a level table whose words lead to arrays, a plain array, or a single value that is
// already resolved.
const std::uint8_t* SelectPropertyValue(const std::uint8_t* image, const std::uint8_t* base, std::uint32_t levels,
                                        std::uint32_t highestIndex, std::uint32_t arrayIndex, std::int32_t level,
                                        std::int32_t typeCode)
{
    if (base == nullptr)
        return nullptr;
    if (levels > 0) {
        // Levels outside the table use the nearest entry: with 3 levels, -1 reads entry 0 and 7
        // reads entry 2. The clamp to 0 must precede the cast, or -1 would become a huge unsigned
        // number and select the last level.
        const std::uint32_t chosen = std::min(static_cast<std::uint32_t>(std::max(level, 0)), levels - 1);
        const std::uint8_t* word = base + std::size_t(chosen) * 4;
        // For an array per level, the level's word holds the offset of that level's own array. An
        // index that is too high reads the last element.
        if (highestIndex > 0)
            word = image + ReadWord(word) + std::size_t(std::min(arrayIndex, highestIndex)) * 4;
        return ToValuePointer(image, word, typeCode);
    }
    if (highestIndex > 0)
        return ToValuePointer(image, base + std::size_t(std::min(arrayIndex, highestIndex)) * 4, typeCode);
    return base;
}

// The first word selects a line, a parabola or a sine wave, and the four floats after it are the
// coefficients. With kind 1 and coefficients 2, 3 and 1, time 2 gives 8 + 6 + 1 = 15. An unknown
// kind gives 0.
float EvaluateFixedFunctionRecord(const std::uint8_t* record, float time)
{
    const std::uint32_t kind = ReadWord(record);
    const float p1 = ReadFloat(record, 4);
    const float p2 = ReadFloat(record, 8);
    const float p3 = ReadFloat(record, 12);
    const float p4 = ReadFloat(record, 16);
    switch (kind) {
    case 0:
        return p1 * time + p2;
    case 1:
        return p1 * time * time + p2 * time + p3;
    case 2:
        return p1 * std::sin(p2 * time + p3) + p4;
    default:
        return 0.0f;
    }
}

// The record starts with a kind and a key count, followed by the keys. Kind 0 interpolates
// linearly between pairs of time and value; kind 1 evaluates a cubic polynomial per segment. Key
// times are expected in ascending order, since the first key not before the time is taken.
float EvaluateFloatKeyFrameRecord(const std::uint8_t* record, float time)
{
    const std::uint32_t kind = ReadWord(record);
    const std::uint32_t count = ReadWord(record, 4);
    const std::uint8_t* keys = record + 8;
    // A curve without keys has nothing to read.
    if (count == 0 || kind > 1)
        return 0.0f;
    if (kind == 0) {
        const auto keyTime = [keys](std::uint32_t k) { return ReadFloat(keys + std::size_t(k) * 8); };
        const auto keyValue = [keys](std::uint32_t k) { return ReadFloat(keys + std::size_t(k) * 8 + 4); };
        // The first value holds for all times up to the first key, and the last value holds after
        // the last key, so linear curves never extrapolate.
        if (count < 2 || time <= keyTime(0))
            return keyValue(0);
        for (std::uint32_t k = 1; k < count; ++k) {
            if (time > keyTime(k))
                continue;
            const float span = keyTime(k) - keyTime(k - 1);
            // Keys at nearly the same time form a step. Taking the later value avoids dividing by
            // a span near zero. Otherwise, keys (0, 10) and (1, 20) give 12.5 at time 0.25.
            if (span > 1e-6f)
                return keyValue(k - 1) + (keyValue(k) - keyValue(k - 1)) * ((time - keyTime(k - 1)) / span);
            return keyValue(k);
        }
        return keyValue(count - 1);
    }
    // A cubic key takes 20 bytes: the time at which its segment ends, then four coefficients from
    // the highest power down.
    const auto key = [keys](std::uint32_t k) { return keys + std::size_t(k) * 20; };
    std::uint32_t used = 0;
    float u = time;
    if (count >= 2) {
        // Preset for a time past the last key: the last segment goes on, measured from its own
        // start, which is the end time of the key before it. The loop replaces this if a segment
        // contains the time.
        used = count - 1;
        u = time - ReadFloat(key(count - 2));
        for (std::uint32_t k = 0; k < count; ++k) {
            if (time <= ReadFloat(key(k))) {
                used = k;
                // Polynomials run on the time since the start of their segment, and the first
                // segment starts at 0. With end times 0.5 and 1, time 0.75 uses key 1 with u =
                // 0.25.
                u = time - (k > 0 ? ReadFloat(key(k - 1)) : 0.0f);
                break;
            }
        }
    }
    const std::uint8_t* chosen = key(used);
    const float a = ReadFloat(chosen, 4);
    const float b = ReadFloat(chosen, 8);
    const float c = ReadFloat(chosen, 12);
    const float d = ReadFloat(chosen, 16);
    return ((a * u + b) * u + c) * u + d;
}

// Blends packed colours between pairs of time and colour, with no kind word before the count.
// Times outside the keys get the first or last colour, and a record without keys gives 0.
std::uint32_t EvaluateColorKeyFrameRecord(const std::uint8_t* record, float time)
{
    const std::uint32_t count = ReadWord(record);
    const std::uint8_t* keys = record + 4;
    if (count == 0)
        return 0;
    const auto keyTime = [keys](std::uint32_t k) { return ReadFloat(keys + std::size_t(k) * 8); };
    const auto keyColor = [keys](std::uint32_t k) { return ReadWord(keys + std::size_t(k) * 8 + 4); };
    if (count < 2 || time <= keyTime(0))
        return keyColor(0);
    for (std::uint32_t k = 1; k < count; ++k) {
        if (time > keyTime(k))
            continue;
        const float span = keyTime(k) - keyTime(k - 1);
        // Written as a negation so that a span that is not a number also returns here and never
        // reaches the conversion to integer below.
        if (!(span > 1e-6f))
            return keyColor(k);
        const float f = (time - keyTime(k - 1)) / span;
        const std::uint32_t from = keyColor(k - 1);
        const std::uint32_t to = keyColor(k);
        std::uint32_t result = 0;
        // Each byte is blended on its own, so no carry passes from one channel into the next and
        // their order doesn't matter.
        for (int shift = 0; shift < 32; shift += 8) {
            const auto a = static_cast<std::int32_t>((from >> shift) & 0xFFu);
            const auto b = static_cast<std::int32_t>((to >> shift) & 0xFFu);
            // The signed difference allows falling channels, and the cast drops the fraction
            // toward zero. From 200 to 100 at f = 0.255 the step is -25.5, cut to -25, which gives
            // 175.
            const auto channel = a + static_cast<std::int32_t>(f * static_cast<float>(b - a));
            result |= (static_cast<std::uint32_t>(channel) & 0xFFu) << shift;
        }
        return result;
    }
    return keyColor(count - 1);
}

// A failed Bind is reported through RaisePropertyError, not by the constructor. The object stays
// usable, and its getters return the caller's defaults.
BaseProperty::BaseProperty(const char* name, Component* component, std::int32_t typeCode, bool live) : m_live(live)
{
    Bind(name, component, typeCode);
}

// The component's list holds plain pointers to its properties, so a property must leave the list
// before its memory goes away.
BaseProperty::~BaseProperty()
{
    Unbind();
}

// Puts the property at the head of the list in constant time. The links live in m_binding itself,
// so a property can be in one list at a time and must be out of any other before this call.
void BaseProperty::LinkInto(Component& component)
{
    ComponentCreationRecord& creation = component.GetCreationRecord();
    m_binding.prev = nullptr;
    m_binding.next = creation.properties;
    if (creation.properties != nullptr)
        creation.properties->m_binding.prev = this;
    creation.properties = this;
}

bool BaseProperty::Bind(const char* name, Component* component, std::int32_t typeCode)
{
    // Must come before anything is overwritten, because leaving the old component's list needs the
    // old m_component and links.
    Unbind();
    m_binding = PropertyBinding();
    if (component == nullptr) {
        RaisePropertyError(ErrorCode::NullComponent, nullptr, name);
        return false;
    }
    // Set before the name is checked, so after a failed lookup m_component is filled while the
    // definition is null. Code that needs a usable property must ask IsBound, not test the
    // component alone.
    m_component = component;
    if (name == nullptr) {
        RaisePropertyError(ErrorCode::PropertyNotFound, component, name);
        return false;
    }
    const std::uint8_t* definition = FindPropertyDefinition(component->GetImage(), component->GetTypeRecord(), name);
    if (definition == nullptr) {
        RaisePropertyError(ErrorCode::PropertyNotFound, component, name);
        return false;
    }
    m_binding.definition = definition;
    const std::int32_t type = ReadInt(definition + PropertyTypeCode);
    if (type != typeCode) {
        RaisePropertyError(ErrorCode::PropertyWrongType, component, name, typeCode, type);
        // Unbound: nothing is read from a definition of another type.
        m_binding.definition = nullptr;
        return false;
    }
    const PropertyValue found = FindPropertyValue(definition, component->GetCreationRecord(), typeCode);
    m_binding.value = found.value;
    m_binding.inputCell = found.inputCell;
    m_binding.levels = found.levels;
    m_binding.highestIndex = found.highestIndex;
    // The property is linked even when no value was found. Unbind therefore goes by the
    // definition, not by IsBound, to decide whether there is a list to leave.
    LinkInto(*component);
    return true;
}

void BaseProperty::Unbind()
{
    if (m_component != nullptr && m_binding.definition != nullptr) {
        ComponentCreationRecord& creation = m_component->GetCreationRecord();
        if (m_binding.next != nullptr)
            m_binding.next->m_binding.prev = m_binding.prev;
        if (m_binding.prev != nullptr)
            m_binding.prev->m_binding.next = m_binding.next;
        // The head has no predecessor whose next pointer could be changed, so the creation record
        // itself has to move on to the next property.
        if (creation.properties == this)
            creation.properties = m_binding.next;
    }
    // Clearing both makes a repeated Unbind harmless, as when the destructor runs after an
    // explicit call.
    m_component = nullptr;
    m_binding = PropertyBinding();
}

bool BaseProperty::IsBound() const
{
    // A string input counts as bound as soon as its cell is known, even if the cell holds null at
    // the moment. GetValue checks the content again at each read.
    return m_component != nullptr && m_binding.definition != nullptr &&
           (m_binding.inputCell != nullptr || m_binding.value != nullptr);
}

const char* BaseProperty::GetName() const
{
    if (!IsBound())
        return "";
    return m_component->GetCreationRecord().bank->GetString(ReadWord(m_binding.definition, PropertyName));
}

// Looks the property up again by name in the component's present image, because offsets and
// addresses from the old one no longer apply. The component must already refer to the new image
// when this is called.
void BaseProperty::Rebind(const std::uint8_t* previousImage)
{
    if (m_component == nullptr || m_binding.definition == nullptr || previousImage == nullptr)
        return;
    // Both the old definition and its name are read from the previous image, so that image may be
    // released only after its properties have been rebound.
    const char* name = reinterpret_cast<const char*>(previousImage + ReadWord(m_binding.definition, PropertyName));
    const std::uint8_t* definition = FindPropertyDefinition(m_component->GetImage(), m_component->GetTypeRecord(), name);
    if (definition == nullptr)
        return;
    m_binding.definition = definition;
    const PropertyValue found =
        FindPropertyValue(definition, m_component->GetCreationRecord(), ReadInt(definition + PropertyTypeCode));
    // The fields are assigned one by one because replacing the whole binding would also clear prev
    // and next and break the component's list.
    m_binding.value = found.value;
    m_binding.inputCell = found.inputCell;
    m_binding.levels = found.levels;
    m_binding.highestIndex = found.highestIndex;
}

// Without a component or an effect instance the level is 0, the first entry of any level table.
std::int32_t BaseProperty::GetCurrentLevel() const
{
    const FxInstanceData* instance = m_component != nullptr ? m_component->GetCreationRecord().instance : nullptr;
    return instance != nullptr ? static_cast<std::int32_t>(instance->GetLevel()) : 0;
}

const void* BaseProperty::GetValue(std::uint32_t arrayIndex, std::int32_t typeCode) const
{
    return GetValue(arrayIndex, GetCurrentLevel(), typeCode);
}

// The typed getters all end here. The result points at the stored value and is null when the
// property is unbound, has another type or has an empty input cell.
const void* BaseProperty::GetValue(std::uint32_t arrayIndex, std::int32_t level, std::int32_t typeCode) const
{
    if (!IsBound())
        return nullptr;
    const std::int32_t type = ReadInt(m_binding.definition + PropertyTypeCode);
    // Bind has compared the types once, but a caller may use a getter of another type, and Rebind
    // takes over the new definition's type without comparing it.
    if (type != typeCode) {
        RaisePropertyError(ErrorCode::PropertyWrongType, m_component, GetName(), typeCode, type);
        return nullptr;
    }
    const std::uint8_t* base = m_binding.inputCell != nullptr ? *m_binding.inputCell : m_binding.value;
    if (base == nullptr)
        return nullptr;
    if (m_binding.levels > 0 || m_binding.highestIndex > 0)
        return SelectPropertyValue(m_component->GetImage(), base, m_binding.levels, m_binding.highestIndex, arrayIndex,
                                   level, typeCode);
    // A string input is one step further away than other values: the cell leads to a place that
    // holds the text pointer, so that pointer is read out here.
    if (typeCode == PropertyType::String && m_binding.inputCell != nullptr)
        return ReadAs<const char*>(base);
    return base;
}

std::int32_t BaseProperty::GetIntValue(std::int32_t defaultValue, std::uint32_t arrayIndex) const
{
    return GetIntValueAtLevel(GetCurrentLevel(), defaultValue, arrayIndex);
}

std::int32_t BaseProperty::GetIntValueAtLevel(std::int32_t level, std::int32_t defaultValue,
                                              std::uint32_t arrayIndex) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::Integer);
    return value != nullptr ? ReadInt(value) : defaultValue;
}

bool BaseProperty::GetBoolValue(bool defaultValue, std::uint32_t arrayIndex) const
{
    return GetBoolValueAtLevel(GetCurrentLevel(), defaultValue, arrayIndex);
}

bool BaseProperty::GetBoolValueAtLevel(std::int32_t level, bool defaultValue, std::uint32_t arrayIndex) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::Integer);
    // Booleans are stored as integers, and only positive numbers count as true: 1 gives true, 0
    // and -1 give false.
    return value != nullptr ? ReadInt(value) > 0 : defaultValue;
}

float BaseProperty::GetFloatValue(float defaultValue, std::uint32_t arrayIndex) const
{
    return GetFloatValueAtLevel(GetCurrentLevel(), defaultValue, arrayIndex);
}

float BaseProperty::GetFloatValueAtLevel(std::int32_t level, float defaultValue, std::uint32_t arrayIndex) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::Float);
    return value != nullptr ? ReadFloat(value) : defaultValue;
}

const char* BaseProperty::GetStringValue(const char* defaultValue, std::uint32_t arrayIndex) const
{
    return GetStringValueAtLevel(GetCurrentLevel(), defaultValue, arrayIndex);
}

const char* BaseProperty::GetStringValueAtLevel(std::int32_t level, const char* defaultValue,
                                                std::uint32_t arrayIndex) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::String);
    return value != nullptr ? static_cast<const char*>(value) : defaultValue;
}

const float* BaseProperty::GetVector3Value(const float* defaultValue, std::uint32_t arrayIndex) const
{
    return GetVector3ValueAtLevel(GetCurrentLevel(), defaultValue, arrayIndex);
}

// Returns a pointer to the stored floats or the caller's own default pointer; nothing is copied.
// The result is valid only as long as the image or input behind it.
const float* BaseProperty::GetVector3ValueAtLevel(std::int32_t level, const float* defaultValue,
                                                  std::uint32_t arrayIndex) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::Vector3);
    return value != nullptr ? static_cast<const float*>(value) : defaultValue;
}

const float* BaseProperty::GetVector4Value(const float* defaultValue, std::uint32_t arrayIndex) const
{
    return GetVector4ValueAtLevel(GetCurrentLevel(), defaultValue, arrayIndex);
}

const float* BaseProperty::GetVector4ValueAtLevel(std::int32_t level, const float* defaultValue,
                                                  std::uint32_t arrayIndex) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::Vector4);
    return value != nullptr ? static_cast<const float*>(value) : defaultValue;
}

const float* BaseProperty::GetFloatRangeValue(const float* defaultValue, std::uint32_t arrayIndex) const
{
    return GetFloatRangeValueAtLevel(GetCurrentLevel(), defaultValue, arrayIndex);
}

const float* BaseProperty::GetFloatRangeValueAtLevel(std::int32_t level, const float* defaultValue,
                                                     std::uint32_t arrayIndex) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::FloatRange);
    return value != nullptr ? static_cast<const float*>(value) : defaultValue;
}

const std::int32_t* BaseProperty::GetIntegerRangeValue(const std::int32_t* defaultValue, std::uint32_t arrayIndex) const
{
    return GetIntegerRangeValueAtLevel(GetCurrentLevel(), defaultValue, arrayIndex);
}

const std::int32_t* BaseProperty::GetIntegerRangeValueAtLevel(std::int32_t level, const std::int32_t* defaultValue,
                                                              std::uint32_t arrayIndex) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::IntegerRange);
    return value != nullptr ? static_cast<const std::int32_t*>(value) : defaultValue;
}

float BaseProperty::EvaluateFixedFunction(float time, float defaultValue) const
{
    return EvaluateFixedFunctionAtLevel(GetCurrentLevel(), time, defaultValue);
}

float BaseProperty::EvaluateFixedFunctionAtLevel(std::int32_t level, float time, float defaultValue) const
{
    // Fixed functions are read at element 0, so for an array of them only the first is evaluated.
    const void* value = GetValue(0, level, PropertyType::FixedFunction);
    return value != nullptr ? EvaluateFixedFunctionRecord(static_cast<const std::uint8_t*>(value), time) : defaultValue;
}

std::uint32_t BaseProperty::EvaluateColorKeyFrame(std::uint32_t arrayIndex, float time, std::uint32_t defaultValue) const
{
    return EvaluateColorKeyFrameAtLevel(GetCurrentLevel(), arrayIndex, time, defaultValue);
}

std::uint32_t BaseProperty::EvaluateColorKeyFrameAtLevel(std::int32_t level, std::uint32_t arrayIndex, float time,
                                                         std::uint32_t defaultValue) const
{
    // Colour curves carry the type code IntegerKeyFrame, as their key values are packed integers;
    // a float curve is refused here.
    const void* value = GetValue(arrayIndex, level, PropertyType::IntegerKeyFrame);
    return value != nullptr ? EvaluateColorKeyFrameRecord(static_cast<const std::uint8_t*>(value), time) : defaultValue;
}

float BaseProperty::EvaluateFloatKeyFrame(std::uint32_t arrayIndex, float time, float defaultValue) const
{
    return EvaluateFloatKeyFrameAtLevel(GetCurrentLevel(), arrayIndex, time, defaultValue);
}

float BaseProperty::EvaluateFloatKeyFrameAtLevel(std::int32_t level, std::uint32_t arrayIndex, float time,
                                                 float defaultValue) const
{
    const void* value = GetValue(arrayIndex, level, PropertyType::FloatKeyFrame);
    return value != nullptr ? EvaluateFloatKeyFrameRecord(static_cast<const std::uint8_t*>(value), time) : defaultValue;
}

// This and the following constructors differ in the type code they pass on, which Bind requires
// the definition to match exactly.
IntegerProperty::IntegerProperty(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::Integer, live)
{
}

// Shares the Integer type code with IntegerProperty, so the image makes no difference between the
// two; the getter decides how the number is read.
BooleanProperty::BooleanProperty(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::Integer, live)
{
}

IntegerRangeProperty::IntegerRangeProperty(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::IntegerRange, live)
{
}

ColorARGBKeyFrameProperty::ColorARGBKeyFrameProperty(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::IntegerKeyFrame, live)
{
}

FloatProperty::FloatProperty(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::Float, live)
{
}

FloatRangeProperty::FloatRangeProperty(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::FloatRange, live)
{
}

FloatKeyFrameProperty::FloatKeyFrameProperty(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::FloatKeyFrame, live)
{
}

StringProperty::StringProperty(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::String, live)
{
}

Vector3Property::Vector3Property(const char* name, Component* component, bool live)
    : BaseProperty(name, component, PropertyType::Vector3, live)
{
}

// Evaluates the curve at the component's normalized time, so key times in such a curve are in that
// unit, not in seconds.
float BaseProperty::SampleFloatAtComponentTime(std::uint32_t arrayIndex, float defaultValue) const
{
    // The time comes from the component, so the null check must happen before the call; GetValue
    // would check for it too late.
    if (m_component == nullptr)
        return defaultValue;
    return EvaluateFloatKeyFrame(arrayIndex, m_component->GetCurrentNormalizedTime(), defaultValue);
}

std::uint32_t BaseProperty::SampleColorAtComponentTime(std::uint32_t arrayIndex, std::uint32_t defaultValue) const
{
    if (m_component == nullptr)
        return defaultValue;
    return EvaluateColorKeyFrame(arrayIndex, m_component->GetCurrentNormalizedTime(), defaultValue);
}

bool BaseProperty::IsNamed(const char* text) const
{
    // Compares exactly, including case, with the name as the image spells it, whereas the lookup
    // in FindPropertyDefinition ignores case.
    return text != nullptr && std::strcmp(GetName(), text) == 0;
}

} // namespace Lumora
