#pragma once

#include "platform/flash/MovieTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Kestrum::Movie {

class ScriptContext;
class ObjectReference;

enum class ValueType : std::uint8_t {
    Undefined = 0,
    Null = 1,
    Boolean = 2,
    Number = 3,
    String = 4,
    WideString = 5,
    Object = 6,
    Array = 7,
    DisplayObject = 8,
};

// A value of a movie's script: a plain value held here, or a reference to a script object (object, array,
// function or display object) that keeps it alive while the value exists. Object operations on a value whose
// movie view is gone fail (false / undefined).
class Value {
public:
    Value() = default;

    static Value MakeNull();
    static Value MakeBool(bool value);
    static Value MakeNumber(double value);
    static Value MakeString(std::string_view text);

    ValueType GetType() const { return m_type; }
    bool IsUndefined() const { return m_type == ValueType::Undefined; }
    bool IsNull() const { return m_type == ValueType::Null; }
    bool IsBool() const { return m_type == ValueType::Boolean; }
    bool IsNumber() const { return m_type == ValueType::Number; }
    bool IsString() const { return m_type == ValueType::String; }
    bool IsArray() const { return m_type == ValueType::Array; }
    bool IsDisplayObject() const { return m_type == ValueType::DisplayObject; }
    // Objects, arrays and display objects.
    bool IsObject() const
    {
        return m_type == ValueType::Object || m_type == ValueType::Array || m_type == ValueType::DisplayObject;
    }
    // A script function (an object that can be called).
    bool IsFunction() const;

    bool GetBool() const { return m_bool; }
    double GetNumber() const { return m_number; }
    const std::string& GetString() const { return m_string; }

    // Members of an object.
    bool HasMember(std::string_view name) const;
    bool GetMember(std::string_view name, Value* out) const;
    // GetMember for reads repeated every frame: a member the object lacks is logged by its view once per display
    // object and member name (once per name for other objects); a repeated miss costs only the lookup.
    bool GetMemberReportingMiss(std::string_view name, Value* out) const;
    bool SetMember(std::string_view name, const Value& value) const;
    bool DeleteMember(std::string_view name) const;
    // Calls the object's method with this object as "this"; false when there is no such function or it threw.
    bool Invoke(std::string_view method, Value* result, const Value* args, std::size_t count) const;
    // Visits the object's own enumerable members (not the display tree's hidden state).
    void VisitMembers(const std::function<void(const std::string& name, const Value& value)>& visitor) const;

    // Arrays.
    std::uint32_t GetArraySize() const;
    bool GetElement(std::uint32_t index, Value* out) const;
    bool SetElement(std::uint32_t index, const Value& value) const;
    bool PushBack(const Value& value) const;
    void VisitElements(const std::function<void(std::uint32_t index, const Value& value)>& visitor) const;

    // Display objects.
    bool GetDisplayInfo(DisplayInfo* out) const;
    bool SetDisplayInfo(const DisplayInfo& info) const;
    bool GetText(std::string* out) const;
    bool SetText(std::string_view text) const;
    bool SetTextHTML(std::string_view html) const;
    bool GotoAndStop(std::string_view label) const;
    bool GotoAndStop(std::uint32_t frame) const;
    bool GotoAndPlay(std::string_view label) const;
    bool GotoAndPlay(std::uint32_t frame) const;

    // Same plain value, or the same script object.
    bool operator==(const Value& other) const;

private:
    friend class ScriptContext;

    ValueType m_type = ValueType::Undefined;
    bool m_bool = false;
    double m_number = 0.0;
    std::string m_string;
    std::shared_ptr<ObjectReference> m_object;
};

} // namespace Kestrum::Movie
