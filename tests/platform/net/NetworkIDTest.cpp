#include "platform/net/NetworkIDManager.h"
#include "platform/net/NetworkIDMember.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Kestrum {
namespace {

using Net::NetworkID;
using Net::NetworkIDManager;

// Stands for a level object that carries a member, as the level's components do.
struct Placed {
    explicit Placed(NetworkIDManager& manager) : member(&manager)
    {
        member.SetParent(this);
        AssignStaticNetworkID(member);
    }
    NetworkIDMember member;
};

// Builds a level of placed objects, with a run-time object made in between, as one peer would.
std::vector<NetworkID> BuildLevel(NetworkIDManager& manager, std::vector<std::unique_ptr<Placed>>& objects,
                                  std::unique_ptr<NetworkIDMember>& runtimeObject)
{
    SetStaticNetworkIDsEnabled(true);
    std::vector<NetworkID> ids;
    for (int i = 0; i < 5; ++i) {
        objects.push_back(std::make_unique<Placed>(manager));
        if (i == 2)
            runtimeObject = std::make_unique<NetworkIDMember>(&manager);
        ids.push_back(objects.back()->member.GetNetworkID());
    }
    SetStaticNetworkIDsEnabled(false);
    return ids;
}

TEST(NetworkID, StaticIdsAreEqualAcrossTwoRunsAndFindTheirOwners)
{
    std::vector<NetworkID> firstIds;
    for (int run = 0; run < 2; ++run) {
        NetworkIDManager manager;
        std::vector<std::unique_ptr<Placed>> objects;
        std::unique_ptr<NetworkIDMember> runtimeObject;
        const std::vector<NetworkID> ids = BuildLevel(manager, objects, runtimeObject);
        EXPECT_EQ(ids, (std::vector<NetworkID>{2069, 2070, 2071, 2072, 2073})) << "run " << run;
        if (run == 0)
            firstIds = ids;
        EXPECT_EQ(ids, firstIds);
        EXPECT_FALSE(AreStaticNetworkIDsEnabled());
        for (const auto& object : objects)
            EXPECT_EQ(manager.GetObjectFromID<Placed*>(object->member.GetNetworkID()), object.get());
        // The run-time object's id comes from the manager and lies above every static id.
        EXPECT_GE(runtimeObject->GetNetworkID(), NetworkIDManager::FirstAllocatedID);
        EXPECT_EQ(manager.GetObjectFromID(runtimeObject->GetNetworkID()), runtimeObject.get());
        EXPECT_EQ(manager.GetObjectCount(), 6u);
    }
}

TEST(NetworkID, TheModeRestartsTheCounterOnlyWhenEnabled)
{
    NetworkIDManager manager;
    NetworkIDMember a(&manager), b(&manager), c(&manager), d(&manager);
    SetNextReplicatedSetID(7);
    SetStaticNetworkIDsEnabled(true);
    EXPECT_TRUE(AreStaticNetworkIDsEnabled());
    EXPECT_EQ(GetNextReplicatedSetID(), 2069);
    AssignStaticNetworkID(a);
    AssignStaticNetworkID(b);
    SetStaticNetworkIDsEnabled(false);
    SetNextReplicatedSetID(9);
    AssignStaticNetworkID(c);
    EXPECT_EQ(a.GetNetworkID(), 2069u);
    EXPECT_EQ(b.GetNetworkID(), 2070u);
    EXPECT_EQ(c.GetNetworkID(), 2071u);
    EXPECT_EQ(GetNextReplicatedSetID(), 9);
    SetStaticNetworkIDsEnabled(true);
    EXPECT_EQ(GetNextReplicatedSetID(), 2069);
    // The counter restarts at 2069, which a still holds in this manager: d keeps its id, and the counter
    // moves on all the same, so the peers stay in step.
    const NetworkID before = d.GetNetworkID();
    EXPECT_FALSE(AssignStaticNetworkID(d));
    EXPECT_EQ(d.GetNetworkID(), before);
    NetworkIDManager second;
    NetworkIDMember e(&second);
    EXPECT_TRUE(AssignStaticNetworkID(e));
    EXPECT_EQ(e.GetNetworkID(), 2070u);
    SetStaticNetworkIDsEnabled(false);
}

TEST(NetworkID, RegistrationFollowsTheObjectsLife)
{
    NetworkIDManager manager;
    auto member = std::make_unique<NetworkIDMember>(&manager);
    const NetworkID allocated = member->GetNetworkID();
    EXPECT_EQ(manager.FindObject(allocated), member.get());
    // No owner: the lookup answers the object itself.
    EXPECT_EQ(manager.GetObjectFromID(allocated), member.get());

    EXPECT_TRUE(SetNetworkID(*member, 0x1'0000'0000'1234ull));
    EXPECT_EQ(member->GetNetworkID(), 0x1'0000'0000'1234ull);
    EXPECT_EQ(manager.FindObject(allocated), nullptr);
    EXPECT_EQ(manager.FindObject(0x1'0000'0000'1234ull), member.get());
    EXPECT_FALSE(SetNetworkID(*member, Net::UnassignedNetworkID));

    NetworkIDMember other(&manager);
    EXPECT_FALSE(SetNetworkID(other, 0x1'0000'0000'1234ull));
    EXPECT_EQ(manager.FindObject(0x1'0000'0000'1234ull), member.get());

    member.reset();
    EXPECT_EQ(manager.FindObject(0x1'0000'0000'1234ull), nullptr);
    EXPECT_EQ(manager.GetObjectCount(), 1u);

    // Without a manager the id is only stored; a manager going away leaves its objects unregistered.
    NetworkIDMember loose(nullptr);
    EXPECT_EQ(loose.GetNetworkID(), Net::UnassignedNetworkID);
    EXPECT_TRUE(SetNetworkID(loose, 42));
    EXPECT_EQ(loose.GetNetworkID(), 42u);
    auto shortLived = std::make_unique<NetworkIDManager>();
    loose.SetNetworkIDManager(shortLived.get());
    EXPECT_EQ(shortLived->FindObject(loose.GetNetworkID()), &loose);
    shortLived.reset();
    EXPECT_EQ(loose.GetNetworkIDManager(), nullptr);
}

} // namespace
} // namespace Kestrum
