#pragma once

#include "platform/anim/AnimMath.h"
#include "platform/anim/AnimMemory.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum::Anim {

class Rig;

// One discrete event an update passed over.
struct SampledEvent {
    std::uint32_t eventId = 0;
    std::uint32_t sourceNode = 0; // the animation node that played it
    float value = 0.0f;
    float weight = 0.0f;           // the node's share of the pose when it was sampled
};
static_assert(sizeof(SampledEvent) == 16);

// A key-framed animation (format "nsa", an ".nsa" file). Text form:
//   nsa 1
//   duration <seconds>
//   track <bone name>                                       (keys follow, times rising)
//   key <time> <rotation w x y z> <position x y z>
//   event <time> <event id> <value>                          (anywhere after the header)
// A bone of the rig without a track keeps its bind pose. Between keys positions are interpolated
// linearly and rotations along the shorter arc; before the first and after the last key the end key
// holds.
class AnimationSource {
public:
    // Reads the text of a loaded file; the source remembers the file's block (GetImage) for whoever
    // frees it. Null, with a warning, for a faulty text.
    static AnimationSource* Locate(void* image, std::size_t size);
    // Frees the source, not the file's block.
    static void Dislocate(AnimationSource* source);

    void* GetImage() const { return m_image; }
    float GetDuration() const { return m_duration; }
    std::uint32_t GetTrackCount() const { return static_cast<std::uint32_t>(m_tracks.size()); }
    const char* GetTrackBoneName(std::uint32_t track) const { return m_tracks[track].bone.c_str(); }

    // Finds each track's bone in the rig. A track whose bone the rig lacks is left out of the pose,
    // with one warning for it.
    void BindToRig(const Rig& rig);
    // The rig bone a track drives after binding; -1 when none.
    std::int32_t GetTrackRigBone(std::uint32_t track) const { return m_tracks[track].rigBone; }

    // Local rotation and position of every rig bone at the time: bind pose where no track drives it.
    void SamplePose(const Rig& rig, float time, Quat* rotations, Vec3* positions) const;
    // Appends the events at times in [from, to) (to == duration also takes events at the end).
    void SampleEvents(float from, float to, std::uint32_t sourceNode, float weight,
                      RuntimeVector<SampledEvent>& events) const;

private:
    struct Key {
        float time = 0.0f;
        Quat rotation;
        Vec3 position;
    };
    struct Track {
        RuntimeString bone;
        std::int32_t rigBone = -1;
        RuntimeVector<Key> keys;
    };
    struct Event {
        float time = 0.0f;
        std::uint32_t id = 0;
        float value = 0.0f;
    };

    static void SampleTrack(const Track& track, float time, Quat& rotation, Vec3& position);

    void* m_image = nullptr;
    float m_duration = 0.0f;
    RuntimeVector<Track> m_tracks;
    RuntimeVector<Event> m_events;
    const Rig* m_boundRig = nullptr;
};

} // namespace Kestrum::Anim
