#pragma once

#include "fx/runtime/BankFormat.h"

#include <cstdint>

namespace Lumora {

class BaseProperty;
class Component;
struct ComponentCreationRecord;

// Where a bound property finds its value; everything is cleared while unbound.
struct PropertyBinding {
    // The property definition in the bank image.
    const std::uint8_t* definition = nullptr;
    // For a String bound to an input: the input slot's place pointer, through which the current text is read.
    std::uint8_t* const* inputCell = nullptr;
    // The value word of an Integer or Float, the value record of other types, the text of a String, or the
    // array of words of an array or per-level property.
    const std::uint8_t* value = nullptr;
    // Per-level count (0 when the value is not per-level).
    std::uint32_t levels = 0;
    std::uint32_t highestIndex = 0;
    BaseProperty* next = nullptr;
    BaseProperty* prev = nullptr;
};

// What a property's value lookup found.
struct PropertyValue {
    const std::uint8_t* value = nullptr;
    std::uint8_t* const* inputCell = nullptr;
    std::uint32_t levels = 0;
    std::uint32_t highestIndex = 0;
};

// A component's view of one authored value, bound once by name and type; reads then cost no search. The
// value comes from the component record's override, else from a binding to one of the Fx's inputs, else from
// the type's default.
class BaseProperty {
public:
    // Unbound, live.
    BaseProperty() = default;
    BaseProperty(const char* name, Component* component, std::int32_t typeCode, bool live);
    BaseProperty(const BaseProperty&) = delete;
    BaseProperty& operator=(const BaseProperty&) = delete;
    virtual ~BaseProperty();

    bool Bind(const char* name, Component* component, std::int32_t typeCode);
    void Unbind();
    bool IsBound() const;
    const char* GetName() const;
    bool IsPerLevel() const { return m_binding.levels > 0; }
    std::uint32_t GetArrayCount() const { return m_binding.highestIndex + 1; }
    bool IsLive() const { return m_live; }
    Component* GetComponent() const { return m_component; }
    const PropertyBinding& GetBinding() const { return m_binding; }
    // Finds the definition of the same name again after the bank moved to a new image.
    void Rebind(const std::uint8_t* previousImage);

    // Null when unbound or of another type (which is reported).
    const void* GetValue(std::uint32_t arrayIndex, std::int32_t typeCode) const;
    const void* GetValue(std::uint32_t arrayIndex, std::int32_t level, std::int32_t typeCode) const;

    std::int32_t GetIntValue(std::int32_t defaultValue, std::uint32_t arrayIndex = 0) const;
    std::int32_t GetIntValueAtLevel(std::int32_t level, std::int32_t defaultValue, std::uint32_t arrayIndex = 0) const;
    bool GetBoolValue(bool defaultValue, std::uint32_t arrayIndex = 0) const;
    bool GetBoolValueAtLevel(std::int32_t level, bool defaultValue, std::uint32_t arrayIndex = 0) const;
    float GetFloatValue(float defaultValue, std::uint32_t arrayIndex = 0) const;
    float GetFloatValueAtLevel(std::int32_t level, float defaultValue, std::uint32_t arrayIndex = 0) const;
    const char* GetStringValue(const char* defaultValue, std::uint32_t arrayIndex = 0) const;
    const char* GetStringValueAtLevel(std::int32_t level, const char* defaultValue, std::uint32_t arrayIndex = 0) const;
    const float* GetVector3Value(const float* defaultValue, std::uint32_t arrayIndex = 0) const;
    const float* GetVector3ValueAtLevel(std::int32_t level, const float* defaultValue,
                                        std::uint32_t arrayIndex = 0) const;
    const float* GetVector4Value(const float* defaultValue, std::uint32_t arrayIndex = 0) const;
    const float* GetVector4ValueAtLevel(std::int32_t level, const float* defaultValue,
                                        std::uint32_t arrayIndex = 0) const;
    // {minimum, maximum}
    const float* GetFloatRangeValue(const float* defaultValue, std::uint32_t arrayIndex = 0) const;
    const float* GetFloatRangeValueAtLevel(std::int32_t level, const float* defaultValue,
                                           std::uint32_t arrayIndex = 0) const;
    const std::int32_t* GetIntegerRangeValue(const std::int32_t* defaultValue, std::uint32_t arrayIndex = 0) const;
    const std::int32_t* GetIntegerRangeValueAtLevel(std::int32_t level, const std::int32_t* defaultValue,
                                                    std::uint32_t arrayIndex = 0) const;
    float EvaluateFixedFunction(float time, float defaultValue) const;
    float EvaluateFixedFunctionAtLevel(std::int32_t level, float time, float defaultValue) const;
    std::uint32_t EvaluateColorKeyFrame(std::uint32_t arrayIndex, float time, std::uint32_t defaultValue) const;
    std::uint32_t EvaluateColorKeyFrameAtLevel(std::int32_t level, std::uint32_t arrayIndex, float time,
                                               std::uint32_t defaultValue) const;
    float EvaluateFloatKeyFrame(std::uint32_t arrayIndex, float time, float defaultValue) const;
    float EvaluateFloatKeyFrameAtLevel(std::int32_t level, std::uint32_t arrayIndex, float time,
                                       float defaultValue) const;
    // A key-framed value at its component's normalized time now; the default without a component.
    float SampleFloatAtComponentTime(std::uint32_t arrayIndex, float defaultValue) const;
    std::uint32_t SampleColorAtComponentTime(std::uint32_t arrayIndex, std::uint32_t defaultValue) const;
    // The name in the definition equals the text byte for byte (an unbound property's name is empty).
    bool IsNamed(const char* text) const;

private:
    std::int32_t GetCurrentLevel() const;
    void LinkInto(Component& component);

    Component* m_component = nullptr;
    bool m_live = true;
    PropertyBinding m_binding;
};

class IntegerProperty : public BaseProperty {
public:
    IntegerProperty(const char* name, Component* component, bool live);
};

// An Integer read as value > 0.
class BooleanProperty : public BaseProperty {
public:
    BooleanProperty(const char* name, Component* component, bool live);
};

class IntegerRangeProperty : public BaseProperty {
public:
    IntegerRangeProperty(const char* name, Component* component, bool live);
};

class ColorARGBKeyFrameProperty : public BaseProperty {
public:
    ColorARGBKeyFrameProperty(const char* name, Component* component, bool live);
};

class FloatProperty : public BaseProperty {
public:
    FloatProperty(const char* name, Component* component, bool live);
};

class FloatRangeProperty : public BaseProperty {
public:
    FloatRangeProperty(const char* name, Component* component, bool live);
};

class FloatKeyFrameProperty : public BaseProperty {
public:
    FloatKeyFrameProperty(const char* name, Component* component, bool live);
};

class StringProperty : public BaseProperty {
public:
    StringProperty(const char* name, Component* component, bool live);
};

class Vector3Property : public BaseProperty {
public:
    Vector3Property(const char* name, Component* component, bool live);
};

// The definition of the named property in a component type record (linear, ignoring case); null when none.
const std::uint8_t* FindPropertyDefinition(const std::uint8_t* image, const std::uint8_t* typeRecord,
                                           const char* name);
// Where the value of a definition lies for one component: override, input binding or default.
PropertyValue FindPropertyValue(const std::uint8_t* definition, const ComponentCreationRecord& creation,
                                std::int32_t typeCode);
// Turns a selected value word into the value pointer: the word itself for Integer and Float, the record at
// its offset for the others.
const std::uint8_t* ToValuePointer(const std::uint8_t* image, const std::uint8_t* word, std::int32_t typeCode);
// Selects the array element and level of a value found by FindPropertyValue.
const std::uint8_t* SelectPropertyValue(const std::uint8_t* image, const std::uint8_t* base, std::uint32_t levels,
                                        std::uint32_t highestIndex, std::uint32_t arrayIndex, std::int32_t level,
                                        std::int32_t typeCode);

// Curve records (see the bank layout) evaluated at a time.
float EvaluateFixedFunctionRecord(const std::uint8_t* record, float time);
float EvaluateFloatKeyFrameRecord(const std::uint8_t* record, float time);
std::uint32_t EvaluateColorKeyFrameRecord(const std::uint8_t* record, float time);

} // namespace Lumora
