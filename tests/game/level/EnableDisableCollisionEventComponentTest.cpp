#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/EnableDisableCollisionEventComponent.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Kestrum::Test {
namespace {

std::unique_ptr<EnableDisableCollisionEventComponent> LoadCollisionSwitch(const std::string& keys)
{
    IniFile file;
    EXPECT_TRUE(file.ParseText(String(("[Switch]\n" + keys).c_str()), String("test"), false));
    auto component = std::make_unique<EnableDisableCollisionEventComponent>();
    component->LoadSettings(*file.GetSection(String("Switch")));
    return component;
}

// A wall in a physics scene and a crate dropped onto it, level objects of a scene manager of their own.
class CollisionSwitchPhysicsTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        sceneManager = std::make_unique<BasicSceneManager>();
    }
    void TearDown() override
    {
        sceneManager->DestroyAllObjects();
        sceneManager->Flush(true);
        sceneManager.reset();
        PhysicsWorldFixture::TearDown();
    }
    Object& MakeBody(const char* name, const Vector3D& position, const Vector3D& halfExtents)
    {
        Object* const object = sceneManager->CreateObject(String(name));
        object->SetPosition(position);
        object->SetPhysXActorComponent(scene->CreateActor(Box(position, halfExtents, object->GetHandle())));
        return *object;
    }
    std::unique_ptr<BasicSceneManager> sceneManager;
};

// The switch really takes the wall out of collision and puts it back: the crate falls through or lands.
TEST_F(CollisionSwitchPhysicsTest, ACrateFallsThroughASwitchedOffWallAndLandsOnASwitchedOnOne)
{
    struct Case {
        bool enable;
        bool fallsThrough;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.enable ? "switched on" : "switched off");
        Object& wall = MakeBody("Room.Wall", Vector3D(0.0f, 0.0f, 0.0f), Vector3D(200.0f, 200.0f, 10.0f));
        auto* const wallBody = static_cast<PhysXActorComponent*>(wall.GetPhysXActorComponent());
        wallBody->MakeKinematic();
        wallBody->SetCollisionEnabled(!c.enable);
        Object& crate = MakeBody("Room.Crate", Vector3D(0.0f, 0.0f, 100.0f), Vector3D(10.0f, 10.0f, 10.0f));
        Object& owner = *sceneManager->CreateObject(String("Room.Switch"));

        IniFile file;
        const std::string text =
            std::string("[Switch]\nTargetObjectNames=Wall, Missing\nEnableCollision=") + (c.enable ? "true\n" : "false\n");
        ASSERT_TRUE(file.ParseText(String(text.c_str()), String("test"), false));
        auto* const component =
            static_cast<EnableDisableCollisionEventComponent*>(EnableDisableCollisionEventComponent::CreateForLevelObject(owner));
        component->LoadSettings(*file.GetSection(String("Switch")));
        component->OnPostLoad();
        ASSERT_EQ(component->GetTargets().GetSize(), 2u);
        EXPECT_EQ(component->GetTargets()[0], wall.GetHandle()) << "found in the owner's scope";
        EXPECT_FALSE(component->GetTargets()[1].GetPtr()) << "a name without an object is skipped";

        testing::internal::CaptureStderr();
        component->ClientActivate();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string("Level: collision of \"Room.Wall\" switched ") + (c.enable ? "on" : "off")),
                  std::string::npos)
            << log;
        EXPECT_EQ(wallBody->IsCollisionEnabled(), c.enable);
        for (int frame = 0; frame < 100; ++frame)
            Frame();
        if (c.fallsThrough)
            EXPECT_LT(crate.GetPosition().z, -50.0f);
        else
            EXPECT_NEAR(crate.GetPosition().z, 20.0f, 3.0f);
        sceneManager->DestroyAllObjects();
        sceneManager->Flush(true);
    }
}

// A host and a client in this process over 127.0.0.1, each with the same switches under the same ids.
class CollisionSwitchNetworkTest : public testing::Test {
protected:
    static constexpr Net::NetworkID FirstId = 0x3A00;

    static double FakeClock() { return s_now; }

    void SetUp() override
    {
        s_now = 100.0;
        EnableDisableCollisionEventComponent::SetRequestClock(&FakeClock);
        EnableDisableCollisionEventComponent::ResetTotalRefusedCalls();
        ASSERT_TRUE(peers.Connect());
        for (int index = 0; index < 2; ++index) {
            onHost[index] = MakeSwitch(*peers.host, index);
            onClient[index] = MakeSwitch(*peers.client, index);
        }
        empty = LoadCollisionSwitch("EnableCollision=true\n");
        empty->SetNetworkManager(peers.host.get());
        ASSERT_TRUE(empty->GetNetworkIdentity().SetNetworkID(FirstId + 9));
    }
    void TearDown() override
    {
        for (auto& side : {&onHost, &onClient}) {
            for (auto& component : *side)
                component.reset();
        }
        empty.reset();
        peers.Disconnect();
        EnableDisableCollisionEventComponent::SetRequestClock(nullptr);
    }
    static std::unique_ptr<EnableDisableCollisionEventComponent> MakeSwitch(NetworkManager& network, int index)
    {
        auto component = LoadCollisionSwitch("TargetObjectNames=Wall" + std::to_string(index) + "\n");
        component->OnPostLoad();
        component->SetNetworkManager(&network);
        EXPECT_TRUE(component->GetNetworkIdentity().SetNetworkID(FirstId + static_cast<Net::NetworkID>(index)));
        return component;
    }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(*peers.host, *peers.client, done); }
    // A request the client's manager sends on its own, as a forged peer would.
    bool SendRequest(EnableDisableCollisionEventComponent& target)
    {
        return peers.client->CallRPC(GetRPCName(RPCNames::EnableDisableCollisionEventComponent_ServerActivate),
                                     &target.GetNetworkIdentity(), peers.client->GetConnections()[0]);
    }

    static inline double s_now = 0.0;
    LoopbackClient peers;
    std::unique_ptr<EnableDisableCollisionEventComponent> onHost[2];
    std::unique_ptr<EnableDisableCollisionEventComponent> onClient[2];
    std::unique_ptr<EnableDisableCollisionEventComponent> empty;
};

// Two switches fired on the client: each applies there at once and reaches the host, which does not send it back
// (the host's own switch that follows on the same ordered channel arrives alone).
TEST_F(CollisionSwitchNetworkTest, AClientsSwitchesApplyAtOnceAndReachTheHostWhichDoesNotSendThemBack)
{
    onClient[0]->ClientActivate();
    onClient[1]->ClientActivate();
    EXPECT_EQ(onClient[0]->GetAppliedCount(), 1u);
    EXPECT_EQ(onClient[1]->GetAppliedCount(), 1u);
    ASSERT_TRUE(UpdateUntil([&] { return onHost[0]->GetAppliedCount() == 1 && onHost[1]->GetAppliedCount() == 1; }));

    onHost[0]->ClientActivate();
    EXPECT_EQ(onHost[0]->GetAppliedCount(), 2u);
    ASSERT_TRUE(UpdateUntil([&] { return onClient[0]->GetAppliedCount() >= 2; }));
    EXPECT_EQ(onClient[0]->GetAppliedCount(), 2u) << "the host's own switch, and nothing echoed before it";
    EXPECT_EQ(onClient[1]->GetAppliedCount(), 1u);
    EXPECT_EQ(EnableDisableCollisionEventComponent::GetTotalRefusedCalls(), 0u);
}

// The host takes a client's request at most once a second per switch and sender, up to the switch's budget, and
// only for a switch that switches something; the handlers called outside their side refuse too.
TEST_F(CollisionSwitchNetworkTest, ForgedOrTooFrequentRequestsAreRefusedAndCounted)
{
    EnableDisableCollisionEventComponent& target = *onHost[0];
    ASSERT_TRUE(SendRequest(*onClient[0]));
    ASSERT_TRUE(SendRequest(*onClient[0]));
    ASSERT_TRUE(UpdateUntil([&] { return target.GetAppliedCount() + target.GetRefusedCallCount() == 2; }));
    EXPECT_EQ(target.GetAppliedCount(), 1u);
    EXPECT_EQ(target.GetRefusedCallCount(), 1u) << "within the second";

    s_now += 1.5;
    ASSERT_TRUE(SendRequest(*onClient[0]));
    ASSERT_TRUE(UpdateUntil([&] { return target.GetAppliedCount() == 2; }));

    // The budget runs out however slowly the requests come.
    for (std::uint32_t request = 2; request < EnableDisableCollisionEventComponent::MaxRequestsPerSender + 1; ++request) {
        s_now += 2.0;
        ASSERT_TRUE(SendRequest(*onClient[0]));
        ASSERT_TRUE(UpdateUntil([&] { return target.GetAppliedCount() + target.GetRefusedCallCount() == request + 2; }));
    }
    EXPECT_EQ(target.GetAppliedCount(), EnableDisableCollisionEventComponent::MaxRequestsPerSender);
    EXPECT_EQ(target.GetRefusedCallCount(), 2u);

    // A switch without targets switches nothing.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(SendRequest(*empty));
    ASSERT_TRUE(UpdateUntil([&] { return empty->GetRefusedCallCount() == 1; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("EnableDisableCollisionEventComponent: ServerActivate from "), std::string::npos) << log;
    EXPECT_NE(log.find("refused: the component switches nothing"), std::string::npos) << log;
    EXPECT_EQ(empty->GetAppliedCount(), 0u);

    // Outside a call from the right side: the host's ClientActivate handler and the client's ServerActivate one.
    testing::internal::CaptureStderr();
    onHost[1]->ReceiveClientActivate();
    onClient[1]->ServerActivate();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(onHost[1]->GetAppliedCount(), 0u);
    EXPECT_EQ(onClient[1]->GetAppliedCount(), 0u);
    EXPECT_EQ(EnableDisableCollisionEventComponent::GetTotalRefusedCalls(), 5u);
}

} // namespace
} // namespace Kestrum::Test
