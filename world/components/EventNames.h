#pragma once

#include "core/containers/Vector.h"
#include "core/events/GameEventManager.h"
#include "core/text/String.h"

namespace Kestrum {

class Object;

using EventNameList = Vector<String, MemoryBudgets::Game>;

// Event names are scoped by the owner object's path, so copies of one room keep their events apart:
// "Open" on the object Room1.Door is Room1.Open. A name that begins with "global." loses that prefix and
// is not scoped; without an owner or with an empty path the name stays as it is.
String QualifyEventName(const String& name, const Object* owner);

// These use the game event manager and do nothing without one.
// Registers, without arguments, each name the manager does not hold yet, and holds each name once more
// (GameEventManager::AcquireEventName) until ReleaseEventNames.
void RegisterEventNames(const EventNameList& names);
void ReleaseEventNames(const EventNameList& names);
// Unregisters each non-empty name the manager holds (the event and all its callbacks go).
void UnregisterEventNames(const EventNameList& names);
// Holds the name (registering it when the manager does not hold it as an event yet), then adds the
// callback; false without a manager or when the callback was refused. StopListeningToEvent removes the
// callback and releases the name.
template <typename Target, typename Method>
bool ListenToEvent(const String& name, Target* target, Method method);
template <typename Target, typename Method>
void StopListeningToEvent(const String& name, Target* target, Method method);

// Triggers each name the manager holds, in list order; unknown names are skipped.
void TriggerEventNames(const EventNameList& names);

template <typename Target, typename Method>
bool ListenToEvent(const String& name, Target* target, Method method)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return false;
    events->AcquireEventName(name);
    return events->RegisterComponentCallback(name, target, method);
}

template <typename Target, typename Method>
void StopListeningToEvent(const String& name, Target* target, Method method)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (name.IsEmpty() || !events)
        return;
    const std::int32_t id = events->FindEvent(name);
    if (id == GameEventManager::InvalidEventId)
        return;
    events->RemoveCallback(id, target, method);
    events->ReleaseEventName(id);
}

} // namespace Kestrum
