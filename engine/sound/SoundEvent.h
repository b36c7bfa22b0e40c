#pragma once

#include "core/text/HString.h"
#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "core/content/ContentId.h"
#include "core/files/FilePath.h"
#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

class IniSection;

namespace Audio {
class Event;
class EventParameter;
} // namespace Audio

// The value a game object keeps for each sound it can play. It names one event of a loaded sound
// project by its identity (filled once by SoundManager::PrepareSoundEvent), starts instances of it at a
// position, moves them, changes their parameters and stops them.
//
// While it holds an instance the sound system keeps the address of its instance field (cleared when
// the instance ends), so a sound event must not move while it holds one; copies never take the
// instance. Main thread only.
class SoundEvent {
public:
    static constexpr std::uint32_t GuidSize = 16;
    static constexpr std::uint16_t NoParameterIndex = 0xFFFF;

    enum Flags : std::uint32_t {
        // The sound event owns its instance: it is stopped before the next start and on reset or
        // destruction.
        StopOnRelease = 0x1,
        Is2DFlag = 0x2,
    };

    SoundEvent();
    SoundEvent(const SoundEvent& other);
    // Lets go of the held instance first (an owned one is stopped, a fire-and-forget one plays on); the
    // instance is never taken over.
    SoundEvent& operator=(const SoundEvent& other);
    // Owned instance: stopped (Reset); otherwise released to play on.
    ~SoundEvent();

    // Stops the held instance (not immediately), then names the id's event by its identity.
    void SetEvent(const ContentId& id, const std::uint8_t (&guid)[GuidSize]);
    void Reset();
    bool HasEvent() const;
    bool IsActive() const { return m_instance != nullptr; }

    // Starts a new instance at the position; an owned previous instance is stopped first, a
    // fire-and-forget one plays on. Events without an end are always owned. False when there is no
    // event, the sound system does not know it, or the instance did not start.
    bool Start(const Vector3D& position, const Vector3D& velocity, bool stopOnRelease);
    // Stops the held instance, at once or over its event's fade-out time, and forgets it.
    void Stop(bool immediate);
    // Forgets the instance; it plays on.
    void ReleaseInstance();

    // Moves the held 3D instance (clamped under the sound ceiling); nothing for 2D or without one.
    void Set3DAttributes(const Vector3D& position, const Vector3D& velocity);
    void SetPaused(bool paused);
    // The value (clamped to the parameter's range) moves the instance's volume, pitch and layers at once.
    bool SetParameter(HString name, float value);
    // An instance held on the parameter plays on past its sustained section to its end.
    bool KeyOffParameter(HString name);
    // The held instance's parameter, the last name found being cached with its index; null without an
    // instance or for a name the event lacks.
    Audio::EventParameter* GetParameter(HString name);

    bool Is2D() const { return (m_flags & Is2DFlag) != 0; }
    void Set2D(bool is2D);
    bool IsStopOnRelease() const { return (m_flags & StopOnRelease) != 0; }

    const std::uint8_t* GetGuid() const { return m_guid; }
    HString GetEventName() const { return m_eventName; }
    HString GetCachedParameterName() const { return m_parameterName; }
    std::uint16_t GetCachedParameterIndex() const { return m_parameterIndex; }
    // The held instance, for inspection; null when none.
    Audio::Event* GetInstance() const { return m_instance; }

private:
    // An owned instance is stopped (not immediately), a fire-and-forget one released to play on.
    void LetGoOfInstance();
    // 2D: listener-relative at the origin; 3D: world positioned. This instance only.
    void ApplyPositionMode();

    std::uint8_t m_guid[GuidSize] = {};
    Audio::Event* m_instance = nullptr;
    std::uint32_t m_flags = 0;
    HString m_parameterName;
    std::uint16_t m_parameterIndex = NoParameterIndex;
    HString m_eventName;
};

// A sound as settings data name it: the sound project, the event ("SoundName") and the bone it plays
// at ("SoundBone").
struct SoundEventRef {
    FilePath project;
    HString eventName;
    HString boneName;

    bool IsValid() const { return project.IsValid() && !eventName.IsEmpty(); }
    void Reset() { *this = SoundEventRef(); }
};

// "SoundProject" (a path of the alternate content folder), "SoundName" and, when present, "SoundBone".
// False, with the reference reset, unless both "SoundProject" and "SoundName" are present.
template <MemoryBudgets::Type Budget>
bool LoadSoundEventSettings(SoundEventRef& reference, const HashTable<String, String, Budget>& table);

// Reads the text as a key/value table ("(SoundProject=..., SoundName=...)") into the reference.
bool FromString(const String& text, SoundEventRef& reference);
// "(SoundProject=<path>, SoundName=<name>)"; the bone is not written.
String ToString(const SoundEventRef& reference);
// The content id the sound content types are requested with; false for a reference that is not valid.
bool MakeContentId(const SoundEventRef& reference, ContentId& id);
// IniSection's lookup for a sound-event reference: the key's text read with FromString. False, with the
// reference untouched, when the section lacks the key; false, with the reference reset, when its value
// is not a reference.
bool GetValue(const IniSection& section, const String& key, SoundEventRef& reference);

template <MemoryBudgets::Type Budget>
bool LoadSoundEventSettings(SoundEventRef& reference, const HashTable<String, String, Budget>& table)
{
    String project;
    String name;
    String bone;
    const bool hasProject = table.GetValue(String("SoundProject"), project);
    const bool hasName = table.GetValue(String("SoundName"), name);
    if (!hasProject || !hasName) {
        reference.Reset();
        return false;
    }
    reference.project = FilePath::CreateAlternateContentFilePath(project);
    if (table.GetValue(String("SoundBone"), bone))
        reference.boneName = HString(bone);
    reference.eventName = HString(name);
    return true;
}

} // namespace Kestrum
