#pragma once

#include "platform/sound/AudioMemory.h"
#include "platform/sound/AudioTypes.h"
#include "platform/sound/Mixer.h"

#include <cstdint>
#include <vector>

namespace Kestrum::Audio {

class EventGroup;
class EventSystem;
struct EventDefinition;

struct EventInfo {
    const char* name = nullptr; // "Group/Event"
    // Milliseconds; -1 for an event without an end (looping), 0 while its waves are not loaded.
    std::int32_t lengthMilliseconds = 0;
    // Playable instances that exist.
    std::uint32_t instancesActive = 0;
    Guid guid;
};

// One named value of an event instance, in [minimum, maximum].
class EventParameter {
public:
    Result SetValue(float value);
    Result GetValue(float& value) const;
    // Marks the parameter keyed off (the sound's sustain ends).
    Result KeyOff();
    bool IsKeyedOff() const { return m_keyedOff; }
    // The parameter's index within its event and its name.
    Result GetInfo(std::int32_t& index, const char*& name) const;

private:
    friend class Event;
    friend class EventSystem;

    const char* m_name = nullptr;
    std::int32_t m_index = -1;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
    float m_value = 0.0f;
    bool m_keyedOff = false;
};

// An event: either the event itself (its information and properties, from an information-only lookup)
// or a playable instance of it (from a playable lookup). An instance lives until it has ended and the
// system's update has reported it (Finished), or until its project goes; the system frees it.
class Event {
public:
    Result Start();
    // Either way the instance ends; it is reported at the next update.
    Result Stop(bool immediate);
    Result SetPaused(bool paused);
    Result GetPaused(bool& paused) const;
    // Either pointer may be null (that value is kept).
    Result Set3DAttributes(const Vec3* position, const Vec3* velocity);
    Result Get3DAttributes(Vec3& position, Vec3& velocity) const;
    Result GetInfo(EventInfo& info) const;
    // Runs (inside EventSystem::Update) when the instance ends or is stolen; null removes it.
    Result SetCallback(EventCallback callback, void* userData);
    Result GetParameter(const char* name, EventParameter** parameter);
    Result GetParameterByIndex(std::int32_t index, EventParameter** parameter);
    std::uint32_t GetParameterCount() const { return static_cast<std::uint32_t>(m_parameters.size()); }
    // On an instance, that instance only; on the event itself, the default of later instances.
    Result GetPropertyByIndex(EventProperty property, float& value) const;
    Result SetPropertyByIndex(EventProperty property, float value);
    // EventStateFlags.
    Result GetState(std::uint32_t& state) const;
    Result GetParentGroup(EventGroup** group) const;

    bool IsInstance() const { return m_isInstance; }

private:
    friend class EventSystem;
    friend class EventGroup;

    Event(EventSystem& system, EventDefinition& definition, bool isInstance);

    EventSystem& m_system;
    EventDefinition& m_definition;
    const bool m_isInstance;
    Voice m_voice;
    Vec3 m_velocity;
    float m_volume = 1.0f;
    bool m_started = false;
    bool m_ended = false;
    bool m_userPaused = false;
    EventCallback m_callback = nullptr;
    void* m_callbackUserData = nullptr;
    std::vector<EventParameter, PoolAllocator<EventParameter>> m_parameters;
};

} // namespace Kestrum::Audio
