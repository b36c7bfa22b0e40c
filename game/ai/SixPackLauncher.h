#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class RobotBehaviorSixPack;
class SpawnComponent;

// The six-pack's robot launcher: a spawner on the six-pack's own object, and the machine (the spawning bits of the
// six-pack's state word) that winds up, throws the spawner's robots out of a flank and cools down. The host runs
// the machine and makes the robots; clients replay the wind-up and cool-down from the state word and the launches
// from the six-pack's effect call.
class SixPackLauncher {
public:
    enum State : std::int32_t {
        SpawnNone = 0,
        SpawnRampUpLeft = 1,
        SpawnRampUpRight = 2,
        SpawnRampUpCenter = 3,
        SpawnRobotLeft = 4,
        SpawnRobotRight = 5,
        SpawnRobotCenter = 6,
        SpawnCooldown = 7,
        SpawnBeginProcess = 8,
        StateCount = 9
    };
    // Launch presentation flags of "Robot::ClientBehaviorPlayEffect".
    static constexpr std::uint32_t LaunchLeft = 0x1;
    static constexpr std::uint32_t LaunchRight = 0x2;

    explicit SixPackLauncher(RobotBehaviorSixPack& owner);
    ~SixPackLauncher();
    SixPackLauncher(const SixPackLauncher&) = delete;
    SixPackLauncher& operator=(const SixPackLauncher&) = delete;

    // The state's name; "Unknown Robot Spawn State" past the table.
    static const char* GetStateName(std::int32_t state);

    // Animation ids, spawn bones, timings and sounds from the robot's settings.
    void InitializeAnimationControlParameters();
    // Makes the launcher's spawner from the spawner data's section named by the six-pack's settings.
    void ReadUserProperties(const IniSection* properties, const String& name);
    // The spawning update of a live robot.
    void Update(float dt);
    // The transition actions of a change of the spawning state, on every peer.
    void OnStateChanged(std::int32_t newState, std::int32_t oldState);
    // The launch presentation of the flagged sides.
    void PlayEffect(std::uint32_t flags);
    // The host answers a client asking about the launcher's spawner id.
    void OnNetworkValue(std::uint64_t networkId);
    void StopEffects();
    void UpdateSoundPositions();
    // Launching holds the guns in stationary aim (every state but "Spawn None" and "Spawn Cooldown").
    static bool HoldsGuns(std::int32_t state) { return state != SpawnNone && state != SpawnCooldown; }
    SpawnComponent* GetSpawner() const;

private:
    RobotBehaviorSixPack* m_pOwner;
};

} // namespace Kestrum
