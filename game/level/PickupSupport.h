#pragma once

#include <cstdint>

namespace Kestrum {

class Component;
class Object;
class Player;

// What the pickups share: the network id of a player's object (NoNetworkObjectId without one), the player of
// a network id (null for none), the removal of a pickup's object at the end of the frame (one outside a scene
// is only marked) and whether a pickup is on its way out.
std::uint16_t GetPickupPlayerNetworkId(const Player& player);
Player* FindPickupPlayerByNetworkId(std::uint16_t networkId);
void DestroyPickupObject(Object* object);
bool IsPickupGoing(const Component& component);
// A remote call being handled came from the host, and this machine is a client of it.
bool IsPickupCallFromHost();
// Binds "Pickup::ClientOnPickup" and "NutPickup::ClientSetTargetPlayer" once the network manager knows them.
void BindPickupRemoteCalls();

} // namespace Kestrum
