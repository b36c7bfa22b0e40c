#pragma once

#include <cstdint>

namespace Kestrum {

class IniSection;
class SoundEvent;
struct SoundEventRef;

// Clears each reference, then reads it from the section's key of the same index; a missing key leaves that
// reference empty. True when every key was read.
bool LoadSoundEventRefs(const IniSection& section, const char* const* keys, SoundEventRef* references,
                        std::uint32_t count);
// Binds the reference at the index into the sound event through the sound manager; false when that fails.
bool BindSoundEventRef(std::uint32_t index, const SoundEventRef* references, SoundEvent& event);

} // namespace Kestrum
