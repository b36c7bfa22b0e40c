#pragma once

#include <cstdint>

namespace Kestrum {

// The outcome of a save or load. The platform reports Success and its own failures; the engine reports
// SizeRefused, VersionMismatch, EntryWithoutKey, NotSignedInEngine and SaveDisabled
// itself.
enum class SaveGameResult : std::int32_t {
    Success = 0,
    NotSignedIn = 1,
    NoDevice = 2,
    DeviceRemoved = 3,
    OpenFailed = 4,
    WriteFailed = 5,
    SizeRefused = 6,
    // Also a blob that is truncated, damaged or without the version entry.
    VersionMismatch = 7,
    CreateFailed = 8,
    EntryWithoutKey = 9,
    NotSignedInEngine = 10,
    OutOfSpace = 12,
    WrongUser = 13,
    // Nothing was ever saved under this name.
    NoSave = 14,
    // Writing the file is switched off; the write waits until it is switched on again.
    SaveDisabled = 15,
};

} // namespace Kestrum
