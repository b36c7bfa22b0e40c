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
#include <string_view>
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

    PoolString m_name;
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
    PoolString m_name;
};

// What a project holds about one of its events.
struct EventDefinition {
    EventDescription description;
    Guid guid;
    EventProject* project = nullptr;
    EventGroup* group = nullptr;
    EventCategory* category = nullptr;
    Event* event = nullptr; // the event itself (information only)
    PoolVector<WaveData*> waves;      // the main wave's choices
    PoolVector<WaveData*> layerWaves; // one for each layer of the description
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
    PoolString m_mediaPath;
    PoolVector<EventDefinition*> m_events;
    PoolVector<EventGroup*> m_groups;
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
    // Event volume times its volume curves and the categories' volumes, before distance.
    float volume = 0.0f;
    // Left and right gains of the main wave as mixed now (distance and pan included).
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    // The playback rate factor: pitch curves times the Doppler shift.
    float pitch = 1.0f;
    // The sustain section still repeats (not keyed off).
    bool held = false;
    // Fading out after a stop that was not immediate.
    bool stopping = false;
    Vec3 position;
    bool is2D = false;
    bool paused = false;
    std::vector<std::pair<std::string, float>> parameters;
};

struct PlayingMusicRecord {
    std::string cue;
    // The segment playing now: its index in the cue and its wave.
    std::uint32_t segment = 0;
    std::string wave;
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
    const PoolString& GetMediaPath() const { return m_mediaPath; }
    Result SetFileSystem(const FileCallbacks& callbacks);

    Result Set3DSettings(float dopplerScale, float distanceFactor, float rollOffScale);
    Result Get3DSettings(float& dopplerScale, float& distanceFactor, float& rollOffScale) const;
    Result Set3DNumListeners(std::uint32_t count);
    // Null pointers keep the value they stand for; values that are not finite are refused. The velocity
    // (units per second) shifts the pitch of the sounds it moves toward or away from.
    Result Set3DListenerAttributes(std::uint32_t listener, const Vec3* position, const Vec3* velocity,
                                   const Vec3* forward, const Vec3* up);
    ListenerState GetListener() const;

    // Reports ended instances to their callbacks and frees them; with the NoSound output, first mixes
    // the time since the last update.
    Result Update();

    // Loads a project from its text (kept by the caller). EventGuidConflict when one of its events has
    // the identity of an event loaded already; ProjectFormat for a faulty text; OutOfMemory, with a
    // message, when the sound memory has no room for it.
    Result Load(const char* text, std::uint32_t length, EventProject** project);
    // Unloads every project (stopping their sounds) and the music.
    Result Unload();
    Result GetProject(const char* name, EventProject** project);
    std::uint32_t GetProjectCount() const { return static_cast<std::uint32_t>(m_projects.size()); }

    // By "Group/Event" or "Project/Group/Event". A playable lookup loads the event's waves first (refused
    // with OutOfMemory and a message when the sound memory has no room for them), and at the event's
    // playback limit either refuses (EventMaxPlaybacks) or ends the instance its steal mode names, which
    // is reported Stolen at the next update.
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
    static Guid MakeGuid(std::string_view projectName, std::string_view eventName);

private:
    friend class Event;
    friend class EventParameter;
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
    Result LoadWaves(const EventDefinition& definition, const PoolVector<PoolString>& names,
                     PoolVector<WaveData*>& waves);
    Result LoadWave(const PoolString& mediaPath, const PoolString& name, WaveData*& wave);
    // Makes room for a new instance at the event's playback limit; false when the event refuses.
    bool MakeRoomForInstance(EventDefinition& definition);
    Event* CreateInstance(EventDefinition& definition);
    void AddCategories(const ProjectDescription& description);
    EventCategory* FindCategory(const PoolString& name) const;
    float GetEffectiveVolume(const EventCategory* category) const;
    bool IsEffectivelyPaused(const EventCategory* category) const;
    void RefreshVoice(Event& instance) const;
    // How loud the instance is heard now (the louder side of its loudest voice).
    float GetAudibleGain(Event& instance) const;
    void ReportEndedInstances();
    void DestroyProject(EventProject* project);
    bool ProjectHasInstances(const EventProject& project) const;
    bool IsMusicCueKnown(std::uint32_t cueId) const;
    void MixElapsedTime();

    // Music.
    struct MusicSegment {
        PoolString wave;
        WaveData* data = nullptr;
        std::uint32_t parameterId = 0; // 0: no condition
        float from = 0.0f;
        float to = 0.0f;
    };
    struct MusicCue {
        PoolString name;
        PoolString mediaPath;
        std::uint32_t id = 0;
        EventProject* project = nullptr;
        PoolVector<MusicSegment> segments;
    };
    struct MusicParameter {
        PoolString name;
        std::uint32_t id = 0;
        float minimum = 0.0f;
        float maximum = 1.0f;
        float value = 0.0f;
        EventProject* project = nullptr;
    };
    void AddMusic(EventProject& project);
    void RemoveMusic(const EventProject& project);
    const MusicCue* FindCue(std::uint32_t cueId) const;
    const MusicParameter* FindMusicParameter(std::uint32_t parameterId) const;
    bool IsSegmentChosen(const MusicSegment& segment) const;
    // The segment that follows the given one: the next in order, wrapping, whose condition holds; the
    // given one when no other does. The first to begin with: the first whose condition holds.
    std::uint32_t ChooseNextSegment(const MusicCue& cue, std::uint32_t current) const;
    std::uint32_t ChooseFirstSegment(const MusicCue& cue) const;
    void MixMusic(MusicPlayback& playback, float* stereo, std::uint32_t frames);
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
    PoolString m_mediaPath;
    FileCallbacks m_files;
    Spatial3DSettings m_settings;
    ListenerState m_listener;
    PoolVector<EventProject*> m_projects;
    PoolVector<EventCategory*> m_categories;
    PoolVector<Event*> m_instances; // oldest first
    MusicSystem* m_music = nullptr;
    PoolVector<MusicCue> m_cues;
    PoolVector<MusicParameter> m_musicParameters;
    PoolVector<MusicPlayback*> m_musicPlaybacks;
    EventCategory* m_musicCategory = nullptr;
    bool m_musicDataLoaded = false;
    std::uint32_t m_nextMusicId = 1;
    std::chrono::steady_clock::time_point m_lastUpdate;
    PoolVector<float> m_noSoundScratch; // the NoSound output's mix, heard by no one
};

// Where a music cue plays.
struct MusicPlayback {
    std::uint32_t cueId = 0;
    std::uint32_t segment = 0;
    Voice voice;
    MusicPrompt* prompt = nullptr;
};

// Objects of the layer live in its memory.
template <typename T, typename... Arguments>
T* NewInPool(Arguments&&... arguments)
{
    void* const block = AllocateRecord(sizeof(T));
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
