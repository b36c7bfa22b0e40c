#pragma once

#include <cstdint>

namespace Kestrum::Audio {

// The outcome of every call of the sound layer.
enum class Result : std::int32_t {
    Ok = 0,
    InvalidParameter,
    NotInitialized,
    AlreadyInitialized,
    OutputInitFailed,
    OutOfMemory,
    FileNotFound,
    FileBad,
    FileEof,
    FileCouldNotSeek,
    ProjectFormat,
    WaveFormat,
    EventNotFound,
    EventGuidConflict,
    EventMaxPlaybacks,
    ParameterNotFound,
    CategoryNotFound,
    ProjectNotFound,
    MusicNotFound,
    CueNotFound,
};

// A readable text for the result, as stderr messages and the engine's warnings show it.
const char* GetErrorString(Result result);

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool IsFinite() const;
};

// An event's identity across projects: 16 bytes, all zero for none.
struct Guid {
    std::uint8_t bytes[16] = {};

    bool IsZero() const;
    bool operator==(const Guid& other) const;
};

// How an event lookup is meant.
enum class EventMode : std::uint32_t {
    // A new playable instance (its wave data loaded first).
    Playable = 0,
    // Loads the event's wave data and answers the event itself; nothing plays.
    LoadData = 1,
    // The event itself, for its information and properties only; loads nothing.
    InfoOnly = 4,
};

// How an event's loudness falls with distance.
enum class RollOff : std::uint32_t {
    // 1 at the minimum distance down to 0 at the maximum.
    Linear = 0,
    // minimum / distance, up to 1.
    Inverse = 1,
};

// Where an event's position is taken from.
enum class PositionMode : std::uint32_t {
    World = 0,
    // Relative to the listener's head: no distance attenuation and no pan.
    HeadRelative = 1,
};

enum class EventProperty : std::uint32_t {
    Volume = 0,
    // 2 for a 2D event, 3 for a 3D event.
    Mode,
    RollOff,
    MinDistance,
    MaxDistance,
    PositionMode,
};

constexpr float EventMode2D = 2.0f;
constexpr float EventMode3D = 3.0f;

// Bits of an event's state.
enum EventStateFlags : std::uint32_t {
    EventStateReady = 0x1,
    EventStateLoading = 0x2,
    EventStateError = 0x4,
    EventStatePlaying = 0x8,
    EventStatePaused = 0x10,
};

// Why an event callback runs.
enum class EventCallbackType : std::uint32_t {
    // The instance was taken for another start.
    Stolen = 3,
    // The instance ended (played out or stopped).
    Finished = 4,
};

class Event;
using EventCallback = void (*)(Event* event, EventCallbackType type, void* userData);

// The file access the layer reads projects' waves with; every callback answers a Result.
struct FileCallbacks {
    Result (*open)(const char* name, std::uint32_t* size, void** handle) = nullptr;
    Result (*close)(void* handle) = nullptr;
    Result (*read)(void* handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) = nullptr;
    Result (*seek)(void* handle, std::uint32_t position) = nullptr;
};

} // namespace Kestrum::Audio
