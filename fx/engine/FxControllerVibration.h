#pragma once

#include "fx/engine/FxStateComponent.h"
#include "fx/runtime/Property.h"

#include <cstdint>

namespace Kestrum {

// The effect component of type "ControllerVibration": while running it asks for two motor speeds in percent,
// for every player or only for the player it was spawned for. Each vibration lists itself with the
// process-wide vibration manager for its whole life; the pads ask the manager for the sums.
class FxControllerVibration : public FxStateComponent {
public:
    static constexpr const char* kFxTypeName = "ControllerVibration";
    enum AffectedPlayers : std::int32_t {
        AllPlayers = 0,
        SpawningPlayer = 1,
    };

    // The player number comes from FxSpawnData user data (no player without it or with data of another kind).
    FxControllerVibration(const Lumora::ComponentCreationRecord& creation, void* userData);
    ~FxControllerVibration() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    std::uint32_t GetPlayer() const { return m_player; }
    // "Affected Players" 1 limits the vibration to its own player; any other value means every player.
    bool IsForSpawningPlayerOnly() const;
    // The two speeds from 0 upwards (percent / 100) at the current time; zero while paused.
    void GetMotorSpeeds(float& first, float& second) const;

private:
    Lumora::FloatKeyFrameProperty m_vibration;
    Lumora::IntegerProperty m_affectedPlayers;
    std::uint32_t m_player;
};

} // namespace Kestrum
