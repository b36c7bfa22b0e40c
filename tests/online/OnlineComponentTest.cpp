/*
 * Exercises the online component from both sides of a connection without opening one. With no
 * network manager it behaves as a client: received positions blend or snap, and received variables
 * act through events by name. With a network manager initialized it holds a replicated variable
 * set, takes network ids and leaves the object's position to the host. The event manager has to
 * exist before the network manager and outlive it, which the inner scope of the replication test
 * ensures.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "online/NetworkManager.h"
#include "online/ReplicatedVariableSet.h"
#include "platform/net/NetworkIDManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/GameComponent.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A game component that registers one float with the object's online component.
class ReplicatingGame : public GameComponent {
public:
    // The online component reports this name as its own once both components sit on one object;
    // alone it reports "OnlineComponent".
    HString GetTypeName() const override
    {
        static const HString name("Player");
        return name;
    }
    // The online component takes this interval over when ids are assigned.
    float GetReplicationInterval() const override { return interval; }
    void RegisterReplicatedVariables() override
    {
        // Counted so the test can tell that assigning ids registers the variables once, not twice.
        ++registrations;
        // The set gets the address of health and later writes received values straight through it,
        // so this component must stay alive while the set can receive. Passing this as the owner
        // is what brings the variable's name to HandleEvent.
        static_cast<OnlineComponent*>(GetOwner()->GetOnlineComponent())
            ->RegisterVariableKind1(&health, this, HString("Health"), false);
    }
    void HandleEvent(HString name) override { told.push_back(name.CStr()); }

    float interval = 0.25f;
    float health = 100.0f;
    int registrations = 0;
    std::vector<std::string> told;
};

// A client's view: no network manager, so no authority and no set.
TEST(OnlineComponentPositions, ReceivedPositionsBlendWithin200UnitsAndSnapBeyond)
{
    struct Case {
        float distance;
        bool smoothing;
        float afterHalf;
    };
    // After 0.05 s a blended position stands half-way; a snapped one is there at once.
    const Case cases[] = {{150.0f, true, 75.0f}, {200.0f, true, 100.0f}, {250.0f, true, 250.0f},
                          {150.0f, false, 150.0f}, {0.0f, true, 0.0f}};
    for (const Case& c : cases) {
        Object object;
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetSmoothing(c.smoothing);
        online->SetServerPosition(Vector3D(c.distance, 0.0f, 0.0f));
        // Pending means not yet picked up: the first apply clears it even though the blend still
        // has half its way to go.
        EXPECT_TRUE(online->IsPositionPending());
        online->ApplyServerPosition(0.05f, 0);
        EXPECT_FALSE(online->IsPositionPending());
        EXPECT_NEAR(object.GetPosition().x, c.afterHalf, 1e-3f) << c.distance << " " << c.smoothing;
        // The second 0.05 s completes the 0.1 s blend. The comparison is exact because the end
        // must be the target itself, and the third step must not overshoot it.
        online->ApplyServerPosition(0.05f, 0);
        EXPECT_EQ(object.GetPosition().x, c.distance) << "on the target exactly";
        online->ApplyServerPosition(0.05f, 0);
        EXPECT_EQ(object.GetPosition().x, c.distance);
        EXPECT_TRUE(online->HasReceivedPosition());
    }
}

TEST(OnlineComponentPositions, OrientationAppliesOnlyWhenAskedAndSubObjectIndicesAreChecked)
{
    Object object;
    auto* const online = new OnlineComponent();
    object.SetOnlineComponent(online);
    EXPECT_EQ(online->GetTypeName(), HString("OnlineComponent"));
    online->RegisterOrientation(Quaternion::CreateFromRotationZ(1.0f));
    // Registering stores the rotation; the event with the variable's name is what puts it on the
    // object, as a receipt would.
    online->HandleEvent(OnlineComponent::GetOrientationVariableName());
    EXPECT_TRUE(object.GetRotation().Equals(Quaternion(), 1e-6f)) << "apply orientation is off by default";
    online->SetApplyOrientation(true);
    online->HandleEvent(OnlineComponent::GetOrientationVariableName());
    EXPECT_TRUE(object.GetRotation().Equals(Quaternion::CreateFromRotationZ(1.0f), 1e-6f));
    // A rotation that is not finite or has no length keeps the last good one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const Quaternion& bad : {Quaternion(nan, 0.0f, 0.0f, 0.0f), Quaternion(1.0f, infinity, 0.0f, 0.0f),
                                  Quaternion(0.0f, 0.0f, 0.0f, 0.0f)}) {
        online->RegisterOrientation(bad);
        online->HandleEvent(OnlineComponent::GetOrientationVariableName());
        EXPECT_TRUE(object.GetRotation().Equals(Quaternion::CreateFromRotationZ(1.0f), 1e-6f));
    }
    // This switch governs positions: with it off, the position event leaves nothing pending, and
    // the clone below reports GetApplyPosition as false.
    online->SetFlag(false);
    online->HandleEvent(OnlineComponent::GetPositionVariableName());
    EXPECT_FALSE(online->IsPositionPending()) << "apply position off";

    int parent = 0;
    // Valid slots run from 0 to 29. The last index is the smallest 32-bit integer, written as a
    // subtraction because 2147483648 does not fit an int.
    for (const std::int32_t index : {-1, 30, 31, -2147483647 - 1}) {
        online->SetNetworkObject(index, &parent);
        online->SetNetworkObjectID(index, 5);
        EXPECT_EQ(online->GetNetworkObject(index), nullptr) << index;
        EXPECT_FALSE(online->IsSubObjectSlotUsed(index)) << index;
    }
    online->SetNetworkObject(29, &parent);
    Net::NetworkIDObject* const first = online->GetNetworkObject(29);
    ASSERT_NE(first, nullptr);
    // A null parent does not empty the slot either: the same sub-object stays, with its first
    // parent.
    online->SetNetworkObject(29, nullptr);
    EXPECT_EQ(online->GetNetworkObject(29), first) << "an occupied slot keeps its sub-object";
    EXPECT_EQ(first->GetParent(), &parent);

    // An interval of zero is stored as -1. A positive one is kept and gives a start delay from
    // zero up to, but not including, the interval.
    online->SetReplicationInterval(0.0f);
    EXPECT_EQ(online->GetReplicationInterval(), -1.0f);
    online->SetReplicationInterval(0.5f);
    EXPECT_EQ(online->GetReplicationInterval(), 0.5f);
    EXPECT_GE(online->GetReplicationDelay(), 0.0f);
    EXPECT_LT(online->GetReplicationDelay(), 0.5f);

    online->SetSmoothing(false);
    online->SetServerPosition(Vector3D(3.0f, 0.0f, 0.0f));
    // The copy carries the cached position, the switches and the interval, but not the
    // sub-objects, which are registered under ids of their own.
    const std::unique_ptr<OnlineComponent> clone(static_cast<OnlineComponent*>(online->Clone()));
    EXPECT_EQ(clone->GetPositionCache().x, 3.0f);
    EXPECT_TRUE(clone->GetApplyOrientation());
    EXPECT_FALSE(clone->GetApplyPosition());
    EXPECT_EQ(clone->GetReplicationInterval(), 0.5f);
    EXPECT_FALSE(clone->IsSubObjectSlotUsed(29));
}

// The authority's view: a network manager installs the services, so components have sets.
TEST(OnlineComponentReplication, IdsAssignTheGameComponentsVariablesAndTheAuthorityIgnoresPositions)
{
    GameEventManager::Create();
    {
        NetworkManager network;
        ASSERT_TRUE(network.Initialize());
        ClearNetworkObjectIds();
        SetStaticNetworkIDsEnabled(true);
        // Fixing the next set id and clearing the object ids makes the numbers below predictable
        // whichever tests ran before.
        SetNextReplicatedSetID(5000);

        Object object;
        auto* const game = new ReplicatingGame();
        object.SetGameComponent(game);
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        ASSERT_NE(online->GetReplicatedVariables(), nullptr);
        EXPECT_EQ(online->GetTypeName(), HString("Player"));
        EXPECT_EQ(online->GetReplicationId(), 0xFFFF);
        int parent = 0;
        online->SetNetworkObject(0, &parent);
        // Slot 1 stays empty on purpose: ids are handed out to used slots in sequence, so slot 2
        // gets the second static id and not the third.
        online->SetNetworkObject(2, &parent);
        online->RegisterPosition(Vector3D(1.0f, 2.0f, 3.0f), true);

        online->AssignNetworkIDs(true);
        EXPECT_EQ(online->GetReplicationId(), 5000);
        EXPECT_EQ(online->GetNetworkObject(0)->GetNetworkID(), FirstStaticNetworkID);
        EXPECT_EQ(online->GetNetworkObject(2)->GetNetworkID(), FirstStaticNetworkID + 1);
        // A lookup by id yields the parent given to the slot, not the sub-object that carries the
        // id.
        EXPECT_EQ(network.GetNetworkIDManager()->GetObjectFromID(FirstStaticNetworkID + 1), &parent);
        EXPECT_EQ(game->registrations, 1);
        EXPECT_EQ(online->GetReplicationInterval(), 0.25f);
        EXPECT_TRUE(online->ForceSend(HString("Health")));
        EXPECT_TRUE(online->ForceSend(OnlineComponent::GetPositionVariableName()));
        EXPECT_FALSE(online->ForceSend(HString("Nothing")));

        // A set's receipt tells the variable's owner.
        Net::BitStream message;
        message.Write(true);
        message.Write(std::uint8_t(1));
        message.Write(true);
        message.Write(55.0f);
        // The message goes straight into the set under its id 5000, so no connection is needed to
        // test a receipt.
        static_cast<ReplicatedVariableSet*>(online->GetReplicatedVariables())->OnReceive(5000, &message);
        EXPECT_EQ(game->health, 55.0f);
        EXPECT_EQ(game->told, std::vector<std::string>{"Health"});

        online->SetNetworkIDs(6000);
        EXPECT_EQ(online->GetReplicationId(), 6000);
        // The first sub-object takes the set's id; the manager keeps ids unique, so the others keep theirs.
        EXPECT_EQ(online->GetNetworkObject(0)->GetNetworkID(), 6000u);
        EXPECT_EQ(online->GetNetworkObject(2)->GetNetworkID(), FirstStaticNetworkID + 1);

        // The host moves objects itself: a position waiting on it is not applied.
        online->SetServerPosition(Vector3D(50.0f, 0.0f, 0.0f));
        online->ApplyServerPosition(0.1f, 0);
        EXPECT_EQ(object.GetPosition().x, 0.0f);
        // Its tick copies the object's pose into the caches.
        object.SetPosition(Vector3D(7.0f, 8.0f, 9.0f));
        // The cache held x = 50 from the waiting server position; the tick replaces it with the
        // object's own 7.
        online->Tick(0.016f);
        EXPECT_EQ(online->GetPositionCache().x, 7.0f);
        // The switch is shared by the whole process, so it is turned off again for the tests that
        // follow.
        SetStaticNetworkIDsEnabled(false);
    }
    GameEventManager::Destroy();
}

} // namespace
} // namespace Kestrum::Test
