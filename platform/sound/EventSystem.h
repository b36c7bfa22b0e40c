#pragma once

#include "platform/sound/AudioMemory.h"
#include "platform/sound/AudioTypes.h"
#include "platform/sound/Event.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/MusicSystem.h"
#include "platform/sound/ProjectDescription.h"
#include "platform/sound/WaveData.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Audio {

class AudioOutput;
class EventProject;

// A volume and pause switch shared by the events under it; a category's effective volume is its own
// times its parents', and it is paused or muted when it or a parent is.
class EventCategory {
public:
    Result SetVolume(float volume);
    Result GetVolume(float& volume) const;
    Result SetPaused(bool paused);
    Result GetPaused(bool& paused) const;
    Result SetMute(bool mute);
    Result GetMute(bool& mute) const;
    const char* GetName() const { return m_name.c_str(); }

private:
    friend class EventSystem;

    std::string m_name;
    EventCategory* m_parent = nullptr;
    float m_volume = 1.0f;
    bool m_paused = false;
    bool m_muted = false;
};

// The events of one group of a project (the part of their name before the last "/").
class EventGroup {
public:
    // Frees the event's decoded waves when none of its instances exists; they load again on demand.
    Result FreeEventData(Event* event, bool waitUntilReady);
    const char* GetName() const { return m_name.c_str(); }

private:
    friend class EventSystem;

    EventSystem* m_system = nullptr;
    std::string m_name;
};

// What a project holds about one of its events.
struct EventDefinition {
    EventDescription description;
    Guid guid;
    EventProject* project = nullptr;
    EventGroup* group = nullptr;
    EventCategory* category = nullptr;
    Event* event = nullptr; // the event itself (information only)
    std::vector<WaveData*, PoolAllocator<WaveData*>> waves;
    bool dataLoaded = false;
    bool dataError = false;
    std::uint32_t instanceCount = 0;
    std::uint32_t nextWave = 0;
};

class EventProject {
public:
    // Unloads the project; refused (InvalidParameter) while one of its events has an instance.
    Result Release();
    const char* GetName() const { return m_description.name.c_str(); }
    std::uint32_t GetEventCount() const { return static_cast<std::uint32_t>(m_events.size()); }
    // The event itself (InfoOnly) or a new instance (Playable) by index.
    Result GetEventByIndex(std::uint32_t index, EventMode mode, Event** event);

private:
    friend class EventSystem;

    EventSystem* m_system = nullptr;
    ProjectDescription m_description;
    std::string m_mediaPath;
    std::vector<EventDefinition*, PoolAllocator<EventDefinition*>> m_events;
    std::vector<EventGroup*, PoolAllocator<EventGroup*>> m_groups;
};

// Where the mixed sound goes.
enum class OutputType : std::uint32_t {
    // The system's audio device (SDL); Init fails with OutputInitFailed when none opens.
    Device = 0,
    // No device: Update moves the sounds on by the time that passed, and nothing is heard.
    NoSound = 1,
    // No device and no clock: sounds move only when Mix is called (tests).
    Manual = 2,
};

// What the inspection reports of one playing instance.
struct PlayingEventRecord {
    std::string project;
    std::string event;
    std::string category;
    // Event volume times the categories' volumes, before distance.
    float volume = 0.0f;
    // Left and right gains as mixed now (distance and pan included).
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    Vec3 position;
    bool is2D = false;
    bool paused = false;
    std::vector<std::pair<std::string, float>> parameters;
};

struct PlayingMusicRecord {
    std::string cue;
    float volume = 0.0f;
};

// The sound event system: projects of events loaded from their text descriptions, categories, the
// 3D listener, the music of the projects, and the mixer that feeds the output. Every call but Mix runs
// on one thread (the engine's main thread); callbacks run inside Update.
class EventSystem {
public:
    static constexpr std::uint32_t OutputRate = 48000;
    static constexpr std::uint32_t MasterCategoryIndex = 0;

    static Result Create(EventSystem** system);
    // Stops every sound, closes the output and frees the system.
    Result Release();

    Result Init(std::uint32_t maxChannels, OutputType output);
    OutputType GetOutputType() const { return m_outputType; }

    // Wave paths in projects are found relative to this folder (the file callbacks get the joined name).
    Result SetMediaPath(const char* path);
    const std::string& GetMediaPath() const { return m_mediaPath; }
    Result SetFileSystem(const FileCallbacks& callbacks);

    Result Set3DSettings(float dopplerScale, float distanceFactor, float rollOffScale);
    Result Get3DSettings(float& dopplerScale, float& distanceFactor, float& rollOffScale) const;
    Result Set3DNumListeners(std::uint32_t count);
    // Null pointers keep the value they stand for.
    Result Set3DListenerAttributes(std::uint32_t listener, const Vec3* position, const Vec3* velocity,
                                   const Vec3* forward, const Vec3* up);
    ListenerState GetListener() const;

    // Reports ended instances to their callbacks and frees them; with the NoSound output, first mixes
    // the time since the last update.
    Result Update();

    // Loads a project from its text (kept by the caller). EventGuidConflict when one of its events has
    // the identity of an event loaded already; ProjectFormat for a faulty text.
    Result Load(const char* text, std::uint32_t length, EventProject** project);
    // Unloads every project (stopping their sounds) and the music.
    Result Unload();
    Result GetProject(const char* name, EventProject** project);
    std::uint32_t GetProjectCount() const { return static_cast<std::uint32_t>(m_projects.size()); }

    // By "Group/Event" or "Project/Group/Event".
    Result GetEvent(const char* name, EventMode mode, Event** event);
    Result GetEventByGuid(const Guid& guid, EventMode mode, Event** event);
    Result GetCategory(const char* name, EventCategory** category);
    // NotFound until a loaded project has music.
    Result GetMusicSystem(MusicSystem** music);

    Result GetMemoryUsed(std::uint32_t& bytes) const;

    // Mixes the next frames into interleaved stereo output (overwritten). Called by the output's thread.
    void Mix(float* stereo, std::uint32_t frames);

    // Inspection.
    void GetPlayingEvents(std::vector<PlayingEventRecord>& records) const;
    void GetPlayingMusic(std::vector<PlayingMusicRecord>& records) const;
    std::uint32_t GetInstanceCount() const;

    // The identity an event of a project gets.
    static Guid MakeGuid(const std::string& projectName, const std::string& eventName);

private:
    friend class Event;
    friend class EventGroup;
    friend class EventProject;
    friend class MusicSystem;
    friend class MusicPrompt;

    EventSystem() = default;
    ~EventSystem() = default;

    EventDefinition* FindDefinition(const char* name) const;
    EventDefinition* FindDefinition(const Guid& guid) const;
    Result ResolveEvent(EventDefinition& definition, EventMode mode, Event** event);
    Result LoadEventData(EventDefinition& definition);
    void FreeEventData(EventDefinition& definition);
    Result LoadWave(const std::string& mediaPath, const std::string& name, WaveData*& wave);
    Event* CreateInstance(EventDefinition& definition);
    void AddCategories(const ProjectDescription& description);
    EventCategory* FindCategory(const std::string& name) const;
    float GetEffectiveVolume(const EventCategory* category) const;
    bool IsEffectivelyPaused(const EventCategory* category) const;
    void RefreshVoice(Event& instance) const;
    void ReportEndedInstances();
    void DestroyProject(EventProject* project);
    bool ProjectHasInstances(const EventProject& project) const;
    bool IsMusicCueKnown(std::uint32_t cueId) const;
    void MixElapsedTime();

    // Music.
    struct MusicCue {
        std::string name;
        std::string wave;
        std::string mediaPath;
        std::uint32_t id = 0;
        EventProject* project = nullptr;
        WaveData* data = nullptr;
    };
    struct MusicParameter {
        std::string name;
        std::uint32_t id = 0;
        float minimum = 0.0f;
        float maximum = 1.0f;
        float value = 0.0f;
        EventProject* project = nullptr;
    };
    void AddMusic(EventProject& project);
    void RemoveMusic(const EventProject& project);
    const MusicCue* FindCue(std::uint32_t cueId) const;
    MusicPlayback* BeginMusic(std::uint32_t cueId);
    void EndMusic(MusicPlayback* playback);
    void DetachMusic(MusicPlayback* playback);
    void StopAllMusic();
    Result LoadMusicData();
    void FreeMusicData();

    mutable std::recursive_mutex m_mutex;
    bool m_initialized = false;
    OutputType m_outputType = OutputType::Manual;
    AudioOutput* m_output = nullptr;
    std::uint32_t m_maxChannels = 0;
    std::string m_mediaPath;
    FileCallbacks m_files;
    float m_dopplerScale = 1.0f;
    float m_distanceFactor = 1.0f;
    float m_rollOffScale = 1.0f;
    ListenerState m_listener;
    std::vector<EventProject*, PoolAllocator<EventProject*>> m_projects;
    std::vector<EventCategory*, PoolAllocator<EventCategory*>> m_categories;
    std::vector<Event*, PoolAllocator<Event*>> m_instances;
    MusicSystem* m_music = nullptr;
    std::vector<MusicCue, PoolAllocator<MusicCue>> m_cues;
    std::vector<MusicParameter, PoolAllocator<MusicParameter>> m_musicParameters;
    std::vector<MusicPlayback*, PoolAllocator<MusicPlayback*>> m_musicPlaybacks;
    EventCategory* m_musicCategory = nullptr;
    bool m_musicDataLoaded = false;
    std::uint32_t m_nextMusicId = 1;
    std::chrono::steady_clock::time_point m_lastUpdate;
};

// Where a music cue plays.
struct MusicPlayback {
    std::uint32_t cueId = 0;
    Voice voice;
    MusicPrompt* prompt = nullptr;
};

// Objects of the layer live in its memory.
template <typename T, typename... Arguments>
T* NewInPool(Arguments&&... arguments)
{
    void* const block = AllocateOrUseHeap(sizeof(T));
    return new (block) T(std::forward<Arguments>(arguments)...);
}

template <typename T>
void DeleteInPool(T* object)
{
    if (!object)
        return;
    object->~T();
    Free(object);
}

} // namespace Kestrum::Audio
