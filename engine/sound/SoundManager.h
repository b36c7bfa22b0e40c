#pragma once

#include "core/text/HString.h"
#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "core/content/ContentEntry.h"
#include "core/content/ContentId.h"
#include "core/files/FilePath.h"
#include "core/math/Vector3D.h"
#include "engine/sound/MusicCue.h"

#include <cstdint>

namespace Kestrum {

namespace Audio {
class EventSystem;
class MusicSystem;
} // namespace Audio

class BaseContentLoader;
class SoundCamera;
class SoundEvent;
struct SoundEventRef;

// Owns the sound event system for the whole process: starts it over a fixed memory pool and the
// engine's file access, loads and unloads sound projects as the content types "Sound" and "Music",
// keeps the tables of loaded, pending and failed projects, sets up the music of the first project that
// has some, moves the listener with the camera, and offers the category controls and event queries
// sound events need.
//
// When no audio device opens, the manager warns and runs on the silent output, so machines without
// sound (servers, CI) still play every event and can be inspected. One instance at a time (the content
// callbacks reach it through GetInstance); main thread only.
class SoundManager {
public:
    static constexpr std::size_t MemoryPoolSize = 66584576;
    static constexpr std::size_t MemoryPoolAlignment = 512;
    static constexpr std::uint32_t MaxChannels = 64;
    static constexpr float NoLimit = 3.4028235e38f;
    static constexpr float DefaultDistanceFactor = 100.0f;

    enum class Output : std::uint32_t {
        // The audio device; the silent output with a warning when none opens.
        Device = 0,
        // The silent output, sounds moving on with time.
        NoSound = 1,
        // The silent output, sounds moving only when the event system mixes on request (tests).
        Manual = 2,
    };

    explicit SoundManager(Output output = Output::Device);
    ~SoundManager();

    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // The manager that exists; null when none does.
    static SoundManager* GetInstance();

    // Null only when the event system could not be made at all.
    Audio::EventSystem* GetEventSystem() const { return m_eventSystem; }
    // The device was not available and the silent output stands in for it.
    bool IsUsingNullOutput() const { return m_usingNullOutput; }

    // Once per frame: places the listener between the camera and its followed point, then updates the
    // event system (the only place it is updated).
    void UpdateListener(float seconds, const SoundCamera& camera);

    bool SetCategoryVolume(HString category, float volume);
    void SetMasterVolume(float volume);
    // 0 for a category nobody has.
    float GetCategoryVolume(HString category) const;
    bool SetCategoryPaused(HString category, bool paused);
    // The category's own pause switch (a paused parent silences it as well); false for a category nobody has.
    bool IsCategoryPaused(HString category) const;
    void SetMasterPaused(bool paused);

    // Doppler scale (0: no pitch shift), distance factor (game units per metre; the speed of sound in
    // units) and roll-off scale (stretches the attenuation beyond the minimum distance) of every 3D sound.
    void Set3DSettings(float dopplerScale, float distanceFactor, float rollOffScale);
    void SetListenerDistanceLimits(float minimum, float maximum);
    void SetSoundCeiling(float height) { m_soundCeiling = height; }
    void SetSoundCeilingOffset(float offset) { m_soundCeilingOffset = offset; }

    // Resets the sound event, then names the id's event in it. False for an invalid id or an event
    // the sound system does not know.
    bool PrepareSoundEvent(const ContentId& id, SoundEvent& soundEvent) const;
    // A settings record's sound: its content loaded when it is not yet, then the event bound to it; false for an
    // invalid reference.
    bool PrepareSoundEvent(const SoundEventRef& reference, SoundEvent& soundEvent) const;
    // 0 to 1: how loud the sound event would be at the position, heard from the camera.
    float GetEventAudibility(const SoundCamera& camera, const Vector3D& position, const SoundEvent& soundEvent) const;
    // Moves a position above the sound ceiling down onto it.
    void ClampToSoundCeiling(Vector3D& position) const;

    // Drops the music, unloads every project and empties the loaded table.
    void UnloadAll();

    bool PlayMusicCue(HString cue);
    void StopMusicCue();
    // The value picks the segment that follows when the playing one ends.
    bool SetMusicParameter(HString parameter, float value);
    const MusicCue& GetCurrentMusicCue() const { return m_currentMusicCue; }
    bool HasMusicSystem() const { return m_musicSystem != nullptr; }
    const FilePath& GetMusicProject() const { return m_musicProject; }

    std::uint32_t GetSoundMemoryUsage() const;

    // Project tables.
    bool IsProjectPending(const FilePath& project) const { return m_pendingProjects.Contains(project); }
    bool IsProjectFailed(const FilePath& project) const { return m_failedProjects.Contains(project); }
    bool IsProjectLoaded(const FilePath& project) const { return m_loadedProjects.Contains(project); }
    std::uint32_t GetLoadedProjectCount() const { return m_loadedProjects.GetSize(); }
    // The id's event name, led by its project's name once the project is loaded.
    String GetQualifiedEventName(const ContentId& id) const;

    // Content callbacks of "Sound" and "Music".
    static BaseContentLoader* CreateSoundEventLoader(const ContentId& id, ContentState* state);
    static void OnSoundLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* state);
    static bool OnSoundUnloaded(const ContentId& id);
    static bool OnMusicUnloaded(const ContentId& id);
    static void ReleaseUnusedProjects();

private:
    bool StartEventSystem(Output output);
    bool InitializeEventSystem(Output output);
    void RegisterContentTypes();
    void UnregisterContentTypes();
    void SetUpMusicSystem(const FilePath& project);
    void DropMusicSystem();
    void ReleaseProjectsNotInUse();
    bool HasLoadedContent(const FilePath& project) const;

    HashTable<HString, std::uint32_t, MemoryBudgets::Audio> m_musicParameterIds;
    HashTable<HString, std::uint32_t, MemoryBudgets::Audio> m_musicCueIds;
    HashTable<FilePath, bool, MemoryBudgets::Audio> m_pendingProjects;
    HashTable<FilePath, bool, MemoryBudgets::Audio> m_failedProjects;
    HashTable<FilePath, HString, MemoryBudgets::Audio> m_loadedProjects;
    // The loaded content of both types: a project stays while any of it is loaded.
    HashTable<ContentId, bool, MemoryBudgets::Audio> m_loadedContent;
    Audio::EventSystem* m_eventSystem = nullptr;
    Audio::MusicSystem* m_musicSystem = nullptr;
    FilePath m_musicProject;
    MusicCue m_currentMusicCue;
    float m_listenerMinimumDistance = -NoLimit;
    float m_listenerMaximumDistance = NoLimit;
    float m_soundCeiling = NoLimit;
    float m_soundCeilingOffset = 0.0f;
    void* m_memoryPool = nullptr;
    bool m_usingNullOutput = false;
    bool m_contentTypesRegistered = false;
};

} // namespace Kestrum
