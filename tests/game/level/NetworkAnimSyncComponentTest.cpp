#include "core/objects/Object.h"
#include "game/level/NetworkAnimSyncComponent.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float SyncFrame = 1.0f / 32.0f;

// Synchronised objects of a scene of their own, offline unless a test gives them a network manager.
class AnimSyncTest : public testing::Test, protected ScenePlayers {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenScene());
        NetworkAnimSyncComponent::ResetSendStagger();
    }
    void TearDown() override
    {
        CloseScene();
        NetworkAnimSyncComponent::ResetSendStagger();
    }

    NetworkAnimSyncComponent& Make(const std::string& name)
    {
        Object& object = *scene.CreateObject(String(name.c_str()));
        return *static_cast<NetworkAnimSyncComponent*>(NetworkAnimSyncComponent::CreateForLevelObject(object));
    }
    // Frames of SyncFrame seconds until the component's clock has advanced by the seconds.
    static void Advance(NetworkAnimSyncComponent& sync, const float seconds)
    {
        for (float done = 0.0f; done < seconds; done += SyncFrame)
            sync.Tick(SyncFrame);
    }
};

// Objects made at load take their first send timers 0.15 seconds apart, wrapping at 4, so five of them send their
// updates in five different frames 0.15 seconds apart rather than all at once.
TEST_F(AnimSyncTest, TheObjectsOfALevelSendTheirUpdatesStaggered)
{
    std::vector<NetworkAnimSyncComponent*> syncs;
    for (int index = 0; index < 28; ++index) {
        syncs.push_back(&Make("Sync" + std::to_string(index)));
        syncs.back()->OnPostLoad();
    }
    const std::pair<int, float> timers[] = {{0, 0.0f}, {1, 0.15f}, {4, 0.6f}, {26, 3.9f}, {27, 0.05f}};
    for (const auto& [index, timer] : timers)
        EXPECT_NEAR(syncs[static_cast<std::size_t>(index)]->GetSendTimer(), timer, 1e-4f) << "object " << index;

    // The frame on which each of the first five sends: its timer runs past 4 and starts again.
    std::vector<int> sendFrames(5, -1);
    for (int frame = 0; frame < 400; ++frame) {
        for (std::size_t index = 0; index < sendFrames.size(); ++index) {
            const float before = syncs[index]->GetSendTimer();
            syncs[index]->Tick(1.0f / 60.0f);
            if (syncs[index]->GetSendTimer() < before && sendFrames[index] < 0)
                sendFrames[index] = frame;
        }
    }
    for (std::size_t index = 1; index < sendFrames.size(); ++index) {
        ASSERT_GE(sendFrames[index], 0);
        EXPECT_NEAR(sendFrames[index - 1] - sendFrames[index], 9, 1) << "0.15 s apart, the later timer first";
    }
    EXPECT_EQ(std::set<int>(sendFrames.begin(), sendFrames.end()).size(), sendFrames.size());
}

// A host and a client in this process over 127.0.0.1, each with a synchronised object whose place-29 sub-object has
// the same id.
class AnimSyncNetworkTest : public AnimSyncTest {
protected:
    static constexpr Net::NetworkID SyncId = 0x3B29;

    void SetUp() override
    {
        AnimSyncTest::SetUp();
        ASSERT_TRUE(peers.Connect());
        onHost = &MakeNetworked(*peers.host, "Host.Piston");
        onClient = &MakeNetworked(*peers.client, "Client.Piston");
    }
    void TearDown() override
    {
        scene.DestroyAllObjects();
        scene.Flush(true);
        peers.Disconnect();
        AnimSyncTest::TearDown();
    }
    NetworkAnimSyncComponent& MakeNetworked(NetworkManager& network, const char* name)
    {
        Object& object = *scene.CreateObject(String(name));
        // As the factory's row makes it.
        Component* const component = NetworkAnimSyncComponent::CreateForLevelObject(object);
        EXPECT_TRUE(RegisterNetworkedComponent(object, *component, NetworkAnimSyncComponent::NetworkPlace));
        NetworkAnimSyncComponent::FinishLevelObject(object, *component);
        auto& sync = *static_cast<NetworkAnimSyncComponent*>(component);
        sync.SetNetworkManager(&network);
        Net::NetworkIDObject* const target = sync.GetRemoteCallTarget();
        EXPECT_NE(target, nullptr);
        if (target) {
            target->SetNetworkIDManager(network.GetNetworkIDManager());
            EXPECT_TRUE(target->SetNetworkID(SyncId));
        }
        sync.OnPostLoad();
        return sync;
    }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(*peers.host, *peers.client, done); }
    // The host's call with that time, as its own send makes it; false when the client did not hear of it.
    bool SendFromHost(const float time)
    {
        const std::uint32_t heard = onClient->GetTakenUpdateCount() + onClient->GetRefusedUpdateCount();
        const Net::NetworkIDObject* const target = onHost->GetRemoteCallTarget();
        return target &&
               peers.host->CallRPC(GetRPCName(RPCNames::NetworkAnimSyncComponent_ClientReceiveTimeUpdate), target, time,
                                   Net::UnassignedNetworkGuid) &&
               UpdateUntil([&] {
                   return onClient->GetTakenUpdateCount() + onClient->GetRefusedUpdateCount() > heard;
               });
    }

    LoopbackClient peers;
    NetworkAnimSyncComponent* onHost = nullptr;
    NetworkAnimSyncComponent* onClient = nullptr;
};

// The host's own send reaches the client every four seconds; a client behind the host jumps forward to the host's
// time plus a frame and half the round trip, one ahead of it keeps its synced time, which never goes back.
TEST_F(AnimSyncNetworkTest, TheClientFollowsTheHostForwardOnly)
{
    testing::internal::CaptureStderr();
    while (onHost->GetSentUpdateCount() == 0 && onHost->GetLocalTime() < 5.0f)
        onHost->Tick(SyncFrame);
    EXPECT_EQ(onHost->GetSentUpdateCount(), 1u);
    EXPECT_NEAR(onHost->GetLocalTime(), 4.0f + SyncFrame, 1e-4f);
    const float sent = onHost->GetLocalTime();
    ASSERT_TRUE(UpdateUntil([&] { return onClient->GetTakenUpdateCount() == 1; }));
    onClient->Tick(0.0f);
    EXPECT_GE(onClient->GetSyncedTime(), sent);
    EXPECT_LE(onClient->GetSyncedTime(), sent + SyncFrame + 0.5f) << "half of a loopback round trip";
    EXPECT_EQ(onHost->GetSyncedTime(), onHost->GetLocalTime());

    struct Case {
        float clientAt;
        float hostTime;
        bool jumps;
    };
    for (const Case test : {Case{20.0f, 30.0f, true}, Case{40.0f, 35.0f, false}}) {
        SCOPED_TRACE(std::to_string(test.clientAt) + " told " + std::to_string(test.hostTime));
        Advance(*onClient, test.clientAt - onClient->GetLocalTime());
        const float before = onClient->GetSyncedTime();
        ASSERT_TRUE(SendFromHost(test.hostTime));
        onClient->Tick(SyncFrame);
        EXPECT_GE(onClient->GetLocalTime(), test.hostTime + SyncFrame);
        if (test.jumps) {
            EXPECT_EQ(onClient->GetSyncedTime(), onClient->GetLocalTime());
        } else {
            EXPECT_EQ(onClient->GetSyncedTime(), before) << "the synced time does not go back";
            Advance(*onClient, 2.0f);
            EXPECT_EQ(onClient->GetSyncedTime(), before);
        }
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(onClient->GetRefusedUpdateCount(), 0u);
}

// Times that are no time, or lie more than a minute ahead of the client's clock, change nothing; a far lead is
// taken only once the host's next update agrees with it. Called outside a remote call on the host, the handler
// refuses.
TEST_F(AnimSyncNetworkTest, BadOrImplausibleTimesAreRefused)
{
    Advance(*onClient, 5.0f);
    testing::internal::CaptureStderr();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Net::NetworkIDObject* const target = onHost->GetRemoteCallTarget();
    ASSERT_NE(target, nullptr);
    // Times that are no number never get past the reading of the call; the next bad one reaches the handler.
    for (const float bad : {nan, infinity, -infinity})
        EXPECT_TRUE(peers.host->CallRPC(GetRPCName(RPCNames::NetworkAnimSyncComponent_ClientReceiveTimeUpdate),
                                        target, bad, Net::UnassignedNetworkGuid));
    std::uint32_t refused = 0;
    for (const float bad : {-1.0f, -0.001f, onClient->GetLocalTime() + 61.0f}) {
        SCOPED_TRACE(bad);
        const float local = onClient->GetLocalTime();
        ASSERT_TRUE(SendFromHost(bad));
        EXPECT_EQ(onClient->GetRefusedUpdateCount(), ++refused);
        EXPECT_EQ(onClient->GetLocalTime(), local);
        onClient->Tick(SyncFrame);
        EXPECT_LT(onClient->GetSyncedTime(), 10.0f);
    }
    EXPECT_EQ(onClient->GetTakenUpdateCount(), 0u);

    // A second far time that does not follow from the first is held in its turn; one that does is taken.
    Advance(*onClient, 4.0f);
    ASSERT_TRUE(SendFromHost(500.0f));
    EXPECT_EQ(onClient->GetRefusedUpdateCount(), ++refused);
    Advance(*onClient, 4.0f);
    ASSERT_TRUE(SendFromHost(504.0f));
    EXPECT_EQ(onClient->GetTakenUpdateCount(), 1u);
    onClient->Tick(SyncFrame);
    EXPECT_GE(onClient->GetSyncedTime(), 504.0f);

    const float hostTime = onHost->GetLocalTime();
    onHost->ClientReceiveTimeUpdate(hostTime + 10.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(onHost->GetRefusedUpdateCount(), 1u);
    EXPECT_EQ(onHost->GetLocalTime(), hostTime);
    EXPECT_NE(log.find("refused: this machine is the host"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: too far ahead of this clock"), std::string::npos) << log;
}

} // namespace
} // namespace Kestrum::Test
