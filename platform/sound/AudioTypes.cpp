/*
 * Turns results into readable text and implements the small checks on vectors and GUIDs. It keeps
 * no state and takes no lock.
 */
#include "platform/sound/AudioTypes.h"

#include <cmath>
#include <cstring>

namespace Kestrum::Audio {

// The texts are string literals, so callers may keep the pointer and must not free it. The switch
// has no default, which lets compilers warn about a result without a text; a number outside the
// enum reaches the last return.
const char* GetErrorString(const Result result)
{
    switch (result) {
    case Result::Ok: return "No errors.";
    case Result::InvalidParameter: return "An invalid parameter was passed to this function.";
    case Result::NotInitialized: return "The sound system is not initialised.";
    case Result::AlreadyInitialized: return "The sound system is already initialised.";
    case Result::OutputInitFailed: return "No audio output device could be opened.";
    case Result::OutOfMemory: return "Not enough sound memory.";
    case Result::FileNotFound: return "File not found.";
    case Result::FileBad: return "Error loading file.";
    case Result::FileEof: return "End of file unexpectedly reached.";
    case Result::FileCouldNotSeek: return "Couldn't perform seek operation.";
    case Result::ProjectFormat: return "The sound project is malformed.";
    case Result::WaveFormat: return "The wave file is malformed or unsupported.";
    case Result::EventNotFound: return "The requested event could not be found.";
    case Result::EventGuidConflict: return "An event with the same GUID already exists.";
    case Result::EventMaxPlaybacks: return "The event has reached its maximum number of playbacks.";
    case Result::ParameterNotFound: return "The requested event parameter could not be found.";
    case Result::CategoryNotFound: return "The requested sound category could not be found.";
    case Result::ProjectNotFound: return "The requested sound project could not be found.";
    case Result::MusicNotFound: return "No loaded sound project has music.";
    case Result::CueNotFound: return "The requested music cue could not be found.";
    }
    return "Unknown error.";
}

// One NaN or infinite component is enough for false. Event::Set3DAttributes refuses such vectors
// before storing them.
bool Vec3::IsFinite() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// Stops at the first byte that is set; an all-zero GUID stands for no event.
bool Guid::IsZero() const
{
    for (const std::uint8_t byte : bytes) {
        if (byte != 0)
            return false;
    }
    return true;
}

// A bytewise comparison is exact here because the array has no padding; two zero GUIDs compare
// equal.
bool Guid::operator==(const Guid& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
}

} // namespace Kestrum::Audio
