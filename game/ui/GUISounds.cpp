/*
 * Fills UI sound references from a settings section and later binds one of them to a playable
 * event. Loading and binding share the same array and index order.
 */
#include "game/ui/GUISounds.h"

#include "core/settings/IniSection.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"

namespace Kestrum {

bool LoadSoundEventRefs(const IniSection& section, const char* const* keys, SoundEventRef* references,
                        const std::uint32_t count)
{
    bool all = true;
    for (std::uint32_t index = 0; index < count; ++index) {
        references[index].Reset();
        // A value that is read but not valid counts as missing, and is cleared so no half-read
        // reference stays.
        if (!GetValue(section, String(keys[index]), references[index]) || !references[index].IsValid()) {
            references[index].Reset();
            all = false;
        }
    }
    return all;
}

bool BindSoundEventRef(const std::uint32_t index, const SoundEventRef* references, SoundEvent& event)
{
    SoundManager* const sounds = SoundManager::GetInstance();
    if (!sounds || !references || !references[index].IsValid())
        return false;
    return sounds->PrepareSoundEvent(references[index], event);
}

} // namespace Kestrum
