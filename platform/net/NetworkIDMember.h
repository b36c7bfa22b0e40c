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

// The id the next replicated set takes: starts at 2069, and once handed out lies between 2069 and 0xFFFE.
std::uint16_t GetNextReplicatedSetID();
void SetNextReplicatedSetID(std::uint16_t id);

// Replicated-set ids in use, one flag per 16-bit id, process-wide. 0xFFFF is no id and is never marked.
constexpr std::uint16_t NoNetworkObjectId = 0xFFFF;
// Marks the id used (unless it is 0xFFFF), then moves the next replicated-set id on, at least one step, to
// the next free id, wrapping from 0xFFFE back to 2069; after 65,535 steps without a free id it stays there.
void ReserveNetworkObjectId(std::uint16_t id);
// Clears the id's flag (unless it is 0xFFFF); the next replicated-set id stays where it is.
void ReleaseNetworkObjectId(std::uint16_t id);
bool IsNetworkObjectIdUsed(std::uint16_t id);
// Clears every flag (tests and a fresh process only).
void ClearNetworkObjectIds();

// Network ids announced for objects that are not to be made here: consuming one removes it.
void AddSkippedNetworkId(std::uint64_t id);
// True, and the id removed, when it was in the list.
bool ConsumeSkippedNetworkId(std::uint64_t id);
void ClearSkippedNetworkIds();

} // namespace Kestrum
