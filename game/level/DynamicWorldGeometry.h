#pragma once

#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "game/characters/MovingGeometry.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class MovementComponent;
class Object;
class PhysXScene;

// Scenery that moves ("DynamicWorldGeometry"): a platform, door or lift travelling between its placed (closed)
// position and that plus "OpenOffset", back and forth ("Looping") or once, from the start or switched on and off
// by "EventName" on the authority. It moves through a movement box of its own, lifts what stands on it, and
// replicates its position ("PositionCache") and whether it moves ("Active") to the clients. The object becomes
// dynamic world geometry (type 8).
class DynamicWorldGeometry : public GameComponent, public MovingGeometry {
public:
    static constexpr std::int32_t UpdatePriority = 149;
    // The size of an object without bounds.
    static constexpr float DefaultHalfSize = 100.0f;
    // The groups the movement box sweeps against and the passengers it lifts (players, robots, downed players).
    static constexpr std::uint32_t SweepGroups = 2u;
    static constexpr std::uint32_t PassengerGroups = 32u | 64u | 0x10000u;
    // A passenger's raise sweeps against nothing.
    static constexpr std::uint32_t PassengerRaiseGroups = 0u;

    DynamicWorldGeometry();
    ~DynamicWorldGeometry() override;

    HString GetTypeName() const override;
    GameComponent* CloneGameComponent() const override;
    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override { return UpdatePriority; }
    void BeginShutdown() override;
    // "OpenOffset", "Speed" (world units per second), "Looping", "EventName".
    void LoadSettings(const IniSection& section) override;
    // Turns the speed into cycles per second, makes the movement box, the online component and the event
    // listener.
    void OnPostLoad() override;
    void PostTick(float seconds) override;
    void RegisterReplicatedVariables() override;

    // How far the geometry moved in its last update; zero while it goes down.
    Vector3D GetLastMove() const override { return m_lastMove; }
    const Vector3D& GetClosedPosition() const { return m_closedPosition; }
    const Vector3D& GetOpenPosition() const { return m_openPosition; }
    // Cycles per second once post-loaded.
    float GetSpeed() const { return m_speed; }
    bool IsMoving() const { return m_moving; }
    bool IsLooping() const { return m_looping; }
    float GetElapsed() const { return m_elapsed; }
    const String& GetEventName() const { return m_eventName; }
    // The physics scene the movement box goes in; the engine's when none was given before post-load.
    void SetPhysicsScene(PhysXScene* scene) { m_physicsScene = scene; }

    // Where the geometry stands between closed (0) and open (1) after this many seconds of movement.
    static float TravelFraction(float elapsed, float cyclesPerSecond, bool looping);

private:
    void OnToggleEvent();
    MovementComponent* GetMovement() const;
    void LiftPassengers(MovementComponent& movement);

    Vector3D m_closedPosition;
    Vector3D m_openPosition;
    Vector3D m_lastMove;
    float m_speed = 1.0f;
    bool m_moving = true;
    bool m_looping = true;
    float m_elapsed = 0.0f;
    String m_eventName;
    // The scoped name listened to; empty while not listening.
    String m_listenedEvent;
    PhysXScene* m_physicsScene = nullptr;
};

} // namespace Kestrum
