/*
 * Keeps a fixed table of named events and calls the callbacks bound to an event when it is
 * triggered. Registering turns a name into the index of an entry; adding callbacks and triggering
 * then go through that index and compare argument counts and type codes first. A callback without
 * parameters may be added by name before its event exists, and a placeholder entry holds it until
 * then. Removal depends on triggering: m_triggerDepth tells whether callbacks are running, and
 * m_eventsWithRemovals lists the entries to compact once the outermost trigger ends.
 */
#include "core/events/GameEventManager.h"

#include "core/memory/MemoryManager.h"

#include <cstdio>
#include <new>

namespace Kestrum {

namespace {

GameEventManager* g_gameEventManager = nullptr;

const char* const UnregisteredEventName = "<Unregistered Event>";

} // namespace

bool GameEventManager::Create()
{
    if (g_gameEventManager)
        return false;
    g_gameEventManager = new (MemoryBudgets::TBD) GameEventManager();
    g_gameEventManager->Initialize();
    return true;
}

void GameEventManager::Destroy()
{
    GameEventManager* const manager = g_gameEventManager;
    if (!manager)
        return;
    // The global is cleared first, so code reached while the entries are torn down gets null from
    // GetInstance instead of a half-destroyed manager.
    g_gameEventManager = nullptr;
    manager->m_entries.Clear();
    manager->~GameEventManager();
    ::operator delete(manager, MemoryBudgets::TBD);
}

GameEventManager* GameEventManager::GetInstance()
{
    return g_gameEventManager;
}

// Sizes the table once. Nothing later grows it, so ids and references to entries stay good while
// events come and go. It must not run during a trigger, whose loop holds a reference into the
// table cleared here.
void GameEventManager::Initialize()
{
    m_entries.Clear();
    m_entries.Resize(MaxEvents);
    m_eventsWithRemovals.Clear();
    m_fullTableReported = false;
}

std::int32_t GameEventManager::RegisterEvent(const String& name, std::int32_t argumentCount, std::int32_t type1,
                                             std::int32_t type2, std::int32_t type3, std::int32_t type4,
                                             std::int32_t type5, std::int32_t type6, std::int32_t type7,
                                             std::int32_t type8)
{
    const std::int32_t codes[MaxArguments] = {type1, type2, type3, type4, type5, type6, type7, type8};
    return RegisterEntry(name, argumentCount, codes, false);
}

std::int32_t GameEventManager::RegisterEvent(const String& name)
{
    const std::int32_t codes[MaxArguments] = {};
    return RegisterEntry(name, 0, codes, false);
}

// Shared path of outright, typed and placeholder registration. A known name keeps its id, so ids
// already handed out stay valid when an event gets a new signature.
std::int32_t GameEventManager::RegisterEntry(const String& name, std::int32_t argumentCount, const std::int32_t* codes,
                                             bool asPlaceholder)
{
    if (argumentCount < 0 || argumentCount > MaxArguments)
        return InvalidEventId;
    std::int32_t id = FindEvent(name);
    const bool isNew = id == InvalidEventId;
    if (isNew)
        id = FindFreeEntry();
    if (id == InvalidEventId) {
        ReportFullTable(name);
        return InvalidEventId;
    }

    EventEntry& entry = m_entries[std::uint32_t(id)];
    // Callbacks are checked against the new codes, not the entry's old ones. If an event of (int,
    // float) becomes (int), a callback with codes 9 and 63 goes, while one without parameters
    // stays.
    RemoveCallbacksThatDoNotFit(id, argumentCount, codes);
    if (isNew) {
        entry.nameUses = 0;
        entry.heldByNamesOnly = false;
    } else if (!asPlaceholder) {
        // Registered outright: it stays whatever its holders by name do.
        entry.heldByNamesOnly = false;
    }

    entry.state = asPlaceholder ? Placeholder : Registered;
    entry.enabled = !asPlaceholder;
    entry.name = name;
    entry.argumentCount = argumentCount;
    // Codes past argumentCount are stored as 0: a count of 2 with codes 9, 63 and 11 keeps 9 and
    // 63 and drops the 11.
    for (std::int32_t index = 0; index < MaxArguments; ++index)
        entry.argumentTypes[index] = index < argumentCount ? codes[index] : 0;
    return id;
}

void GameEventManager::UnregisterEvent(std::int32_t id)
{
    if (!IsValidId(id))
        return;
    // During a trigger this only unbinds the callbacks, so the entry can be free, and even be
    // taken by another name, before its list is compacted.
    RemoveAllCallbacks(id);
    EventEntry& entry = m_entries[std::uint32_t(id)];
    entry.state = Free;
    entry.enabled = false;
    entry.nameUses = 0;
    entry.heldByNamesOnly = false;
    // A count of -1 matches no signature, so a stale id of a free entry can neither trigger nor
    // take callbacks.
    entry.argumentCount = -1;
    for (std::int32_t& code : entry.argumentTypes)
        code = 0;
}

std::int32_t GameEventManager::AcquireEventName(const String& name)
{
    std::int32_t id = FindEvent(name);
    // Remembered before registering, because afterwards a new name looks the same as one that was
    // a placeholder.
    const bool isNew = id == InvalidEventId;
    // A new name, or one that callbacks waited for: it becomes a real event.
    if (isNew || m_entries[std::uint32_t(id)].state == Placeholder) {
        id = RegisterEvent(name);
        if (id == InvalidEventId)
            return InvalidEventId;
        // Set after RegisterEvent, which clears the flag on a new entry. An event that began as a
        // placeholder keeps it false, so the last release does not unregister it.
        if (isNew)
            m_entries[std::uint32_t(id)].heldByNamesOnly = true;
    }
    ++m_entries[std::uint32_t(id)].nameUses;
    return id;
}

void GameEventManager::ReleaseEventName(const String& name)
{
    ReleaseEventName(FindEvent(name));
}

void GameEventManager::ReleaseEventName(const std::int32_t id)
{
    if (!IsValidId(id))
        return;
    EventEntry& entry = m_entries[std::uint32_t(id)];
    // Surplus releases stop here, so the count never drops below zero.
    if (entry.nameUses <= 0)
        return;
    --entry.nameUses;
    if (entry.nameUses == 0 && entry.heldByNamesOnly && !HasBoundCallbacks(id))
        UnregisterEvent(id);
}

std::int32_t GameEventManager::GetNameUseCount(const std::int32_t id) const
{
    return IsValidId(id) ? m_entries[std::uint32_t(id)].nameUses : 0;
}

// Skips callbacks that were unbound during a trigger and still await compaction. The id must
// already be valid.
bool GameEventManager::HasBoundCallbacks(const std::int32_t id) const
{
    for (const EventCallback& callback : m_entries[std::uint32_t(id)].callbacks) {
        if (callback.callback.IsBound())
            return true;
    }
    return false;
}

// The flag is reset only by Initialize, so freeing entries and filling the table again prints
// nothing more.
void GameEventManager::ReportFullTable(const String& refusedName)
{
    if (m_fullTableReported)
        return;
    m_fullTableReported = true;
    std::fprintf(stderr, "GameEventManager: the table of %d events is full: \"%s\" is not registered\n", MaxEvents,
                 refusedName.CStr());
}

// A linear scan over up to 1,024 names; callers that trigger often should keep the id. Free
// entries are skipped because they still carry the text of their former name.
std::int32_t GameEventManager::FindEvent(const String& name) const
{
    for (std::uint32_t id = 0; id < m_entries.GetSize(); ++id) {
        const EventEntry& entry = m_entries[id];
        if (entry.state != Free && entry.name == name)
            return std::int32_t(id);
    }
    return InvalidEventId;
}

std::int32_t GameEventManager::FindEventContaining(const String& text) const
{
    for (std::uint32_t id = 0; id < m_entries.GetSize(); ++id) {
        const EventEntry& entry = m_entries[id];
        if (entry.state != Free && entry.name.Find(text) != String::NotFound)
            return std::int32_t(id);
    }
    return InvalidEventId;
}

bool GameEventManager::IsEventRegistered(std::int32_t id) const
{
    return IsValidId(id) && m_entries[std::uint32_t(id)].state == Registered;
}

bool GameEventManager::IsEventNameRegistered(const String& name) const
{
    return IsEventRegistered(FindEvent(name));
}

// Works on an entry in any state, but registering the name afterwards overwrites the flag with
// true.
void GameEventManager::SetEventEnabled(std::int32_t id, bool enabled)
{
    if (IsValidId(id))
        m_entries[std::uint32_t(id)].enabled = enabled;
}

bool GameEventManager::IsEventEnabled(std::int32_t id) const
{
    return IsValidId(id) && m_entries[std::uint32_t(id)].enabled;
}

String GameEventManager::GetEventName(std::int32_t id) const
{
    if (!IsValidId(id) || m_entries[std::uint32_t(id)].state == Free)
        return String(UnregisteredEventName);
    return m_entries[std::uint32_t(id)].name;
}

std::int32_t GameEventManager::GetArgumentCount(std::int32_t id) const
{
    return IsValidId(id) ? m_entries[std::uint32_t(id)].argumentCount : -1;
}

const GameEventManager::EventEntry* GameEventManager::GetEntry(std::int32_t id) const
{
    return IsValidId(id) ? &m_entries[std::uint32_t(id)] : nullptr;
}

bool GameEventManager::AddCallback(const String& name, FunctionCallback function)
{
    return AddCallbackByName(name, MakeFunctionCallback(function));
}

void GameEventManager::TriggerEvent(std::int32_t id)
{
    if (!HasSignature(id, 0, nullptr) || !m_entries[std::uint32_t(id)].enabled)
        return;
    InvokeCallbacks(id, nullptr);
}

String GameEventManager::ReportUnregisteredEvents() const
{
    String report;
    for (const EventEntry& entry : m_entries) {
        if (entry.state != Placeholder)
            continue;
        // The heading is written only with the first placeholder, so an empty report means there
        // is none.
        if (report.IsEmpty())
            report = "GameEventManager: The following events have callbacks but no event registered\n\n";
        report += "    ";
        report += entry.name;
        report += "\n";
    }
    return report;
}

void GameEventManager::LogUnregisteredEvents() const
{
    const String report = ReportUnregisteredEvents();
    if (!report.IsEmpty())
        std::fprintf(stderr, "%s", report.CStr());
}

// Codes must be equal, with no conversion: a trigger passing a double (21) does not match an event
// that takes a float (63). With a count of 0 the codes are not read and may be null.
bool GameEventManager::HasSignature(std::int32_t id, std::int32_t count, const std::int32_t* codes) const
{
    if (!IsValidId(id))
        return false;
    const EventEntry& entry = m_entries[std::uint32_t(id)];
    if (entry.argumentCount != count)
        return false;
    for (std::int32_t index = 0; index < count; ++index) {
        if (entry.argumentTypes[index] != codes[index])
            return false;
    }
    return true;
}

bool GameEventManager::CallbackFits(const EventCallback& callback, std::int32_t count, const std::int32_t* codes)
{
    // A callback without parameters ignores whatever a trigger passes.
    if (callback.argumentCount == 0)
        return true;
    if (callback.argumentCount != count)
        return false;
    for (std::int32_t index = 0; index < count; ++index) {
        if (callback.argumentTypes[index] != codes[index])
            return false;
    }
    return true;
}

void GameEventManager::RemoveCallbacksThatDoNotFit(std::int32_t id, std::int32_t count, const std::int32_t* codes)
{
    const CallbackList& callbacks = m_entries[std::uint32_t(id)].callbacks;
    // Runs from the back because an erase moves only later elements, which have been checked
    // already.
    for (std::uint32_t index = callbacks.GetSize(); index > 0; --index) {
        if (!CallbackFits(callbacks[index - 1], count, codes))
            RemoveCallbackAt(id, index - 1);
    }
}

std::int32_t GameEventManager::FindOrAddPlaceholder(const String& name)
{
    // The lookup must come first: RegisterEntry with asPlaceholder on a known name would turn a
    // registered event back into a disabled placeholder.
    const std::int32_t id = FindEvent(name);
    if (id != InvalidEventId)
        return id;
    const std::int32_t noCodes[MaxArguments] = {};
    return RegisterEntry(name, 0, noCodes, true);
}

std::int32_t GameEventManager::FindFreeEntry() const
{
    for (std::uint32_t id = 0; id < m_entries.GetSize(); ++id) {
        if (m_entries[id].state == Free)
            return std::int32_t(id);
    }
    return InvalidEventId;
}

bool GameEventManager::AddCallbackWithSignature(std::int32_t id, std::int32_t count, const std::int32_t* codes,
                                                const Callback& callback)
{
    if (!callback.IsBound() || !HasSignature(id, count, codes))
        return false;
    EventCallback added;
    added.callback = callback;
    added.argumentCount = count;
    for (std::int32_t index = 0; index < count; ++index)
        added.argumentTypes[index] = codes[index];
    m_entries[std::uint32_t(id)].callbacks.PushBack(added);
    return true;
}

bool GameEventManager::AddCallbackByName(const String& name, const Callback& callback)
{
    // Refused before the lookup, so an unbound callback does not use up a table entry for its
    // name.
    if (!callback.IsBound())
        return false;
    const std::int32_t id = FindOrAddPlaceholder(name);
    // Also covers a full table, since -1 fails the signature check, and a known event with
    // arguments, whose count is not 0.
    return AddCallbackWithSignature(id, 0, nullptr, callback);
}

void GameEventManager::RemoveFirstCallback(std::int32_t id, const Callback& callback)
{
    if (!IsValidId(id) || !callback.IsBound())
        return;
    const CallbackList& callbacks = m_entries[std::uint32_t(id)].callbacks;
    for (std::uint32_t index = 0; index < callbacks.GetSize(); ++index) {
        if (callbacks[index].callback == callback) {
            RemoveCallbackAt(id, index);
            return;
        }
    }
}

// Erasing during a trigger would shift the list under the running loop. With A, B, C and A
// removing itself at index 0, B would move to 0 and the loop would go on to C at 1, skipping B. So
// the slot is unbound in place and its event noted once for compaction.
void GameEventManager::RemoveCallbackAt(std::int32_t id, std::uint32_t index)
{
    CallbackList& callbacks = m_entries[std::uint32_t(id)].callbacks;
    if (m_triggerDepth == 0) {
        callbacks.Erase(callbacks.Begin() + index);
        return;
    }
    callbacks[index].callback.Reset();
    if (!m_eventsWithRemovals.Contains(id))
        m_eventsWithRemovals.PushBack(id);
}

void GameEventManager::RemoveAllCallbacks(std::int32_t id)
{
    CallbackList& callbacks = m_entries[std::uint32_t(id)].callbacks;
    if (m_triggerDepth == 0) {
        callbacks.Clear();
        return;
    }
    for (EventCallback& entry : callbacks)
        entry.callback.Reset();
    if (!m_eventsWithRemovals.Contains(id))
        m_eventsWithRemovals.PushBack(id);
}

void GameEventManager::InvokeCallbacks(std::int32_t id, void* const* arguments)
{
    const CallbackList& callbacks = m_entries[std::uint32_t(id)].callbacks;
    // Callbacks added by a running callback land past this count and wait for the next trigger.
    const std::uint32_t countAtStart = callbacks.GetSize();
    ++m_triggerDepth;
    for (std::uint32_t index = 0; index < countAtStart && index < callbacks.GetSize(); ++index) {
        // Called through a copy, because the callback may add others and make the list reallocate,
        // or remove itself and reset the stored one.
        const Callback callback = callbacks[index].callback;
        if (callback.IsBound())
            callback(arguments);
    }
    --m_triggerDepth;
    // A nested trigger leaves the depth above zero and must not compact, as an outer loop may
    // still be walking the same list.
    if (m_triggerDepth == 0)
        CompactCallbacksRemovedWhileTriggering();
}

// Erase returns the next element, so the iterator advances only past bound callbacks; the
// survivors keep the order in which they were added.
void GameEventManager::CompactCallbacksRemovedWhileTriggering()
{
    for (const std::int32_t id : m_eventsWithRemovals) {
        CallbackList& callbacks = m_entries[std::uint32_t(id)].callbacks;
        for (CallbackList::Iterator it = callbacks.Begin(); it != callbacks.End();) {
            if (it->callback.IsBound())
                ++it;
            else
                it = callbacks.Erase(it);
        }
    }
    m_eventsWithRemovals.Clear();
}

} // namespace Kestrum
