/*
 * Scopes event names by their owner's path and applies register, release, unregister and trigger
 * operations to whole lists through the game event manager.
 */
#include "world/components/EventNames.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "world/scene/DottedNames.h"

namespace Kestrum {

namespace {

const char GlobalPrefix[] = "global.";
// Leaves out the terminating zero: 8 bytes of array give a length of 7, so "global.Open" becomes
// "Open".
constexpr std::uint32_t GlobalPrefixLength = sizeof(GlobalPrefix) - 1;

} // namespace

String QualifyEventName(const String& name, const Object* owner)
{
    // Only a match at position 0 counts; "Room1.global.Open" is scoped like other names.
    if (name.Find(String(GlobalPrefix)) == 0)
        return name.Substring(GlobalPrefixLength);
    if (!owner || owner->GetPath().IsEmpty())
        return name;
    return JoinDottedName(owner->GetPath(), name);
}

void RegisterEventNames(const EventNameList& names)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    for (const String& name : names) {
        if (!name.IsEmpty())
            events->AcquireEventName(name);
    }
}

// Undoes RegisterEventNames and should get the same list: a name listed twice was acquired twice
// and is released twice here.
void ReleaseEventNames(const EventNameList& names)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    for (const String& name : names) {
        if (!name.IsEmpty())
            events->ReleaseEventName(name);
    }
}

void UnregisterEventNames(const EventNameList& names)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    for (const String& name : names) {
        if (name.IsEmpty())
            continue;
        // Looked up afresh for each entry, so a repeated name is no longer found the second time
        // and is skipped.
        const std::int32_t id = events->FindEvent(name);
        if (id != GameEventManager::InvalidEventId)
            events->UnregisterEvent(id);
    }
}

void TriggerEventNames(const EventNameList& names)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    for (const String& name : names) {
        // The id is fetched just before its trigger, so an event unregistered by an earlier
        // callback is skipped.
        const std::int32_t id = events->FindEvent(name);
        if (id != GameEventManager::InvalidEventId)
            events->TriggerEvent(id);
    }
}

} // namespace Kestrum
