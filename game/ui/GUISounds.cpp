#include "game/ui/GUISounds.h"

#include "engine/sound/SoundEvent.h"

namespace Kestrum {

bool LoadSoundEventRefs(const IniSection&, const char* const*, SoundEventRef* references, const std::uint32_t count)
{
    for (std::uint32_t index = 0; index < count; ++index)
        references[index].Reset();
    return false;
}

bool BindSoundEventRef(std::uint32_t, const SoundEventRef*, SoundEvent&)
{
    return false;
}

} // namespace Kestrum
