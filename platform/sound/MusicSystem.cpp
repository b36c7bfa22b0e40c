/*
 * Plays the music cues of loaded projects as chains of segments, picked by the values of music
 * parameters. AddMusic puts a project's cues and parameters into lists shared by the projects,
 * LoadMusicData fetches their waves, and only then can a prompt begin its cue. From there MixMusic
 * carries the playback from segment to segment. A prompt and its playback point at each other, so
 * whichever goes first must clear the other's pointer: EndMusic does it for the playback,
 * DetachMusic for the prompt.
 */
#include "platform/sound/MusicSystem.h"

#include "platform/sound/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum::Audio {

// Prompts.

Result MusicPrompt::Begin()
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    // Beginning again restarts the cue: the old playback ends first, even if the new one then
    // cannot begin.
    if (m_playback)
        m_system.EndMusic(m_playback);
    m_playback = m_system.BeginMusic(m_cueId);
    if (!m_playback)
        return Result::CueNotFound;
    // Through this link EndMusic clears m_playback when the music is stopped from elsewhere, as by
    // StopAllMusic; without it the prompt would keep a pointer to freed memory.
    m_playback->prompt = this;
    return Result::Ok;
}

Result MusicPrompt::End()
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    if (m_playback)
        m_system.EndMusic(m_playback);
    m_playback = nullptr;
    return Result::Ok;
}

Result MusicPrompt::Release()
{
    EventSystem& system = m_system;
    const std::lock_guard<std::recursive_mutex> lock(system.m_mutex);
    // The playback is detached, not ended, so the music plays on without its prompt until
    // StopAllMusic or the removal of its project ends it.
    if (m_playback)
        system.DetachMusic(m_playback);
    this->~MusicPrompt();
    // No member may be touched from here on. The lock guard refers to the mutex in the system, not
    // to this object, so it can still unlock on return.
    Free(this);
    return Result::Ok;
}

// The music system.

Result MusicSystem::LoadSoundData()
{
    return m_system.LoadMusicData();
}

Result MusicSystem::FreeSoundData()
{
    const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
    m_system.StopAllMusic();
    m_system.FreeMusicData();
    return Result::Ok;
}

bool MusicSystem::IsSoundDataLoaded() const
{
    return m_system.m_musicDataLoaded;
}

std::uint32_t MusicSystem::GetCueCount() const
{
    return static_cast<std::uint32_t>(m_system.m_cues.size());
}

Result MusicSystem::GetCue(const std::uint32_t index, MusicEntryInfo& cue) const
{
    // Indices shift when a project's cues are removed, while ids stay the same, so a caller should
    // hold on to the id.
    if (index >= m_system.m_cues.size())
        return Result::InvalidParameter;
    cue.name = m_system.m_cues[index].name.c_str();
    cue.id = m_system.m_cues[index].id;
    return Result::Ok;
}

std::uint32_t MusicSystem::GetParameterCount() const
{
    return static_cast<std::uint32_t>(m_system.m_musicParameters.size());
}

Result MusicSystem::GetParameter(const std::uint32_t index, MusicEntryInfo& parameter) const
{
    if (index >= m_system.m_musicParameters.size())
        return Result::InvalidParameter;
    parameter.name = m_system.m_musicParameters[index].name.c_str();
    parameter.id = m_system.m_musicParameters[index].id;
    return Result::Ok;
}

Result MusicSystem::PreparePrompt(const std::uint32_t cueId, MusicPrompt** const prompt)
{
    if (!prompt)
        return Result::InvalidParameter;
    *prompt = nullptr;
    // Only the id is checked here; whether the waves are loaded is checked at Begin, so a prompt
    // may be prepared before the sound data.
    if (!m_system.FindCue(cueId))
        return Result::CueNotFound;
    *prompt = new (AllocateRecord(sizeof(MusicPrompt))) MusicPrompt(m_system, cueId);
    return Result::Ok;
}

Result MusicSystem::SetParameterValue(const std::uint32_t parameterId, const float value)
{
    for (EventSystem::MusicParameter& parameter : m_system.m_musicParameters) {
        if (parameter.id == parameterId) {
            // NaN would pass through the clamp and then fail every range test. Infinite values are
            // let in and land on a bound. The new value counts from the next choice of a segment;
            // the one playing is not cut short.
            if (std::isnan(value))
                return Result::InvalidParameter;
            const std::lock_guard<std::recursive_mutex> lock(m_system.m_mutex);
            parameter.value = std::clamp(value, parameter.minimum, parameter.maximum);
            return Result::Ok;
        }
    }
    return Result::ParameterNotFound;
}

Result MusicSystem::GetParameterValue(const std::uint32_t parameterId, float& value) const
{
    for (const EventSystem::MusicParameter& parameter : m_system.m_musicParameters) {
        if (parameter.id == parameterId) {
            value = parameter.value;
            return Result::Ok;
        }
    }
    return Result::ParameterNotFound;
}

// The event system's side of the music.

Result EventSystem::GetMusicSystem(MusicSystem** const music)
{
    if (!music)
        return Result::InvalidParameter;
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *music = m_cues.empty() && m_musicParameters.empty() ? nullptr : m_music;
    return *music ? Result::Ok : Result::MusicNotFound;
}

void EventSystem::AddMusic(EventProject& project)
{
    const ProjectDescription& description = project.m_description;
    if (!description.hasMusic)
        return;
    if (!m_music)
        m_music = new (AllocateRecord(sizeof(MusicSystem))) MusicSystem(*this);
    // The first category found serves the music of later projects too, until the last music is
    // removed.
    if (!m_musicCategory)
        m_musicCategory = FindCategory(description.musicCategory);
    // Conditions count parameters within their own project, so they are offset by the entries
    // already in the shared list: after 3 earlier parameters, index 1 means entry 4.
    const std::size_t firstParameter = m_musicParameters.size();
    for (const ParameterDescription& parameter : description.musicParameters) {
        // Ids start at 1, which leaves 0 free to mean no condition, and cues draw from the same
        // counter, so a cue and a parameter do not share an id.
        m_musicParameters.push_back(MusicParameter{parameter.name, m_nextMusicId++, parameter.minimum,
                                                   parameter.maximum, parameter.initial, &project});
    }
    for (const MusicCueDescription& description : description.cues) {
        MusicCue cue;
        cue.name = description.name;
        cue.mediaPath = project.m_mediaPath;
        cue.id = m_nextMusicId++;
        cue.project = &project;
        for (const MusicSegmentDescription& source : description.segments) {
            MusicSegment segment;
            segment.wave = source.wave;
            if (source.condition.parameterIndex != NoParameter) {
                segment.parameterId =
                    m_musicParameters[firstParameter + static_cast<std::size_t>(source.condition.parameterIndex)].id;
                segment.from = source.condition.from;
                segment.to = source.condition.to;
            }
            cue.segments.push_back(segment);
        }
        m_cues.push_back(cue);
    }
}

void EventSystem::RemoveMusic(const EventProject& project)
{
    // Going backwards, an erase moves only entries already looked at.
    for (std::size_t i = m_cues.size(); i-- > 0;) {
        if (m_cues[i].project != &project)
            continue;
        // Walks a copy because EndMusic erases from the list itself. The playbacks must end before
        // the waves below are freed, since their voices point into them.
        for (MusicPlayback* const playback : PoolVector<MusicPlayback*>(m_musicPlaybacks)) {
            if (playback->cueId == m_cues[i].id)
                EndMusic(playback);
        }
        for (MusicSegment& segment : m_cues[i].segments)
            DeleteInPool(segment.data);
        m_cues.erase(m_cues.begin() + static_cast<std::ptrdiff_t>(i));
    }
    m_musicParameters.erase(std::remove_if(m_musicParameters.begin(), m_musicParameters.end(),
                                           [&project](const MusicParameter& p) { return p.project == &project; }),
                            m_musicParameters.end());
    // The MusicSystem goes with the last music, so pointers handed out by GetMusicSystem end here.
    // The id counter is not reset, which keeps old ids from matching music loaded later.
    if (m_cues.empty() && m_musicParameters.empty() && m_music) {
        m_music->~MusicSystem();
        Free(m_music);
        m_music = nullptr;
        m_musicCategory = nullptr;
        m_musicDataLoaded = false;
    }
}

const EventSystem::MusicCue* EventSystem::FindCue(const std::uint32_t cueId) const
{
    for (const MusicCue& cue : m_cues) {
        if (cue.id == cueId)
            return &cue;
    }
    return nullptr;
}

const EventSystem::MusicParameter* EventSystem::FindMusicParameter(const std::uint32_t parameterId) const
{
    for (const MusicParameter& parameter : m_musicParameters) {
        if (parameter.id == parameterId)
            return &parameter;
    }
    return nullptr;
}

bool EventSystem::IsSegmentChosen(const MusicSegment& segment) const
{
    if (segment.parameterId == 0)
        return true;
    const MusicParameter* const parameter = FindMusicParameter(segment.parameterId);
    // Both ends belong to the range: with ranges 0 to 5 and 5 to 10, a value of 5 satisfies both,
    // and the order of the segments decides.
    return parameter && parameter->value >= segment.from && parameter->value <= segment.to;
}

std::uint32_t EventSystem::ChooseFirstSegment(const MusicCue& cue) const
{
    for (std::uint32_t i = 0; i < cue.segments.size(); ++i) {
        if (IsSegmentChosen(cue.segments[i]))
            return i;
    }
    // With no condition met the cue still opens, with its first segment. BeginMusic has turned
    // away cues without segments by then.
    return 0;
}

std::uint32_t EventSystem::ChooseNextSegment(const MusicCue& cue, const std::uint32_t current) const
{
    const std::uint32_t count = static_cast<std::uint32_t>(cue.segments.size());
    // The last step comes back to the current segment: with 3 segments and current 1, the order is
    // 2, 0, 1. With no segments the loop is skipped, so nothing is divided by zero.
    for (std::uint32_t step = 1; step <= count; ++step) {
        const std::uint32_t candidate = (current + step) % count;
        if (IsSegmentChosen(cue.segments[candidate]))
            return candidate;
    }
    return current;
}

MusicPlayback* EventSystem::BeginMusic(const std::uint32_t cueId)
{
    const MusicCue* const cue = FindCue(cueId);
    if (!cue || cue->segments.empty())
        return nullptr;
    // Every segment needs its wave up front, because MixMusic changes segments without checking.
    // MixVoice treats a null wave like a pause, so the cue would fall silent there and not move
    // on.
    for (const MusicSegment& segment : cue->segments) {
        if (!segment.data)
            return nullptr;
    }
    MusicPlayback* const playback = NewInPool<MusicPlayback>();
    playback->cueId = cueId;
    playback->segment = ChooseFirstSegment(*cue);
    playback->voice.wave = cue->segments[playback->segment].data;
    // Head-relative voices get no attenuation, pan or Doppler shift, so the listener's movement
    // leaves the music alone.
    playback->voice.positionMode = PositionMode::HeadRelative;
    m_musicPlaybacks.push_back(playback);
    return playback;
}

void EventSystem::MixMusic(MusicPlayback& playback, float* const stereo, const std::uint32_t frames)
{
    const MusicCue* const cue = FindCue(playback.cueId);
    if (!cue)
        return;
    playback.voice.gain = GetEffectiveVolume(m_musicCategory);
    playback.voice.paused = IsEffectivelyPaused(m_musicCategory);
    std::uint32_t done = 0;
    // Segments that end at once (empty waves) are passed over, each at most once in a row.
    std::size_t emptyTurns = 0;
    // One block can span several segments without a gap: if a segment ends after 200 of 512
    // frames, the next is mixed from frame 200 for the remaining 312.
    while (done < frames) {
        const std::uint32_t mixed = MixVoice(playback.voice, m_listener, m_settings, OutputRate,
                                             stereo + static_cast<std::size_t>(done) * 2, frames - done);
        done += mixed;
        if (!playback.voice.finished)
            return;
        // Sound from a segment resets the count. Without the limit, a cue of nothing but empty
        // waves would keep this loop running forever.
        emptyTurns = mixed == 0 ? emptyTurns + 1 : 0;
        if (emptyTurns > cue->segments.size())
            return;
        playback.segment = ChooseNextSegment(*cue, playback.segment);
        playback.voice.wave = cue->segments[playback.segment].data;
        playback.voice.cursor = 0.0;
        // Left set, this mark would make MixVoice answer 0 for the new segment as well.
        playback.voice.finished = false;
    }
}

void EventSystem::EndMusic(MusicPlayback* const playback)
{
    if (playback->prompt)
        playback->prompt->m_playback = nullptr;
    m_musicPlaybacks.erase(std::remove(m_musicPlaybacks.begin(), m_musicPlaybacks.end(), playback),
                           m_musicPlaybacks.end());
    DeleteInPool(playback);
}

void EventSystem::DetachMusic(MusicPlayback* const playback)
{
    playback->prompt = nullptr;
}

void EventSystem::StopAllMusic()
{
    while (!m_musicPlaybacks.empty())
        EndMusic(m_musicPlaybacks.back());
}

Result EventSystem::LoadMusicData()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_music)
        return Result::MusicNotFound;
    for (MusicCue& cue : m_cues) {
        for (MusicSegment& segment : cue.segments) {
            // Waves already present are kept, so calling again after another project is loaded
            // fetches only the new ones.
            if (segment.data)
                continue;
            const Result result = LoadWave(cue.mediaPath, segment.wave, segment.data);
            if (result != Result::Ok) {
                std::fprintf(stderr, "Kestrum: the music cue %s did not load (%s): %s\n", cue.name.c_str(),
                             segment.wave.c_str(), GetErrorString(result));
                // A failure leaves no cue partly loaded, but it also frees waves from earlier
                // calls and stops music that is playing.
                FreeMusicData();
                return result;
            }
        }
    }
    m_musicDataLoaded = true;
    return Result::Ok;
}

void EventSystem::FreeMusicData()
{
    // Playbacks go first because their voices point at the waves freed below.
    StopAllMusic();
    for (MusicCue& cue : m_cues) {
        for (MusicSegment& segment : cue.segments) {
            DeleteInPool(segment.data);
            segment.data = nullptr;
        }
    }
    m_musicDataLoaded = false;
}

void EventSystem::GetPlayingMusic(std::vector<PlayingMusicRecord>& records) const
{
    records.clear();
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const MusicPlayback* const playback : m_musicPlaybacks) {
        const MusicCue* const cue = FindCue(playback->cueId);
        PlayingMusicRecord record;
        if (cue) {
            record.cue = cue->name.c_str();
            record.wave = cue->segments[playback->segment].wave.c_str();
        }
        record.segment = playback->segment;
        // Volume comes from the category alone, so records taken together share one value, and
        // paused music is still listed with it.
        record.volume = GetEffectiveVolume(m_musicCategory);
        records.push_back(record);
    }
}

} // namespace Kestrum::Audio
