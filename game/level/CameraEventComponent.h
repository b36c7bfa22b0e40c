#pragma once

#include "core/text/String.h"
#include "world/components/EventComponent.h"

namespace Kestrum {

class CorvaneCamera;
class IniSection;
class Object;

// Moves the game camera into a named camera volume when its event fires, or disables that volume
// ("CameraEvent"). "CallOnClients" has the host send the transition to every peer.
class CameraEventComponent : public EventComponent {
public:
    CameraEventComponent();
    ~CameraEventComponent() override;

    // "TransitionDuration" (negative reads as 0), "CameraTransition" (in the owner's scope), "CallOnClients",
    // "DisableCameraTransition".
    void LoadSettings(const IniSection& section) override;
    void ClientActivate() override;

    const String& GetVolumeName() const { return m_volumeName; }
    float GetDuration() const { return m_fDuration; }
    bool IsCallOnClients() const { return m_bCallOnClients; }
    bool IsDisable() const { return m_bDisable; }

    static Component* CreateForLevelObject(Object& object);

private:
    String m_volumeName;
    float m_fDuration = 0.0f;
    bool m_bCallOnClients = false;
    bool m_bDisable = false;
};

// The application's game camera as the level's camera; null without one.
CorvaneCamera* FindLevelCamera();

} // namespace Kestrum
