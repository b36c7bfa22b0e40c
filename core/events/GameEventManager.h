#pragma once

#include "core/containers/Delegate.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace Kestrum {

class HString;

// The code of an event argument type. Events declare their arguments by these codes, and only callbacks
// and triggers whose argument types have the same codes take part. Every type used as an event argument
// needs its own code, given once next to the type with KESTRUM_EVENT_ARGUMENT_TYPE; a type without one
// does not compile as an event argument.
template <typename T>
struct EventArgumentType;

} // namespace Kestrum

// At global scope: KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::InputDevice*, 75);
#define KESTRUM_EVENT_ARGUMENT_TYPE(ArgumentType, TypeCode)                                                        \
    template <>                                                                                                    \
    struct Kestrum::EventArgumentType<ArgumentType> {                                                              \
        static constexpr std::int32_t Code = TypeCode;                                                             \
    }

KESTRUM_EVENT_ARGUMENT_TYPE(char, 1);
KESTRUM_EVENT_ARGUMENT_TYPE(signed char, 3);
KESTRUM_EVENT_ARGUMENT_TYPE(unsigned char, 5);
KESTRUM_EVENT_ARGUMENT_TYPE(short, 7);
KESTRUM_EVENT_ARGUMENT_TYPE(int, 9);
KESTRUM_EVENT_ARGUMENT_TYPE(unsigned int, 11);
KESTRUM_EVENT_ARGUMENT_TYPE(long, 13);
KESTRUM_EVENT_ARGUMENT_TYPE(unsigned long, 15);
KESTRUM_EVENT_ARGUMENT_TYPE(long long, 17);
KESTRUM_EVENT_ARGUMENT_TYPE(unsigned long long, 19);
KESTRUM_EVENT_ARGUMENT_TYPE(double, 21);
KESTRUM_EVENT_ARGUMENT_TYPE(char*, 23);
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::String, 25);
KESTRUM_EVENT_ARGUMENT_TYPE(unsigned short, 27);
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::HString, 29);
KESTRUM_EVENT_ARGUMENT_TYPE(void*, 31);
KESTRUM_EVENT_ARGUMENT_TYPE(bool, 57);
KESTRUM_EVENT_ARGUMENT_TYPE(float, 63);

namespace Kestrum {

// An argument type as events see it: without reference and cv-qualifiers, and a pointer to const the same
// as a pointer to mutable.
template <typename T>
using EventArgument = std::conditional_t<std::is_pointer_v<std::remove_cvref_t<T>>,
                                         std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<T>>>*,
                                         std::remove_cvref_t<T>>;

template <typename T>
inline constexpr std::int32_t EventArgumentCode = EventArgumentType<EventArgument<T>>::Code;

// The engine's table of named events. Each of its 1,024 entries is free, a placeholder (callbacks added by
// name before the event was registered; disabled) or a registered event with up to eight argument type
// codes. Callbacks take part only when their argument codes equal the event's, and run in the order they
// were added, on the thread that triggers. The manager takes no locks: use it from the main thread.
// An event id is the index of its entry; -1 is none. Ids outside the table are ignored everywhere.
class GameEventManager {
public:
    static constexpr std::int32_t MaxEvents = 1024;
    static constexpr std::int32_t MaxArguments = 8;
    static constexpr std::int32_t InvalidEventId = -1;

    enum EntryState : std::int32_t {
        Free = 0,
        Placeholder = 1,
        Registered = 2,
    };

    // A callback with its arguments erased: it receives the addresses of the trigger's arguments.
    using Callback = Delegate<void(void* const* arguments)>;
    using FunctionCallback = void (*)();

    // A callback with the argument codes of its own parameters.
    struct EventCallback {
        Callback callback;
        std::int32_t argumentCount = 0;
        std::int32_t argumentTypes[MaxArguments] = {};

        // The same callback, whatever its codes.
        bool operator==(const EventCallback& other) const { return callback == other.callback; }
    };
    using CallbackList = Vector<EventCallback, MemoryBudgets::TBDContainer>;

    struct EventEntry {
        std::int32_t state = Free;
        bool enabled = false;
        String name;
        std::int32_t argumentCount = -1;
        std::int32_t argumentTypes[MaxArguments] = {};
        CallbackList callbacks;
        // Holders of the event by name (AcquireEventName), and whether the event came into being through
        // them rather than being registered outright.
        std::int32_t nameUses = 0;
        bool heldByNamesOnly = false;
    };

    // The process-wide manager: Create makes and initialises it (false when it already exists),
    // Destroy clears and deletes it. GetInstance is null before Create and after Destroy.
    static bool Create();
    static void Destroy();
    static GameEventManager* GetInstance();

    GameEventManager() = default;
    GameEventManager(const GameEventManager&) = delete;
    GameEventManager& operator=(const GameEventManager&) = delete;

    // Every entry free, disabled, without arguments (-1) and without callbacks.
    void Initialize();

    // Registers name with argumentCount arguments of the given type codes, reusing the entry that already
    // holds the name (a placeholder becomes the event, keeping its callbacks; a registered event takes the
    // new signature and is enabled again). Else takes the lowest free entry. -1 when the table is full or
    // argumentCount is outside 0 to 8. Under a new signature the entry keeps each callback that still fits
    // it (one without parameters, or one whose codes equal the new ones) and drops the others, which would
    // be handed arguments of other types.
    std::int32_t RegisterEvent(const String& name, std::int32_t argumentCount, std::int32_t type1 = 0,
                               std::int32_t type2 = 0, std::int32_t type3 = 0, std::int32_t type4 = 0,
                               std::int32_t type5 = 0, std::int32_t type6 = 0, std::int32_t type7 = 0,
                               std::int32_t type8 = 0);
    std::int32_t RegisterEvent(const String& name);
    // Registers name with the codes of the argument types: RegisterTypedEvent<InputDevice*, float>("...").
    template <typename... Args>
    std::int32_t RegisterTypedEvent(const String& name);
    // Frees the entry and removes its callbacks; the name text stays in the entry.
    void UnregisterEvent(std::int32_t id);

    // Holding events by name, as level components do: AcquireEventName registers the name (without
    // arguments) when the table does not hold it as an event yet and counts one more use of it; -1 when
    // the table is full. ReleaseEventName counts one use less; an event that came into being through its
    // holders is unregistered once the last of them releases it and no callback is left on it, so the
    // names of unloaded levels do not fill the table. Events registered outright stay.
    std::int32_t AcquireEventName(const String& name);
    void ReleaseEventName(const String& name);
    // The same for an id already found; an id outside the table is ignored.
    void ReleaseEventName(std::int32_t id);
    std::int32_t GetNameUseCount(std::int32_t id) const;

    // The lowest id of a placeholder or registered entry whose name equals (or contains) the text; -1.
    std::int32_t FindEvent(const String& name) const;
    std::int32_t FindEventContaining(const String& text) const;
    bool IsEventRegistered(std::int32_t id) const;
    bool IsEventNameRegistered(const String& name) const;

    void SetEventEnabled(std::int32_t id, bool enabled);
    bool IsEventEnabled(std::int32_t id) const;
    // "<Unregistered Event>" for a free entry.
    String GetEventName(std::int32_t id) const;
    std::int32_t GetArgumentCount(std::int32_t id) const;
    const EventEntry* GetEntry(std::int32_t id) const;

    // Each Add... is true when the callback was added: only to an event whose argument codes equal the
    // callback's parameters (none, for the forms without parameters). Each Remove... removes the first
    // callback of the same object and function.
    template <typename... Params>
    bool AddFunctionCallback(std::int32_t id, void (*function)(Params...));
    template <typename... Params>
    void RemoveFunctionCallback(std::int32_t id, void (*function)(Params...));

    // By name, for events without arguments: an unknown name gets a placeholder entry that holds the callback
    // until the event is registered. False when the event has arguments or the table is full.
    // RegisterComponentCallback with a method of parameters is the typed form: it joins only an entry of that
    // name whose argument count and codes equal the method's (RobotKilled(Robot*) joins "RobotKilled" only
    // while it takes one robot); an unknown name or a placeholder is not made to wait for it.
    bool AddCallback(const String& name, FunctionCallback function);
    template <typename Object, typename Method>
    bool RegisterComponentCallback(const String& name, Object* component, Method method);

    // Typed, by id: object->method receives the trigger's arguments.
    template <typename Object, typename Method>
    bool AddCallback(std::int32_t id, Object* object, Method method);
    // The typed form for a method of exactly one parameter (the engine's one-argument events, such as a
    // float tick).
    template <typename Object, typename Method>
    bool RegisterCallback(std::int32_t id, Object* object, Method method)
    {
        static_assert(SignatureOf<Method>::Type::count == 1, "RegisterCallback takes a method of one parameter");
        return AddCallback(id, object, method);
    }
    template <typename Object, typename Method>
    void RemoveCallback(std::int32_t id, Object* object, Method method);
    template <typename Object, typename Method>
    void UnregisterCallback(std::int32_t id, Object* object, Method method)
    {
        RemoveCallback(id, object, method);
    }

    // Calls every callback of an enabled event whose argument codes equal the arguments' types, in the
    // order they were added; nothing otherwise. A callback may add or remove callbacks while it runs:
    // a removed callback is not called any more, an added one is first called by the next trigger.
    void TriggerEvent(std::int32_t id);
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    void TriggerEvent(std::int32_t id, Args&&... args);

    // The log text naming every placeholder entry; empty when there is none.
    String ReportUnregisteredEvents() const;
    // Writes ReportUnregisteredEvents to stderr when it is not empty; the engine calls it at shutdown.
    void LogUnregisteredEvents() const;

private:
    template <typename Method>
    struct MemberFunction;
    template <typename Class, typename R, typename... Params>
    struct MemberFunction<R (Class::*)(Params...)> {
        using Target = Class;
        template <template <typename...> typename Apply>
        using WithParameters = Apply<Params...>;
    };
    template <typename Class, typename R, typename... Params>
    struct MemberFunction<R (Class::*)(Params...) const> {
        using Target = const Class;
        template <template <typename...> typename Apply>
        using WithParameters = Apply<Params...>;
    };

    template <typename... Params>
    struct Signature {
        static constexpr std::int32_t count = std::int32_t(sizeof...(Params));
        static constexpr std::int32_t codes[MaxArguments > count ? MaxArguments : count] = {EventArgumentCode<Params>...};
    };

    // Calls function with the arguments read back as Params.
    template <typename... Params, typename Function, std::size_t... Indices>
    static void CallWithArguments(Function&& function, void* const* arguments, std::index_sequence<Indices...>)
    {
        function(*static_cast<EventArgument<Params>*>(arguments[Indices])...);
    }

    template <typename... Params>
    static void InvokeFunction(void*, const DelegateFunction& function, void* const* arguments)
    {
        CallWithArguments<Params...>(function.As<void (*)(Params...)>(), arguments,
                                     std::index_sequence_for<Params...>());
    }

    template <typename Target, typename Method>
    struct MemberInvoker {
        template <typename... Params>
        struct With {
            static void Invoke(void* object, const DelegateFunction& function, void* const* arguments)
            {
                Target* const target = static_cast<Target*>(object);
                const Method method = function.As<Method>();
                CallWithArguments<Params...>([target, method](auto&... values) { (target->*method)(values...); },
                                             arguments, std::index_sequence_for<Params...>());
            }
        };
    };

    template <typename Object, typename Method>
    static Callback MakeMemberCallback(Object* object, Method method);
    template <typename... Params>
    static Callback MakeFunctionCallback(void (*function)(Params...));

    template <typename Method>
    struct SignatureOf {
        template <typename... Params>
        using Apply = Signature<Params...>;
        using Type = typename MemberFunction<Method>::template WithParameters<Apply>;
    };

    bool IsValidId(std::int32_t id) const { return id >= 0 && id < std::int32_t(m_entries.GetSize()); }
    bool HasSignature(std::int32_t id, std::int32_t count, const std::int32_t* codes) const;
    static bool CallbackFits(const EventCallback& callback, std::int32_t count, const std::int32_t* codes);
    void RemoveCallbacksThatDoNotFit(std::int32_t id, std::int32_t count, const std::int32_t* codes);
    std::int32_t RegisterEntry(const String& name, std::int32_t argumentCount, const std::int32_t* codes,
                               bool asPlaceholder);
    std::int32_t FindOrAddPlaceholder(const String& name);
    std::int32_t FindFreeEntry() const;
    bool HasBoundCallbacks(std::int32_t id) const;
    void ReportFullTable(const String& refusedName);
    bool AddCallbackWithSignature(std::int32_t id, std::int32_t count, const std::int32_t* codes,
                                  const Callback& callback);
    bool AddCallbackByName(const String& name, const Callback& callback);
    void RemoveFirstCallback(std::int32_t id, const Callback& callback);
    void RemoveCallbackAt(std::int32_t id, std::uint32_t index);
    void RemoveAllCallbacks(std::int32_t id);
    void InvokeCallbacks(std::int32_t id, void* const* arguments);
    void CompactCallbacksRemovedWhileTriggering();

    Vector<EventEntry, MemoryBudgets::TBDContainer> m_entries;
    // While callbacks run, removed ones are unbound in place and compacted after the outermost trigger,
    // so the running loop keeps its positions.
    std::int32_t m_triggerDepth = 0;
    // A full table is reported once, with the first name it refused.
    bool m_fullTableReported = false;
    Vector<std::int32_t, MemoryBudgets::TBDContainer> m_eventsWithRemovals;
};

template <typename... Args>
std::int32_t GameEventManager::RegisterTypedEvent(const String& name)
{
    static_assert(sizeof...(Args) <= MaxArguments, "an event has at most 8 arguments");
    using Types = Signature<Args...>;
    return RegisterEntry(name, Types::count, Types::codes, false);
}

template <typename... Params>
GameEventManager::Callback GameEventManager::MakeFunctionCallback(void (*function)(Params...))
{
    if (!function)
        return Callback();
    return Callback::FromInvoker(nullptr, DelegateFunction::Of(function), &InvokeFunction<Params...>);
}

template <typename Object, typename Method>
GameEventManager::Callback GameEventManager::MakeMemberCallback(Object* object, Method method)
{
    static_assert(std::is_member_function_pointer_v<Method>, "a callback is an object and one of its member functions");
    using Target = typename MemberFunction<Method>::Target;
    Target* const target = object;
    if (!target || !method)
        return Callback();
    using Invoker = typename MemberFunction<Method>::template WithParameters<MemberInvoker<Target, Method>::template With>;
    return Callback::FromInvoker(const_cast<std::remove_const_t<Target>*>(target), DelegateFunction::Of(method),
                                 &Invoker::Invoke);
}

template <typename... Params>
bool GameEventManager::AddFunctionCallback(std::int32_t id, void (*function)(Params...))
{
    static_assert(sizeof...(Params) <= MaxArguments, "an event has at most 8 arguments");
    using Types = Signature<Params...>;
    return AddCallbackWithSignature(id, Types::count, Types::codes, MakeFunctionCallback(function));
}

template <typename... Params>
void GameEventManager::RemoveFunctionCallback(std::int32_t id, void (*function)(Params...))
{
    RemoveFirstCallback(id, MakeFunctionCallback(function));
}

template <typename Object, typename Method>
bool GameEventManager::RegisterComponentCallback(const String& name, Object* component, Method method)
{
    using Types = typename SignatureOf<Method>::Type;
    static_assert(Types::count <= MaxArguments, "an event has at most 8 arguments");
    if constexpr (Types::count == 0)
        return AddCallbackByName(name, MakeMemberCallback(component, method));
    else
        return AddCallbackWithSignature(FindEvent(name), Types::count, Types::codes,
                                        MakeMemberCallback(component, method));
}

template <typename Object, typename Method>
bool GameEventManager::AddCallback(std::int32_t id, Object* object, Method method)
{
    using Types = typename SignatureOf<Method>::Type;
    static_assert(Types::count <= MaxArguments, "an event has at most 8 arguments");
    return AddCallbackWithSignature(id, Types::count, Types::codes, MakeMemberCallback(object, method));
}

template <typename Object, typename Method>
void GameEventManager::RemoveCallback(std::int32_t id, Object* object, Method method)
{
    RemoveFirstCallback(id, MakeMemberCallback(object, method));
}

template <typename... Args>
    requires(sizeof...(Args) > 0)
void GameEventManager::TriggerEvent(std::int32_t id, Args&&... args)
{
    static_assert(sizeof...(Args) <= MaxArguments, "an event has at most 8 arguments");
    using Types = Signature<Args...>;
    if (!HasSignature(id, Types::count, Types::codes) || !m_entries[std::uint32_t(id)].enabled)
        return;
    void* const arguments[] = {const_cast<void*>(static_cast<const void*>(std::addressof(args)))...};
    InvokeCallbacks(id, arguments);
}

} // namespace Kestrum
