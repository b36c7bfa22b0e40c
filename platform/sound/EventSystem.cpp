/*
 * Runs the sound event system: it loads projects, resolves event lookups, creates instances and
 * mixes them into stereo floats. Load builds definitions, groups and categories from a project
 * text; ResolveEvent loads an event's waves on demand and hands out either the event itself or a
 * new instance. Mix refreshes each instance's layers from its event and category state and adds
 * them up, and Update then reports and frees the instances that are over. Projects own definitions
 * and waves, and instances point into them, so instances go before their project's data. A
 * recursive mutex guards the shared lists, because locked methods call one another.
 */
#include "platform/sound/EventSystem.h"

#include "platform/sound/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <cstdio>
#include <cstring>

namespace Kestrum::Audio {

namespace {

// The longest stretch Update mixes on the NoSound output, so a long stall does not end every sound.
constexpr double MaxNoSoundSeconds = 0.25;

// The remaining values keep their order, which MakeRoomForInstance relies on to find the oldest
// instance. The value is taken by copy, so it cannot refer to an element that std::remove
// overwrites while still comparing.
template <typename T, typename Vector>
void EraseValue(Vector& values, T value)
{
    values.erase(std::remove(values.begin(), values.end(), value), values.end());
}

// The starting hash is a parameter so that one pass can be seeded from the result of another, as
// MakeGuid does. The multiplication wraps modulo 2^64, which unsigned arithmetic defines.
std::uint64_t Fnv1a(const std::string_view text, std::uint64_t hash)
{
    for (const char c : text) {
        // Without the cast, a char above 127 could be sign-extended and flip the upper 56 bits
        // too, giving different results on platforms with signed and unsigned char.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// No separator is inserted, so the media path has to end with its own: "media/" and "hit.wav" give
// "media/hit.wav".
PoolString JoinMediaPath(const PoolString& mediaPath, const PoolString& name)
{
    return mediaPath + name;
}

// A text big enough to hold a project's records: the parsed description and its events take a few
// times the text's size.
constexpr std::size_t ProjectRecordBytesPerTextByte = 8;

} // namespace

// Categories, groups and projects.

Result EventCategory::SetVolume(const float volume)
{
    // Written as a negated range test because each comparison with NaN is false, so NaN is refused
    // along with values outside 0 to 1.
    if (!(volume >= 0.0f && volume <= 1.0f))
        return Result::InvalidParameter;
    m_volume = volume;
    return Result::Ok;
}

// Gives the category's own volume; what is heard also includes its parents, see
// EventSystem::GetEffectiveVolume.
Result EventCategory::GetVolume(float& volume) const
{
    volume = m_volume;
    return Result::Ok;
}

// Sets only this category's flag. Subcategories are paused with it because IsEffectivelyPaused
// walks up the parents each time an instance is refreshed.
Result EventCategory::SetPaused(const bool paused)
{
    m_paused = paused;
    return Result::Ok;
}

Result EventCategory::GetPaused(bool& paused) const
{
    paused = m_paused;
    return Result::Ok;
}

// The volume is left as it is, so unmuting brings the earlier level back; GetEffectiveVolume
// returns 0 as long as the flag is set.
Result EventCategory::SetMute(const bool mute)
{
    m_muted = mute;
    return Result::Ok;
}

Result EventCategory::GetMute(bool& mute) const
{
    mute = m_muted;
    return Result::Ok;
}

// Frees the event's waves only while no instance of it exists, since the voices of an instance
// point at them. With instances left it keeps the data and still returns Ok.
Result EventGroup::FreeEventData(Event* const event, bool)
{
    if (!event || !m_system)
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_system->m_mutex);
    EventDefinition& definition = event->m_definition;
    if (definition.instanceCount == 0)
        m_system->FreeEventData(definition);
    return Result::Ok;
}

// Refused while any instance of the project's events exists. That includes one that has ended but
// was not reported yet, because its count drops only in ReportEndedInstances, so an Update may be
// needed first.
Result EventProject::Release()
{
    if (!m_system)
        return Result::InvalidParameter;
    // Fetched beforehand because DestroyProject deletes this object, while the lock still has to
    // release the system's mutex afterwards.
    EventSystem& system = *m_system;
    const std::lock_guard<std::recursive_mutex> lock(system.m_mutex);
    if (system.ProjectHasInstances(*this))
        return Result::InvalidParameter;
    EraseValue(system.m_projects, this);
    system.DestroyProject(this);
    return Result::Ok;
}

// Indices follow the order of events in the project's description. ResolveEvent takes the lock and
// applies the mode.
Result EventProject::GetEventByIndex(const std::uint32_t index, const EventMode mode, Event** const event)
{
    if (!event || index >= m_events.size())
        return Result::InvalidParameter;
    return m_system->ResolveEvent(*m_events[index], mode, event);
}

// The system.

Result EventSystem::Create(EventSystem** const system)
{
    if (!system)
        return Result::InvalidParameter;
    *system = new (AllocateRecord(sizeof(EventSystem))) EventSystem();
    return Result::Ok;
}

// Destroys the system itself, so the pointer from Create is dead afterwards. The output is closed
// first, while the system it was opened on is still whole.
Result EventSystem::Release()
{
    if (m_output) {
        m_output->Close();
        m_output->~AudioOutput();
        Free(m_output);
        m_output = nullptr;
    }
    Unload();
    // Unload leaves the categories alone, as they are shared between projects, so they are deleted
    // here.
    for (EventCategory* const category : m_categories)
        DeleteInPool(category);
    m_categories.clear();
    this->~EventSystem();
    Free(this);
    return Result::Ok;
}

// The device is opened before any state is set: if that fails, the system stays uninitialized and
// Init can be called again.
Result EventSystem::Init(const std::uint32_t maxChannels, const OutputType output)
{
    if (m_initialized)
        return Result::AlreadyInitialized;
    if (output == OutputType::Device) {
        AudioOutput* const device = new (AllocateRecord(sizeof(AudioOutput))) AudioOutput();
        if (!device->Open(*this, OutputRate)) {
            device->~AudioOutput();
            Free(device);
            return Result::OutputInitFailed;
        }
        m_output = device;
    }
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // This limits instances, not voices: ResolveEvent compares it with the length of m_instances,
    // so an event with three layers still counts as one.
    m_maxChannels = maxChannels;
    m_outputType = output;
    // The root category exists before any project is loaded. AddCategories knows it by this name
    // and gives it no parent.
    EventCategory* const master = NewInPool<EventCategory>();
    master->m_name = "master";
    m_categories.push_back(master);
    // The first Update on the NoSound output measures from here, so time before Init is not mixed.
    m_lastUpdate = std::chrono::steady_clock::now();
    m_initialized = true;
    return Result::Ok;
}

// Load copies the path into each project, so a change affects only projects loaded later; those
// already loaded go on reading their waves from the old path.
Result EventSystem::SetMediaPath(const char* const path)
{
    if (!path)
        return Result::InvalidParameter;
    m_mediaPath = path;
    return Result::Ok;
}

// All four callbacks are required together, which is why LoadWave needs to test only the open
// callback.
Result EventSystem::SetFileSystem(const FileCallbacks& callbacks)
{
    if (!callbacks.open || !callbacks.close || !callbacks.read || !callbacks.seek)
        return Result::InvalidParameter;
    m_files = callbacks;
    return Result::Ok;
}

Result EventSystem::Set3DSettings(const float dopplerScale, const float distanceFactor, const float rollOffScale)
{
    // The negated comparisons catch NaN and the isfinite tests catch infinity. The distance factor
    // must be above zero, while the other two may be zero.
    if (!(distanceFactor > 0.0f) || !(dopplerScale >= 0.0f) || !(rollOffScale >= 0.0f) ||
        !std::isfinite(distanceFactor) || !std::isfinite(dopplerScale) || !std::isfinite(rollOffScale))
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_settings.dopplerScale = dopplerScale;
    m_settings.distanceFactor = distanceFactor;
    m_settings.rollOffScale = rollOffScale;
    return Result::Ok;
}

Result EventSystem::Get3DSettings(float& dopplerScale, float& distanceFactor, float& rollOffScale) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    dopplerScale = m_settings.dopplerScale;
    distanceFactor = m_settings.distanceFactor;
    rollOffScale = m_settings.rollOffScale;
    return Result::Ok;
}

// There is exactly one listener, so the count is checked but not stored.
Result EventSystem::Set3DNumListeners(const std::uint32_t count)
{
    return count == 1 ? Result::Ok : Result::InvalidParameter;
}

Result EventSystem::Set3DListenerAttributes(const std::uint32_t listener, const Vec3* const position,
                                            const Vec3* const velocity, const Vec3* const forward, const Vec3* const up)
{
    if (listener != 0)
        return Result::InvalidParameter;
    // Every vector is checked before the first one is stored, so a refused call leaves the
    // listener unchanged. A null pointer keeps the current value.
    for (const Vec3* const vector : {position, velocity, forward, up}) {
        if (vector && !vector->IsFinite())
            return Result::InvalidParameter;
    }
    // The stores share one lock so that Mix cannot see a new position together with an old
    // orientation.
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (position)
        m_listener.position = *position;
    if (velocity)
        m_listener.velocity = *velocity;
    if (forward)
        m_listener.forward = *forward;
    if (up)
        m_listener.up = *up;
    return Result::Ok;
}

// Returns a copy taken under the lock, so the caller gets a consistent state that later changes do
// not touch.
ListenerState EventSystem::GetListener() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_listener;
}

Result EventSystem::Update()
{
    if (!m_initialized)
        return Result::NotInitialized;
    // Mixing comes before reporting, so an instance that plays out in this stretch is reported by
    // the same call. With a device output, Update only reports.
    if (m_outputType == OutputType::NoSound)
        MixElapsedTime();
    ReportEndedInstances();
    return Result::Ok;
}

// Stands in for a device on the NoSound output: it mixes as many frames as the time since the last
// call is worth and discards them, so that sounds still advance and end.
void EventSystem::MixElapsedTime()
{
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    const double seconds = std::min(std::chrono::duration<double>(now - m_lastUpdate).count(), MaxNoSoundSeconds);
    // Set to the real time even when the stretch was capped, so the excess is skipped and not
    // caught up later: after a stall of 2 seconds, 0.25 are mixed and 1.75 dropped.
    m_lastUpdate = now;
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * OutputRate);
    if (frames == 0)
        return;
    // Two floats per frame, left and right. The buffer only grows, so steady updates do not
    // allocate.
    if (m_noSoundScratch.size() < static_cast<std::size_t>(frames) * 2)
        m_noSoundScratch.resize(static_cast<std::size_t>(frames) * 2);
    Mix(m_noSoundScratch.data(), frames);
}

// Works in three steps: it collects the instances that are over under the lock, runs their
// callbacks without holding it, then takes it again to free them. A callback therefore does not
// hold up Mix, and its instance still exists while it runs but is freed soon after.
void EventSystem::ReportEndedInstances()
{
    PoolVector<Event*> ended;
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (Event* const instance : m_instances) {
            if (instance->IsOver())
                ended.push_back(instance);
        }
    }
    for (Event* const instance : ended) {
        if (instance->m_callback) {
            // A stolen instance is also marked ended, so the stolen flag is what tells the two
            // outcomes apart.
            const EventCallbackType type = instance->m_stolen ? EventCallbackType::Stolen : EventCallbackType::Finished;
            instance->m_callback(instance, type, instance->m_callbackUserData);
        }
    }
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Leaving the list and being freed happen under one lock, so Mix never meets a freed instance.
    // The lowered count lets the event's data or its project be released.
    for (Event* const instance : ended) {
        EraseValue(m_instances, instance);
        --instance->m_definition.instanceCount;
        instance->~Event();
        Free(instance);
    }
}

// Builds the project completely before adding it to m_projects, so a refused one is never visible
// to lookups. Parsing runs before the lock is taken, and *project stays null on failures from that
// point on.
Result EventSystem::Load(const char* const text, const std::uint32_t length, EventProject** const project)
{
    if (!m_initialized)
        return Result::NotInitialized;
    if (!text || !project)
        return Result::InvalidParameter;
    *project = nullptr;
    // A rough check up front, so that a full pool gives an error before any record is built: a
    // text of 100,000 bytes needs 800,000 bytes free.
    if (!CanAllocate(static_cast<std::size_t>(length) * ProjectRecordBytesPerTextByte)) {
        std::fprintf(stderr,
                     "Kestrum: sound project refused: the sound memory pool is full (%zu of %zu bytes free, the "
                     "project needs about %zu)\n",
                     Audio::GetMemoryFree(), Audio::GetMemoryUsed() + Audio::GetMemoryFree(),
                     static_cast<std::size_t>(length) * ProjectRecordBytesPerTextByte);
        return Result::OutOfMemory;
    }
    EventProject* const loaded = NewInPool<EventProject>();
    std::string error;
    if (ParseProjectDescription(text, length, loaded->m_description, error) != Result::Ok) {
        std::fprintf(stderr, "Kestrum: sound project refused, %s\n", error.c_str());
        DeleteInPool(loaded);
        return Result::ProjectFormat;
    }
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    loaded->m_system = this;
    loaded->m_mediaPath = m_mediaPath;
    for (const EventDescription& description : loaded->m_description.events) {
        const Guid guid = MakeGuid(loaded->m_description.name, description.name);
        // Guids derive from project and event names, so loading the same project twice ends here.
        // Projects already loaded are searched, not this one. DestroyProject can clean up at this
        // stage because it copes with definitions that have no event yet.
        if (FindDefinition(guid)) {
            DestroyProject(loaded);
            return Result::EventGuidConflict;
        }
        EventDefinition* const definition = NewInPool<EventDefinition>();
        definition->description = description;
        definition->guid = guid;
        definition->project = loaded;
        loaded->m_events.push_back(definition);
    }
    // Comes after the conflict check, so a refused project leaves no categories behind, and before
    // the loop below, which looks them up.
    AddCategories(loaded->m_description);
    for (EventDefinition* const definition : loaded->m_events) {
        definition->category = FindCategory(definition->description.category);
        EventGroup* group = nullptr;
        // Groups are created when the first event naming them turns up, and later events of the
        // same group share that object.
        for (EventGroup* const existing : loaded->m_groups) {
            if (existing->m_name == definition->description.group)
                group = existing;
        }
        if (!group) {
            group = NewInPool<EventGroup>();
            group->m_system = this;
            group->m_name = definition->description.group;
            loaded->m_groups.push_back(group);
        }
        definition->group = group;
        // The event itself, not an instance: information lookups return it, and CreateInstance
        // copies its volume and voice as defaults.
        definition->event = new (AllocateRecord(sizeof(Event))) Event(*this, *definition, false);
    }
    m_projects.push_back(loaded);
    AddMusic(*loaded);
    *project = loaded;
    return Result::Ok;
}

// Music and instances go before the projects because they use data the projects own. Instances are
// freed without running their callbacks. Categories survive with their volumes and flags.
Result EventSystem::Unload()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StopAllMusic();
    FreeMusicData();
    for (Event* const instance : m_instances) {
        --instance->m_definition.instanceCount;
        instance->~Event();
        Free(instance);
    }
    m_instances.clear();
    for (EventProject* const project : m_projects)
        DestroyProject(project);
    m_projects.clear();
    return Result::Ok;
}

// Expects the lock to be held and no instances of the project to be left. It does not take the
// project out of m_projects; callers do that, which lets Unload loop over the list while
// destroying.
void EventSystem::DestroyProject(EventProject* const project)
{
    RemoveMusic(*project);
    for (EventDefinition* const definition : project->m_events) {
        // The definition holds bare pointers to its waves, so they have to be freed before it is
        // deleted.
        FreeEventData(*definition);
        if (definition->event) {
            definition->event->~Event();
            Free(definition->event);
        }
        DeleteInPool(definition);
    }
    for (EventGroup* const group : project->m_groups)
        DeleteInPool(group);
    DeleteInPool(project);
}

bool EventSystem::ProjectHasInstances(const EventProject& project) const
{
    for (const EventDefinition* const definition : project.m_events) {
        if (definition->instanceCount > 0)
            return true;
    }
    return false;
}

// The first project with this name wins. When none matches, *project is set to null.
Result EventSystem::GetProject(const char* const name, EventProject** const project)
{
    if (!name || !project)
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (EventProject* const candidate : m_projects) {
        if (candidate->m_description.name == name) {
            *project = candidate;
            return Result::Ok;
        }
    }
    *project = nullptr;
    return Result::ProjectNotFound;
}

// Accepts an event name alone or with its project in front. With project "Town" and event
// "Bells/Noon", both "Bells/Noon" and "Town/Bells/Noon" match. A name without the project finds
// the event of the earliest loaded project that has it.
EventDefinition* EventSystem::FindDefinition(const char* const name) const
{
    const std::string_view wanted(name);
    for (EventProject* const project : m_projects) {
        const std::string_view projectName(project->m_description.name);
        for (EventDefinition* const definition : project->m_events) {
            const std::string_view eventName(definition->description.name);
            if (eventName == wanted)
                return definition;
            // The length test comes first: it keeps the index of the slash in range and stops
            // prefix and suffix from overlapping. In the example, 15 equals 4 + 1 + 10 and the
            // slash is at index 4.
            if (wanted.size() == projectName.size() + 1 + eventName.size() && wanted.starts_with(projectName) &&
                wanted[projectName.size()] == '/' && wanted.ends_with(eventName))
                return definition;
        }
    }
    return nullptr;
}

EventDefinition* EventSystem::FindDefinition(const Guid& guid) const
{
    for (EventProject* const project : m_projects) {
        for (EventDefinition* const definition : project->m_events) {
            if (definition->guid == guid)
                return definition;
        }
    }
    return nullptr;
}

Result EventSystem::GetEvent(const char* const name, const EventMode mode, Event** const event)
{
    if (!name || !event)
        return Result::InvalidParameter;
    *event = nullptr;
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    EventDefinition* const definition = FindDefinition(name);
    return definition ? ResolveEvent(*definition, mode, event) : Result::EventNotFound;
}

Result EventSystem::GetEventByGuid(const Guid& guid, const EventMode mode, Event** const event)
{
    if (!event)
        return Result::InvalidParameter;
    *event = nullptr;
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A zero guid counts as no event and gives EventNotFound without a search.
    EventDefinition* const definition = guid.IsZero() ? nullptr : FindDefinition(guid);
    return definition ? ResolveEvent(*definition, mode, event) : Result::EventNotFound;
}

// InfoOnly returns the event without touching its waves, LoadData loads them and returns the event
// too, and the remaining mode loads them and creates an instance. The lock is taken again here
// because GetEventByIndex arrives without it.
Result EventSystem::ResolveEvent(EventDefinition& definition, const EventMode mode, Event** const event)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *event = nullptr;
    if (mode == EventMode::InfoOnly) {
        *event = definition.event;
        return Result::Ok;
    }
    const Result loaded = LoadEventData(definition);
    if (mode == EventMode::LoadData) {
        *event = definition.event;
        // Preloading tolerates a missing or undecodable wave: the caller still gets Ok and the
        // event, and the error shows up when an instance is requested.
        return loaded == Result::FileNotFound || loaded == Result::WaveFormat || loaded == Result::Ok ? Result::Ok
                                                                                                      : loaded;
    }
    if (loaded != Result::Ok)
        return loaded;
    // The system-wide limit is tested first, so nothing is stolen when the new instance could not
    // be created anyway. Instances that are over but not yet reported still count towards it.
    if (m_instances.size() >= m_maxChannels || !MakeRoomForInstance(definition))
        return Result::EventMaxPlaybacks;
    *event = CreateInstance(definition);
    return Result::Ok;
}

// Counts the event's instances that are not over and, at the playback limit, ends one according to
// the steal mode. With a limit of 2 and gains of 0.5 and 0.2, Quietest takes the second. False
// means the new instance must not be created.
bool EventSystem::MakeRoomForInstance(EventDefinition& definition)
{
    Event* oldest = nullptr;
    Event* quietest = nullptr;
    float quietestGain = 0.0f;
    std::uint32_t live = 0;
    for (Event* const instance : m_instances) {
        if (&instance->m_definition != &definition || instance->IsOver())
            continue;
        ++live;
        // Instances are appended as they are created, so the first match is the oldest.
        if (!oldest)
            oldest = instance;
        const float gain = GetAudibleGain(*instance);
        // The strict comparison leaves the older of two equally quiet instances as the choice.
        if (!quietest || gain < quietestGain) {
            quietest = instance;
            quietestGain = gain;
        }
    }
    if (live < definition.description.maxPlaybacks)
        return true;
    Event* victim = nullptr;
    switch (definition.description.steal) {
    case StealMode::None:
        return false;
    case StealMode::Oldest:
        victim = oldest;
        break;
    case StealMode::Quietest:
        victim = quietest;
        break;
    }
    // With a limit of 0 there is no live instance to take, so the request is refused in every
    // steal mode.
    if (!victim)
        return false;
    // The victim is only marked: Mix skips it from now on, and the next Update calls its callback
    // with Stolen and frees it.
    victim->m_ended = true;
    victim->m_stolen = true;
    return true;
}

// Layers take over the event's state only when refreshed, so that happens first. The result is the
// loudest channel of any layer, scaled by its envelope: gains of 0.3 and 0.6 with an envelope of
// 0.5 count as 0.3.
float EventSystem::GetAudibleGain(Event& instance) const
{
    RefreshVoice(instance);
    float loudest = 0.0f;
    for (const Voice& voice : instance.m_layers) {
        float left = 0.0f;
        float right = 0.0f;
        ComputeVoiceGains(voice, m_listener, m_settings, left, right);
        loudest = std::max(loudest, std::max(left, right) * voice.envelope);
    }
    return loudest;
}

namespace {

// Turns the sustain section from seconds into frames of this wave, since layers may differ in
// sample rate, and limits it to the wave's end. For 0.5 to 2 seconds at 44100 Hz in a wave of
// 66150 frames, the start is 22050 and the end, 88200, becomes 66150.
Voice MakeLayerVoice(const Voice& source, const WaveData* const wave, const EventDescription& description)
{
    Voice voice = source;
    voice.wave = wave;
    if (description.hasSustain && wave) {
        const double frames = wave->GetFrameCount();
        voice.sustainStart = std::min(frames, std::round(static_cast<double>(description.sustainStart) * wave->sampleRate));
        voice.sustainEnd = std::min(frames, std::round(static_cast<double>(description.sustainEnd) * wave->sampleRate));
    }
    return voice;
}

} // namespace

// Requires loaded data with at least one main wave, because the wave is picked modulo their
// number. The instance starts with the volume and voice of the event itself, so changes made there
// become defaults for later instances.
Event* EventSystem::CreateInstance(EventDefinition& definition)
{
    Event* const instance = new (AllocateRecord(sizeof(Event))) Event(*this, definition, true);
    const Event& source = *definition.event;
    const EventDescription& description = definition.description;
    instance->m_volume = source.m_volume;
    instance->m_voice = source.m_voice;
    instance->m_layers.reserve(1 + definition.layerWaves.size());
    // The main wave has to be the first layer, as GetPlayingEvents reads position and pitch from
    // the front one.
    instance->m_layers.push_back(
        MakeLayerVoice(source.m_voice, definition.waves[definition.nextWave % definition.waves.size()], description));
    for (const WaveData* const wave : definition.layerWaves)
        instance->m_layers.push_back(MakeLayerVoice(source.m_voice, wave, description));
    // Main waves take turns from instance to instance: three waves play as 0, 1, 2, 0.
    definition.nextWave = (definition.nextWave + 1) % static_cast<std::uint32_t>(definition.waves.size());
    ++definition.instanceCount;
    m_instances.push_back(instance);
    return instance;
}

// Loads the main waves and the layer waves, all or nothing. Repeated calls return at once, after
// success as well as after a lasting failure, so a broken file is not read again at each lookup.
Result EventSystem::LoadEventData(EventDefinition& definition)
{
    if (definition.dataLoaded)
        return Result::Ok;
    // Whatever the first error was, later calls report WaveFormat until FreeEventData clears the
    // flag.
    if (definition.dataError)
        return Result::WaveFormat;
    PoolVector<PoolString> layerNames;
    for (const LayerDescription& layer : definition.description.layers)
        layerNames.push_back(layer.wave);
    Result result = LoadWaves(definition, definition.description.waves, definition.waves);
    if (result == Result::Ok)
        result = LoadWaves(definition, layerNames, definition.layerWaves);
    if (result != Result::Ok) {
        // Drops the waves that did load. It also clears dataError, so the flag has to be set after
        // this call.
        FreeEventData(definition);
        // A full pool may have room later, after other data is freed.
        definition.dataError = result != Result::OutOfMemory;
        return result;
    }
    definition.dataLoaded = true;
    return Result::Ok;
}

// Adds waves in the order of the names and stops at the first failure. Those already added stay in
// the vector for the caller to free.
Result EventSystem::LoadWaves(const EventDefinition& definition, const PoolVector<PoolString>& names,
                              PoolVector<WaveData*>& waves)
{
    for (const PoolString& name : names) {
        WaveData* wave = nullptr;
        const Result result = LoadWave(definition.project->m_mediaPath, name, wave);
        if (result != Result::Ok) {
            std::fprintf(stderr, "Kestrum: the wave %s of the sound event %s did not load: %s\n", name.c_str(),
                         definition.description.name.c_str(), GetErrorString(result));
            return result;
        }
        waves.push_back(wave);
    }
    return Result::Ok;
}

// No instance may be left, as its voices would point at deleted waves. Clearing the error flag
// makes the next lookup try the files again, and the turn of the main waves starts over.
void EventSystem::FreeEventData(EventDefinition& definition)
{
    for (WaveData* const wave : definition.waves)
        DeleteInPool(wave);
    definition.waves.clear();
    for (WaveData* const wave : definition.layerWaves)
        DeleteInPool(wave);
    definition.layerWaves.clear();
    definition.dataLoaded = false;
    definition.dataError = false;
    definition.nextWave = 0;
}

// Reads the whole file into the pool and decodes it into a new wave, which then belongs to the
// caller. Without a file system set, every wave counts as not found.
Result EventSystem::LoadWave(const PoolString& mediaPath, const PoolString& name, WaveData*& wave)
{
    if (!m_files.open)
        return Result::FileNotFound;
    const PoolString path = JoinMediaPath(mediaPath, name);
    std::uint32_t size = 0;
    void* handle = nullptr;
    Result result = m_files.open(path.c_str(), &size, &handle);
    if (result != Result::Ok)
        return result;
    // The file's bytes and, at most, four bytes of samples for each of them (8-bit waves).
    if (!CanAllocate(static_cast<std::size_t>(size) * 5)) {
        m_files.close(handle);
        std::fprintf(stderr, "Kestrum: the sound memory pool is full: %s (%u bytes) is not loaded (%zu bytes free)\n",
                     path.c_str(), size, Audio::GetMemoryFree());
        return Result::OutOfMemory;
    }
    PoolVector<std::uint8_t> bytes(size);
    std::uint32_t bytesRead = 0;
    // An empty file skips the read and is left to DecodeWave to judge.
    result = size ? m_files.read(handle, bytes.data(), size, &bytesRead) : Result::Ok;
    // Closed before the result is looked at, so the error returns below need no cleanup of their
    // own.
    m_files.close(handle);
    // Reaching the end of the file is no error by itself; the byte count below decides whether the
    // file was complete.
    if (result != Result::Ok && result != Result::FileEof)
        return result;
    if (bytesRead != size)
        return Result::FileBad;
    wave = NewInPool<WaveData>();
    result = DecodeWave(bytes.data(), bytes.size(), *wave);
    if (result != Result::Ok) {
        DeleteInPool(wave);
        wave = nullptr;
    }
    return result;
}

void EventSystem::AddCategories(const ProjectDescription& description)
{
    for (const CategoryDescription& category : description.categories) {
        // A category that already exists keeps its current volume, so loading another project does
        // not reset it.
        if (FindCategory(category.name))
            continue;
        EventCategory* const added = NewInPool<EventCategory>();
        added->m_name = category.name;
        added->m_volume = category.volume;
        m_categories.push_back(added);
    }
    // Parents are linked once every category of the project exists; a category kept from an earlier
    // project keeps its parent.
    for (const CategoryDescription& category : description.categories) {
        EventCategory* const added = FindCategory(category.name);
        // The root stays without a parent, which ends the walks in GetEffectiveVolume and
        // IsEffectivelyPaused. A parent name that is not found leaves the category without one.
        if (!added->m_parent && category.name != "master")
            added->m_parent = FindCategory(category.parent);
    }
}

// Returns null for an unknown name. An event whose category is null plays at full category volume
// and unpaused, as both walks below then end at once.
EventCategory* EventSystem::FindCategory(const PoolString& name) const
{
    for (EventCategory* const category : m_categories) {
        if (category->m_name == name)
            return category;
    }
    return nullptr;
}

Result EventSystem::GetCategory(const char* const name, EventCategory** const category)
{
    if (!name || !category)
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *category = FindCategory(name);
    return *category ? Result::Ok : Result::CategoryNotFound;
}

// Multiplies the volumes up to the root: 0.5 under 0.8 under 1.0 gives 0.4. A mute anywhere on the
// way silences the result.
float EventSystem::GetEffectiveVolume(const EventCategory* category) const
{
    float volume = 1.0f;
    // A chain without a loop cannot be longer than the number of categories, so the depth limit
    // changes nothing for it but ends the walk if parents form a circle.
    for (std::uint32_t depth = 0; category && depth < m_categories.size(); ++depth, category = category->m_parent) {
        if (category->m_muted)
            return 0.0f;
        volume *= category->m_volume;
    }
    return volume;
}

bool EventSystem::IsEffectivelyPaused(const EventCategory* category) const
{
    for (std::uint32_t depth = 0; category && depth < m_categories.size(); ++depth, category = category->m_parent) {
        if (category->m_paused)
            return true;
    }
    return false;
}

// Changes the instance's layers despite being const on the system, so callers must hold the lock.
void EventSystem::RefreshVoice(Event& instance) const
{
    instance.RefreshLayers(GetEffectiveVolume(instance.m_definition.category),
                           IsEffectivelyPaused(instance.m_definition.category));
}

Result EventSystem::GetMemoryUsed(std::uint32_t& bytes) const
{
    // The total of the whole sound pool, capped so that a size beyond 32 bits does not wrap to a
    // small number.
    bytes = static_cast<std::uint32_t>(std::min<std::size_t>(Audio::GetMemoryUsed(), 0xFFFFFFFFu));
    return Result::Ok;
}

// Writes interleaved stereo, two floats per frame. The buffer is cleared first because voices and
// music are added onto it. The lock is held for the whole mix, so long work under it elsewhere
// delays the sound.
void EventSystem::Mix(float* const stereo, const std::uint32_t frames)
{
    std::fill(stereo, stereo + static_cast<std::size_t>(frames) * 2, 0.0f);
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (Event* const instance : m_instances) {
        if (instance->m_ended)
            continue;
        RefreshVoice(*instance);
        for (Voice& voice : instance->m_layers)
            MixVoice(voice, m_listener, m_settings, OutputRate, stereo, frames);
    }
    for (MusicPlayback* const playback : m_musicPlaybacks)
        MixMusic(*playback, stereo, frames);
}

void EventSystem::GetPlayingEvents(std::vector<PlayingEventRecord>& records) const
{
    records.clear();
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (Event* const instance : m_instances) {
        if (!instance->m_started || instance->IsOver())
            continue;
        const EventDefinition& definition = instance->m_definition;
        // Brings volume, pitch and pause up to date, so the records show the present state and not
        // that of the last mix.
        RefreshVoice(*instance);
        // The main wave stands for the whole event in the gains, pitch and hold state; other
        // layers are not listed.
        const Voice& voice = instance->m_layers.front();
        PlayingEventRecord record;
        record.project = definition.project->m_description.name.c_str();
        record.event = definition.description.name.c_str();
        record.category = definition.category ? definition.category->m_name.c_str() : "";
        record.volume = instance->ComputeVolume(GetEffectiveVolume(definition.category));
        ComputeVoiceGains(voice, m_listener, m_settings, record.leftGain, record.rightGain);
        record.pitch = voice.pitch * ComputeDopplerFactor(voice, m_listener, m_settings);
        record.held = voice.held;
        record.stopping = instance->m_stopping;
        record.position = voice.position;
        record.is2D = voice.positionMode == PositionMode::HeadRelative;
        record.paused = instance->m_userPaused || IsEffectivelyPaused(definition.category);
        for (const EventParameter& parameter : instance->m_parameters)
            record.parameters.emplace_back(parameter.m_name, parameter.m_value);
        records.push_back(record);
    }
}

// Also counts instances that are over but wait for the next Update to free them.
std::uint32_t EventSystem::GetInstanceCount() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<std::uint32_t>(m_instances.size());
}

// Derives the guid from "Project/Event" alone, so the same names give the same guid in each run,
// and renaming either one changes it.
Guid EventSystem::MakeGuid(const std::string_view projectName, const std::string_view eventName)
{
    PoolString key(projectName);
    key += '/';
    key += eventName;
    const std::uint64_t low = Fnv1a(key, 14695981039346656037ull);
    // The second half hashes the same key from a start that depends on the first half, so that the
    // two halves differ.
    const std::uint64_t high = Fnv1a(key, low ^ 0x9E3779B97F4A7C15ull);
    Guid guid;
    for (int i = 0; i < 8; ++i) {
        // Bytes are taken by shifting, lowest first, so the guid does not depend on the machine's
        // byte order: a low half of 0x0102030405060708 is stored as 08, 07 and so on down to 01.
        guid.bytes[i] = static_cast<std::uint8_t>(low >> (8 * i));
        guid.bytes[8 + i] = static_cast<std::uint8_t>(high >> (8 * i));
    }
    return guid;
}

} // namespace Kestrum::Audio
