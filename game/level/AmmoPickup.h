#pragma once

#include "core/text/HString.h"
#include "game/level/BuffPickup.h"

namespace Kestrum {

// Gives the collector the rounds its ammo depot type lists for each weapon it carries; never a buff.
class AmmoPickup : public BuffPickup {
public:
    GameComponent* CloneGameComponent() const override;
    // The base pickup's keys (not the buff's), then "AmmoPickupType".
    void LoadSettings(const IniSection& section) override;
    void OnPickup(Player& player) override;

    HString GetAmmoPickupType() const { return m_ammoPickupType; }
    void SetAmmoPickupType(HString type) { m_ammoPickupType = type; }

private:
    HString m_ammoPickupType;
};

} // namespace Kestrum

// Remote calls of the pickup base reach it.
template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::AmmoPickup> {
    using Type = Kestrum::BuffPickup;
};
