/*
 * Ties a movie view to a Duktape heap: scripts read and change display objects through native
 * accessors and methods, and the view calls handlers, frame actions and listeners in script. A
 * display object's script object carries a hidden pointer back to it, and script objects held from
 * C++ are entries of a table in the heap's stash. Calls into the movie's script open a TimedCall,
 * and the outermost sets the deadline that HasRunOutOfTime checks. CreateDisplayScriptObject has
 * to run before a display object can be pushed, and DetachDisplayScriptObject before it goes away.
 */
#include "platform/flash/ScriptContext.h"

#include "platform/flash/DisplayObject.h"
#include "platform/flash/MovieView.h"

#include <duktape.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" int KestrumScriptTimedOut(void* heapUserData)
{
    return heapUserData && static_cast<Kestrum::Movie::ScriptContext*>(heapUserData)->HasRunOutOfTime() ? 1 : 0;
}

namespace Kestrum::Movie {

namespace {

// Keys made with DUK_HIDDEN_SYMBOL do not turn up in script enumeration or as ordinary property
// names, so a script's own members do not collide with the pointers kept under them.
constexpr const char* NativeKey = DUK_HIDDEN_SYMBOL("display");
constexpr const char* ContextKey = DUK_HIDDEN_SYMBOL("context");
constexpr std::size_t MaxMissedMembersReported = 1000;

// The runtime's own script support: key listeners and the stage's size.
constexpr const char* Prelude = R"JS(
var Key = {
    BACKSPACE: 8, TAB: 9, ENTER: 13, SHIFT: 16, CONTROL: 17, ESCAPE: 27, SPACE: 32,
    LEFT: 37, UP: 38, RIGHT: 39, DOWN: 40, DELETEKEY: 46,
    _listeners: [], _down: {}, _code: 0, _ascii: 0,
    addListener: function (o) { this.removeListener(o); this._listeners.push(o); },
    removeListener: function (o) {
        var i = this._listeners.indexOf(o);
        if (i < 0) { return false; }
        this._listeners.splice(i, 1);
        return true;
    },
    getCode: function () { return this._code; },
    getAscii: function () { return this._ascii; },
    isDown: function (code) { return this._down[code] === true; },
    _dispatch: function (type, code, ascii) {
        this._code = code; this._ascii = ascii;
        if (type === 'onKeyDown') { this._down[code] = true; } else { delete this._down[code]; }
        var l = this._listeners.slice(), handled = false;
        for (var i = 0; i < l.length; i++) {
            if (typeof l[i][type] === 'function') { l[i][type](); handled = true; }
        }
        return handled;
    },
    _reset: function () { this._down = {}; this._repeat = false; }
};
Key._repeat = false;
// True while the key event being dispatched is a key-down of a key already down (a repeat, or the same key
// sent twice); the components act on the first press only.
Key.isRepeat = function () { return this._repeat; };
Key._plainDispatch = Key._dispatch;
Key._dispatch = function (type, code, ascii) {
    this._repeat = type === 'onKeyDown' && this._down[code] === true;
    return this._plainDispatch(type, code, ascii);
};
// Listeners hear every focus change: onSetFocus(oldFocus, newFocus), null for no focus.
Selection._listeners = [];
Selection.addListener = function (o) { this.removeListener(o); this._listeners.push(o); };
Selection.removeListener = function (o) {
    var i = this._listeners.indexOf(o);
    if (i < 0) { return false; }
    this._listeners.splice(i, 1);
    return true;
};
Selection._dispatch = function (oldFocus, newFocus) {
    var l = this._listeners.slice();
    for (var i = 0; i < l.length; i++) {
        if (l[i] && typeof l[i].onSetFocus === 'function') { l[i].onSetFocus(oldFocus, newFocus); }
    }
};
)JS";

// An entry's value is at once its index into PropertyNames and the magic number of its getter and
// setter, so a new property needs the same place in both lists and its case in DisplayGetter and
// DisplaySetter.
enum Property : int {
    PropX,
    PropY,
    PropXScale,
    PropYScale,
    PropRotation,
    PropAlpha,
    PropVisible,
    PropWidth,
    PropHeight,
    PropCurrentFrame,
    PropTotalFrames,
    PropName,
    PropParent,
    PropText,
    PropHtmlText,
    PropTextColor,
    PropCount
};

const char* const PropertyNames[PropCount] = {"_x",           "_y",          "_xscale", "_yscale", "_rotation", "_alpha",
                                              "_visible",     "_width",      "_height", "_currentframe",
                                              "_totalframes", "_name",       "_parent", "text",    "htmlText",
                                              "textColor"};

// The script heap takes its memory through the global allocator (the engine's memory manager in the game);
// each block keeps its size in front of it for reallocation.
constexpr std::size_t BlockHeader = 16;

// A request for 100 bytes takes 116 and returns the address 16 bytes in; a header of 16 keeps the
// block aligned as the allocator gave it, up to 16 bytes. Failure comes back as null and not as an
// exception, which is what Duktape expects of an allocator.
void* AllocateScriptMemory(void*, duk_size_t size)
{
    if (size == 0) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(::operator new(size + BlockHeader, std::nothrow));
    if (!block) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof(size));
    return block + BlockHeader;
}

void FreeScriptMemory(void*, void* pointer)
{
    if (pointer) {
        ::operator delete(static_cast<unsigned char*>(pointer) - BlockHeader);
    }
}

// Follows realloc: a null pointer allocates, size 0 frees. Otherwise the new block is taken before
// the old one is released, so when memory runs out null is returned and the old block is still
// intact. The copy stops at the smaller size: shrinking 200 bytes to 50 copies 50.
void* ReallocateScriptMemory(void* udata, void* pointer, duk_size_t size)
{
    if (!pointer) {
        return AllocateScriptMemory(udata, size);
    }
    if (size == 0) {
        FreeScriptMemory(udata, pointer);
        return nullptr;
    }
    duk_size_t oldSize = 0;
    std::memcpy(&oldSize, static_cast<unsigned char*>(pointer) - BlockHeader, sizeof(oldSize));
    void* const moved = AllocateScriptMemory(udata, size);
    if (!moved) {
        return nullptr;
    }
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    FreeScriptMemory(udata, pointer);
    return moved;
}

// Duktape requires that its fatal error handler does not return, hence the abort.
[[noreturn]] void OnFatal(void*, const char* message)
{
    std::fprintf(stderr, "movie script engine: fatal error: %s\n", message ? message : "(no message)");
    std::abort();
}

// Null when "this" is no display object, and also once DetachDisplayScriptObject has cleared the
// pointer of a clip the script still holds. The accessors and clip methods then give undefined and
// change nothing.
DisplayObject* ThisObject(duk_context* ctx)
{
    duk_push_this(ctx);
    DisplayObject* object = ScriptContext::FromContext(ctx)->GetDisplayObject(-1);
    duk_pop(ctx);
    return object;
}

// Whole numbers are written without a fraction, so 5 gives "5". Others go through %g with its six
// digits, so 1234567.5 gives "1.23457e+06". Objects reach duk_safe_to_string, which replaces the
// value at the index by its string and turns an error thrown during the conversion into text.
std::string ArgString(duk_context* ctx, duk_idx_t index)
{
    if (duk_is_string(ctx, index)) {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        return std::string(text, length);
    }
    if (duk_is_number(ctx, index)) {
        char buffer[64];
        const double n = duk_get_number(ctx, index);
        if (n == std::floor(n) && std::fabs(n) < 1e15) {
            std::snprintf(buffer, sizeof(buffer), "%.0f", n);
        } else {
            std::snprintf(buffer, sizeof(buffer), "%g", n);
        }
        return buffer;
    }
    if (duk_is_boolean(ctx, index)) {
        return duk_get_boolean(ctx, index) ? "true" : "false";
    }
    if (duk_is_null(ctx, index)) {
        return "null";
    }
    if (duk_is_undefined(ctx, index)) {
        return "undefined";
    }
    return duk_safe_to_string(ctx, index);
}

duk_ret_t DisplayGetter(duk_context* ctx)
{
    DisplayObject* object = ThisObject(ctx);
    if (!object) {
        return 0;
    }
    // One C function serves the whole property table, and the magic number says which property is
    // meant. Returning 0 gives the script undefined, as for _parent of the root or text of an
    // object that is not a text field.
    switch (duk_get_current_magic(ctx)) {
    case PropX: duk_push_number(ctx, object->x); break;
    case PropY: duk_push_number(ctx, object->y); break;
    case PropXScale: duk_push_number(ctx, object->xScale); break;
    case PropYScale: duk_push_number(ctx, object->yScale); break;
    case PropRotation: duk_push_number(ctx, object->rotation); break;
    case PropAlpha: duk_push_number(ctx, object->alpha); break;
    case PropVisible: duk_push_boolean(ctx, object->visible); break;
    case PropWidth: {
        const RectF b = object->GetBoundsInParent();
        duk_push_number(ctx, b.right - b.left);
        break;
    }
    case PropHeight: {
        const RectF b = object->GetBoundsInParent();
        duk_push_number(ctx, b.bottom - b.top);
        break;
    }
    case PropCurrentFrame: duk_push_number(ctx, object->currentFrame); break;
    case PropTotalFrames: duk_push_number(ctx, object->frameCount); break;
    case PropName: duk_push_lstring(ctx, object->name.data(), object->name.size()); break;
    case PropParent:
        if (!object->parent) {
            return 0;
        }
        ScriptContext::FromContext(ctx)->PushDisplayObject(*object->parent);
        break;
    case PropText:
        if (object->kind != DisplayKind::Text) {
            return 0;
        }
        duk_push_lstring(ctx, object->text.data(), object->text.size());
        break;
    case PropHtmlText:
        if (object->kind != DisplayKind::Text) {
            return 0;
        }
        if (object->html) {
            duk_push_lstring(ctx, object->htmlText.data(), object->htmlText.size());
        } else {
            duk_push_lstring(ctx, object->text.data(), object->text.size());
        }
        break;
    case PropTextColor:
        // Packs red, green and blue into one number: 255, 128, 0 gives 16744448.
        duk_push_number(ctx, (object->color.r << 16) | (object->color.g << 8) | object->color.b);
        break;
    default: return 0;
    }
    return 1;
}

duk_ret_t DisplaySetter(duk_context* ctx)
{
    DisplayObject* object = ThisObject(ctx);
    if (!object) {
        return 0;
    }
    const int property = duk_get_current_magic(ctx);
    const bool isNumber = duk_is_number(ctx, 0) != 0;
    const auto number = static_cast<float>(duk_get_number_default(ctx, 0, 0.0));
    // A string, NaN or infinity written to a numeric property is dropped, and the old value stays.
    const bool finite = isNumber && std::isfinite(number);
    switch (property) {
    case PropX: if (finite) { object->x = number; } break;
    case PropY: if (finite) { object->y = number; } break;
    case PropXScale: if (finite) { object->xScale = number; } break;
    case PropYScale: if (finite) { object->yScale = number; } break;
    // The sign is kept: 450 becomes 90 and -450 becomes -90.
    case PropRotation: if (finite) { object->rotation = std::fmod(number, 360.0f); } break;
    case PropAlpha: if (finite) { object->alpha = number; } break;
    case PropVisible: object->visible = duk_to_boolean(ctx, 0) != 0; break;
    case PropWidth:
    case PropHeight: {
        if (!finite || number < 0.0f) {
            break;
        }
        const RectF b = object->GetBoundsInParent();
        const float current = property == PropWidth ? b.right - b.left : b.bottom - b.top;
        float& scale = property == PropWidth ? object->xScale : object->yScale;
        // The size is reached through the scale: at xScale 100 and width 50, asking for 75 gives
        // 150. A current size of 0 offers no ratio, so the scale stays.
        if (current > 0.0f) {
            scale = scale * number / current;
        }
        break;
    }
    case PropText:
    case PropHtmlText:
        if (object->kind == DisplayKind::Text) {
            ScriptContext::FromContext(ctx)->GetView()->ApplyTextFromScript(*object, ArgString(ctx, 0),
                                                                           property == PropHtmlText);
        }
        break;
    case PropTextColor:
        if (finite) {
            const auto rgb = static_cast<std::uint32_t>(number);
            object->color.r = static_cast<std::uint8_t>(rgb >> 16);
            object->color.g = static_cast<std::uint8_t>(rgb >> 8);
            object->color.b = static_cast<std::uint8_t>(rgb);
        }
        break;
    case PropName:
        ScriptContext::FromContext(ctx)->GetView()->RenameFromScript(*object, ArgString(ctx, 0));
        break;
    // _currentframe, _totalframes and _parent land here: they have a setter, so assigning to them
    // is accepted and changes nothing.
    default: break;
    }
    return 0;
}

// gotoAndStop/gotoAndPlay/play/stop/nextFrame/prevFrame: magic 0..5.
duk_ret_t TimelineMethod(duk_context* ctx)
{
    DisplayObject* object = ThisObject(ctx);
    if (!object || !object->HoldsChildren()) {
        return 0;
    }
    MovieView* view = ScriptContext::FromContext(ctx)->GetView();
    const int method = duk_get_current_magic(ctx);
    std::uint32_t frame = object->currentFrame;
    if (method <= 1) {
        if (duk_is_number(ctx, 0)) {
            const double n = duk_get_number(ctx, 0);
            // The range check comes before the cast, because converting a NaN or a huge double
            // would be undefined. Such numbers turn into frame 0; a fraction is cut, so 2.9 asks
            // for frame 2.
            frame = n >= 1.0 && n <= 1e9 ? static_cast<std::uint32_t>(n) : 0;
        } else {
            // Whatever is not a number is looked up as a label, so the string "5" means a label of
            // that name and not the fifth frame.
            frame = object->FindLabel(ArgString(ctx, 0));
        }
        duk_push_boolean(ctx, view->GotoFrameFromScript(*object, frame, method == 1));
        return 1;
    }
    switch (method) {
    case 2: object->playing = true; break;
    case 3: object->playing = false; break;
    // Frames count from 1. Both single steps ask for the new frame with play off, but at the last
    // or first frame they leave the clip as it is, its playing flag included.
    case 4:
        if (object->currentFrame < object->frameCount) {
            view->GotoFrameFromScript(*object, object->currentFrame + 1, false);
        }
        break;
    case 5:
        if (object->currentFrame > 1) {
            view->GotoFrameFromScript(*object, object->currentFrame - 1, false);
        }
        break;
    default: break;
    }
    return 0;
}

duk_ret_t GetNextHighestDepth(duk_context* ctx)
{
    DisplayObject* object = ThisObject(ctx);
    if (!object) {
        return 0;
    }
    duk_push_number(ctx, object->GetNextHighestDepth());
    return 1;
}

duk_ret_t GetDepth(duk_context* ctx)
{
    DisplayObject* object = ThisObject(ctx);
    if (!object) {
        return 0;
    }
    duk_push_number(ctx, object->depth);
    return 1;
}

// duplicateMovieClip(newName, depth, initObject)
duk_ret_t DuplicateMovieClip(duk_context* ctx)
{
    DisplayObject* object = ThisObject(ctx);
    ScriptContext* context = ScriptContext::FromContext(ctx);
    if (!object || !object->HoldsChildren() || !duk_is_string(ctx, 0) || !duk_is_number(ctx, 1)) {
        return 0;
    }
    const double depth = duk_get_number(ctx, 1);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    // The cast below drops a fraction: depth 3.7 becomes 3.
    if (!(depth >= -16384.0 && depth <= 1048575.0)) {
        return 0;
    }
    const Value init = duk_is_object(ctx, 2) ? context->Read(2) : Value();
    Value copy;
    if (!context->GetView()->DuplicateFromScript(*object, ArgString(ctx, 0), static_cast<std::int32_t>(depth), init,
                                                 &copy)) {
        return 0;
    }
    context->Push(copy);
    return 1;
}

duk_ret_t RemoveMovieClip(duk_context* ctx)
{
    DisplayObject* object = ThisObject(ctx);
    // The root has no parent, so a script cannot remove it.
    if (object && object->parent) {
        ScriptContext::FromContext(ctx)->GetView()->RemoveFromScript(*object);
    }
    return 0;
}

// createEmptyMovieClip(name, depth)
duk_ret_t CreateEmptyMovieClip(duk_context* ctx)
{
    DisplayObject* object = ThisObject(ctx);
    ScriptContext* context = ScriptContext::FromContext(ctx);
    // The same argument and depth rules as in DuplicateMovieClip; a refusal gives the script
    // undefined instead of throwing.
    if (!object || !object->HoldsChildren() || !duk_is_string(ctx, 0) || !duk_is_number(ctx, 1)) {
        return 0;
    }
    const double depth = duk_get_number(ctx, 1);
    if (!(depth >= -16384.0 && depth <= 1048575.0)) {
        return 0;
    }
    Value clip;
    if (!context->GetView()->CreateEmptyFromScript(*object, ArgString(ctx, 0), static_cast<std::int32_t>(depth),
                                                   &clip)) {
        return 0;
    }
    context->Push(clip);
    return 1;
}

duk_ret_t Trace(duk_context* ctx)
{
    ScriptContext::FromContext(ctx)->GetView()->LogFromScript(ArgString(ctx, 0));
    return 0;
}

duk_ret_t FsCommand(duk_context* ctx)
{
    const std::string command = ArgString(ctx, 0);
    // ArgString would turn a left-out second argument into the text "undefined", so that case is
    // caught first.
    const std::string arguments = duk_is_undefined(ctx, 1) ? std::string() : ArgString(ctx, 1);
    ScriptContext::FromContext(ctx)->GetView()->FSCommandFromScript(command, arguments);
    return 0;
}

duk_ret_t ExternalCall(duk_context* ctx)
{
    ScriptContext* context = ScriptContext::FromContext(ctx);
    const duk_idx_t count = duk_get_top(ctx);
    if (count < 1) {
        return 0;
    }
    const std::string method = ArgString(ctx, 0);
    std::vector<Value> args;
    for (duk_idx_t i = 1; i < count; ++i) {
        args.push_back(context->Read(i));
    }
    Value answer;
    context->GetView()->ExternalCallFromScript(method, args, &answer);
    context->Push(answer);
    return 1;
}

duk_ret_t GetTimer(duk_context* ctx)
{
    // Follows the view's play time and not a system clock, cut to whole milliseconds.
    duk_push_number(ctx, std::floor(ScriptContext::FromContext(ctx)->GetView()->GetPlayTimeMilliseconds()));
    return 1;
}

duk_ret_t SetFocus(duk_context* ctx)
{
    ScriptContext* context = ScriptContext::FromContext(ctx);
    DisplayObject* object = context->GetDisplayObject(0);
    duk_push_boolean(ctx, context->GetView()->SetFocusFromScript(object));
    return 1;
}

duk_ret_t GetFocus(duk_context* ctx)
{
    ScriptContext* context = ScriptContext::FromContext(ctx);
    const DisplayObject* focus = context->GetView()->GetFocusObject();
    if (!focus) {
        duk_push_null(ctx);
    } else {
        context->PushDisplayObject(*focus);
    }
    return 1;
}

duk_ret_t NativeFunction(duk_context* ctx)
{
    ScriptContext* context = ScriptContext::FromContext(ctx);
    // Taken before anything is pushed; afterwards the function and its hidden values would be
    // counted as arguments.
    const duk_idx_t count = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("handler"));
    const auto id = static_cast<std::uint64_t>(duk_get_number_default(ctx, -1, 0.0));
    duk_get_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("userData"));
    void* userData = duk_get_pointer(ctx, -1);
    duk_pop_3(ctx);
    duk_push_this(ctx);
    const Value thisValue = context->Read(-1);
    duk_pop(ctx);
    std::vector<Value> args;
    for (duk_idx_t i = 0; i < count; ++i) {
        args.push_back(context->Read(i));
    }
    Value result;
    context->GetView()->CallFunctionHandler(id, thisValue, args, userData, &result);
    context->Push(result);
    return 1;
}

void PutFunction(duk_context* ctx, duk_idx_t target, const char* name, duk_c_function function, duk_idx_t nargs,
                 int magic = 0)
{
    duk_push_c_function(ctx, function, nargs);
    duk_set_magic(ctx, -1, magic);
    // The function now lies on top, so a negative target is one further down: -1 has become -2.
    duk_put_prop_string(ctx, target < 0 ? target - 1 : target, name);
}

// duk_safe_call takes a plain C function, so the std::function travels as its user data and is
// called here. It returns no value; results leave the body through its captures.
duk_ret_t SafeTrampoline(duk_context*, void* udata)
{
    (*static_cast<const std::function<void()>*>(udata))();
    return 0;
}

} // namespace

// One call into the script. The outermost starts the clock; when it ends past its limit, the one message.
class ScriptContext::TimedCall {
public:
    // A frame action is named by its frame, and only when the message needs the name.
    TimedCall(ScriptContext& context, const std::string_view what, const DisplayObject* const owner,
              const std::uint32_t actionFrame = 0)
        : m_context(context)
    {
        // A call made while another is running keeps the deadline and the name of the outer one,
        // so nesting does not win a script extra time.
        if (m_context.m_callDepth++ > 0) {
            return;
        }
        m_context.m_timedOut = false;
        m_context.m_callName = what;
        m_context.m_callActionFrame = actionFrame;
        // The serial is kept and not the pointer, because the call may remove its own clip; the
        // destructor looks the clip up again.
        m_context.m_callOwnerSerial = owner ? owner->serial : 0;
        m_context.m_timeLimitMilliseconds = m_context.m_view->GetScriptTimeLimit();
        m_context.m_deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_context.m_timeLimitMilliseconds);
    }
    ~TimedCall()
    {
        // The depth drops first, so the report below runs outside the timed call, and the flag is
        // cleared for the next one.
        if (--m_context.m_callDepth > 0 || !m_context.m_timedOut) {
            return;
        }
        m_context.m_timedOut = false;
        std::string name;
        if (m_context.m_callOwnerSerial != 0) {
            const DisplayObject* const owner = m_context.FindDisplayObject(m_context.m_callOwnerSerial);
            name = owner ? GetPath(*owner) : std::string("a removed clip");
            // A plain method name joins its clip with a dot, as in '_root.menu.onPress'; a frame
            // action or a description with spaces joins with a blank, as in '_root.menu frame 3
            // action'.
            name += m_context.m_callActionFrame == 0 && m_context.m_callName.find(' ') == std::string_view::npos
                        ? "."
                        : " ";
        }
        if (m_context.m_callActionFrame != 0) {
            name += "frame " + std::to_string(m_context.m_callActionFrame) + " action";
        } else {
            name += m_context.m_callName.empty() ? std::string_view("a script call") : m_context.m_callName;
        }
        m_context.m_lastError = "'" + name + "' ran longer than " +
                                std::to_string(m_context.m_timeLimitMilliseconds) + " ms and was stopped";
        m_context.m_view->ReportScriptError(m_context.m_lastError);
    }
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

private:
    ScriptContext& m_context;
};

ObjectReference::~ObjectReference()
{
    // Once the context is being destroyed the lock fails, and the entry goes with the heap.
    if (const std::shared_ptr<ScriptContext> context = m_context.lock()) {
        context->ReleaseReference(m_id);
    }
}

ScriptContext::ScriptContext(MovieView* view) : m_view(view)
{
    m_ctx = duk_create_heap(AllocateScriptMemory, ReallocateScriptMemory, FreeScriptMemory, this, OnFatal);
    duk_context* ctx = m_ctx;
    // The stash is a per-heap object out of reach of scripts. "refs" holds the objects C++ Values
    // refer to, "display" the script objects of attached display objects by serial, and "actions"
    // the compiled frame actions. Being in there also keeps them from being collected.
    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, this);
    duk_put_prop_string(ctx, -2, ContextKey);
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, "refs");
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, "display");
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, "actions");

    // The prototype every display object's script object shares.
    duk_push_object(ctx);
    // With the name, getter and setter pushed, the prototype is at -4. Reading _x on a clip finds
    // the accessor on the prototype and runs DisplayGetter with that clip as "this".
    for (int i = 0; i < PropCount; ++i) {
        duk_push_string(ctx, PropertyNames[i]);
        duk_push_c_function(ctx, DisplayGetter, 0);
        duk_set_magic(ctx, -1, i);
        duk_push_c_function(ctx, DisplaySetter, 1);
        duk_set_magic(ctx, -1, i);
        duk_def_prop(ctx, -4, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_ENUMERABLE);
    }
    // The last number has to match the case for the method in TimelineMethod.
    PutFunction(ctx, -1, "gotoAndStop", TimelineMethod, 1, 0);
    PutFunction(ctx, -1, "gotoAndPlay", TimelineMethod, 1, 1);
    PutFunction(ctx, -1, "play", TimelineMethod, 0, 2);
    PutFunction(ctx, -1, "stop", TimelineMethod, 0, 3);
    PutFunction(ctx, -1, "nextFrame", TimelineMethod, 0, 4);
    PutFunction(ctx, -1, "prevFrame", TimelineMethod, 0, 5);
    PutFunction(ctx, -1, "getNextHighestDepth", GetNextHighestDepth, 0);
    PutFunction(ctx, -1, "getDepth", GetDepth, 0);
    PutFunction(ctx, -1, "duplicateMovieClip", DuplicateMovieClip, 3);
    PutFunction(ctx, -1, "removeMovieClip", RemoveMovieClip, 0);
    PutFunction(ctx, -1, "createEmptyMovieClip", CreateEmptyMovieClip, 2);
    duk_put_prop_string(ctx, -2, "proto");
    duk_pop(ctx);

    duk_push_global_object(ctx);
    PutFunction(ctx, -1, "trace", Trace, 1);
    PutFunction(ctx, -1, "fscommand", FsCommand, 2);
    PutFunction(ctx, -1, "getTimer", GetTimer, 0);
    duk_push_object(ctx);
    PutFunction(ctx, -1, "call", ExternalCall, DUK_VARARGS);
    duk_push_true(ctx);
    duk_put_prop_string(ctx, -2, "available");
    duk_put_prop_string(ctx, -2, "ExternalInterface");
    // Has to exist before the prelude runs, which adds addListener, removeListener and _dispatch
    // to this object.
    duk_push_object(ctx);
    PutFunction(ctx, -1, "setFocus", SetFocus, 1);
    PutFunction(ctx, -1, "getFocus", GetFocus, 0);
    duk_put_prop_string(ctx, -2, "Selection");
    duk_push_global_object(ctx);
    duk_put_prop_string(ctx, -2, "_global");
    duk_pop(ctx);

    // Runs without a TimedCall, so with no time limit, and a failure goes to stderr and not to the
    // view. The one value left, result or error, is popped either way.
    if (duk_peval_string(ctx, Prelude) != 0) {
        std::fprintf(stderr, "movie script engine: prelude failed: %s\n", duk_safe_to_string(ctx, -1));
    }
    duk_pop(ctx);
}

ScriptContext::~ScriptContext()
{
    duk_destroy_heap(m_ctx);
}

ScriptContext* ScriptContext::FromContext(duk_context* ctx)
{
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, ContextKey);
    auto* context = static_cast<ScriptContext*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return context;
}

bool ScriptContext::HasRunOutOfTime()
{
    if (m_callDepth == 0) {
        return false;
    }
    // Once set, the flag stays until the outermost TimedCall ends, so a script that catches the
    // timeout error does not get to carry on: the next check still answers true.
    if (!m_timedOut && std::chrono::steady_clock::now() >= m_deadline) {
        m_timedOut = true;
    }
    return m_timedOut;
}

std::string ScriptContext::GetPath(const DisplayObject& object)
{
    // The path is built by recursion up to the root: a clip title inside menu gives
    // "_root.menu.title". The root's own name is not used.
    if (!object.parent) {
        return "_root";
    }
    return GetPath(*object.parent) + "." + object.name;
}

DisplayObject* ScriptContext::FindDisplayObject(const std::uint64_t serial)
{
    DisplayObject* object = nullptr;
    const duk_idx_t top = duk_get_top(m_ctx);
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, "display");
    // Detached objects are no longer in the table and give null. A failed lookup pushes undefined,
    // so the stack is set back by height in both cases.
    if (duk_get_prop_index(m_ctx, -1, static_cast<duk_uarridx_t>(serial))) {
        object = GetDisplayObject(-1);
    }
    duk_set_top(m_ctx, top);
    return object;
}

// Runs the body under duk_safe_call, so an error thrown in it ends there instead of reaching the
// fatal handler; false means it threw or was stopped. The value stack is cut back to its old
// height in both cases, so the body may leave things on it but has to pass results out through
// captured variables.
bool ScriptContext::Protected(const std::function<void()>& body, const std::string_view what,
                              const DisplayObject* const owner)
{
    // Declared first so that its destructor, and with it the timeout report, runs after the stack
    // has been restored.
    const TimedCall call(*this, what, owner);
    const duk_idx_t top = duk_get_top(m_ctx);
    const duk_int_t result = duk_safe_call(m_ctx, SafeTrampoline, const_cast<std::function<void()>*>(&body), 0, 1);
    // A stopped call is reported once, when it has unwound.
    if (result != DUK_EXEC_SUCCESS && !m_timedOut) {
        // Scripts can throw plain values as well as Error objects; only the latter have a stack to
        // report.
        if (duk_is_error(m_ctx, -1)) {
            duk_get_prop_string(m_ctx, -1, "stack");
            m_lastError = duk_safe_to_string(m_ctx, -1);
            duk_pop(m_ctx);
        } else {
            m_lastError = duk_safe_to_string(m_ctx, -1);
        }
        m_view->ReportScriptError(m_lastError);
    }
    duk_set_top(m_ctx, top);
    return result == DUK_EXEC_SUCCESS;
}

void ScriptContext::Push(const Value& value)
{
    switch (value.m_type) {
    case ValueType::Undefined: duk_push_undefined(m_ctx); return;
    case ValueType::Null: duk_push_null(m_ctx); return;
    case ValueType::Boolean: duk_push_boolean(m_ctx, value.m_bool); return;
    case ValueType::Number: duk_push_number(m_ctx, value.m_number); return;
    case ValueType::String:
    case ValueType::WideString: duk_push_lstring(m_ctx, value.m_string.data(), value.m_string.size()); return;
    default: break;
    }
    // An id means something only in the table of the context that made it. A reference from
    // another context, or one whose context has gone, is pushed as undefined.
    if (!value.m_object || value.m_object->Lock().get() != this) {
        duk_push_undefined(m_ctx);
        return;
    }
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, "refs");
    duk_get_prop_index(m_ctx, -1, value.m_object->GetId());
    duk_remove(m_ctx, -2);
    duk_remove(m_ctx, -2);
}

// Leaves the stack as it was. Plain values are copied; an object, function or array is stored
// under a new id in "refs", so it stays alive while C++ holds the reference even if the script
// lets it go. Reading the same object twice gives two ids. Undefined and the types without a case
// come back as a default Value.
Value ScriptContext::Read(int index)
{
    Value value;
    switch (duk_get_type(m_ctx, index)) {
    case DUK_TYPE_NULL: value.m_type = ValueType::Null; return value;
    case DUK_TYPE_BOOLEAN: value.m_type = ValueType::Boolean; value.m_bool = duk_get_boolean(m_ctx, index) != 0; return value;
    case DUK_TYPE_NUMBER: value.m_type = ValueType::Number; value.m_number = duk_get_number(m_ctx, index); return value;
    case DUK_TYPE_STRING: {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(m_ctx, index, &length);
        value.m_type = ValueType::String;
        value.m_string.assign(text, length);
        return value;
    }
    case DUK_TYPE_OBJECT: break;
    default: return value;
    }
    // The pushes below shift negative indices, so the index is made absolute first: -1 with three
    // values on the stack becomes 2.
    const duk_idx_t absolute = duk_normalize_index(m_ctx, index);
    if (duk_is_array(m_ctx, absolute)) {
        value.m_type = ValueType::Array;
    } else if (duk_has_prop_string(m_ctx, absolute, NativeKey)) {
        // The hidden key stays on a detached clip with a null pointer, so such a clip is still
        // read as a display object.
        value.m_type = ValueType::DisplayObject;
    } else {
        value.m_type = ValueType::Object;
    }
    const std::uint32_t id = m_nextReference++;
    if (m_nextReference == 0) {
        m_nextReference = 1;
    }
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, "refs");
    duk_dup(m_ctx, absolute);
    duk_put_prop_index(m_ctx, -2, id);
    duk_pop_2(m_ctx);
    // weak_from_this needs the context to be held by a shared_ptr. The weak pointer lets a Value
    // outlive the context without keeping the heap alive.
    value.m_object = std::make_shared<ObjectReference>(weak_from_this(), id);
    return value;
}

void ScriptContext::ReleaseReference(std::uint32_t id)
{
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, "refs");
    duk_del_prop_index(m_ctx, -1, id);
    duk_pop_2(m_ctx);
}

DisplayObject* ScriptContext::GetDisplayObject(int index)
{
    if (!duk_is_object(m_ctx, index)) {
        return nullptr;
    }
    duk_get_prop_string(m_ctx, index, NativeKey);
    auto* object = static_cast<DisplayObject*>(duk_get_pointer(m_ctx, -1));
    duk_pop(m_ctx);
    return object;
}

// The raw heap pointer is good from CreateDisplayScriptObject until DetachDisplayScriptObject,
// because the "display" table keeps the object reachable in between.
void ScriptContext::PushDisplayObject(const DisplayObject& object)
{
    duk_push_heapptr(m_ctx, object.scriptObject);
}

// The serial and the parent have to be set before this call: the first is the key in "display",
// the second decides where the object is named. The address of the DisplayObject goes into the
// script object, so it must not move until it is detached.
void ScriptContext::CreateDisplayScriptObject(DisplayObject& object)
{
    duk_context* ctx = m_ctx;
    duk_push_object(ctx);
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "proto");
    duk_set_prototype(ctx, -3);
    duk_get_prop_string(ctx, -1, "display");
    duk_dup(ctx, -3);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(object.serial));
    duk_pop_2(ctx);
    duk_push_pointer(ctx, &object);
    duk_put_prop_string(ctx, -2, NativeKey);
    object.scriptObject = duk_get_heapptr(ctx, -1);
    duk_pop(ctx);
    // Comes last, since NameInParent gives up while scriptObject is null.
    NameInParent(object);
}

// A script may have frozen or sealed the objects involved, so every change to them runs protected.
void ScriptContext::NameInParent(const DisplayObject& object)
{
    if (!object.parent || !object.parent->scriptObject || object.name.empty() || !object.scriptObject) {
        return;
    }
    Protected([&] {
        duk_push_heapptr(m_ctx, object.parent->scriptObject);
        duk_push_lstring(m_ctx, object.name.data(), object.name.size());
        duk_push_heapptr(m_ctx, object.scriptObject);
        // Defines the member instead of assigning it: a child named text would otherwise run the
        // prototype's text setter on its parent. The flags replace an existing member and get past
        // a frozen parent.
        duk_def_prop(m_ctx, -3,
                     DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                         DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
    });
}

void ScriptContext::DetachName(const DisplayObject& object)
{
    if (!object.parent || !object.parent->scriptObject || object.name.empty() || !object.scriptObject) {
        return;
    }
    Protected([&] {
        duk_push_heapptr(m_ctx, object.parent->scriptObject);
        duk_get_prop_lstring(m_ctx, -1, object.name.data(), object.name.size());
        duk_push_heapptr(m_ctx, object.scriptObject);
        // The name may meanwhile belong to another clip or to a value the script put there; that
        // member stays.
        if (duk_strict_equals(m_ctx, -1, -2)) {
            duk_del_prop_lstring(m_ctx, -3, object.name.data(), object.name.size());
        }
    });
}

// The order matters. DetachName compares against scriptObject and so runs while it is still set.
// Then the hidden pointer is cleared, which cuts off scripts that still hold the object, the table
// lets go of it, and scriptObject is reset last. A second call does nothing.
void ScriptContext::DetachDisplayScriptObject(DisplayObject& object)
{
    if (!object.scriptObject) {
        return;
    }
    DetachName(object);
    void* const scriptObject = object.scriptObject;
    Protected([&] {
        duk_push_heapptr(m_ctx, scriptObject);
        duk_push_string(m_ctx, NativeKey);
        duk_push_pointer(m_ctx, nullptr);
        duk_def_prop(m_ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
    });
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, "display");
    duk_del_prop_index(m_ctx, -1, static_cast<duk_uarridx_t>(object.serial));
    duk_pop_2(m_ctx);
    object.scriptObject = nullptr;
}

// DetachName works with the old name and NameInParent with the new one, so the assignment has to
// sit between them.
void ScriptContext::RenameDisplayScriptObject(DisplayObject& object, const std::string& newName)
{
    DetachName(object);
    object.name = newName;
    NameInParent(object);
}

// On true one value is left on the stack, on false none. "_root.menu.title" pushes the title; with
// ownerOnly it pushes menu and puts "title" in lastSegment, which then must not be null. Getters
// along the path can run and throw, so the caller needs a protected call around it.
bool ScriptContext::PushPath(std::string_view path, bool ownerOnly, std::string* lastSegment)
{
    duk_context* ctx = m_ctx;
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // The comparison includes the end, so an empty path or a trailing dot yields an empty segment,
    // which is refused below just like "a..b".
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        if (dot == std::string_view::npos) {
            dot = path.size();
        }
        segments.push_back(path.substr(start, dot - start));
        start = dot + 1;
    }
    for (const std::string_view segment : segments) {
        if (segment.empty()) {
            return false;
        }
    }
    std::size_t first = 0;
    if (segments[0] == "_root" || segments[0] == "_level0") {
        duk_push_heapptr(ctx, m_view->GetRootObject()->scriptObject);
        first = 1;
    } else if (segments[0] == "_global") {
        duk_push_global_object(ctx);
        first = 1;
    } else {
        // A bare name is a member of _root when it has one, else a global.
        duk_push_heapptr(ctx, m_view->GetRootObject()->scriptObject);
        duk_push_lstring(ctx, segments[0].data(), segments[0].size());
        // The key is taken off by the test. first stays 0 here, so the loop below looks the name
        // up in whichever object was kept.
        if (!duk_has_prop(ctx, -2)) {
            duk_pop(ctx);
            duk_push_global_object(ctx);
        }
    }
    const std::size_t end = ownerOnly ? segments.size() - 1 : segments.size();
    if (ownerOnly) {
        // A lone "_root" has no member left to name: first is 1 and end is 0.
        if (first > end) {
            duk_pop(ctx);
            return false;
        }
        *lastSegment = std::string(segments.back());
    }
    for (std::size_t i = first; i < end; ++i) {
        if (!duk_is_object(ctx, -1)) {
            duk_pop(ctx);
            return false;
        }
        // Testing for the member before reading it tells one that holds undefined, which resolves,
        // from one that is missing.
        duk_push_lstring(ctx, segments[i].data(), segments[i].size());
        if (!duk_has_prop(ctx, -2)) { // the key is popped
            duk_pop(ctx);
            return false;
        }
        duk_get_prop_lstring(ctx, -1, segments[i].data(), segments[i].size());
        duk_remove(ctx, -2);
    }
    if (ownerOnly && !duk_is_object(ctx, -1)) {
        duk_pop(ctx);
        return false;
    }
    return true;
}

// Looks along the prototype chain too, so gotoAndPlay counts as present on a clip. The lookup can
// run a script getter, which is why it is protected and timed.
bool ScriptContext::HasFunction(const DisplayObject& object, const char* method)
{
    if (!object.scriptObject) {
        return false;
    }
    bool found = false;
    Protected(
        [&] {
            duk_push_heapptr(m_ctx, object.scriptObject);
            duk_get_prop_string(m_ctx, -1, method);
            found = duk_is_function(m_ctx, -1) != 0;
        },
        method, &object);
    return found;
}

bool ScriptContext::CallHandler(const DisplayObject& object, const char* method, const Value* args, std::uint32_t count)
{
    if (!object.scriptObject) {
        return false;
    }
    bool called = false;
    void* target = object.scriptObject;
    Protected(
        [&] {
            duk_push_heapptr(m_ctx, target);
            duk_get_prop_string(m_ctx, -1, method);
            if (!duk_is_function(m_ctx, -1)) {
                return;
            }
            duk_dup(m_ctx, -2);
            for (std::uint32_t i = 0; i < count; ++i) {
                Push(args[i]);
            }
            // Set before the call, so a handler that throws or is stopped still counts as called.
            called = true;
            duk_call_method(m_ctx, static_cast<duk_idx_t>(count));
        },
        method, &object);
    return called;
}

// Expects the owner and above it the value, and takes both off the stack. A setter may throw, so
// it belongs in a protected call.
void ScriptContext::PutMember(const std::string& member)
{
    duk_put_prop_lstring(m_ctx, -2, member.data(), member.size());
    duk_pop(m_ctx);
}

// Expects the owner on top and removes it whether or not there is a function to call. The call
// itself is unprotected: an error passes through to the caller's protected call, and the result
// then keeps its old value.
bool ScriptContext::CallMember(const std::string& member, const Value* args, std::uint32_t count, Value* result)
{
    duk_get_prop_lstring(m_ctx, -1, member.data(), member.size());
    if (!duk_is_function(m_ctx, -1)) {
        duk_pop_2(m_ctx);
        return false;
    }
    duk_dup(m_ctx, -2);
    for (std::uint32_t i = 0; i < count; ++i) {
        Push(args[i]);
    }
    duk_call_method(m_ctx, static_cast<duk_idx_t>(count));
    if (result) {
        *result = Read(-1);
    }
    duk_pop_2(m_ctx);
    return true;
}

Value ScriptContext::NewObject(bool array)
{
    if (array) {
        duk_push_array(m_ctx);
    } else {
        duk_push_object(m_ctx);
    }
    // Read stores the new object in "refs", which keeps it alive after the pop.
    Value value = Read(-1);
    duk_pop(m_ctx);
    return value;
}

// Leaves the function on the stack. The id travels as a double, exact up to 2^53, and
// NativeFunction reads both hidden values back. The user data pointer is passed on and not owned.
void ScriptContext::PushNativeFunction(std::uint64_t handlerId, void* userData)
{
    duk_push_c_function(m_ctx, NativeFunction, DUK_VARARGS);
    duk_push_number(m_ctx, static_cast<double>(handlerId));
    duk_put_prop_string(m_ctx, -2, DUK_HIDDEN_SYMBOL("handler"));
    duk_push_pointer(m_ctx, userData);
    duk_put_prop_string(m_ctx, -2, DUK_HIDDEN_SYMBOL("userData"));
}

bool ScriptContext::RunGlobal(const std::string& source, const char* fileName, const std::string_view what)
{
    const TimedCall call(*this, what.empty() ? std::string_view("the movie's script") : what, nullptr);
    duk_push_string(m_ctx, fileName);
    // Success and failure both leave one value, a result or an error, so one pop fits either path.
    // With no flags the source is compiled as global code, and its var declarations become global
    // variables.
    if (duk_pcompile_lstring_filename(m_ctx, 0, source.data(), source.size()) != 0 ||
        duk_pcall(m_ctx, 0) != DUK_EXEC_SUCCESS) {
        // A stopped script is reported by the TimedCall destructor, so it is left out here.
        if (!m_timedOut) {
            m_lastError = duk_safe_to_string(m_ctx, -1);
            m_view->ReportScriptError(m_lastError);
        }
        duk_pop(m_ctx);
        return false;
    }
    duk_pop(m_ctx);
    return true;
}

bool ScriptContext::RunAction(const std::string& source, const DisplayObject& object)
{
    const TimedCall call(*this, {}, &object, object.currentFrame);
    duk_context* ctx = m_ctx;
    char key[32];
    // The compiled function is cached under the address of the source string. The string has to
    // stay at that address, unchanged, while the context lives, or a later action would run the
    // wrong function.
    std::snprintf(key, sizeof(key), "%p", static_cast<const void*>(&source));
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "actions");
    duk_get_prop_string(ctx, -1, key);
    if (!duk_is_function(ctx, -1)) {
        duk_pop(ctx);
        // The wrapper makes var declarations local to one run and lets the clip be "this". The
        // line break before the closing brace keeps a // comment at the end of the source from
        // swallowing it.
        const std::string wrapped = "(function () {\n" + source + "\n})";
        duk_push_string(ctx, "frame action");
        if (duk_pcompile_lstring_filename(ctx, DUK_COMPILE_EVAL, wrapped.data(), wrapped.size()) != 0 ||
            duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
            m_lastError = duk_safe_to_string(ctx, -1);
            duk_pop_3(ctx);
            m_view->ReportScriptError(m_lastError);
            return false;
        }
        duk_dup(ctx, -1);
        duk_put_prop_string(ctx, -3, key);
    }
    duk_push_heapptr(ctx, object.scriptObject);
    const bool ok = duk_pcall_method(ctx, 0) == DUK_EXEC_SUCCESS;
    if (!ok && !m_timedOut) {
        m_lastError = duk_safe_to_string(ctx, -1);
        m_view->ReportScriptError(m_lastError);
    }
    duk_pop_3(ctx);
    return ok;
}

// True when a listener had a function for the event. False also when one of them throws, since the
// result is set after the dispatch returns.
bool ScriptContext::DispatchKey(bool down, std::uint32_t code, std::uint32_t ascii)
{
    bool handled = false;
    Protected(
        [&] {
            duk_get_global_string(m_ctx, "Key");
            duk_push_string(m_ctx, "_dispatch");
            duk_push_string(m_ctx, down ? "onKeyDown" : "onKeyUp");
            duk_push_number(m_ctx, code);
            duk_push_number(m_ctx, ascii);
            duk_call_prop(m_ctx, -5, 3);
            handled = duk_to_boolean(m_ctx, -1) != 0;
        },
        down ? "the key listeners' onKeyDown" : "the key listeners' onKeyUp");
    return handled;
}

// Warns once for a display object and member name; other objects share the null entry and so warn
// once per name. After 1000 warnings one closing message is given, which takes the counter to
// 1001, and later misses stay silent.
void ScriptContext::ReportMissedMember(const int index, const std::string_view member)
{
    const auto isReported = [&](const void* key) {
        const auto found = m_missedMembers.find(key);
        return found != m_missedMembers.end() &&
               std::find(found->second.begin(), found->second.end(), member) != found->second.end();
    };
    // A display object's repeated miss is a comparison with the last one, else the one hash lookup.
    const void* const heapObject = duk_get_heapptr(m_ctx, index);
    if (heapObject == m_lastMissedObject && member == m_lastMissedMember) {
        return;
    }
    if (isReported(heapObject)) {
        m_lastMissedObject = heapObject;
        m_lastMissedMember.assign(member);
        return;
    }
    DisplayObject* const object = GetDisplayObject(index);
    if (!object && isReported(nullptr)) {
        return;
    }
    if (m_missedMemberCount > MaxMissedMembersReported) {
        return;
    }
    if (++m_missedMemberCount > MaxMissedMembersReported) {
        m_view->ReportWarning("more members are missing; they are not reported");
        return;
    }
    m_missedMembers[object ? heapObject : nullptr].emplace_back(member);
    const std::string owner = object ? GetPath(*object) : duk_is_array(m_ctx, index) ? "an array" : "an object";
    m_view->ReportWarning("'" + owner + "' has no member '" + std::string(member) + "'");
}

void ScriptContext::DispatchFocusChange(const DisplayObject* oldFocus, const DisplayObject* newFocus)
{
    Protected(
        [&] {
            duk_get_global_string(m_ctx, "Selection");
            duk_push_string(m_ctx, "_dispatch");
            for (const DisplayObject* object : {oldFocus, newFocus}) {
                // A side without focus, or whose script object is already detached, is passed as
                // null.
                if (object && object->scriptObject) {
                    duk_push_heapptr(m_ctx, object->scriptObject);
                } else {
                    duk_push_null(m_ctx);
                }
            }
            duk_call_prop(m_ctx, -4, 2);
        },
        "the focus listeners' onSetFocus");
}

bool ScriptContext::RefusesFocus(const DisplayObject& object)
{
    if (!object.scriptObject) {
        return false;
    }
    bool refused = false;
    Protected([&] {
        duk_push_heapptr(m_ctx, object.scriptObject);
        duk_get_prop_string(m_ctx, -1, "focusEnabled");
        // Refusal takes the boolean false itself: a missing focusEnabled, 0 or null does not
        // refuse, nor does a getter that throws.
        refused = duk_is_boolean(m_ctx, -1) && !duk_get_boolean(m_ctx, -1);
    });
    return refused;
}

// Forgets the keys held down: isDown is false for them afterwards, and the next key-down counts as
// a first press and not as a repeat.
void ScriptContext::ResetKeys()
{
    Protected([&] {
        duk_get_global_string(m_ctx, "Key");
        duk_push_string(m_ctx, "_reset");
        duk_call_prop(m_ctx, -2, 0);
    });
}

// Needs a display object that already has its script object. The global keeps that script object
// alive after the clip is detached, but its hidden pointer is null by then.
void ScriptContext::SetGlobalObject(const char* name, const DisplayObject& object)
{
    duk_push_global_object(m_ctx);
    duk_push_heapptr(m_ctx, object.scriptObject);
    duk_put_prop_string(m_ctx, -2, name);
    duk_pop(m_ctx);
}

// Members are assigned, not defined, so setters run: an init object with _x: 10 moves the clip.
// Own enumerable members are taken, and an error in a setter ends the copying there.
void ScriptContext::CopyMembers(const Value& from, const DisplayObject& to)
{
    Protected([&] {
        Push(from);
        if (!duk_is_object(m_ctx, -1)) {
            return;
        }
        duk_push_heapptr(m_ctx, to.scriptObject);
        duk_enum(m_ctx, -2, DUK_ENUM_OWN_PROPERTIES_ONLY);
        // Key and value are pushed above the enumerator, which puts the target at -4. duk_put_prop
        // takes both off; the other branch has to pop them itself.
        while (duk_next(m_ctx, -1, 1)) {
            // Child clips stay with their own clip; everything else is copied.
            if (!(duk_is_object(m_ctx, -1) && duk_has_prop_string(m_ctx, -1, NativeKey))) {
                duk_put_prop(m_ctx, -4);
            } else {
                duk_pop_2(m_ctx);
            }
        }
    });
}

} // namespace Kestrum::Movie
