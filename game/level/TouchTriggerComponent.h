#pragma once

#include "core/objects/ObjectHandle.h"
#include "world/components/EventNames.h"
#include "world/components/TriggerComponentBase.h"
#include "world/physics/TouchTriggerInterface.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class Object;

// A trigger volume of the level ("TouchTrigger"): the owner's physics actor becomes a trigger, and a player or
// robot the collision type admits that touches it fires the trigger's events once the player conditions hold.
// By default every local user's player must have entered since the last firing; optionally all of them must
// report staying inside within one frame. A local player entering also fires the trigger's local events.
class TouchTriggerComponent : public TriggerComponentBase, public TouchTriggerInterface {
public:
    enum CollisionType : std::int32_t { PlayerOnly = 0, RobotOnly = 1, PlayerAndRobot = 2 };
    static constexpr std::uint16_t TriggerCollisionGroup = 18;
    static constexpr std::uint32_t MaxPlayers = 4;

    TouchTriggerComponent();
    // Releases the local events' names.
    ~TouchTriggerComponent() override;

    // "TouchTriggeredEvents", then the base's keys ("TriggeredEvents" replaces the list when present), then
    // "TouchMaxTriggerCount" and "TouchCooldown" over the base's limit and cooldown; "LocalEvents",
    // "RequireAllPlayersToActivate" (default true), "RequireAllPlayersInsideToActivate" (default false) and
    // "CollisionType" ("PlayerOnly", "RobotOnly", "PlayerAndRobot"; anything else is "PlayerOnly").
    void LoadSettings(const IniSection& section) override;
    // Rearms the trigger, hides the owner and makes its physics actor a trigger of group 18.
    void OnPostLoad() override;
    // Only with the all-inside rule: the inside list empties every frame.
    bool NeedsTick() const override;
    void Tick(float seconds) override;

    // The physics scene's report (Enter, Leave, Stay) about the owner's trigger shapes.
    void OnTrigger(Object* other, std::uint32_t flags) override;
    // The same; true when the trigger fired.
    bool Touch(Object* other, std::uint32_t flags);

    // The player conditions, then the base's.
    bool CanTrigger() const override;
    // The base's firing; both player lists empty.
    void ClientActivate() override;
    // Local events uncounted, then the base's reset.
    void ResetTriggerState() override;

    std::int32_t GetCollisionType() const { return m_iCollisionType; }
    bool Admits(const Object& other) const;
    bool RequiresAllPlayers() const { return m_requireAllPlayers; }
    bool RequiresAllPlayersInside() const { return m_requireAllPlayersInside; }
    const EventNameList& GetLocalEvents() const { return m_localEvents; }
    std::int32_t GetLocalEventCount() const { return m_localEventCount; }
    // Valid handles in each list.
    std::uint32_t CountTouchedPlayers() const { return CountValid(m_touched); }
    std::uint32_t CountPlayersInside() const { return CountValid(m_inside); }
    // The local users of the session: the session's count, or without a session the local players in the game.
    static std::uint32_t CountLocalUsers();

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);

private:
    using PlayerList = ObjectHandle[MaxPlayers];

    static std::uint32_t CountValid(const PlayerList& list);
    static bool Contains(const PlayerList& list, ObjectHandle handle);
    // Into the first invalid place unless already there; false when it was not put in now.
    static bool Record(PlayerList& list, ObjectHandle handle);
    static void Empty(PlayerList& list);
    void FireLocalEvents();

    std::int32_t m_localEventCount = 0;
    EventNameList m_localEvents;
    PlayerList m_touched;
    PlayerList m_inside;
    bool m_requireAllPlayers = true;
    bool m_requireAllPlayersInside = false;
    std::int32_t m_iCollisionType = PlayerOnly;
};

} // namespace Kestrum
