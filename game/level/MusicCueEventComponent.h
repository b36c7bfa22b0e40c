#pragma once

#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "world/components/EventComponent.h"

namespace Kestrum {

class IniSection;
class Object;

// Drives one of the game's music cues when its event fires ("MusicCue"): with a "SoundEvent" the cue takes
// that sound (made when the game has no cue of the name), then the parameter is set ("intensity" is the cue's
// requested intensity, weighed against the combo meter's) and the cue plays or stops as "Action" says.
// Runs on every peer by itself.
class MusicCueEventComponent : public EventComponent {
public:
    MusicCueEventComponent();
    ~MusicCueEventComponent() override;

    // "MusicCue", "SoundEvent", "ActivateAtLevelStart", "SetParamName", "SetParamValue", "Action" and
    // "HideParentObject" (hides the owner now).
    void LoadSettings(const IniSection& section) override;
    // Activates at once with "ActivateAtLevelStart".
    void OnPostLoad() override;
    void ClientActivate() override;

    HString GetCueName() const { return m_cueName; }
    const SoundEventRef& GetSound() const { return m_sound; }
    HString GetAction() const { return m_action; }

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);

private:
    HString m_cueName;
    SoundEventRef m_sound;
    bool m_bActivateAtLevelStart = false;
    HString m_paramName;
    float m_fParamValue = 0.0f;
    HString m_action;
};

} // namespace Kestrum
