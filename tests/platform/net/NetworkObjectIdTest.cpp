#include "platform/net/NetworkIDManager.h"
#include "platform/net/NetworkIDMember.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Kestrum {
namespace {

class NetworkObjectIds : public testing::Test {
protected:
    void SetUp() override
    {
        ClearNetworkObjectIds();
        SetStaticNetworkIDsEnabled(true);
        SetStaticNetworkIDsEnabled(false);
    }
    void TearDown() override { ClearNetworkObjectIds(); }
};

// The cursor's documented walk, one step at a time.
std::uint16_t StepLoop(std::uint16_t cursor)
{
    for (std::uint32_t i = 0; i < 65535; ++i) {
        ++cursor;
        if (cursor == 0xFFFF)
            cursor = static_cast<std::uint16_t>(FirstStaticNetworkID);
        if (!IsNetworkObjectIdUsed(cursor))
            break;
    }
    return cursor;
}

TEST_F(NetworkObjectIds, TheCursorSkipsUsedIdsAndWrapsTo2069)
{
    EXPECT_EQ(GetNextReplicatedSetID(), 2069);
    ReserveNetworkObjectId(18);
    EXPECT_EQ(GetNextReplicatedSetID(), 2070) << "a fixed id still moves the cursor";
    EXPECT_TRUE(IsNetworkObjectIdUsed(18));

    ReserveNetworkObjectId(2071);
    EXPECT_EQ(GetNextReplicatedSetID(), 2072) << "the cursor's next id was used";
    ReserveNetworkObjectId(GetNextReplicatedSetID());
    EXPECT_TRUE(IsNetworkObjectIdUsed(2072));
    EXPECT_EQ(GetNextReplicatedSetID(), 2073);

    ReleaseNetworkObjectId(2071);
    EXPECT_FALSE(IsNetworkObjectIdUsed(2071));
    EXPECT_EQ(GetNextReplicatedSetID(), 2073) << "releasing does not move the cursor";

    SetNextReplicatedSetID(0xFFFE);
    ReserveNetworkObjectId(NoNetworkObjectId);
    EXPECT_FALSE(IsNetworkObjectIdUsed(NoNetworkObjectId));
    EXPECT_EQ(GetNextReplicatedSetID(), 2069);

    ReserveNetworkObjectId(2069);
    SetStaticNetworkIDsEnabled(true);
    EXPECT_EQ(GetNextReplicatedSetID(), 2069);
    ReserveNetworkObjectId(NoNetworkObjectId);
    EXPECT_EQ(GetNextReplicatedSetID(), 2070);
    SetStaticNetworkIDsEnabled(false);
    EXPECT_EQ(GetNextReplicatedSetID(), 2070);
}

TEST_F(NetworkObjectIds, TheWordScanEndsWhereTheStepLoopEnds)
{
    // Dense runs, holes at word edges, a full run-time range and starts below 2069 and at 0xFFFF.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 40; ++round) {
        ClearNetworkObjectIds();
        const std::uint32_t fillFrom = (round % 4 == 0) ? 0 : next() * 2;
        const std::uint32_t fillTo = (round % 4 == 0) ? 0xFFFF : fillFrom + next() * 2;
        for (std::uint32_t id = fillFrom; id <= fillTo && id < 0xFFFF; ++id)
            ReserveNetworkObjectId(static_cast<std::uint16_t>(id));
        if (round % 4 == 1) {
            const std::uint32_t hole = fillFrom + (fillTo - fillFrom) / 2;
            ReleaseNetworkObjectId(static_cast<std::uint16_t>(hole < 0xFFFF ? hole : 0xFFFE));
        }
        for (const std::uint32_t start : {0u, 18u, 2068u, 2069u, fillFrom, fillTo, 0xFFFDu, 0xFFFEu, 0xFFFFu,
                                          next() * 2}) {
            const auto cursor = static_cast<std::uint16_t>(start);
            const std::uint16_t expected = StepLoop(cursor);
            SetNextReplicatedSetID(cursor);
            ReserveNetworkObjectId(NoNetworkObjectId);
            EXPECT_EQ(GetNextReplicatedSetID(), expected) << "round " << round << " start " << start;
        }
    }
}

TEST_F(NetworkObjectIds, FreshManagerIdsNeverMeetFixedPoolOrStaticIds)
{
    Net::NetworkIDManager manager;
    NetworkIDMember gameInfo(&manager), application(&manager), session(&manager);
    ASSERT_TRUE(SetNetworkID(gameInfo, 0));
    ASSERT_TRUE(SetNetworkID(application, 18));
    ASSERT_TRUE(SetNetworkID(session, 19));
    NetworkIDMember projectile(&manager), robot(&manager);
    ASSERT_TRUE(SetNetworkID(projectile, 23));
    ASSERT_TRUE(SetNetworkID(robot, 1652));
    SetStaticNetworkIDsEnabled(true);
    NetworkIDMember staticMembers[3] = {NetworkIDMember(nullptr), NetworkIDMember(nullptr), NetworkIDMember(nullptr)};
    for (NetworkIDMember& member : staticMembers) {
        member.SetNetworkIDManager(&manager);
        ASSERT_TRUE(AssignStaticNetworkID(member));
    }
    SetStaticNetworkIDsEnabled(false);
    EXPECT_EQ(staticMembers[2].GetNetworkID(), 2071u);
    for (int i = 0; i < 8; ++i) {
        NetworkIDMember fresh(&manager);
        EXPECT_GE(fresh.GetNetworkID(), Net::NetworkIDManager::FirstAllocatedID);
        EXPECT_EQ(manager.FindObject(fresh.GetNetworkID()), &fresh);
    }
    EXPECT_EQ(manager.FindObject(0), &gameInfo);
    EXPECT_EQ(manager.FindObject(19), &session);
    EXPECT_EQ(manager.FindObject(2069), &staticMembers[0]);
}

TEST(SkippedNetworkIds, EachAddedIdIsConsumedOnce)
{
    ClearSkippedNetworkIds();
    AddSkippedNetworkId(0x100000005ull);
    AddSkippedNetworkId(7);
    AddSkippedNetworkId(7);
    EXPECT_FALSE(ConsumeSkippedNetworkId(5));
    EXPECT_TRUE(ConsumeSkippedNetworkId(0x100000005ull));
    EXPECT_FALSE(ConsumeSkippedNetworkId(0x100000005ull));
    EXPECT_TRUE(ConsumeSkippedNetworkId(7));
    EXPECT_TRUE(ConsumeSkippedNetworkId(7));
    EXPECT_FALSE(ConsumeSkippedNetworkId(7));
}

} // namespace
} // namespace Kestrum
