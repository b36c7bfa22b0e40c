#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

// One part of a room boss: a level object that emerges into the fight and retracts again on the room-boss
// coordinator's command, with a pause and an effect before each move, an "Emerge" animation parameter, scripted
// animation parameters of which one at a time is on, and a flag telling the robots attached to it to come out.
// Its decisions run on the host; clients follow its replicated flags and its three remote calls.
class RoomBossBaseComponent : public GameComponent {
public:
    RoomBossBaseComponent();
    ~RoomBossBaseComponent() override;

    HString GetTypeName() const override;
    // "RoomBossOverlord" and "RoomBossTurret" for the level-object factory.
    static void RegisterLevelComponentTypes();

    // The coordinator's "Emerge" (true) and "Retract" (false) steps; cancels a pending move.
    void BeginEmergeOrRetract(bool emerge);
    virtual void RegisterScriptedAnimParam(HString name);
    // On the host the call is also sent to the clients.
    virtual void ClientTurnOnScriptedAnimParam(HString name);

    bool IsEmerged() const { return m_bEmerged; }
    bool GetAttachedRobotsEmerge() const { return m_bAttachedRobotsEmerge; }

protected:
    bool m_bEmerged = false;
    bool m_bAttachedRobotsEmerge = false;
};

// A part whose attached robots are overlords.
class RoomBossOverlordComponent : public RoomBossBaseComponent {
public:
    HString GetTypeName() const override;
};

// A part whose attached robots are turrets.
class RoomBossTurretComponent : public RoomBossBaseComponent {
public:
    HString GetTypeName() const override;
};

} // namespace Kestrum
