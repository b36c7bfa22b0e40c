#pragma once

#include "core/math/AABB.h"
#include "game/level/Pickup.h"
#include "platform/net/NetworkIDObject.h"

#include <cstdint>

namespace Kestrum {

// A pickup that grants a timed buff to the player who runs over it. The host decides who collects it by
// overlapping boxes; clients follow the host's position. Health and ammo pickups share its tick, physics and
// replication and replace the buff with their own effect.
class BuffPickup : public Pickup {
public:
    static constexpr std::uint32_t UnknownBuffType = 4;
    static constexpr std::uint16_t BuffGroup = 28;

    GameComponent* CloneGameComponent() const override;
    bool NeedsTick() const override { return true; }
    // Client: follows the host's position. Host: the first living player, in player-list order, whose
    // movement box meets the pickup's bounds collects it.
    void Tick(float seconds) override;
    // The base's keys, then "BuffType" (names compare exactly; anything else is UnknownBuffType),
    // "BuffDuration" and "BuffAmount".
    void LoadSettings(const IniSection& section) override;
    // Orientation and position, restored on clients.
    void RegisterReplicatedVariables() override;
    void InitializePhysics(const Vector3D& velocity, const Vector3D& position) override;
    void OnPickup(Player& player) override;
    bool NotifiesClientsOnPickup() const override { return true; }

    using Pickup::CopyTo;
    void CopyTo(BuffPickup& other) const;

    std::uint32_t GetBuffType() const { return m_uBuffType; }
    float GetBuffDuration() const { return m_fBuffDuration; }
    float GetBuffAmount() const { return m_fBuffAmount; }
    // Its physics actor's world bounds, else its object's bounds; empty without an object.
    AABB GetPickupBounds() const;

private:
    std::uint32_t m_uBuffType = UnknownBuffType;
    float m_fBuffDuration = 0.0f;
    float m_fBuffAmount = 0.0f;
};

} // namespace Kestrum

// Remote calls of the pickup base reach it.
template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::BuffPickup> {
    using Type = Kestrum::Pickup;
};
