/*
 * Turns animation text into tracks of keys and a list of events, then samples them at a given
 * time. Locate checks what the samplers rely on: at least one key in each track, key times
 * strictly rising and a positive duration. BindToRig then maps track names to bone indices and
 * remembers the rig; until that is done, SamplePose yields the bind pose alone. Sampling changes
 * nothing in the source, while binding rewrites its tracks.
 */
#include "platform/anim/AnimationSource.h"

#include "platform/anim/Rig.h"
#include "platform/anim/TextReader.h"

#include <new>

namespace Kestrum::Anim {

AnimationSource* AnimationSource::Locate(void* const image, const std::size_t size)
{
    // A null image fails without a warning. On this and every other failure the image stays with
    // the caller, since Dislocate does not free it.
    if (!image)
        return nullptr;
    AnimationSource* const source = new (Memory::AllocateOrDie(sizeof(AnimationSource), alignof(AnimationSource))) AnimationSource();
    source->m_image = image;
    TextReader reader(static_cast<const char*>(image), size);
    bool ok = reader.NextLine() && reader.Is(0, "nsa") && reader.Is(1, "1") && reader.GetTokenCount() == 2;
    bool haveDuration = false;
    while (ok && reader.NextLine()) {
        if (reader.Is(0, "duration") && reader.GetTokenCount() == 2) {
            ok = reader.ReadFloat(1, source->m_duration) && source->m_duration > 0.0f;
            haveDuration = true;
        } else if (reader.Is(0, "track") && reader.GetTokenCount() == 2) {
            Track track;
            track.bone.assign(reader.GetToken(1));
            // The track is stored before its keys are read, so each following key line appends to
            // the last track. A key line ahead of the first track line is faulty.
            source->m_tracks.push_back(track);
        } else if (reader.Is(0, "key") && reader.GetTokenCount() == 9 && !source->m_tracks.empty()) {
            Key key;
            ok = reader.ReadFloat(1, key.time) && reader.ReadFloat(2, key.rotation.w) &&
                 reader.ReadFloat(3, key.rotation.x) && reader.ReadFloat(4, key.rotation.y) &&
                 reader.ReadFloat(5, key.rotation.z) && reader.ReadFloat(6, key.position.x) &&
                 reader.ReadFloat(7, key.position.y) && reader.ReadFloat(8, key.position.z) && key.time >= 0.0f;
            RuntimeVector<Key>& keys = source->m_tracks.back().keys;
            // Equal times are refused too: SampleTrack divides by the difference between
            // neighbouring key times, which must not be zero.
            ok = ok && (keys.empty() || keys.back().time < key.time);
            key.rotation = key.rotation.Normalized();
            if (ok)
                keys.push_back(key);
        } else if (reader.Is(0, "event") && reader.GetTokenCount() == 4) {
            Event event;
            std::uint64_t id = 0;
            ok = reader.ReadFloat(1, event.time) && reader.ReadUnsigned(2, 0xFFFFFFFFu, id) &&
                 reader.ReadFloat(3, event.value) && event.time >= 0.0f;
            event.id = static_cast<std::uint32_t>(id);
            if (ok)
                source->m_events.push_back(event);
        } else {
            ok = false;
        }
    }
    // SampleTrack reads the first and last key without testing for an empty list, so a track
    // without keys fails the whole text.
    for (const Track& track : source->m_tracks)
        ok = ok && !track.keys.empty();
    if (!ok || !haveDuration) {
        ReportWarning("animation text is faulty at line %u", reader.GetLineNumber());
        Dislocate(source);
        return nullptr;
    }
    return source;
}

void AnimationSource::Dislocate(AnimationSource* const source)
{
    if (!source)
        return;
    source->~AnimationSource();
    Memory::Free(source);
}

void AnimationSource::BindToRig(const Rig& rig)
{
    for (Track& track : m_tracks) {
        // Binding again overwrites every index, so a source serves one rig at a time.
        track.rigBone = rig.GetBoneIndexFromName(track.bone.c_str());
        if (track.rigBone < 0)
            ReportWarning("the rig has no bone \"%s\" for an animation track; the track is left out", track.bone.c_str());
    }
    m_boundRig = &rig;
}

void AnimationSource::SampleTrack(const Track& track, const float time, Quat& rotation, Vec3& position)
{
    const RuntimeVector<Key>& keys = track.keys;
    if (time <= keys.front().time) {
        rotation = keys.front().rotation;
        position = keys.front().position;
        return;
    }
    for (std::size_t index = 1; index < keys.size(); ++index) {
        // The first key later than the time closes the interval, and the key before it opens it.
        // With keys at 0, 1 and 3 and time 2, a is the key at 1, b the key at 3, and t = (2 - 1) /
        // (3 - 1) = 0.5.
        if (time < keys[index].time) {
            const Key& a = keys[index - 1];
            const Key& b = keys[index];
            const float t = (time - a.time) / (b.time - a.time);
            rotation = Blend(a.rotation, b.rotation, t);
            position = Lerp(a.position, b.position, t);
            return;
        }
    }
    rotation = keys.back().rotation;
    position = keys.back().position;
}

void AnimationSource::SamplePose(const Rig& rig, const float time, Quat* const rotations, Vec3* const positions) const
{
    const std::uint32_t boneCount = rig.GetBoneCount();
    // The bind pose fills every bone first and tracks overwrite theirs afterwards. Both arrays
    // need room for GetBoneCount elements.
    for (std::uint32_t bone = 0; bone < boneCount; ++bone) {
        rotations[bone] = rig.GetBindPoseRotation(bone);
        positions[bone] = rig.GetBindPosePosition(bone);
    }
    // Track indices mean something only in the rig they were looked up in; in another rig they
    // could name the wrong bone or lie past the end of the arrays.
    if (m_boundRig != &rig)
        return;
    for (const Track& track : m_tracks) {
        if (track.rigBone >= 0)
            SampleTrack(track, time, rotations[track.rigBone], positions[track.rigBone]);
    }
}

void AnimationSource::SampleEvents(const float from, const float to, const std::uint32_t sourceNode,
                                   const float weight, RuntimeVector<SampledEvent>& events) const
{
    for (const Event& event : m_events) {
        // The half-open range alone would miss an event right at the end: with duration 2, a step
        // from 1.5 to 2 skips an event at 2 by the first test and takes it by the second. The
        // second test also picks up events timed past the duration.
        const bool inside = (event.time >= from && event.time < to) ||
                            (to >= m_duration && event.time >= m_duration && from < m_duration);
        if (inside)
            events.push_back({event.id, sourceNode, event.value, weight});
    }
}

} // namespace Kestrum::Anim
