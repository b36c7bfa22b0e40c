/*
 * Implements events and their parameters: control calls store state, and RefreshLayers turns it
 * into settings for the voices. An event starts from its definition's description, then keeps its
 * own volume, 3D settings and parameter values. m_voice holds the settings common to the layers
 * and is copied into every entry of m_layers on each refresh, so a change is heard only after the
 * next one. State shared with the mix is guarded by the system's recursive mutex; the const
 * helpers that compute volume, pitch and hold take no lock and rely on their caller. An instance
 * runs from Start through an optional fade-out to m_ended, after which it cannot be started again.
 */
#include "platform/sound/Event.h"

#include "platform/sound/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kestrum::Audio {

// NaN is refused first because clamp would let it through. Infinities end at a bound, and with a
// range of 0 to 10 a value of 12 is stored as 10.
Result EventParameter::SetValue(const float value)
{
    if (std::isnan(value))
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_owner->m_system.m_mutex);
    m_value = std::clamp(value, m_minimum, m_maximum);
    return Result::Ok;
}

Result EventParameter::GetValue(float& value) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_owner->m_system.m_mutex);
    value = m_value;
    return Result::Ok;
}

// Releases the sustain that IsHeld reports. Start does not clear the flag, so a restarted instance
// stays released.
Result EventParameter::KeyOff()
{
    const std::lock_guard<std::recursive_mutex> lock(m_owner->m_system.m_mutex);
    m_keyedOff = true;
    return Result::Ok;
}

namespace {

// Linear between points and flat beyond both ends. With points (0, 0) and (10, 1), x = 2.5 gives
// 0.25. An empty curve gives 1, which changes nothing because callers multiply the result in. The
// points are expected in rising x.
float EvaluateCurve(const PoolVector<CurvePoint>& points, const float x)
{
    if (points.empty())
        return 1.0f;
    if (x <= points.front().x)
        return points.front().y;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (x <= points[i].x) {
            const CurvePoint& a = points[i - 1];
            const CurvePoint& b = points[i];
            // The divisor is above zero: x is past a.x and at most b.x, even when other points
            // share an x.
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    return points.back().y;
}

} // namespace

// The name points into the definition's description, so it is valid only as long as that text is
// left unchanged.
Result EventParameter::GetInfo(std::int32_t& index, const char*& name) const
{
    index = m_index;
    name = m_name;
    return Result::Ok;
}

// Copies the starting values out of the description, so later property changes affect this event
// alone. The layer voices are not made here.
Event::Event(EventSystem& system, EventDefinition& definition, const bool isInstance)
    : m_system(system), m_definition(definition), m_isInstance(isInstance)
{
    const EventDescription& description = definition.description;
    m_volume = description.volume;
    m_voice.loop = description.loop;
    // A 2D event is head-relative, which turns off distance attenuation and pan.
    m_voice.positionMode = description.is2D ? PositionMode::HeadRelative : PositionMode::World;
    m_voice.minDistance = description.minDistance;
    m_voice.maxDistance = description.maxDistance;
    m_voice.rollOff = description.rollOff;
    m_parameters.reserve(description.parameters.size());
    for (const ParameterDescription& source : description.parameters) {
        EventParameter parameter;
        // Parameters point back to their event to reach its mutex, so the event must stay at its
        // address while they are in use.
        parameter.m_owner = this;
        parameter.m_name = source.name.c_str();
        parameter.m_index = static_cast<std::int32_t>(m_parameters.size());
        parameter.m_minimum = source.minimum;
        parameter.m_maximum = source.maximum;
        parameter.m_value = source.initial;
        m_parameters.push_back(parameter);
    }
}

// Starts or restarts an instance; an event that is no instance, or one that has ended, is refused.
// Until this is called, RefreshLayers keeps the voices paused.
Result Event::Start()
{
    if (!m_isInstance)
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    if (m_ended)
        return Result::InvalidParameter;
    // Each layer goes back to its first sample with any fade cancelled, so a Start during a
    // fade-out plays from the beginning at full envelope.
    for (Voice& voice : m_layers) {
        voice.cursor = 0.0;
        voice.finished = false;
        voice.envelope = 1.0f;
        voice.fadeFrames = 0;
        voice.fadeRemaining = 0;
    }
    m_stopping = false;
    m_started = true;
    return Result::Ok;
}

Result Event::Stop(const bool immediate)
{
    if (!m_isInstance)
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    if (IsOver())
        return Result::Ok;
    // During a fade a second plain Stop changes nothing, while an immediate one ends the instance
    // now.
    if (m_stopping) {
        m_ended = m_ended || immediate;
        return Result::Ok;
    }
    const float fadeOut = m_definition.description.fadeOut;
    // A fade is begun only for an instance that is started and not paused, by itself or through
    // its category. In the other cases the instance ends at once.
    if (immediate || fadeOut <= 0.0f || !m_started || m_userPaused ||
        m_system.IsEffectivelyPaused(m_definition.category)) {
        m_ended = true;
        return Result::Ok;
    }
    m_stopping = true;
    // Seconds become output frames: at a rate of 48000, a fade of 0.5 s takes 24000 frames.
    const std::uint32_t frames = static_cast<std::uint32_t>(std::lround(fadeOut * static_cast<float>(EventSystem::OutputRate)));
    for (Voice& voice : m_layers)
        BeginFade(voice, frames);
    return Result::Ok;
}

// True once every layer has played out. An instance that was not started or has no layers does not
// count as finished; without that check the loop would report an empty one as done.
bool Event::IsFinished() const
{
    if (!m_started || m_layers.empty())
        return false;
    for (const Voice& voice : m_layers) {
        if (!voice.finished)
            return false;
    }
    return true;
}

// Whether the sustain still holds the event. If the description names a sustain parameter, only
// that one's key-off releases it; otherwise the key-off of any parameter does, and an event
// without parameters stays held.
bool Event::IsHeld() const
{
    const EventDescription& description = m_definition.description;
    if (!description.hasSustain)
        return false;
    if (description.sustainParameterIndex != NoParameter)
        return !m_parameters[static_cast<std::size_t>(description.sustainParameterIndex)].m_keyedOff;
    for (const EventParameter& parameter : m_parameters) {
        if (parameter.m_keyedOff)
            return false;
    }
    return true;
}

bool Event::IsLayerSounding(const std::size_t layer) const
{
    if (layer == 0)
        return true;
    // Layer 0 has no condition, so the description's list is shifted by one: voice layer 1 uses
    // entry 0.
    const ParameterRange& condition = m_definition.description.layers[layer - 1].condition;
    if (condition.parameterIndex == NoParameter)
        return true;
    const float value = m_parameters[static_cast<std::size_t>(condition.parameterIndex)].m_value;
    // Both bounds belong to the range: from 2 to 5 includes 2 and 5.
    return value >= condition.from && value <= condition.to;
}

// Multiplies the event's volume, the category's volume and each volume curve at its parameter's
// current value: 0.5, 0.8 and a curve value of 0.5 give 0.2.
float Event::ComputeVolume(const float categoryVolume) const
{
    float volume = m_volume * categoryVolume;
    for (const CurveDescription& curve : m_definition.description.curves) {
        if (curve.target == CurveTarget::Volume)
            volume *= EvaluateCurve(curve.points, m_parameters[static_cast<std::size_t>(curve.parameterIndex)].m_value);
    }
    return volume;
}

// Curves multiply here too, so 2 and 0.5 cancel to 1; without pitch curves the result is 1.
float Event::ComputePitch() const
{
    float pitch = 1.0f;
    for (const CurveDescription& curve : m_definition.description.curves) {
        if (curve.target == CurveTarget::Pitch)
            pitch *= EvaluateCurve(curve.points, m_parameters[static_cast<std::size_t>(curve.parameterIndex)].m_value);
    }
    return pitch;
}

// Computes the common values once and writes them to every layer, so the layers stay in step. It
// reads parameter values without locking, so the caller must hold the system's mutex.
void Event::RefreshLayers(const float categoryVolume, const bool categoryPaused)
{
    const float volume = ComputeVolume(categoryVolume);
    const float pitch = ComputePitch();
    const bool held = IsHeld();
    const bool paused = !m_started || m_userPaused || categoryPaused;
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        Voice& voice = m_layers[i];
        voice.positionMode = m_voice.positionMode;
        voice.position = m_voice.position;
        voice.velocity = m_voice.velocity;
        voice.minDistance = m_voice.minDistance;
        voice.maxDistance = m_voice.maxDistance;
        voice.rollOff = m_voice.rollOff;
        // A layer outside its parameter range is silenced by gain, not paused, so its paused flag
        // stays the same as that of the other layers.
        voice.gain = IsLayerSounding(i) ? volume : 0.0f;
        voice.pitch = pitch;
        voice.held = held;
        voice.paused = paused;
    }
}

// Stores only the user's own pause; RefreshLayers combines it with the category's, so resuming
// here does not lift a category pause.
Result Event::SetPaused(const bool paused)
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    m_userPaused = paused;
    return Result::Ok;
}

Result Event::GetPaused(bool& paused) const
{
    paused = m_userPaused;
    return Result::Ok;
}

// Either pointer may be null to keep the stored value. Both are checked before anything is
// written, so a bad velocity does not leave a new position behind.
Result Event::Set3DAttributes(const Vec3* const position, const Vec3* const velocity)
{
    if ((position && !position->IsFinite()) || (velocity && !velocity->IsFinite()))
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    if (position)
        m_voice.position = *position;
    if (velocity)
        m_voice.velocity = *velocity;
    return Result::Ok;
}

Result Event::Get3DAttributes(Vec3& position, Vec3& velocity) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    position = m_voice.position;
    velocity = m_voice.velocity;
    return Result::Ok;
}

Result Event::GetInfo(EventInfo& info) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    info.name = m_definition.description.name.c_str();
    info.guid = m_definition.guid;
    info.instancesActive = m_definition.instanceCount;
    info.lengthMilliseconds = 0;
    // Looping and sustained events have no fixed length and report -1. Others report their longest
    // wave: 800 ms and 1200 ms give 1200.
    if (m_definition.description.loop || m_definition.description.hasSustain) {
        info.lengthMilliseconds = -1;
    } else {
        for (const WaveData* const wave : m_definition.waves)
            info.lengthMilliseconds = std::max(info.lengthMilliseconds, wave->GetLengthMilliseconds());
        for (const WaveData* const wave : m_definition.layerWaves)
            info.lengthMilliseconds = std::max(info.lengthMilliseconds, wave->GetLengthMilliseconds());
    }
    return Result::Ok;
}

Result Event::SetCallback(const EventCallback callback, void* const userData)
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    m_callback = callback;
    // Removing the callback also drops the user data, so no stale pointer is kept.
    m_callbackUserData = callback ? userData : nullptr;
    return Result::Ok;
}

Result Event::GetParameter(const char* const name, EventParameter** const parameter)
{
    if (!name || !parameter)
        return Result::InvalidParameter;
    *parameter = nullptr;
    // The output was cleared above, so an unknown name leaves it null. A found pointer refers into
    // this event's own list and must not outlive the event.
    for (EventParameter& candidate : m_parameters) {
        if (std::strcmp(candidate.m_name, name) == 0) {
            *parameter = &candidate;
            return Result::Ok;
        }
    }
    return Result::ParameterNotFound;
}

Result Event::GetParameterByIndex(const std::int32_t index, EventParameter** const parameter)
{
    if (!parameter)
        return Result::InvalidParameter;
    *parameter = nullptr;
    // Valid indices run from 0 to one less than the number of parameters, in the description's
    // order.
    if (index < 0 || static_cast<std::size_t>(index) >= m_parameters.size())
        return Result::ParameterNotFound;
    *parameter = &m_parameters[static_cast<std::size_t>(index)];
    return Result::Ok;
}

// Every property travels as a float, enums by their number: inverse roll-off reads as 1.0.
Result Event::GetPropertyByIndex(const EventProperty property, float& value) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    switch (property) {
    case EventProperty::Volume:
        value = m_volume;
        return Result::Ok;
    case EventProperty::Mode:
        value = m_definition.description.is2D ? EventMode2D : EventMode3D;
        return Result::Ok;
    case EventProperty::RollOff:
        value = static_cast<float>(m_voice.rollOff);
        return Result::Ok;
    case EventProperty::MinDistance:
        value = m_voice.minDistance;
        return Result::Ok;
    case EventProperty::MaxDistance:
        value = m_voice.maxDistance;
        return Result::Ok;
    case EventProperty::PositionMode:
        value = static_cast<float>(m_voice.positionMode);
        return Result::Ok;
    }
    return Result::InvalidParameter;
}

// Changes this event's own copies and leaves the shared description alone. A refused value leaves
// the old one in place.
Result Event::SetPropertyByIndex(const EventProperty property, const float value)
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    switch (property) {
    case EventProperty::Volume:
        // Written as a negated range test so that NaN, for which every comparison is false, is
        // refused too.
        if (!(value >= 0.0f && value <= 1.0f))
            return Result::InvalidParameter;
        m_volume = value;
        return Result::Ok;
    case EventProperty::PositionMode:
        // Only exactly 0.0 and 1.0 pass, so the cast below yields a valid mode.
        if (value != static_cast<float>(PositionMode::World) && value != static_cast<float>(PositionMode::HeadRelative))
            return Result::InvalidParameter;
        m_voice.positionMode = static_cast<PositionMode>(static_cast<std::uint32_t>(value));
        return Result::Ok;
    case EventProperty::MinDistance:
        if (!(value > 0.0f))
            return Result::InvalidParameter;
        m_voice.minDistance = value;
        return Result::Ok;
    case EventProperty::MaxDistance:
        if (!(value > 0.0f))
            return Result::InvalidParameter;
        m_voice.maxDistance = value;
        return Result::Ok;
    // These two can be read but not set; they fall through to the error.
    case EventProperty::Mode:
    case EventProperty::RollOff:
        break;
    }
    return Result::InvalidParameter;
}

Result Event::GetState(std::uint32_t& state) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    state = 0;
    if (m_definition.dataError)
        state |= EventStateError;
    else
        state |= EventStateReady;
    // Playing and paused are independent bits: a started, paused instance with good data that is
    // not over reports 0x1, 0x8 and 0x10, together 0x19.
    if (m_isInstance && m_started && !IsOver())
        state |= EventStatePlaying;
    if (m_userPaused)
        state |= EventStatePaused;
    return Result::Ok;
}

// The group comes from the definition, so all instances of one definition report the same group.
Result Event::GetParentGroup(EventGroup** const group) const
{
    if (!group)
        return Result::InvalidParameter;
    *group = m_definition.group;
    return Result::Ok;
}

} // namespace Kestrum::Audio
