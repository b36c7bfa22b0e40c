#pragma once

#include "platform/sound/AudioMemory.h"
#include "platform/sound/AudioTypes.h"
#include "platform/sound/Mixer.h"

#include <cstdint>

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
    // Keys the parameter off: an event sustained on it (or on any parameter) plays on past its
    // sustain section to its end.
    Result KeyOff();
    bool IsKeyedOff() const { return m_keyedOff; }
    // The parameter's index within its event and its name.
    Result GetInfo(std::int32_t& index, const char*& name) const;

private:
    friend class Event;
    friend class EventSystem;

    Event* m_owner = nullptr;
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
    // Immediately, or for an event without a fade-out time, or one that is paused or not started, the
    // instance ends at once; otherwise it fades out over the event's fade-out time and then ends. It is
    // reported at the next update after it ended.
    Result Stop(bool immediate);
    Result SetPaused(bool paused);
    Result GetPaused(bool& paused) const;
    // Either pointer may be null (that value is kept). A value that is not finite is refused
    // (InvalidParameter) and changes nothing, so it cannot spoil the mix.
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
    friend class EventParameter;

    Event(EventSystem& system, EventDefinition& definition, bool isInstance);

    // Started, and every layer has played out or faded out.
    bool IsFinished() const;
    // Ended or finished: nothing more is heard of it.
    bool IsOver() const { return m_ended || IsFinished(); }
    // Whether the sustain section still repeats.
    bool IsHeld() const;
    bool IsLayerSounding(std::size_t layer) const;
    // The volume (event, curves and the categories' volume given) and pitch factor as they stand.
    float ComputeVolume(float categoryVolume) const;
    float ComputePitch() const;
    // Brings the layers' voices up to the event's position, volume, pitch, sustain and pause state.
    void RefreshLayers(float categoryVolume, bool categoryPaused);

    EventSystem& m_system;
    EventDefinition& m_definition;
    const bool m_isInstance;
    // Where the event stands and how it is heard; the layers' voices take it over in RefreshLayers.
    Voice m_voice;
    // The playing voices: the main wave first, then the layers of the description in order.
    PoolVector<Voice> m_layers;
    float m_volume = 1.0f;
    bool m_started = false;
    bool m_ended = false;
    bool m_stolen = false;
    bool m_stopping = false;
    bool m_userPaused = false;
    EventCallback m_callback = nullptr;
    void* m_callbackUserData = nullptr;
    PoolVector<EventParameter> m_parameters;
};

} // namespace Kestrum::Audio
