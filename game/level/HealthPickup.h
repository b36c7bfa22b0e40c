#pragma once

#include "game/level/BuffPickup.h"

namespace Kestrum {

// Uses a health pack on the collector without taking one from its stock; never a buff.
class HealthPickup : public BuffPickup {
public:
    GameComponent* CloneGameComponent() const override;
    void OnPickup(Player& player) override;
};

} // namespace Kestrum

// Remote calls of the pickup base reach it.
template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::HealthPickup> {
    using Type = Kestrum::BuffPickup;
};
