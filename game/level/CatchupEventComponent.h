#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "world/components/EventComponent.h"

namespace Kestrum {

class IniSection;
class Object;
class Player;

// Brings lagging, dead or off-screen players to a destination when its event fires ("CatchupEvent"). With a
// delay the players are marked for the teleport at once and moved when the delay is over.
class CatchupEventComponent : public EventComponent {
public:
    // The delay starts as the level's "DefaultCatchupEventDelay" (1 s without level settings).
    CatchupEventComponent();
    ~CatchupEventComponent() override;

    // "Destination", "DelaySeconds", "IgnorePlayersWithinDistance", "LocalOnly", "DeadPlayersOnly" and
    // "OffScreenPlayers"; off-screen players are always local only and never dead only.
    void LoadSettings(const IniSection& section) override;
    // The destination: the object named in the owner's scope, or the owner without a name.
    void OnPostLoad() override;
    bool NeedsTick() const override { return true; }
    // Counts the delay down; at its end the players are moved once and the countdown goes idle.
    void Tick(float seconds) override;
    // A peer that does not decide moves nobody unless the component is local only. Without a delay: true
    // (move now). Otherwise the countdown starts and the chosen players are marked for the teleport.
    bool CanActivate() override;
    void ClientActivate() override;

    float GetDelay() const { return m_fDelay; }
    float GetCountdown() const { return m_fCountdown; }
    bool IsLocalOnly() const { return m_bLocalOnly; }
    bool IsDeadPlayersOnly() const { return m_bDeadPlayersOnly; }
    bool IsOffScreenPlayers() const { return m_bOffScreenPlayers; }
    ObjectHandle GetDestination() const { return m_destination; }

    static Component* CreateForLevelObject(Object& object);

private:
    // Local-only and dead-only filters of the pending marks.
    bool PassesMarkFilter(const Player& player) const;
    // Whether ClientActivate moves the player.
    bool ShouldMove(const Player& player, const Vector3D& destination) const;

    String m_destinationName;
    ObjectHandle m_destination;
    float m_fDelay = 1.0f;
    float m_fCountdown = -1.0f;
    float m_fIgnoreDistance = 0.0f;
    bool m_bLocalOnly = false;
    bool m_bDeadPlayersOnly = false;
    bool m_bOffScreenPlayers = false;
};

} // namespace Kestrum
