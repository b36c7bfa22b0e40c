#pragma once

#include "platform/sound/AudioMemory.h"
#include "platform/sound/AudioTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kestrum::Audio {

constexpr std::int32_t NoParameter = -1;

struct ParameterDescription {
    PoolString name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float initial = 0.0f;
};

// A condition on a parameter: it holds while the parameter's value lies in [from, to]. An empty
// parameter name always holds.
struct ParameterRange {
    PoolString parameter;
    std::int32_t parameterIndex = NoParameter; // in the event's (or the music's) parameters
    float from = 0.0f;
    float to = 0.0f;
};

enum class CurveTarget : std::uint32_t { Volume, Pitch };

struct CurvePoint {
    float x = 0.0f;
    float y = 0.0f;
};

// A factor on the event's volume or pitch, linear between its points over the parameter's value and
// flat beyond the first and last point.
struct CurveDescription {
    PoolString parameter;
    std::int32_t parameterIndex = NoParameter;
    CurveTarget target = CurveTarget::Volume;
    PoolVector<CurvePoint> points; // x ascending
};

// A wave that plays beside the event's main wave while its condition holds.
struct LayerDescription {
    PoolString wave;
    ParameterRange condition;
};

// What a new instance does when its event already plays its maximum number of instances.
enum class StealMode : std::uint32_t {
    // The new instance is refused.
    None,
    // The oldest instance ends to make room.
    Oldest,
    // The instance heard least now ends to make room.
    Quietest,
};

struct CategoryDescription {
    PoolString name;
    PoolString parent; // empty only for "master"
    float volume = 1.0f;
};

struct EventDescription {
    PoolString name;  // "Group/Event"
    PoolString group; // the part before the last "/", empty when none
    PoolString category = PoolString("master");
    PoolVector<PoolString> waves; // the main wave: one of these per instance, in turn
    PoolVector<LayerDescription> layers;
    PoolVector<CurveDescription> curves;
    float volume = 1.0f;
    bool is2D = false;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    RollOff rollOff = RollOff::Inverse;
    bool loop = false;
    // The section of every wave (seconds) that repeats while the event is held; the event is held
    // until the sustain parameter (or, with none named, any parameter) is keyed off, and then plays
    // on past the section to the end of its waves.
    bool hasSustain = false;
    float sustainStart = 0.0f;
    float sustainEnd = 0.0f;
    PoolString sustainParameter;
    std::int32_t sustainParameterIndex = NoParameter;
    // Seconds a stop that is not immediate takes to fade the event out.
    float fadeOut = 0.0f;
    std::uint32_t maxPlaybacks = 8;
    StealMode steal = StealMode::None;
    PoolVector<ParameterDescription> parameters;
};

// A piece of a music cue; at the end of a segment the next segment in order (after the last, the first
// again) whose condition holds follows.
struct MusicSegmentDescription {
    PoolString wave;
    ParameterRange condition; // over the music parameters
};

struct MusicCueDescription {
    PoolString name;
    PoolVector<MusicSegmentDescription> segments;
};

// A sound project as its text describes it.
struct ProjectDescription {
    PoolString name;
    PoolVector<CategoryDescription> categories; // "master" first
    PoolVector<EventDescription> events;
    bool hasMusic = false;
    PoolString musicCategory = PoolString("master");
    PoolVector<MusicCueDescription> cues;
    PoolVector<ParameterDescription> musicParameters;
};

// Parses a project text:
//
//   ; comment (also "#")
//   [Project]                    Name=<project name>
//   [Category <name>]            Parent=<category>  Volume=<0..1>
//   [Event <group>/<name>]       Category=  Wave=<path> (once or more)  Volume=  Mode=2D|3D
//                                MinDistance=  MaxDistance=  RollOff=Linear|Inverse  Loop=0|1
//                                MaxPlaybacks=<n>  Steal=None|Oldest|Quietest
//                                Parameter=<name>,<min>,<max>[,<initial>]
//                                Curve=<parameter>,Volume|Pitch,<x>:<y>[,<x>:<y>...]
//                                Layer=<wave path>[,<parameter>,<from>,<to>]
//                                Sustain=<start seconds>,<end seconds>[,<parameter>]
//                                FadeOut=<seconds>
//   [Music]                      Category=  Cue=<name>[,<wave path>]
//                                Segment=<cue>,<wave path>[,<parameter>,<from>,<to>]
//                                Parameter=<name>,<min>,<max>[,<initial>]
//
// "Cue=<name>,<wave>" is a cue of one segment. Numbers use the C locale. On the first fault the result
// is ProjectFormat, with the line number and the reason in error, and the description is left in an
// unspecified state.
Result ParseProjectDescription(const char* text, std::size_t size, ProjectDescription& project, std::string& error);

} // namespace Kestrum::Audio
