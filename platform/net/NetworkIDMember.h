#pragma once

#include "platform/net/NetworkIDObject.h"

#include <cstdint>

namespace Kestrum {

// A network-id object carried by something that takes part in replication and remote calls; registered with
// the manager it is given (the network manager's) as soon as it is made.
class NetworkIDMember : public Net::NetworkIDObject {
public:
    explicit NetworkIDMember(Net::NetworkIDManager* manager) { SetNetworkIDManager(manager); }
};

// Ids of static objects start here; the ones below are left to fixed assignments.
constexpr std::uint64_t FirstStaticNetworkID = 2069;

// False when the member's manager already has another object under that id.
bool SetNetworkID(Net::NetworkIDObject& member, std::uint64_t id);

// Gives the member the static counter + 2069, then counts one up. Every peer builds a level's objects in the
// same order, so equal objects get equal ids without sending them. False as SetNetworkID (the counter still
// moves on, keeping the peers in step).
bool AssignStaticNetworkID(Net::NetworkIDObject& member);

// Enabling also restarts the counter at 0 and the next replicated-set id at 2069; disabling keeps both.
void SetStaticNetworkIDsEnabled(bool enabled);
bool AreStaticNetworkIDsEnabled();

// The id the next replicated set takes.
std::uint16_t GetNextReplicatedSetID();
void SetNextReplicatedSetID(std::uint16_t id);

} // namespace Kestrum
