/*
 * Plays one event, identified by its guid, through at most one held instance, and converts sound
 * references to and from settings text. Start looks the event up twice, first for its information
 * and then for a playable instance, and hands the sound system the address of m_instance. The
 * callback nulls that field when the instance ends, so methods test it before use. Dropping an
 * instance also means clearing its callback, which is the job of ReleaseInstance.
 */
#include "engine/sound/SoundEvent.h"
#include "engine/sound/AudioVector.h"

#include "core/settings/IniSection.h"
#include "core/text/StringUtils.h"
#include "engine/sound/SoundManager.h"
#include "platform/sound/EventSystem.h"

#include <cstring>

namespace Kestrum {

namespace {

Audio::EventSystem* FindEventSystem()
{
    SoundManager* const manager = SoundManager::GetInstance();
    return manager ? manager->GetEventSystem() : nullptr;
}

// The sound system ends an instance: the sound event it belongs to forgets it.
void OnEventCallback(Audio::Event* const event, const Audio::EventCallbackType type, void* const userData)
{
    if (type != Audio::EventCallbackType::Stolen && type != Audio::EventCallbackType::Finished)
        return;
    // The callback comes off before the field is cleared, so a later report from this instance
    // cannot null a field that holds a newer one.
    event->SetCallback(nullptr, nullptr);
    *static_cast<Audio::Event**>(userData) = nullptr;
}

} // namespace

SoundEvent::SoundEvent() = default;

// The flags are copied but m_instance stays null, so a copy of a playing sound event is inactive
// until its own Start.
SoundEvent::SoundEvent(const SoundEvent& other)
    : m_flags(other.m_flags)
    , m_parameterName(other.m_parameterName)
    , m_parameterIndex(other.m_parameterIndex)
    , m_eventName(other.m_eventName)
{
    std::memcpy(m_guid, other.m_guid, GuidSize);
}

SoundEvent& SoundEvent::operator=(const SoundEvent& other)
{
    if (this == &other)
        return *this;
    // The held instance belongs to the record being overwritten: it goes as it would with the record.
    LetGoOfInstance();
    std::memcpy(m_guid, other.m_guid, GuidSize);
    // The flags may change only after LetGoOfInstance, which reads the old ones to choose between
    // stopping and releasing.
    m_flags = other.m_flags;
    m_parameterName = other.m_parameterName;
    m_parameterIndex = other.m_parameterIndex;
    m_eventName = other.m_eventName;
    return *this;
}

SoundEvent::~SoundEvent()
{
    // Both branches clear the callback of a held instance; left in place it would write through
    // the address of a destroyed field.
    if (IsStopOnRelease())
        Reset();
    else
        ReleaseInstance();
}

void SoundEvent::SetEvent(const ContentId& id, const std::uint8_t (&guid)[GuidSize])
{
    // Stops even a fire-and-forget instance, unlike LetGoOfInstance, because it belongs to the
    // event being replaced.
    Stop(false);
    std::memcpy(m_guid, guid, GuidSize);
    m_eventName = id.GetName();
}

void SoundEvent::Reset()
{
    const std::uint8_t none[GuidSize] = {};
    // HasEvent reads the zeroed guid as no event. The flags are left alone, so a 2D sound event
    // stays 2D.
    SetEvent(ContentId(), none);
}

bool SoundEvent::HasEvent() const
{
    for (const std::uint8_t byte : m_guid) {
        if (byte != 0)
            return true;
    }
    return false;
}

void SoundEvent::LetGoOfInstance()
{
    if (IsStopOnRelease())
        Stop(false);
    else
        ReleaseInstance();
}

bool SoundEvent::Start(const Vector3D& position, const Vector3D& velocity, const bool stopOnRelease)
{
    LetGoOfInstance();
    // Set after the old instance is gone: from here the flag describes the instance about to be
    // made.
    m_flags = stopOnRelease ? (m_flags | StopOnRelease) : (m_flags & ~StopOnRelease);

    Audio::EventSystem* const system = FindEventSystem();
    if (HasEvent() && system) {
        Audio::Guid guid;
        std::memcpy(guid.bytes, m_guid, GuidSize);
        Audio::Event* info = nullptr;
        if (system->GetEventByGuid(guid, Audio::EventMode::InfoOnly, &info) != Audio::Result::Ok)
            return false;
        Audio::EventInfo eventInfo;
        // A negative length marks an event without an end. It becomes owned even if the caller
        // passed false, since nothing else would stop it.
        if (info->GetInfo(eventInfo) == Audio::Result::Ok && eventInfo.lengthMilliseconds < 0)
            m_flags |= StopOnRelease;
        const Audio::Vec3 audioPosition = ToAudio(position);
        const Audio::Vec3 audioVelocity = ToAudio(velocity);
        info->Set3DAttributes(&audioPosition, &audioVelocity);
        Audio::Event* instance = nullptr;
        if (system->GetEventByGuid(guid, Audio::EventMode::Playable, &instance) == Audio::Result::Ok) {
            m_instance = instance;
            // Set before the start, so an instance that ends early still clears the field.
            instance->SetCallback(&OnEventCallback, &m_instance);
        }
    }
    // Also reached without an event or a sound system, where m_instance is still null from
    // LetGoOfInstance.
    if (!m_instance)
        return false;
    if (m_instance->Start() != Audio::Result::Ok) {
        ReleaseInstance();
        return false;
    }
    if (Is2D())
        ApplyPositionMode();
    return true;
}

void SoundEvent::Stop(const bool immediate)
{
    if (!m_instance)
        return;
    m_instance->Stop(immediate);
    // If the stop already reported the end, the callback has nulled the field and this call does
    // nothing.
    ReleaseInstance();
}

void SoundEvent::ReleaseInstance()
{
    if (!m_instance)
        return;
    // The instance may play on; with its callback kept, its end would null whatever m_instance
    // holds by then.
    m_instance->SetCallback(nullptr, nullptr);
    m_instance = nullptr;
}

void SoundEvent::Set3DAttributes(const Vector3D& position, const Vector3D& velocity)
{
    if (Is2D() || !m_instance)
        return;
    Vector3D clamped = position;
    if (SoundManager* const manager = SoundManager::GetInstance())
        manager->ClampToSoundCeiling(clamped);
    const Audio::Vec3 audioPosition = ToAudio(clamped);
    const Audio::Vec3 audioVelocity = ToAudio(velocity);
    m_instance->Set3DAttributes(&audioPosition, &audioVelocity);
}

void SoundEvent::SetPaused(const bool paused)
{
    if (m_instance)
        m_instance->SetPaused(paused);
}

bool SoundEvent::SetParameter(const HString name, const float value)
{
    Audio::EventParameter* const parameter = GetParameter(name);
    return parameter && parameter->SetValue(value) == Audio::Result::Ok;
}

bool SoundEvent::KeyOffParameter(const HString name)
{
    Audio::EventParameter* const parameter = GetParameter(name);
    return parameter && parameter->KeyOff() == Audio::Result::Ok;
}

Audio::EventParameter* SoundEvent::GetParameter(const HString name)
{
    if (!m_instance)
        return nullptr;
    Audio::EventParameter* parameter = nullptr;
    // The index test keeps the default name from matching before a first lookup has filled the
    // cache.
    if (name == m_parameterName && m_parameterIndex != NoParameterIndex) {
        if (m_instance->GetParameterByIndex(m_parameterIndex, &parameter) != Audio::Result::Ok)
            return nullptr;
        return parameter;
    }
    if (m_instance->GetParameter(name.CStr(), &parameter) != Audio::Result::Ok)
        return nullptr;
    std::int32_t index = -1;
    const char* parameterName = nullptr;
    // Index 65535 equals NoParameterIndex and is not cached; such a parameter is still returned,
    // but found by name each time.
    if (parameter->GetInfo(index, parameterName) == Audio::Result::Ok && index >= 0 &&
        static_cast<std::uint16_t>(index) != NoParameterIndex) {
        m_parameterName = name;
        m_parameterIndex = static_cast<std::uint16_t>(index);
    }
    return parameter;
}

void SoundEvent::Set2D(const bool is2D)
{
    if (is2D == Is2D())
        return;
    m_flags = is2D ? (m_flags | Is2DFlag) : (m_flags & ~Is2DFlag);
    if (m_instance)
        ApplyPositionMode();
}

// Needs a held instance: Start and Set2D both check for one before the call.
void SoundEvent::ApplyPositionMode()
{
    const Audio::PositionMode mode = Is2D() ? Audio::PositionMode::HeadRelative : Audio::PositionMode::World;
    m_instance->SetPropertyByIndex(Audio::EventProperty::PositionMode, static_cast<float>(mode));
    if (Is2D()) {
        const Audio::Vec3 origin;
        m_instance->Set3DAttributes(&origin, &origin);
    }
}

// References.

bool FromString(const String& text, SoundEventRef& reference)
{
    HashTable<String, String, MemoryBudgets::Strings> table;
    if (!ParseTable(text, table)) {
        reference.Reset();
        return false;
    }
    return LoadSoundEventSettings(reference, table);
}

String ToString(const SoundEventRef& reference)
{
    String text("(SoundProject=");
    text += reference.project.GetRelativePath();
    text += FileType::GetExtension(reference.project.GetFileType());
    text += String(", SoundName=");
    text += String(reference.eventName.CStr());
    text += String(")");
    return text;
}

bool GetValue(const IniSection& section, const String& key, SoundEventRef& reference)
{
    String text;
    if (!section.GetValue(key, text))
        return false;
    return FromString(text, reference);
}

bool MakeContentId(const SoundEventRef& reference, ContentId& id)
{
    if (!reference.IsValid())
        return false;
    // The bone plays no part in the id, so references that differ only in their bone share one
    // piece of content.
    id = ContentId(reference.project, reference.eventName);
    return true;
}

} // namespace Kestrum
