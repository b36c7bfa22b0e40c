/*
 * Connects game code to a movie's script, in both directions. Paths are resolved to values through
 * the movie view, and without a view lookups and calls give undefined values. A subscription
 * stores a native function in a registry object under the movie's root, with the event id as its
 * user data; when the script calls that function, DispatchFunc recovers the id and triggers the
 * game event with the script's arguments. Receivers can then unpack those with the ReadFlash
 * functions, which report failure, whereas GetInt and GetString substitute a default.
 */
#include "engine/gui/Flash.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace Kestrum {

namespace {

void AppendTabs(String& out, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        out.Append("\t");
    }
}

// The format must hold exactly one %s, since text is the only argument passed. Script text goes in
// as that argument and never as the format, so a percent sign in it prints as it is.
void AppendFormatted(String& out, const char* format, const char* text)
{
    String piece;
    piece.Printf(format, text);
    out.Append(piece);
}

} // namespace

FlashValue Flash::GetRoot() const
{
    return GetVariable(String("_root"));
}

FlashValue Flash::GetVariable(const String& path) const
{
    FlashValue value;
    if (m_movie) {
        m_movie->GetVariable(&value, path.CStr());
    }
    return value;
}

FlashValue Flash::Invoke(const String& path) const
{
    FlashValue result;
    if (m_movie) {
        m_movie->Invoke(path.CStr(), &result, nullptr, 0);
    }
    return result;
}

bool Flash::GetOrCreateRegistry(FlashValue& registry)
{
    const FlashValue root = GetRoot();
    if (!root.IsObject()) {
        return false;
    }
    // One registry serves all subscriptions of the movie, so an existing one is reused. A member
    // of that name that is not an object is replaced by a new object.
    if (root.GetMember(CallbackRegistryName, &registry) && registry.IsObject()) {
        return true;
    }
    m_movie->CreateObject(&registry);
    return root.SetMember(CallbackRegistryName, registry);
}

// The id itself is stored in the user data pointer, widened to pointer size first, so there is
// nothing to allocate or free; DispatchFunc::Call reverses the casts. m_movie must not be null
// here, which both subscription methods check before they call.
FlashValue Flash::CreateDispatchFunction(std::int32_t eventId)
{
    FlashValue function;
    m_movie->CreateFunction(&function, std::make_shared<DispatchFunc>(),
                            reinterpret_cast<void*>(static_cast<std::intptr_t>(eventId)));
    return function;
}

bool Flash::AddListener(const String& targetPath, const String& eventName, std::int32_t eventId)
{
    if (!m_movie) {
        return false;
    }
    const FlashValue target = GetVariable(targetPath);
    FlashValue registry;
    if (!target.IsObject() || !GetOrCreateRegistry(registry)) {
        return false;
    }
    FlashValue listener;
    m_movie->CreateObject(&listener);
    String memberName;
    memberName.Printf("evobj%d", eventId);
    // For id 7 the listener is stored as "evobj7", while AddEventListener uses "ev7", so the two
    // kinds of subscription can share an id without overwriting each other. Subscribing again with
    // the same id through this method replaces the registry's entry.
    registry.SetMember(memberName.CStr(), listener);
    listener.SetMember(eventName.CStr(), CreateDispatchFunction(eventId));
    return target.Invoke("addListener", nullptr, &listener, 1);
}

bool Flash::AddEventListener(const String& targetPath, const String& eventType, std::int32_t eventId)
{
    if (!m_movie) {
        return false;
    }
    const FlashValue target = GetVariable(targetPath);
    FlashValue registry;
    if (!target.IsObject() || !GetOrCreateRegistry(registry)) {
        return false;
    }
    String memberName;
    memberName.Printf("ev%d", eventId);
    // The target is given the registry and the function's name, not the function itself, so the
    // function has to be in the registry before addEventListener is called.
    registry.SetMember(memberName.CStr(), CreateDispatchFunction(eventId));
    const FlashValue args[] = {MakeString(eventType), registry, MakeString(memberName)};
    return target.Invoke("addEventListener", nullptr, args, 3);
}

FlashValue Flash::DuplicateClip(const String& clipName, const String& newName)
{
    FlashValue copy;
    const FlashValue source = GetFlashMember(GetRoot(), clipName);
    if (!m_movie || !source.IsObject()) {
        return copy;
    }
    // In ActionScript a depth holds one clip, and duplicating onto an occupied depth replaces what
    // is there, hence the request for a free one. The source is also passed as the third argument,
    // the init object, whose members are copied to the new clip.
    const std::int32_t depth = GetInt(Invoke(String("getNextHighestDepth")));
    FlashValue name;
    m_movie->CreateString(&name, newName.CStr());
    const FlashValue args[] = {name, MakeNumber(depth), source};
    source.Invoke("duplicateMovieClip", &copy, args, 3);
    return copy;
}

String Flash::DumpRoot(std::int32_t depthLimit) const
{
    String out("_root: ");
    DumpFlashValue(out, GetRoot(), 0, depthLimit);
    return out;
}

String Flash::DumpValue(const FlashValue& value, std::int32_t depthLimit) const
{
    String out;
    DumpFlashValue(out, value, 0, depthLimit);
    return out;
}

// Numbers, booleans and other types are not converted; they give an empty string.
String GetString(FlashValue value)
{
    if (value.GetType() == Movie::ValueType::String || value.GetType() == Movie::ValueType::WideString) {
        return String(value.GetString().c_str());
    }
    return String();
}

// Converting a double that does not fit to an integer is undefined in C++, so the range is dealt
// with before the cast. NaN and both infinities give 0, 3e9 gives INT32_MAX, and 2.9 and -2.9 are
// cut to 2 and -2.
std::int32_t GetInt(FlashValue value)
{
    const double number = value.GetNumber();
    if (!std::isfinite(number)) {
        return 0;
    }
    if (number >= 2147483647.0) {
        return INT32_MAX;
    }
    if (number <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(number);
}

float GetNumber(FlashValue value)
{
    return static_cast<float>(value.GetNumber());
}

bool GetBool(FlashValue value)
{
    return value.GetBool();
}

FlashValue MakeString(const char* text)
{
    return FlashValue::MakeString(text ? text : "");
}

FlashValue MakeString(const String& text)
{
    return FlashValue::MakeString(std::string_view(text.CStr(), text.GetSize()));
}

FlashValue MakeNumber(std::int32_t value)
{
    return FlashValue::MakeNumber(value);
}

FlashValue MakeNumber(std::uint32_t value)
{
    return FlashValue::MakeNumber(value);
}

FlashValue MakeNumber(float value)
{
    return FlashValue::MakeNumber(value);
}

FlashValue MakeBool(bool value)
{
    return FlashValue::MakeBool(value);
}

FlashValue GetFlashMember(const FlashValue& object, const String& name)
{
    FlashValue member;
    object.GetMemberReportingMiss(std::string_view(name.CStr(), name.GetSize()), &member);
    return member;
}

// An argument passed as undefined counts as missing, just like an index past the end; a script
// null still counts as present.
bool ReadFlashArgument(std::uint32_t count, const FlashValue* args, std::uint32_t index, FlashValue& out)
{
    if (!args || index >= count || args[index].IsUndefined()) {
        return false;
    }
    out = args[index];
    return true;
}

bool ReadFlashMember(const FlashValue& object, const char* name, FlashValue& out)
{
    // The lookup goes into a local, so out keeps its old value when the member turns out to be
    // missing or undefined.
    FlashValue member;
    if (!name || !object.IsObject() || !object.GetMember(name, &member) || member.IsUndefined()) {
        return false;
    }
    out = member;
    return true;
}

bool ReadFlashString(const FlashValue& value, String& out)
{
    if (value.GetType() != Movie::ValueType::String && value.GetType() != Movie::ValueType::WideString) {
        return false;
    }
    out = String(value.GetString().c_str());
    return true;
}

bool ReadFlashEventTargetName(const std::uint32_t count, const FlashValue* const args, String& out)
{
    FlashValue event;
    FlashValue target;
    FlashValue name;
    // Follows args[0].target._name. The chain stops at the first step that fails, and out is
    // written only by the last one.
    return ReadFlashArgument(count, args, 0, event) && ReadFlashMember(event, "target", target) &&
           ReadFlashMember(target, "_name", name) && ReadFlashString(name, out);
}

bool ReadFlashInt(const FlashValue& value, std::int32_t& out)
{
    const double number = value.GetNumber();
    // Unlike GetInt, this refuses instead of rounding or clamping: 3.0 is read as 3, while 3.5,
    // 3e9 and the string "3" return false.
    if (!value.IsNumber() || !std::isfinite(number) || number != std::floor(number) || number < -2147483648.0 ||
        number > 2147483647.0) {
        return false;
    }
    out = static_cast<std::int32_t>(number);
    return true;
}

bool ReadFlashNumber(const FlashValue& value, float& out)
{
    const double number = value.GetNumber();
    // The bound lies just under the largest float, so the cast below cannot go out of range.
    if (!value.IsNumber() || !std::isfinite(number) || std::fabs(number) > 3.4e38) {
        return false;
    }
    out = static_cast<float>(number);
    return true;
}

bool ReadFlashBool(const FlashValue& value, bool& out)
{
    if (!value.IsBool()) {
        return false;
    }
    out = value.GetBool();
    return true;
}

// The indent doubles as the nesting depth. With a limit of 1 an object's own members are printed,
// but an object or array among them appears as {...} or [...]; with 0 the outermost one is cut
// short too. The limit is also what ends the recursion when objects refer back to each other, so a
// very large one is risky on such data.
void DumpFlashValue(String& out, const FlashValue& value, std::int32_t indent, std::int32_t depthLimit)
{
    switch (value.GetType()) {
    case Movie::ValueType::Boolean: out.Append(value.GetBool() ? "true" : "false"); return;
    case Movie::ValueType::Number: {
        String number;
        number.Printf("%f", value.GetNumber());
        out.Append(number);
        return;
    }
    case Movie::ValueType::Null: out.Append("null"); return;
    case Movie::ValueType::String: AppendFormatted(out, "\"%s\"", value.GetString().c_str()); return;
    case Movie::ValueType::Array:
        if (indent >= depthLimit) {
            out.Append("[...]");
            return;
        }
        out.Append("[\n");
        value.VisitElements([&](std::uint32_t index, const FlashValue& element) {
            AppendTabs(out, indent + 1);
            String prefix;
            prefix.Printf("%d: ", static_cast<int>(index));
            out.Append(prefix);
            DumpFlashValue(out, element, indent + 1, depthLimit);
            out.Append(",\n");
        });
        AppendTabs(out, indent);
        out.Append("]\n");
        return;
    case Movie::ValueType::Object:
    case Movie::ValueType::DisplayObject:
        if (indent >= depthLimit) {
            out.Append("{...}");
            return;
        }
        out.Append("{\n");
        value.VisitMembers([&](const std::string& name, const FlashValue& member) {
            AppendTabs(out, indent + 1);
            AppendFormatted(out, "%s: ", name.c_str());
            DumpFlashValue(out, member, indent + 1, depthLimit);
            out.Append(",\n");
        });
        AppendTabs(out, indent);
        out.Append("}\n");
        return;
    default: out.Append("unknown"); return;
    }
}

void DispatchFunc::Call(const Params& params)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events) {
        return;
    }
    const auto id = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(params.userData));
    // Typed as const FlashValue* to match the argument type the event is registered with. The
    // array is passed on without a copy, so a receiver that needs a value later must copy it.
    const FlashValue* const args = params.args;
    events->TriggerEvent(id, params.argCount, args);
}

} // namespace Kestrum
