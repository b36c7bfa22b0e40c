/*
 * Gives effect components their default behaviour and their access to the data behind them.
 * Everything is reached through the creation record: its bank resolves offsets and strings, its
 * instance supplies time and level, and its record leads to the type and the bindings. Property
 * reads by name go through GetValueByName, which checks name and type and picks element and level;
 * the typed getters reinterpret the result or fall back to the caller's default, and the Evaluate
 * methods run a curve record at a given time. Nothing looked up is cached here, so a component
 * follows a reload once its creation record changes.
 */
#include "fx/runtime/Component.h"

#include "fx/runtime/Bank.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/FxInstanceData.h"
#include "fx/runtime/Property.h"

#include <algorithm>

namespace Lumora {

using namespace BankLayout;

Component::Component(const ComponentCreationRecord& creation) : m_creation(creation) {}

Component::~Component() = default;

const char* Component::GetTypeName() const
{
    return m_creation.bank->GetString(ReadWord(GetTypeRecord(), TypeRecordName));
}

// False means the change was not handled. During a reload FxInstanceData::Rebind then looks for a
// live property on the definition and, finding none, stops the instance and may activate its
// components again.
bool Component::OnPropertyChanged(const char*)
{
    return false;
}

void Component::Update(float) {}

void Component::Render(std::int32_t) {}

void Component::Start() {}

void Component::Stop() {}

bool Component::UpdateStopped(float, bool)
{
    return false;
}

void Component::Reset() {}

void Component::SetPaused(bool) {}

void Component::OnLevelChanged(std::int32_t) {}

void Component::OnLeaveRange(bool) {}

void Component::OnEnterRange(bool) {}

// Resolved from the record on each call, so after a reload has replaced the record this yields the
// type in the new image.
const std::uint8_t* Component::GetTypeRecord() const
{
    return m_creation.bank->At(ReadWord(m_creation.record, ComponentType));
}

const std::uint8_t* Component::GetImage() const
{
    return m_creation.bank->GetImage();
}

const FxInstance& Component::GetFxInstance() const
{
    return m_creation.instance->GetMasterHandle();
}

// Assigns the same master handle that the other overload returns by reference to a handle the
// caller owns.
void Component::GetFxInstance(FxInstance& handle) const
{
    handle = m_creation.instance->GetMasterHandle();
}

float Component::GetFxTime(bool clamped) const
{
    return m_creation.instance->GetTime(clamped);
}

std::uint32_t Component::GetFxLevel() const
{
    return m_creation.instance->GetLevel();
}

float Component::GetFxLevelPosition() const
{
    return m_creation.instance->GetLevelPosition();
}

bool Component::IsFxInFinalPass() const
{
    return m_creation.instance->IsInFinalPass();
}

// The active flag lives in the instance's slot, not in the component, so the slots are searched
// for this object. A component that no slot holds counts as inactive.
bool Component::IsActive() const
{
    for (const ComponentSlot* slot = m_creation.instance->GetComponentsBegin();
         slot != m_creation.instance->GetComponentsEnd(); ++slot) {
        if (slot->component == this)
            return slot->active;
    }
    return false;
}

std::uint32_t Component::GetRecordTag() const
{
    return ReadWord(m_creation.record, ComponentTag);
}

// Maps the span from start to end time onto 0 to 1: with start 2 and end 6, time 3 gives 0.25 and
// time 8 is clamped to 1.
float Component::GetNormalizedTime(float time) const
{
    const float start = GetStartTime();
    const float length = GetEndTime() - start;
    // Written as a negation so that a NaN length is caught together with zero and negative ones,
    // before the division.
    if (!(length > 0.0f))
        return 0.0f;
    return std::clamp((time - start) / length, 0.0f, 1.0f);
}

// Tells whether a value chosen by level is in use, not just whether the flag is set: a bound
// property answers false, and so does one in an instance without levels. An unknown name raises an
// error and also gives false.
bool Component::IsPropertyPerLevel(const char* name) const
{
    const std::uint8_t* definition = FindPropertyDefinition(GetImage(), GetTypeRecord(), name);
    if (definition == nullptr) {
        RaisePropertyError(ErrorCode::PropertyNotFound, this, name);
        return false;
    }
    // Binding entries begin with the offset of the property definition, so the pointer is turned
    // back into an offset for the search.
    const std::uint32_t key = m_creation.bank->OffsetOf(definition);
    const std::uint32_t bindingCount = ReadWord(m_creation.record, ComponentBindingCount);
    const std::uint8_t* bindings = m_creation.bank->At(ReadWord(m_creation.record, ComponentBindingTable));
    for (std::uint32_t i = 0; i < bindingCount; ++i) {
        if (ReadWord(bindings + std::size_t(i) * BindingEntrySize) == key)
            return false;
    }
    return m_creation.instance->GetLevelCount() > 0 && (ReadWord(definition, PropertyFlags) & PropertyPerLevelFlag) != 0;
}

std::uint32_t Component::GetPropertyArrayCount(const char* name) const
{
    const std::uint8_t* definition = FindPropertyDefinition(GetImage(), GetTypeRecord(), name);
    if (definition == nullptr) {
        RaisePropertyError(ErrorCode::PropertyNotFound, this, name);
        return 0;
    }
    // The flags hold the highest index, so 3 gives 4 and a plain property gives 1. That leaves 0
    // to mean that the name was not found.
    return (ReadWord(definition, PropertyFlags) & PropertyHighestIndexMask) + 1;
}

std::int32_t Component::GetCurrentLevel() const
{
    return static_cast<std::int32_t>(m_creation.instance->GetLevel());
}

// Asks for the clamped effect time, then places it within this component's own start and end, not
// within the whole effect.
float Component::GetCurrentNormalizedTime() const
{
    return GetNormalizedTime(GetFxTime(true));
}

// The common path of the typed getters. It returns a pointer to the value's storage, or null,
// which the getters that take a default turn into that default. A null or unknown name and a wrong
// type also raise an error.
const std::uint8_t* Component::GetValueByName(std::uint32_t arrayIndex, std::int32_t level, std::int32_t typeCode,
                                              const char* name) const
{
    if (name == nullptr) {
        RaisePropertyError(ErrorCode::PropertyNotFound, this, name);
        return nullptr;
    }
    const std::uint8_t* definition = FindPropertyDefinition(GetImage(), GetTypeRecord(), name);
    if (definition == nullptr) {
        RaisePropertyError(ErrorCode::PropertyNotFound, this, name);
        return nullptr;
    }
    const std::int32_t type = ReadInt(definition + PropertyTypeCode);
    // The type must match exactly; asking for a Float does not convert an Integer property.
    if (type != typeCode) {
        RaisePropertyError(ErrorCode::PropertyWrongType, this, name, typeCode, type);
        return nullptr;
    }
    const PropertyValue found = FindPropertyValue(definition, m_creation, typeCode);
    // An input cell takes precedence over the plain value and is dereferenced at each call, so the
    // pointer it holds at that moment is used.
    const std::uint8_t* base = found.inputCell != nullptr ? *found.inputCell : found.value;
    // Having no value raises no error here; the caller just sees null.
    if (base == nullptr)
        return nullptr;
    // The element index and level count only when the property has levels or more than one
    // element; for a plain value both are ignored.
    if (found.levels > 0 || found.highestIndex > 0)
        return SelectPropertyValue(GetImage(), base, found.levels, found.highestIndex, arrayIndex, level, typeCode);
    // For a string fed by an input the result is found.value; the pointer from the cell has served
    // just for the null test above.
    if (typeCode == PropertyType::String && found.inputCell != nullptr)
        return found.value;
    return base;
}

// Uses the effect's current level; the overload with a level lets the caller choose another. The
// other getter pairs follow the same pattern.
std::int32_t Component::GetInt(const char* name, std::int32_t defaultValue) const
{
    return GetInt(name, GetCurrentLevel(), defaultValue);
}

std::int32_t Component::GetInt(const char* name, std::int32_t level, std::int32_t defaultValue) const
{
    // Element 0 is requested, as in the other getters without an array index, so later elements of
    // an array cannot be reached through them.
    const std::uint8_t* value = GetValueByName(0, level, PropertyType::Integer, name);
    return value != nullptr ? ReadInt(value) : defaultValue;
}

const std::int32_t* Component::GetIntegerRange(const char* name, const std::int32_t* defaultValue) const
{
    return GetIntegerRange(name, GetCurrentLevel(), defaultValue);
}

// Returns a pointer to the stored integers, not a copy. It should not be kept across Bank::Reload,
// since it may lead into the image being replaced; the same holds for the other getters that
// return pointers.
const std::int32_t* Component::GetIntegerRange(const char* name, std::int32_t level,
                                               const std::int32_t* defaultValue) const
{
    const std::uint8_t* value = GetValueByName(0, level, PropertyType::IntegerRange, name);
    return value != nullptr ? reinterpret_cast<const std::int32_t*>(value) : defaultValue;
}

float Component::GetFloat(const char* name, float defaultValue) const
{
    return GetFloat(name, GetCurrentLevel(), defaultValue);
}

float Component::GetFloat(const char* name, std::int32_t level, float defaultValue) const
{
    const std::uint8_t* value = GetValueByName(0, level, PropertyType::Float, name);
    return value != nullptr ? ReadFloat(value) : defaultValue;
}

const float* Component::GetFloatRange(const char* name, const float* defaultValue) const
{
    return GetFloatRange(name, GetCurrentLevel(), defaultValue);
}

const float* Component::GetFloatRange(const char* name, std::int32_t level, const float* defaultValue) const
{
    const std::uint8_t* value = GetValueByName(0, level, PropertyType::FloatRange, name);
    return value != nullptr ? reinterpret_cast<const float*>(value) : defaultValue;
}

const char* Component::GetString(const char* name, const char* defaultValue) const
{
    return GetString(name, GetCurrentLevel(), defaultValue);
}

// The default is handed back as the same pointer, so it must live as long as the caller uses the
// result.
const char* Component::GetString(const char* name, std::int32_t level, const char* defaultValue) const
{
    const std::uint8_t* value = GetValueByName(0, level, PropertyType::String, name);
    return value != nullptr ? reinterpret_cast<const char*>(value) : defaultValue;
}

const float* Component::GetVector3(const char* name, const float* defaultValue) const
{
    return GetVector3(name, GetCurrentLevel(), defaultValue);
}

const float* Component::GetVector3(const char* name, std::int32_t level, const float* defaultValue) const
{
    const std::uint8_t* value = GetValueByName(0, level, PropertyType::Vector3, name);
    return value != nullptr ? reinterpret_cast<const float*>(value) : defaultValue;
}

const float* Component::GetVector4(const char* name, const float* defaultValue) const
{
    return GetVector4(name, GetCurrentLevel(), defaultValue);
}

const float* Component::GetVector4(const char* name, std::int32_t level, const float* defaultValue) const
{
    const std::uint8_t* value = GetValueByName(0, level, PropertyType::Vector4, name);
    return value != nullptr ? reinterpret_cast<const float*>(value) : defaultValue;
}

const std::uint8_t* Component::GetFixedFunction(const char* name) const
{
    return GetFixedFunction(name, GetCurrentLevel());
}

// There is no default to fall back on, so callers must test for null, as EvaluateFixedFunction
// does.
const std::uint8_t* Component::GetFixedFunction(const char* name, std::int32_t level) const
{
    return GetValueByName(0, level, PropertyType::FixedFunction, name);
}

// Without a time argument the curve is read at the component's normalized time, which lies between
// 0 and 1.
float Component::EvaluateFixedFunction(const char* name, float defaultValue) const
{
    return EvaluateFixedFunction(GetCurrentNormalizedTime(), name, GetCurrentLevel(), defaultValue);
}

float Component::EvaluateFixedFunction(float time, const char* name, float defaultValue) const
{
    return EvaluateFixedFunction(time, name, GetCurrentLevel(), defaultValue);
}

// The time goes to the curve as given, without normalizing or clamping here, so a caller with
// effect seconds should pass them through GetNormalizedTime first. The default replaces a missing
// record, not a result.
float Component::EvaluateFixedFunction(float time, const char* name, std::int32_t level, float defaultValue) const
{
    const std::uint8_t* record = GetFixedFunction(name, level);
    return record != nullptr ? EvaluateFixedFunctionRecord(record, time) : defaultValue;
}

const std::uint8_t* Component::GetColorKeyFrame(std::uint32_t arrayIndex, const char* name) const
{
    return GetColorKeyFrame(arrayIndex, name, GetCurrentLevel());
}

// Colours are stored as integer key frames, so a property of another type raises the wrong-type
// error and gives null.
const std::uint8_t* Component::GetColorKeyFrame(std::uint32_t arrayIndex, const char* name, std::int32_t level) const
{
    return GetValueByName(arrayIndex, level, PropertyType::IntegerKeyFrame, name);
}

std::uint32_t Component::EvaluateColorKeyFrame(std::uint32_t arrayIndex, const char* name,
                                               std::uint32_t defaultValue) const
{
    return EvaluateColorKeyFrame(arrayIndex, GetCurrentNormalizedTime(), name, GetCurrentLevel(), defaultValue);
}

std::uint32_t Component::EvaluateColorKeyFrame(std::uint32_t arrayIndex, float time, const char* name,
                                               std::uint32_t defaultValue) const
{
    return EvaluateColorKeyFrame(arrayIndex, time, name, GetCurrentLevel(), defaultValue);
}

// The shorter overloads end here after filling in the current level and, where it is left out, the
// normalized time. The record is looked up anew on each call.
std::uint32_t Component::EvaluateColorKeyFrame(std::uint32_t arrayIndex, float time, const char* name,
                                               std::int32_t level, std::uint32_t defaultValue) const
{
    const std::uint8_t* record = GetColorKeyFrame(arrayIndex, name, level);
    return record != nullptr ? EvaluateColorKeyFrameRecord(record, time) : defaultValue;
}

const std::uint8_t* Component::GetFloatKeyFrame(std::uint32_t arrayIndex, const char* name) const
{
    return GetFloatKeyFrame(arrayIndex, name, GetCurrentLevel());
}

// Unlike the plain getters, the key frame getters pass an array index on, which matters only for
// properties with more than one element.
const std::uint8_t* Component::GetFloatKeyFrame(std::uint32_t arrayIndex, const char* name, std::int32_t level) const
{
    return GetValueByName(arrayIndex, level, PropertyType::FloatKeyFrame, name);
}

float Component::EvaluateFloatKeyFrame(std::uint32_t arrayIndex, const char* name, float defaultValue) const
{
    return EvaluateFloatKeyFrame(arrayIndex, GetCurrentNormalizedTime(), name, GetCurrentLevel(), defaultValue);
}

float Component::EvaluateFloatKeyFrame(std::uint32_t arrayIndex, float time, const char* name,
                                       float defaultValue) const
{
    return EvaluateFloatKeyFrame(arrayIndex, time, name, GetCurrentLevel(), defaultValue);
}

// Both kinds of float key frame record arrive here under one type code; telling them apart is left
// to EvaluateFloatKeyFrameRecord. As with colours, the default covers just the case of no record.
float Component::EvaluateFloatKeyFrame(std::uint32_t arrayIndex, float time, const char* name, std::int32_t level,
                                       float defaultValue) const
{
    const std::uint8_t* record = GetFloatKeyFrame(arrayIndex, name, level);
    return record != nullptr ? EvaluateFloatKeyFrameRecord(record, time) : defaultValue;
}

} // namespace Lumora
