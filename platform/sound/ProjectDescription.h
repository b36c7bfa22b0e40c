#pragma once

#include "platform/sound/AudioTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Audio {

struct ParameterDescription {
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float initial = 0.0f;
};

struct CategoryDescription {
    std::string name;
    std::string parent; // empty only for "master"
    float volume = 1.0f;
};

struct EventDescription {
    std::string name;  // "Group/Event"
    std::string group; // the part before the last "/", empty when none
    std::string category = "master";
    std::vector<std::string> waves;
    float volume = 1.0f;
    bool is2D = false;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    RollOff rollOff = RollOff::Inverse;
    bool loop = false;
    std::uint32_t maxPlaybacks = 8;
    std::vector<ParameterDescription> parameters;
};

struct MusicCueDescription {
    std::string name;
    std::string wave;
};

// A sound project as its text describes it.
struct ProjectDescription {
    std::string name;
    std::vector<CategoryDescription> categories; // "master" first
    std::vector<EventDescription> events;
    bool hasMusic = false;
    std::string musicCategory = "master";
    std::vector<MusicCueDescription> cues;
    std::vector<ParameterDescription> musicParameters;
};

// Parses a project text:
//
//   ; comment (also "#")
//   [Project]                    Name=<project name>
//   [Category <name>]            Parent=<category>  Volume=<0..1>
//   [Event <group>/<name>]       Category=  Wave=<path> (once or more)  Volume=  Mode=2D|3D
//                                MinDistance=  MaxDistance=  RollOff=Linear|Inverse  Loop=0|1
//                                MaxPlaybacks=<n>  Parameter=<name>,<min>,<max>[,<initial>]
//   [Music]                      Category=  Cue=<name>,<wave path>  Parameter=<name>,<min>,<max>[,<initial>]
//
// Numbers use the C locale. On the first fault the result is ProjectFormat, with the line number and the
// reason in error, and the description is left in an unspecified state.
Result ParseProjectDescription(const char* text, std::size_t size, ProjectDescription& project, std::string& error);

} // namespace Kestrum::Audio
