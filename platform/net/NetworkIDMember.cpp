#include "platform/net/NetworkIDMember.h"

#include <atomic>

namespace Kestrum {

namespace {

std::atomic<bool> s_staticIDsEnabled{false};
std::atomic<std::uint64_t> s_staticIDCounter{0};
std::atomic<std::uint16_t> s_nextReplicatedSetID{0};

} // namespace

bool SetNetworkID(Net::NetworkIDObject& member, std::uint64_t id)
{
    return member.SetNetworkID(id);
}

bool AssignStaticNetworkID(Net::NetworkIDObject& member)
{
    const std::uint64_t counter = s_staticIDCounter.fetch_add(1);
    return member.SetNetworkID(counter + FirstStaticNetworkID);
}

void SetStaticNetworkIDsEnabled(bool enabled)
{
    s_staticIDsEnabled = enabled;
    if (enabled) {
        s_staticIDCounter = 0;
        s_nextReplicatedSetID = static_cast<std::uint16_t>(FirstStaticNetworkID);
    }
}

bool AreStaticNetworkIDsEnabled()
{
    return s_staticIDsEnabled;
}

std::uint16_t GetNextReplicatedSetID()
{
    return s_nextReplicatedSetID;
}

void SetNextReplicatedSetID(std::uint16_t id)
{
    s_nextReplicatedSetID = id;
}

} // namespace Kestrum
