#pragma once

#include "platform/flash/Value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct duk_hthread;

namespace Kestrum::Movie {

class DisplayObject;
class MovieView;

// Keeps one script object alive for a Value; the entry goes when the last Value referring to it does.
class ObjectReference {
public:
    ObjectReference(std::weak_ptr<ScriptContext> context, std::uint32_t id) : m_context(std::move(context)), m_id(id) {}
    ~ObjectReference();
    std::shared_ptr<ScriptContext> Lock() const { return m_context.lock(); }
    std::uint32_t GetId() const { return m_id; }

private:
    std::weak_ptr<ScriptContext> m_context;
    std::uint32_t m_id;
};

// A view's script engine (Duktape) and the glue between its values and the runtime's.
class ScriptContext : public std::enable_shared_from_this<ScriptContext> {
public:
    explicit ScriptContext(MovieView* view);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    duk_hthread* GetContext() const { return m_ctx; }
    MovieView* GetView() const { return m_view; }

    // Runs body inside a protected call (a script error becomes false and is reported to the view). Every call
    // into the script runs under the view's time limit, counted from the outermost one: past it the script is
    // stopped and one message names the movie and what the outermost call ran: what, as a member of owner
    // when one is given. what must stay valid during the call.
    bool Protected(const std::function<void()>& body, std::string_view what = {}, const DisplayObject* owner = nullptr);
    void Push(const Value& value);
    Value Read(int index);
    void ReleaseReference(std::uint32_t id);

    // The display object a script object stands for (null for other values and removed objects).
    DisplayObject* GetDisplayObject(int index);
    void PushDisplayObject(const DisplayObject& object);
    // Pushes the value at a dotted path; false (nothing pushed) when it does not resolve. Must run protected.
    bool PushPath(std::string_view path, bool ownerOnly, std::string* lastSegment);
    // Calls a method of a display object's script object when it is a function; false otherwise.
    bool CallHandler(const DisplayObject& object, const char* method, const Value* args = nullptr,
                     std::uint32_t count = 0);
    bool HasFunction(const DisplayObject& object, const char* method);
    std::string LastError() const { return m_lastError; }

    // The display tree's side: each display object's script object, named in its parent's.
    void CreateDisplayScriptObject(DisplayObject& object);
    void DetachDisplayScriptObject(DisplayObject& object);
    void RenameDisplayScriptObject(DisplayObject& object, const std::string& newName);
    void SetGlobalObject(const char* name, const DisplayObject& object);
    // Copies an object's own members to a display object's script object, leaving out display objects.
    void CopyMembers(const Value& from, const DisplayObject& to);
    // With the owner object on top: sets its member to the value above it / calls its method (both popped).
    void PutMember(const std::string& member);
    bool CallMember(const std::string& member, const Value* args, std::uint32_t count, Value* result);
    Value NewObject(bool array);
    void PushNativeFunction(std::uint64_t handlerId, void* userData);
    // The movie's script as global code, and a frame action with its clip as "this".
    // what names the script in a timeout message ("the movie's script" unless given).
    bool RunGlobal(const std::string& source, const char* fileName, std::string_view what = {});
    bool RunAction(const std::string& source, const DisplayObject& object);
    // Key listeners (Key.addListener); true when one had a handler.
    bool DispatchKey(bool down, std::uint32_t code, std::uint32_t ascii);
    void ResetKeys();
    // Tells the focus listeners (Selection.addListener) of a focus change.
    void DispatchFocusChange(const DisplayObject* oldFocus, const DisplayObject* newFocus);
    // An object whose "focusEnabled" is false hands a mouse press's focus to its parent.
    bool RefusesFocus(const DisplayObject& object);

    // Set while a view stands (for the functions the script calls).
    static ScriptContext* FromContext(duk_hthread* ctx);
    // Asked by the script engine while it runs: true from the moment the call in progress is past its time
    // limit until that call has returned.
    bool HasRunOutOfTime();
    // "_root.menu.ok", for messages.
    static std::string GetPath(const DisplayObject& object);
    // Logs that the object at the index lacks the member, the first time for that display object and name (for
    // other objects, the first time for that name).
    void ReportMissedMember(int index, std::string_view member);
    // The display object with that serial while it is in the tree; null otherwise.
    DisplayObject* FindDisplayObject(std::uint64_t serial);

private:
    friend class Value;
    class TimedCall;

    void NameInParent(const DisplayObject& object);
    void DetachName(const DisplayObject& object);

    duk_hthread* m_ctx = nullptr;
    MovieView* m_view;
    std::uint32_t m_nextReference = 1;
    std::string m_lastError;
    std::uint32_t m_callDepth = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::uint32_t m_timeLimitMilliseconds = 0;
    bool m_timedOut = false;
    std::string_view m_callName;
    std::uint32_t m_callActionFrame = 0;
    std::uint64_t m_callOwnerSerial = 0;
    // Members reported missing, by the display object's script object (null for other objects).
    std::unordered_map<const void*, std::vector<std::string>> m_missedMembers;
    std::size_t m_missedMemberCount = 0;
    const void* m_lastMissedObject = nullptr;
    std::string m_lastMissedMember;
};

} // namespace Kestrum::Movie
