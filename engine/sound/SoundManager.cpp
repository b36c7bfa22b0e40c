/*
 * Runs the game's sound: it owns the memory pool and the event system inside it, places the
 * listener, and tracks which sound projects are pending, loaded or failed. Start-up goes from pool
 * to event system to content types, and the destructor undoes it in reverse. If the pool or the
 * system cannot be had, m_eventSystem stays null and sound calls do nothing or report failure.
 * Content loads arrive through static callbacks, which find the manager through g_instance and
 * keep the project tables that event names and project release depend on.
 */
#include "engine/sound/SoundManager.h"

#include "core/memory/MemoryManager.h"
#include "core/containers/ScopedPtr.h"
#include "core/memory/SystemAlignedMemory.h"
#include "core/containers/Vector.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/files/SyncFile.h"
#include "engine/sound/SoundCamera.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/AudioVector.h"
#include "engine/sound/SoundEventContentLoader.h"
#include "platform/sound/AudioMemory.h"
#include "platform/sound/EventSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// Not owned: the constructor sets it when it is null, and the destructor clears it only for the
// manager it points to.
SoundManager* g_instance = nullptr;

const HString MusicContentType("Music");
const HString SoundContentType("Sound");
const HString MasterCategory("master");
// Compared with a squared length, so it stands for an offset of about 1.2e-7 units.
constexpr float ListenerDirectionEpsilon = 1.4210855e-14f;

// The sound system's file access, over the engine's file manager.

Audio::Result SoundFileOpen(const char* const name, std::uint32_t* const size, void** const handle)
{
    FileManager* const files = FileManager::GetInstance();
    if (!files)
        return Audio::Result::FileNotFound;
    // Wave files have no file type of their own, so a FilePath drops their extension; the full name
    // finds them where the content file path does not.
    const FilePath path = FilePath::CreateAlternateContentFilePath(String(name));
    ScopedPtr<SyncFile> file;
    const bool opened = (path.IsValid() && files->Open(path, OpenMode::Read, file)) ||
                        files->OpenFile(String(name), OpenMode::Read, file);
    if (!opened || !file)
        return Audio::Result::FileNotFound;
    const std::uint64_t fileSize = file->GetSize();
    // The sound system takes sizes in 32 bits: a file of 4294967296 bytes would be reported as 0.
    // On this return the scoped pointer still owns the file and closes it.
    if (fileSize > 0xFFFFFFFFull)
        return Audio::Result::FileBad;
    *size = static_cast<std::uint32_t>(fileSize);
    *handle = file.Detach();
    return Audio::Result::Ok;
}

// The handle is the SyncFile that SoundFileOpen detached from its scoped pointer, so this delete
// is what closes the file.
Audio::Result SoundFileClose(void* const handle)
{
    delete static_cast<SyncFile*>(handle);
    return Audio::Result::Ok;
}

Audio::Result SoundFileRead(void* const handle, void* const buffer, const std::uint32_t count,
                            std::uint32_t* const bytesRead)
{
    SyncFile* const file = static_cast<SyncFile*>(handle);
    *bytesRead = file->ReadRawData(buffer, count);
    // A short read at the end still reports its bytes: with 40 left and 100 asked for, the result
    // is 40 and FileEof. Asking for exactly 40 gives Ok.
    return *bytesRead < count && file->IsAtEnd() ? Audio::Result::FileEof : Audio::Result::Ok;
}

Audio::Result SoundFileSeek(void* const handle, const std::uint32_t position)
{
    SyncFile* const file = static_cast<SyncFile*>(handle);
    return file->Seek(position, SeekMode::SeekFromStart) ? Audio::Result::Ok : Audio::Result::FileCouldNotSeek;
}

Audio::OutputType ToOutputType(const SoundManager::Output output)
{
    switch (output) {
    case SoundManager::Output::Device:
        return Audio::OutputType::Device;
    case SoundManager::Output::NoSound:
        return Audio::OutputType::NoSound;
    case SoundManager::Output::Manual:
        return Audio::OutputType::Manual;
    }
    // Reached only for a value without a case above; it falls back to silence.
    return Audio::OutputType::NoSound;
}

// The named category; null without a sound system or when there is none of that name.
Audio::EventCategory* FindCategory(Audio::EventSystem* const system, const HString category)
{
    Audio::EventCategory* found = nullptr;
    if (!system || system->GetCategory(category.CStr(), &found) != Audio::Result::Ok)
        return nullptr;
    return found;
}

// The event of a qualified name, for its information only; null when there is none.
Audio::Event* FindEventInfo(Audio::EventSystem& system, const String& name)
{
    Audio::Event* event = nullptr;
    if (system.GetEvent(name.CStr(), Audio::EventMode::InfoOnly, &event) != Audio::Result::Ok)
        return nullptr;
    return event;
}

// The result code is not looked at: a property the call does not write reads as 0.
float ReadProperty(Audio::Event& event, const Audio::EventProperty property)
{
    float value = 0.0f;
    event.GetPropertyByIndex(property, value);
    return value;
}

} // namespace

SoundManager::SoundManager(const Output output)
{
    // One sound manager per process: a second one finds the memory pool taken and stays silent.
    if (!g_instance)
        g_instance = this;
    // Without a sound system no content type is registered, and m_contentTypesRegistered keeps the
    // destructor from unregistering any.
    if (!StartEventSystem(output))
        return;
    RegisterContentTypes();
}

SoundManager::~SoundManager()
{
    // The content types go first, while the event system and g_instance are still there for any
    // callback this sets off.
    if (m_contentTypesRegistered)
        UnregisterContentTypes();
    if (m_eventSystem) {
        UnloadAll();
        m_currentMusicCue.SetCue(MusicCue::NoCue);
        m_eventSystem->Release();
        m_eventSystem = nullptr;
    }
    // The pool goes last, because the event system released above was using it. A manager that
    // failed to take the pool holds null here and so leaves the sound memory of the one that did
    // alone.
    if (m_memoryPool) {
        Audio::ShutdownMemory();
        SystemAlignedFree(m_memoryPool);
        m_memoryPool = nullptr;
    }
    if (g_instance == this)
        g_instance = nullptr;
}

SoundManager* SoundManager::GetInstance()
{
    return g_instance;
}

bool SoundManager::StartEventSystem(const Output output)
{
    // Sound takes no memory beyond its pool: without one the game runs without sound.
    m_memoryPool = SystemAlignedAllocate(MemoryPoolSize, MemoryPoolAlignment);
    if (!m_memoryPool || !Audio::InitializeMemory(m_memoryPool, MemoryPoolSize)) {
        std::fprintf(stderr, "Kestrum: warning: %s; the game runs without sound\n",
                     m_memoryPool ? "the sound memory pool is taken already" : "no memory for the sound memory pool");
        // Set but refused: another manager's pool is in use, so only this allocation is returned.
        // Clearing the pointer tells the destructor that there is no sound memory to shut down.
        if (m_memoryPool)
            SystemAlignedFree(m_memoryPool);
        m_memoryPool = nullptr;
        return false;
    }
    // From here on a failure leaves the pool in m_memoryPool, and the destructor frees it.
    if (Audio::EventSystem::Create(&m_eventSystem) != Audio::Result::Ok) {
        std::fprintf(stderr, "Kestrum: warning: the sound system could not be made; the game runs without sound\n");
        m_eventSystem = nullptr;
        return false;
    }
    if (!InitializeEventSystem(output))
        return false;

    const GamePaths* const paths = GamePaths::GetInstance();
    m_eventSystem->SetMediaPath(paths ? paths->GetAlternateContentDir().CStr() : "");
    m_eventSystem->Set3DNumListeners(1);
    // The file callbacks are in place before a project can be loaded, so the sound system's later
    // opens go through the engine's file manager.
    Audio::FileCallbacks callbacks;
    callbacks.open = &SoundFileOpen;
    callbacks.close = &SoundFileClose;
    callbacks.read = &SoundFileRead;
    callbacks.seek = &SoundFileSeek;
    m_eventSystem->SetFileSystem(callbacks);
    m_eventSystem->Set3DSettings(1.0f, DefaultDistanceFactor, 1.0f);
    return true;
}

bool SoundManager::InitializeEventSystem(const Output output)
{
    const Audio::Result result = m_eventSystem->Init(MaxChannels, ToOutputType(output));
    if (result == Audio::Result::Ok) {
        // Also true when silent or manual output was asked for, not only after the fallback below.
        m_usingNullOutput = output != Output::Device;
        return true;
    }
    // Machines without an audio device (servers, CI) play on: the silent output keeps every event
    // running, just not heard.
    std::fprintf(stderr, "Kestrum: warning: sound could not start (%s); the game continues without sound\n",
                 Audio::GetErrorString(result));
    if (m_eventSystem->Init(MaxChannels, Audio::OutputType::NoSound) != Audio::Result::Ok) {
        // Neither output started: the null pointer is what the other methods read as no sound.
        m_eventSystem->Release();
        m_eventSystem = nullptr;
        return false;
    }
    m_usingNullOutput = true;
    return true;
}

// Both types share the loader and the loaded callback and differ at unload: music drops the music
// system, while sound frees the event's data and then lets go of projects no longer in use.
void SoundManager::RegisterContentTypes()
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!content)
        return;
    ContentTypeCallbacks music;
    music.createLoader = &CreateSoundEventLoader;
    music.onLoaded = &OnSoundLoaded;
    music.onUnloaded = &OnMusicUnloaded;
    content->RegisterContentType(MusicContentType, music);
    ContentTypeCallbacks sound;
    sound.createLoader = &CreateSoundEventLoader;
    sound.onLoaded = &OnSoundLoaded;
    sound.onUnloaded = &OnSoundUnloaded;
    sound.onAfterUnload = &ReleaseUnusedProjects;
    content->RegisterContentType(SoundContentType, sound);
    m_contentTypesRegistered = true;
}

void SoundManager::UnregisterContentTypes()
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!content)
        return;
    content->UnregisterContentType(SoundContentType);
    content->UnregisterContentType(MusicContentType);
}

// Puts the listener on the line from the followed point to the camera, with its distance from that
// point held within the limits. With the point at the origin, the camera at (0, 0, 10) and limits
// of 2 and 5, the listener stands at (0, 0, 5).
void SoundManager::UpdateListener(float, const SoundCamera& camera)
{
    if (!m_eventSystem)
        return;
    const Vector3D target = camera.GetPosition();
    const Vector3D offset = camera.GetCameraPosition() - target;
    const float distance = offset.Length();
    Vector3D direction = offset;
    // Guards the division when the camera stands on the followed point. The direction then stays
    // near zero, so the listener sits at that point whatever the minimum distance is.
    if (direction.LengthSquared() > ListenerDirectionEpsilon)
        direction = direction * (1.0f / distance);
    const float clamped = std::clamp(distance, m_listenerMinimumDistance, m_listenerMaximumDistance);
    const Audio::Vec3 position = ToAudio(target + direction * clamped);
    // Left at its default: the camera's movement is not passed on as listener velocity.
    const Audio::Vec3 velocity;
    const Audio::Vec3 forward = ToAudio(camera.GetForward());
    const Audio::Vec3 up = ToAudio(camera.GetUp());
    m_eventSystem->Set3DListenerAttributes(0, &position, &velocity, &forward, &up);
    // Updated after the listener is placed, so the update works with this call's position.
    m_eventSystem->Update();
}

bool SoundManager::SetCategoryVolume(const HString category, const float volume)
{
    Audio::EventCategory* const found = FindCategory(m_eventSystem, category);
    if (!found)
        return false;
    // Out-of-range volumes are pulled in, not refused: 1.5 sets 1 and the call still returns true.
    found->SetVolume(std::clamp(volume, 0.0f, 1.0f));
    return true;
}

void SoundManager::SetMasterVolume(const float volume)
{
    SetCategoryVolume(MasterCategory, volume);
}

// An unknown category and a silenced one both give 0.
float SoundManager::GetCategoryVolume(const HString category) const
{
    Audio::EventCategory* const found = FindCategory(m_eventSystem, category);
    if (!found)
        return 0.0f;
    float volume = 0.0f;
    found->GetVolume(volume);
    return volume;
}

bool SoundManager::SetCategoryPaused(const HString category, const bool paused)
{
    Audio::EventCategory* const found = FindCategory(m_eventSystem, category);
    if (!found)
        return false;
    found->SetPaused(paused);
    return true;
}

bool SoundManager::IsCategoryPaused(const HString category) const
{
    Audio::EventCategory* const found = FindCategory(m_eventSystem, category);
    bool paused = false;
    // False also for an unknown category or a failed query, so false does not prove that the
    // category exists.
    return found && found->GetPaused(paused) == Audio::Result::Ok && paused;
}

void SoundManager::SetMasterPaused(const bool paused)
{
    SetCategoryPaused(MasterCategory, paused);
}

void SoundManager::Set3DSettings(const float dopplerScale, const float distanceFactor, const float rollOffScale)
{
    if (m_eventSystem)
        m_eventSystem->Set3DSettings(dopplerScale, distanceFactor, rollOffScale);
}

// The minimum must not exceed the maximum: UpdateListener passes both to std::clamp, which
// requires that order. The new limits take effect at its next call.
void SoundManager::SetListenerDistanceLimits(const float minimum, const float maximum)
{
    m_listenerMinimumDistance = minimum;
    m_listenerMaximumDistance = maximum;
}

String SoundManager::GetQualifiedEventName(const ContentId& id) const
{
    HString projectName;
    String name;
    // The prefix is the name the sound system reported for the project, not its file name. For a
    // project reported as "amb", the event "wind/low" becomes "amb/wind/low"; while the project is
    // not in the table it stays "wind/low".
    if (m_loadedProjects.GetValue(id.GetFilePath(), projectName)) {
        name = String(projectName.CStr());
        name += "/";
    }
    name += id.GetName().CStr();
    return name;
}

bool SoundManager::PrepareSoundEvent(const SoundEventRef& reference, SoundEvent& soundEvent) const
{
    ContentId id;
    // An invalid reference returns before the sound event is touched; the overload below resets it
    // before its own checks.
    if (!MakeContentId(reference, id))
        return false;
    // Loads the project and event now, blocking the caller. The outcome is not read here: the
    // lookup by name that follows decides.
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->LoadSync(HString("Sound"), id);
    return PrepareSoundEvent(id, soundEvent);
}

bool SoundManager::PrepareSoundEvent(const ContentId& id, SoundEvent& soundEvent) const
{
    // Reset first, so that a failure below leaves the sound event empty and not naming its former
    // event.
    soundEvent.Reset();
    if (!id.IsValid() || !m_eventSystem)
        return false;
    Audio::Event* const event = FindEventInfo(*m_eventSystem, GetQualifiedEventName(id));
    if (!event)
        return false;
    Audio::EventInfo info;
    if (event->GetInfo(info) != Audio::Result::Ok)
        return false;
    // The name is needed only for this lookup: later starts find the event by the guid copied
    // here.
    std::uint8_t guid[SoundEvent::GuidSize];
    std::memcpy(guid, info.guid.bytes, SoundEvent::GuidSize);
    soundEvent.SetEvent(id, guid);
    return true;
}

// Estimates from the event's properties how loud it would be at the position, between 0 and 1 for
// a 3D event, without starting it. The distance is measured from the camera itself, not from the
// listener that UpdateListener places.
float SoundManager::GetEventAudibility(const SoundCamera& camera, const Vector3D& position,
                                       const SoundEvent& soundEvent) const
{
    if (!soundEvent.HasEvent() || !m_eventSystem)
        return 0.0f;
    Audio::Guid guid;
    std::memcpy(guid.bytes, soundEvent.GetGuid(), SoundEvent::GuidSize);
    Audio::Event* event = nullptr;
    if (m_eventSystem->GetEventByGuid(guid, Audio::EventMode::InfoOnly, &event) != Audio::Result::Ok || !event)
        return 0.0f;
    // Without a position to fall off from, the event's own volume is the answer.
    if (soundEvent.Is2D() || ReadProperty(*event, Audio::EventProperty::Mode) == Audio::EventMode2D)
        return ReadProperty(*event, Audio::EventProperty::Volume);
    const float minimum = ReadProperty(*event, Audio::EventProperty::MinDistance);
    const float maximum = ReadProperty(*event, Audio::EventProperty::MaxDistance);
    const float rollOff = ReadProperty(*event, Audio::EventProperty::RollOff);
    const float distance = (camera.GetCameraPosition() - position).Length();
    if (distance <= minimum)
        return 1.0f;
    if (distance >= maximum)
        return 0.0f;
    // Past the two returns above the distance lies strictly between the limits, so the divisor is
    // not zero. With limits of 10 and 50, a distance of 20 gives 1 - 10/40 = 0.75.
    if (rollOff == static_cast<float>(Audio::RollOff::Linear))
        return 1.0f - std::clamp((distance - minimum) / (maximum - minimum), 0.0f, 1.0f);
    // Any other roll-off is treated as inverse distance: the same 10 and 20 give 0.5.
    return std::clamp(minimum / distance, 0.0f, 1.0f);
}

void SoundManager::ClampToSoundCeiling(Vector3D& position) const
{
    if (m_soundCeiling == NoLimit)
        return;
    // Only height is limited, and only downwards. With a ceiling of 20 and an offset of -1, a y of
    // 25 is 6 above the limit and becomes 19, while a y of 5 is kept.
    const float above = position.y - (m_soundCeiling + m_soundCeilingOffset);
    if (above >= 0.0f)
        position.y -= above;
}

void SoundManager::UnloadAll()
{
    // The music goes first: its system was obtained from the event system, and its sound data are
    // freed before the projects are unloaded.
    DropMusicSystem();
    if (m_eventSystem)
        m_eventSystem->Unload();
    m_loadedProjects.Clear();
    m_loadedContent.Clear();
}

bool SoundManager::PlayMusicCue(const HString cue)
{
    std::uint32_t cueId = MusicCue::NoCue;
    // An unknown cue returns before the current one is touched, so the music playing now goes on.
    // A found id implies a music system, as SetUpMusicSystem fills this table and DropMusicSystem
    // clears it.
    if (!m_musicCueIds.GetValue(cue, cueId))
        return false;
    m_currentMusicCue.SetCue(cueId);
    m_currentMusicCue.Play(m_musicSystem, true);
    return true;
}

void SoundManager::StopMusicCue()
{
    m_currentMusicCue.Stop();
}

bool SoundManager::SetMusicParameter(const HString parameter, const float value)
{
    std::uint32_t parameterId = 0;
    if (!m_musicSystem || !m_musicParameterIds.GetValue(parameter, parameterId))
        return false;
    m_musicSystem->SetParameterValue(parameterId, value);
    return true;
}

std::uint32_t SoundManager::GetSoundMemoryUsage() const
{
    std::uint32_t bytes = 0;
    if (m_eventSystem)
        m_eventSystem->GetMemoryUsed(bytes);
    return bytes;
}

void SoundManager::SetUpMusicSystem(const FilePath& project)
{
    // The first project that brings music keeps the place until DropMusicSystem; projects loaded
    // meanwhile do not replace it.
    if (m_musicSystem || !m_eventSystem)
        return;
    Audio::MusicSystem* music = nullptr;
    if (m_eventSystem->GetMusicSystem(&music) != Audio::Result::Ok || !music)
        return;
    if (music->LoadSoundData() != Audio::Result::Ok)
        return;
    // Recorded only once the sound data are loaded, so a failure above leaves no music system set
    // and a later project can still supply one.
    m_musicProject = project;
    m_musicSystem = music;
    // The first id of a name is kept.
    for (std::uint32_t i = 0; i < music->GetCueCount(); ++i) {
        Audio::MusicEntryInfo cue;
        if (music->GetCue(i, cue) == Audio::Result::Ok)
            m_musicCueIds.Insert(HString(cue.name), cue.id);
    }
    for (std::uint32_t i = 0; i < music->GetParameterCount(); ++i) {
        Audio::MusicEntryInfo parameter;
        if (music->GetParameter(i, parameter) == Audio::Result::Ok)
            m_musicParameterIds.Insert(HString(parameter.name), parameter.id);
    }
}

// Lets go of the cue while the music system it plays through still has its data, then clears the
// name tables, whose ids belong to that system. Without music it does nothing, so repeated calls
// are harmless.
void SoundManager::DropMusicSystem()
{
    if (!m_musicSystem)
        return;
    m_currentMusicCue.SetCue(MusicCue::NoCue);
    m_musicParameterIds.Clear();
    m_musicCueIds.Clear();
    m_musicSystem->FreeSoundData();
    m_musicSystem = nullptr;
    m_musicProject = FilePath();
}

// Content callbacks.

BaseContentLoader* SoundManager::CreateSoundEventLoader(const ContentId& id, ContentState* const state)
{
    SoundManager* const manager = GetInstance();
    // A project that failed once is not read again: each later id of it fails here, without a
    // loader.
    if (!manager || !manager->m_eventSystem || manager->IsProjectFailed(id.GetFilePath())) {
        *state = ContentState::Failed;
        return nullptr;
    }
    const FilePath& project = id.GetFilePath();
    // Marking the project as pending makes one load the first. If two ids of a new project are
    // requested in turn, the first reads the file, and the second gets first = false and waits in
    // LoadOnMainThread.
    const bool first = !manager->IsProjectLoaded(project) && !manager->IsProjectPending(project);
    if (first)
        manager->m_pendingProjects.Insert(project, true);
    *state = ContentState::Loading;
    return new (MemoryBudgets::Content) SoundEventContentLoader(id, first);
}

void SoundManager::OnSoundLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* const state)
{
    // The cast holds because both content types create their loaders through
    // CreateSoundEventLoader.
    SoundEventContentLoader* const soundLoader = static_cast<SoundEventContentLoader*>(loader);
    *state = soundLoader->GetStepCode() == ContentLoadStep::Done ? ContentState::Loaded : ContentState::Failed;
    SoundManager* const manager = GetInstance();
    if (manager && *state == ContentState::Loaded)
        manager->m_loadedContent.Insert(id, true);
    // Only the first load settles the project's fate, and by the project's name, not the event's
    // result: if the project loads but its event does not, this id fails while the project still
    // counts as loaded.
    if (manager && soundLoader->IsFirstLoad()) {
        const FilePath& project = id.GetFilePath();
        // Ends the wait of the project's other loads. The loaded or failed entry is made in the
        // same call, so their next main-thread pass finds the matter settled.
        manager->m_pendingProjects.Erase(project);
        if (!soundLoader->GetProjectName().IsEmpty()) {
            manager->m_loadedProjects.Insert(project, soundLoader->GetProjectName());
            manager->SetUpMusicSystem(project);
        } else {
            manager->m_failedProjects.Insert(project, true);
        }
    }
    // The loader made by CreateSoundEventLoader is owned here; it is deleted only after its
    // project name has been read.
    delete soundLoader;
    loader = nullptr;
}

bool SoundManager::OnSoundUnloaded(const ContentId& id)
{
    SoundManager* const manager = GetInstance();
    // Forgotten before anything else, so that HasLoadedContent no longer holds the project for
    // this id when unused projects are released.
    if (manager)
        manager->m_loadedContent.Erase(id);
    if (!manager || !manager->m_eventSystem || id.GetName().IsEmpty())
        return true;
    Audio::Event* const event = FindEventInfo(*manager->m_eventSystem, manager->GetQualifiedEventName(id));
    if (!event)
        return true;
    Audio::EventGroup* group = nullptr;
    // Frees this event's data only; the project itself stays until ReleaseProjectsNotInUse.
    if (event->GetParentGroup(&group) == Audio::Result::Ok && group)
        group->FreeEventData(event, true);
    return true;
}

bool SoundManager::OnMusicUnloaded(const ContentId& id)
{
    SoundManager* const manager = GetInstance();
    if (manager)
        manager->m_loadedContent.Erase(id);
    // Any unloaded music id of that project drops the whole music system, which also ends the
    // project's exemption in ReleaseProjectsNotInUse.
    if (manager && manager->m_musicSystem && id.GetFilePath() == manager->m_musicProject)
        manager->DropMusicSystem();
    return true;
}

void SoundManager::ReleaseUnusedProjects()
{
    if (SoundManager* const manager = GetInstance())
        manager->ReleaseProjectsNotInUse();
}

// Walks the whole table, because it is keyed by content id and one project can have many ids.
bool SoundManager::HasLoadedContent(const FilePath& project) const
{
    for (auto entry = m_loadedContent.Begin(); entry != m_loadedContent.End(); ++entry) {
        if (entry.GetKey().GetFilePath() == project)
            return true;
    }
    return false;
}

// Releases the loaded projects that have no music set up, no loaded content and no playing
// instance. The last test matters for fire-and-forget sounds, which can outlive the content that
// started them.
void SoundManager::ReleaseProjectsNotInUse()
{
    if (!m_eventSystem)
        return;
    Vector<FilePath, MemoryBudgets::Audio> released;
    for (auto entry = m_loadedProjects.Begin(); entry != m_loadedProjects.End(); ++entry) {
        // The music's project stays while its music is set up; the music's unload drops it first.
        if (m_musicSystem && entry.GetKey() == m_musicProject)
            continue;
        // Content of the project that is still loaded names its events: the project stays for it.
        if (HasLoadedContent(entry.GetKey()))
            continue;
        Audio::EventProject* project = nullptr;
        // A project the system does not hand out keeps its table entry and is looked up again next
        // time.
        if (m_eventSystem->GetProject(entry.GetValue().CStr(), &project) != Audio::Result::Ok || !project)
            continue;
        bool inUse = false;
        // Stops at the first event with an active instance; an event whose information cannot be
        // read counts as idle.
        for (std::uint32_t i = 0; i < project->GetEventCount() && !inUse; ++i) {
            Audio::Event* event = nullptr;
            Audio::EventInfo info;
            inUse = project->GetEventByIndex(i, Audio::EventMode::InfoOnly, &event) == Audio::Result::Ok &&
                    event->GetInfo(info) == Audio::Result::Ok && info.instancesActive > 0;
        }
        // A refused release keeps the entry, so the project still counts as loaded and is tried
        // again on a later call.
        if (!inUse && project->Release() == Audio::Result::Ok)
            released.PushBack(entry.GetKey());
    }
    // Erased only now, so that the table is not changed while the loop above walks it.
    for (const FilePath& project : released)
        m_loadedProjects.Erase(project);
}

} // namespace Kestrum
