#pragma once

#include "core/objects/Component.h"
#include "core/text/HString.h"
#include "game/player/MusicCueEventComponent.h"

namespace Kestrum {

class Object;

// A music cue placed in a level ("MusicCue"): it keeps the cue under its name in the game application, so
// that the combo meter finds it, for as long as the level holds it. As little of the level's music cue
// events as the combo meter needs: at level start (with "ActivateAtLevelStart") it sets the parameter its data
// names; sound events, actions and event activation come with the level's events.
class LevelMusicCueComponent : public Component {
public:
    LevelMusicCueComponent();
    ~LevelMusicCueComponent() override;

    // "MusicCue" (the cue's name), "ActivateAtLevelStart" (false), "SetParamName" and "SetParamValue".
    void LoadSettings(const IniSection& section) override;
    // Registers the cue with the game application, then activates when asked to at level start.
    void OnPostLoad() override;
    // Sets the data's parameter on the cue: "intensity" becomes the cue's own intensity, which it weighs against
    // the combo meter's request; any other name goes straight to the music.
    void Activate();

    MusicCueEventComponent& GetCue() { return m_cue; }
    HString GetCueName() const { return m_cueName; }
    bool IsRegistered() const { return m_bRegistered; }

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);
    // Makes the factory create it for "MusicCue".

private:
    MusicCueEventComponent m_cue;
    HString m_cueName;
    HString m_paramName;
    float m_fParamValue = 0.0f;
    bool m_bActivateAtLevelStart = false;
    bool m_bRegistered = false;
};

} // namespace Kestrum
