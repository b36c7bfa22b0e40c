/*
 * Builds plain script values and carries out operations on script objects from C++. Plain values
 * live in the Value itself, while an object is only a reference id that WithObject turns into the
 * real object on the Duktape stack inside a protected call. The lambdas handed to it report back
 * through captured locals, which start out as failure, so a script error or a missing view leaves
 * the failing answer in place. Display object properties take another route: DisplayOf finds the
 * C++ object and its fields are read or written directly. Text writes and the goto calls pass
 * through script members instead.
 */
#include "platform/flash/Value.h"

#include "platform/flash/DisplayObject.h"
#include "platform/flash/MovieView.h"
#include "platform/flash/ScriptContext.h"

#include <duktape.h>

#include <type_traits>

namespace Kestrum::Movie {

namespace {

// Runs body with the value's object on top of the stack; false when the value is no object or its view is gone.
// The protected call captures one pointer, so that no call allocates.
template <class Body>
bool WithObject(const std::shared_ptr<ObjectReference>& ref, Body&& body, const std::string_view what = {})
{
    // Plain values carry no reference, so object operations on them end here with false.
    if (!ref) {
        return false;
    }
    // Holding the shared pointer for the whole function keeps the context alive even if the script
    // drops the last other owner during the call.
    const std::shared_ptr<ScriptContext> context = ref->Lock();
    if (!context) {
        return false;
    }
    duk_context* ctx = context->GetContext();
    // The height is remembered before anything is pushed, so that the one reset below can undo
    // whatever the body leaves behind.
    const duk_idx_t top = duk_get_top(ctx);
    // Bundles what the lambda needs behind one address. The struct lives on this stack frame,
    // which is enough because Protected runs the body before it returns.
    struct Call {
        ScriptContext* context;
        duk_context* ctx;
        std::uint32_t id;
        std::remove_reference_t<Body>* body;
    } call{context.get(), ctx, ref->GetId(), &body};
    const bool ok = context->Protected(
        [in = &call] {
            // Referenced objects are kept in the "refs" table of the global stash, indexed by id.
            // The stack grows to stash, refs, object; the first remove takes out refs and the
            // second the stash, so the body finds the object at index -1 with none of the helpers
            // beneath it.
            duk_push_global_stash(in->ctx);
            duk_get_prop_string(in->ctx, -1, "refs");
            duk_get_prop_index(in->ctx, -1, in->id);
            duk_remove(in->ctx, -2);
            duk_remove(in->ctx, -2);
            (*in->body)(*in->context, in->ctx);
        },
        what);
    // Drops the object and the body's leftovers after success and failure alike. This is why most
    // bodies here return without popping anything.
    duk_set_top(ctx, top);
    return ok;
}

// Resolves a reference to the C++ display object behind it, or null when there is no reference,
// the view is gone, or the script object stands for no display object any more. The pointer owns
// nothing, so use it at once and don't keep it across calls that may run script.
DisplayObject* DisplayOf(const std::shared_ptr<ObjectReference>& ref, ScriptContext** contextOut)
{
    DisplayObject* object = nullptr;
    WithObject(ref, [&](ScriptContext& context, duk_context*) {
        object = context.GetDisplayObject(-1);
        *contextOut = &context;
    });
    return object;
}

} // namespace

Value Value::MakeNull()
{
    Value v;
    v.m_type = ValueType::Null;
    return v;
}

Value Value::MakeBool(bool value)
{
    Value v;
    v.m_type = ValueType::Boolean;
    v.m_bool = value;
    return v;
}

Value Value::MakeNumber(double value)
{
    Value v;
    v.m_type = ValueType::Number;
    v.m_number = value;
    return v;
}

// Copies the text by length, so embedded zero characters survive and the caller's buffer may go
// away afterwards.
Value Value::MakeString(std::string_view text)
{
    Value v;
    v.m_type = ValueType::String;
    v.m_string.assign(text.data(), text.size());
    return v;
}

// Functions have no ValueType of their own, so the engine has to be asked. Plain values give false
// without entering the script.
bool Value::IsFunction() const
{
    bool result = false;
    WithObject(m_object, [&](ScriptContext&, duk_context* ctx) { result = duk_is_function(ctx, -1) != 0; });
    return result;
}

// Compares types first, so a String and a WideString with the same characters are unequal. Plain
// values then compare by content, and numbers follow the C++ rule that NaN differs from itself.
bool Value::operator==(const Value& other) const
{
    if (m_type != other.m_type) {
        return false;
    }
    switch (m_type) {
    case ValueType::Undefined:
    case ValueType::Null:
        return true;
    case ValueType::Boolean:
        return m_bool == other.m_bool;
    case ValueType::Number:
        return m_number == other.m_number;
    case ValueType::String:
    case ValueType::WideString:
        return m_string == other.m_string;
    default:
        break;
    }
    // With a reference missing on either side, the values are equal only when both lack one.
    if (!m_object || !other.m_object) {
        return m_object == other.m_object;
    }
    // Objects of different views are never equal. Once the view is gone the answer is false too,
    // even for a value compared with itself.
    const std::shared_ptr<ScriptContext> context = m_object->Lock();
    if (!context || context != other.m_object->Lock()) {
        return false;
    }
    duk_context* ctx = context->GetContext();
    const duk_idx_t top = duk_get_top(ctx);
    // Pushes both script objects and lets the engine decide on identity, so two values holding
    // separate references to one object still compare equal.
    context->Push(*this);
    context->Push(other);
    const bool same = duk_strict_equals(ctx, -1, -2) != 0;
    duk_set_top(ctx, top);
    return same;
}

bool Value::HasMember(std::string_view name) const
{
    bool result = false;
    WithObject(m_object, [&](ScriptContext&, duk_context* ctx) {
        // The pushed key moves the object from -1 to -2; duk_has_prop then takes the key off
        // again. The test covers inherited members as well, like the script's "in" operator.
        duk_push_lstring(ctx, name.data(), name.size());
        result = duk_has_prop(ctx, -2) != 0;
    });
    return result;
}

// Tells a missing member from one that holds undefined: both leave undefined in out, but only the
// second returns true. The output is reset first, so a failure never leaves an old value there.
bool Value::GetMember(std::string_view name, Value* out) const
{
    *out = Value();
    bool found = false;
    const bool ok = WithObject(m_object, [&](ScriptContext& context, duk_context* ctx) {
        duk_push_lstring(ctx, name.data(), name.size());
        if (duk_has_prop(ctx, -2)) {
            found = true;
            // The has-check consumed its key, so the object is back at -1 for this read.
            duk_get_prop_lstring(ctx, -1, name.data(), name.size());
            *out = context.Read(-1);
        }
    });
    // found is set before the read, which may run a getter. If that getter throws, ok is false and
    // the member counts as not read.
    return ok && found;
}

bool Value::GetMemberReportingMiss(std::string_view name, Value* out) const
{
    *out = Value();
    bool found = false;
    WithObject(m_object, [&](ScriptContext& context, duk_context* ctx) {
        duk_push_lstring(ctx, name.data(), name.size());
        if (!duk_has_prop(ctx, -2)) {
            // The key is already popped, so -1 is the object that lacks the member, which is what
            // the report has to identify.
            context.ReportMissedMember(-1, name);
            return;
        }
        found = true;
        duk_get_prop_lstring(ctx, -1, name.data(), name.size());
        *out = context.Read(-1);
    });
    return found;
}

// True means the protected call finished. An error thrown while assigning, for example by a script
// setter, gives false.
bool Value::SetMember(std::string_view name, const Value& value) const
{
    return WithObject(m_object, [&](ScriptContext& context, duk_context* ctx) {
        context.Push(value);
        // The pushed value sits at -1 and the object at -2; the put consumes the value.
        duk_put_prop_lstring(ctx, -2, name.data(), name.size());
    });
}

// Returns whether the call ran without error, not whether there was anything to delete: removing a
// member that doesn't exist also gives true.
bool Value::DeleteMember(std::string_view name) const
{
    return WithObject(m_object, [&](ScriptContext&, duk_context* ctx) {
        duk_del_prop_lstring(ctx, -1, name.data(), name.size());
    });
}

// Looks the method up on the object, calls it with that object as "this" and optionally hands back
// what it returned. A null result discards the return value. A non-null one is reset to undefined
// first, so it stays undefined when there is no such function or it throws. The method name also
// goes to Protected, where it can name the call in a timeout message.
bool Value::Invoke(std::string_view method, Value* result, const Value* args, std::size_t count) const
{
    if (result) {
        *result = Value();
    }
    bool called = false;
    WithObject(
        m_object,
        [&](ScriptContext& context, duk_context* ctx) {
            duk_get_prop_lstring(ctx, -1, method.data(), method.size());
            if (!duk_is_function(ctx, -1)) {
                return;
            }
            // duk_call_method expects function, this, then the arguments. With two arguments the
            // stack is object, function, object, a, b, and the call replaces all but the first
            // object with the return value.
            duk_dup(ctx, -2);
            for (std::size_t i = 0; i < count; ++i) {
                context.Push(args[i]);
            }
            duk_call_method(ctx, static_cast<duk_idx_t>(count));
            // Reached only when the call returned normally, since a script error leaves the body
            // at the call above.
            called = true;
            if (result) {
                *result = context.Read(-1);
            }
        },
        method);
    return called;
}

// Works in two steps: it collects the names and values inside the protected call, then runs the
// visitor outside it. The visitor may therefore change or delete members of the same object
// without disturbing the enumeration. If collecting stops on an error, the members gathered up to
// then are still visited.
void Value::VisitMembers(const std::function<void(const std::string&, const Value&)>& visitor) const
{
    std::vector<std::pair<std::string, Value>> members;
    WithObject(m_object, [&](ScriptContext& context, duk_context* ctx) {
        duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
        // Each successful step pushes the key at -2 and its value at -1 above the enumerator.
        while (duk_next(ctx, -1, 1)) {
            members.emplace_back(duk_safe_to_string(ctx, -2), context.Read(-1));
            // This pop is needed despite the later stack reset: duk_next must find the enumerator
            // at -1 again, and the stack would otherwise grow with each member.
            duk_pop_2(ctx);
        }
    });
    for (const auto& [name, value] : members) {
        visitor(name, value);
    }
}

// Zero stands both for an empty array and for a value that is no array or can't be reached.
std::uint32_t Value::GetArraySize() const
{
    std::uint32_t size = 0;
    WithObject(m_object, [&](ScriptContext&, duk_context* ctx) {
        if (duk_is_array(ctx, -1)) {
            size = static_cast<std::uint32_t>(duk_get_length(ctx, -1));
        }
    });
    return size;
}

bool Value::GetElement(std::uint32_t index, Value* out) const
{
    *out = Value();
    bool found = false;
    WithObject(m_object, [&](ScriptContext& context, duk_context* ctx) {
        // An array of length 3 accepts indices 0 to 2; anything beyond fails and leaves undefined
        // in out.
        if (duk_is_array(ctx, -1) && index < duk_get_length(ctx, -1)) {
            duk_get_prop_index(ctx, -1, index);
            *out = context.Read(-1);
            // Set after the read, so an element whose read throws is reported as not found.
            found = true;
        }
    });
    return found;
}

// Puts no upper bound on the index. As in script, writing index 5 of an array of length 3 makes
// its length 6 and leaves 3 and 4 as holes. Values that aren't arrays are left alone and give
// false.
bool Value::SetElement(std::uint32_t index, const Value& value) const
{
    bool done = false;
    WithObject(m_object, [&](ScriptContext& context, duk_context* ctx) {
        if (duk_is_array(ctx, -1)) {
            context.Push(value);
            duk_put_prop_index(ctx, -2, index);
            done = true;
        }
    });
    return done;
}

bool Value::PushBack(const Value& value) const
{
    bool done = false;
    WithObject(m_object, [&](ScriptContext& context, duk_context* ctx) {
        if (duk_is_array(ctx, -1)) {
            // The length has to be taken before the push, while the array is still at -1. It is
            // also the first free index: a length of 3 writes element 3, and the array becomes 4
            // long.
            const auto length = static_cast<duk_uarridx_t>(duk_get_length(ctx, -1));
            context.Push(value);
            duk_put_prop_index(ctx, -2, length);
            done = true;
        }
    });
    return done;
}

// The size is read once, and each element is then fetched in a protected call of its own. The
// visitor may change the array: elements it appends aren't visited, and ones it removes ahead of
// the loop arrive as undefined.
void Value::VisitElements(const std::function<void(std::uint32_t, const Value&)>& visitor) const
{
    const std::uint32_t size = GetArraySize();
    for (std::uint32_t i = 0; i < size; ++i) {
        Value element;
        GetElement(i, &element);
        visitor(i, element);
    }
}

// Copies the fields straight from the display object without asking script for them. On failure
// out stays untouched, unlike in GetMember.
bool Value::GetDisplayInfo(DisplayInfo* out) const
{
    ScriptContext* context = nullptr;
    const DisplayObject* object = DisplayOf(m_object, &context);
    if (!object) {
        return false;
    }
    // Marks all seven properties as present. Passing the same struct on to SetDisplayInfo
    // therefore writes all seven back; to change just one, reduce the flags to that one.
    out->flags = DisplayInfo::HasX | DisplayInfo::HasY | DisplayInfo::HasRotation | DisplayInfo::HasXScale |
                 DisplayInfo::HasYScale | DisplayInfo::HasAlpha | DisplayInfo::HasVisible;
    out->x = object->x;
    out->y = object->y;
    out->rotation = object->rotation;
    out->xScale = object->xScale;
    out->yScale = object->yScale;
    out->alpha = object->alpha;
    out->visible = object->visible;
    return true;
}

// Changes only the properties whose flag is set, so an info with just HasX moves the object
// horizontally and keeps the rest. True means the object was found, even if no flag was set.
bool Value::SetDisplayInfo(const DisplayInfo& info) const
{
    ScriptContext* context = nullptr;
    DisplayObject* object = DisplayOf(m_object, &context);
    if (!object) {
        return false;
    }
    if (info.flags & DisplayInfo::HasX) {
        object->x = static_cast<float>(info.x);
    }
    if (info.flags & DisplayInfo::HasY) {
        object->y = static_cast<float>(info.y);
    }
    if (info.flags & DisplayInfo::HasRotation) {
        object->rotation = static_cast<float>(info.rotation);
    }
    if (info.flags & DisplayInfo::HasXScale) {
        object->xScale = static_cast<float>(info.xScale);
    }
    if (info.flags & DisplayInfo::HasYScale) {
        object->yScale = static_cast<float>(info.yScale);
    }
    if (info.flags & DisplayInfo::HasAlpha) {
        object->alpha = static_cast<float>(info.alpha);
    }
    if (info.flags & DisplayInfo::HasVisible) {
        object->visible = info.visible;
    }
    return true;
}

// Works for display objects of kind Text only; for anything else out keeps its former content.
bool Value::GetText(std::string* out) const
{
    ScriptContext* context = nullptr;
    const DisplayObject* object = DisplayOf(m_object, &context);
    if (!object || object->kind != DisplayKind::Text) {
        return false;
    }
    *out = object->text;
    return true;
}

// Checks the kind on the C++ object, then assigns the script member "text" in a second protected
// call rather than writing object->text here. The result is therefore that of SetMember, and other
// kinds of object don't get a stray member.
bool Value::SetText(std::string_view text) const
{
    ScriptContext* context = nullptr;
    const DisplayObject* object = DisplayOf(m_object, &context);
    return object && object->kind == DisplayKind::Text && SetMember("text", MakeString(text));
}

bool Value::SetTextHTML(std::string_view html) const
{
    ScriptContext* context = nullptr;
    const DisplayObject* object = DisplayOf(m_object, &context);
    return object && object->kind == DisplayKind::Text && SetMember("htmlText", MakeString(html));
}

// The four goto functions call the movie clip's script method of the same name, passing a label as
// a string and a frame as a number. True says that the function exists and returned, not that it
// found the target.
bool Value::GotoAndStop(std::string_view label) const
{
    const Value arg = MakeString(label);
    return Invoke("gotoAndStop", nullptr, &arg, 1);
}

bool Value::GotoAndStop(std::uint32_t frame) const
{
    // A double holds each 32-bit frame number exactly.
    const Value arg = MakeNumber(frame);
    return Invoke("gotoAndStop", nullptr, &arg, 1);
}

bool Value::GotoAndPlay(std::string_view label) const
{
    const Value arg = MakeString(label);
    return Invoke("gotoAndPlay", nullptr, &arg, 1);
}

bool Value::GotoAndPlay(std::uint32_t frame) const
{
    const Value arg = MakeNumber(frame);
    return Invoke("gotoAndPlay", nullptr, &arg, 1);
}

} // namespace Kestrum::Movie
