#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/app/spine/InputScript.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/level/SeatComponent.h"
#include "game/player/Player.h"
#include "game/settings/PlayerSettings.h"
#include "online/NetworkManager.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Interaction objects of a scene of their own with the game's named events, offline unless a test gives the
// component a network manager; players on objects of their own.
class PlayerInteractionTest : public testing::Test, protected ScenePlayers {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenScene());
        GameEventManager::GetInstance()->RegisterEvent(String("PlayerInteractEvent"), 1, EventArgumentCode<void*>);
    }
    void TearDown() override { CloseScene(); }

    PlayerInteractionComponent& Make(const std::string& keys, const Vector3D& position = Vector3D())
    {
        auto* const component =
            MakeLevelComponent<PlayerInteractionComponent>(scene, "Switch" + std::to_string(++m_made), keys, position);
        EXPECT_NE(component, nullptr);
        component->OnPostLoad();
        return *component;
    }
    Player& AddPlayer(const Vector3D& position, const bool local = true)
    {
        return AddScenePlayer(scene, playerSettings, position, local);
    }

private:
    int m_made = 0;
};

// The reach is a circle in x and z: the depth (y) never counts, and the key's value is squared once.
TEST_F(PlayerInteractionTest, RangeIsMeasuredInTheGroundPlaneAgainstTheSquaredRange)
{
    struct Case {
        const char* keys;
        Vector3D player;
        bool inRange;
    };
    const Case cases[] = {
        {"Range = 3\n", Vector3D(3.0f, 0.0f, 0.0f), true},
        {"Range = 3\n", Vector3D(3.1f, 0.0f, 0.0f), false},
        {"Range = 3\n", Vector3D(-3.0f, 0.0f, 0.0f), true},
        {"Range = 3\n", Vector3D(0.0f, 900.0f, 0.0f), true},    // same x and z, any depth
        {"Range = 3\n", Vector3D(0.0f, -900.0f, 3.0f), true},
        {"Range = 3\n", Vector3D(0.0f, 0.0f, 3.1f), false},    // z is the level's height: it counts
        {"Range = 3\n", Vector3D(2.1f, 0.0f, 2.1f), true},      // 8.82 against 9
        {"Range = 3\n", Vector3D(2.2f, 0.0f, 2.2f), false},     // 9.68 against 9
        {"", Vector3D(200.0f, 0.0f, 0.0f), true},               // 200 without the key
        {"", Vector3D(200.5f, 0.0f, 0.0f), false},
    };
    const Vector3D at(1000.0f, 50.0f, 20.0f);
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.keys) + " at " + std::to_string(test.player.x) + " " +
                     std::to_string(test.player.y) + " " + std::to_string(test.player.z));
        PlayerInteractionComponent& component = Make(test.keys, at);
        Player& player = AddPlayer(at + test.player);
        EXPECT_EQ(component.IsInRange(player), test.inRange);
        Player::DestroyAll();
    }
}

// Who interacts and how often: a press only without automatic activation, by itself only with it; automatic
// activation with delay 0 tries every frame for every living player in range, and a component that disables itself
// after an interaction counts only the first.
TEST_F(PlayerInteractionTest, AutomaticActivationPressesAndDisablingAfterwards)
{
    struct Case {
        const char* name;
        const char* keys;
        int frames;
        bool press;
        std::uint32_t interactions;
        std::uint32_t triggers;
        bool enabledAfter;
    };
    const Case cases[] = {
        {"press", "TriggeredEvents = Used\n", 3, true, 2, 2, true},
        {"press, automatic", "TriggeredEvents = Used\nAutomaticActivation = true\nAutomaticInteractionTestDelay = 5\n",
         0, true, 0, 0, true},
        {"no press, not automatic", "TriggeredEvents = Used\n", 3, false, 0, 0, true},
        {"automatic, delay 0", "TriggeredEvents = Used\nAutomaticActivation = true\nAutomaticInteractionTestDelay = 0\n",
         3, false, 6, 6, true},
        {"automatic, delay 0, disabled after",
         "TriggeredEvents = Used\nAutomaticActivation = true\nAutomaticInteractionTestDelay = 0\n"
         "DisableAfterInteraction = true\n",
         3, false, 1, 1, false},
        // 0.1 s at 0.04 s a frame: nothing in the first two frames, then both players every frame.
        {"automatic, delay 0.1", "TriggeredEvents = Used\nAutomaticActivation = true\n", 4, false, 4, 4, true},
        {"press without events: nobody takes it", "", 0, true, 0, 0, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PlayerInteractionComponent& component = Make(test.keys);
        Player& first = AddPlayer(Vector3D(10.0f, 0.0f, 0.0f));
        AddPlayer(Vector3D(-10.0f, 0.0f, 0.0f));
        Player& dead = AddPlayer(Vector3D(0.0f, 0.0f, 10.0f));
        dead.SetHealth(0.0f);
        AddPlayer(Vector3D(900.0f, 0.0f, 0.0f));  // out of range
        for (int frame = 0; frame < test.frames; ++frame)
            component.Tick(0.04f);
        if (test.press) {
            component.OnInteract(first, false);
            component.OnInteract(first, false);
        }
        EXPECT_EQ(component.GetInteractionCount(), test.interactions);
        EXPECT_EQ(static_cast<std::uint32_t>(component.GetTriggerCount()), test.triggers);
        EXPECT_EQ(component.IsEnabled(), test.enabledAfter);
        Player::DestroyAll();
    }
}

// The players' interact event reaches the component, which asks the object's handlers; a disabled component
// ignores it.
TEST_F(PlayerInteractionTest, TheInteractEventReachesTheSeatThroughTheComponent)
{
    Object& object = *scene.CreateObject(String("Room.Seat"));
    auto* const seat = static_cast<SeatComponent*>(SeatComponent::CreateForLevelObject(object));
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[Seat]\nReach = 50\n"), String("test"), false));
    seat->LoadSettings(*file.GetSection(String("Seat")));
    object.OnPostLoad();
    PlayerInteractionComponent* const interaction = PlayerInteractionComponent::FindOn(object);
    ASSERT_NE(interaction, nullptr);
    EXPECT_TRUE(interaction->IsListening());
    EXPECT_FLOAT_EQ(interaction->GetRangeValue(), 2500.0f) << "the seat's reach";

    Player& player = AddPlayer(Vector3D(40.0f, 0.0f, 0.0f));
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t press = events.FindEvent(String("PlayerInteractEvent"));
    events.TriggerEvent(press, static_cast<void*>(player.GetOwner()));
    EXPECT_EQ(seat->GetSeatedPlayer(), player.GetOwner()->GetHandle());
    EXPECT_EQ(interaction->GetInteractionCount(), 1u);
    events.TriggerEvent(press, static_cast<void*>(player.GetOwner()));
    EXPECT_FALSE(seat->IsOccupied());

    interaction->SetEnabled(false);
    events.TriggerEvent(press, static_cast<void*>(player.GetOwner()));
    EXPECT_FALSE(seat->IsOccupied()) << "a disabled component takes no interaction";
    EXPECT_EQ(interaction->GetInteractionCount(), 2u);
}

// A host and a client in this process over 127.0.0.1, each with a switch whose place-26 sub-object has the same id.
class PlayerInteractionNetworkTest : public PlayerInteractionTest {
protected:
    static constexpr Net::NetworkID SwitchId = 0x3B00;

    void SetUp() override
    {
        PlayerInteractionTest::SetUp();
        ASSERT_TRUE(peers.Connect());
        onHost = &MakeNetworked(*peers.host, "Host");
        onClient = &MakeNetworked(*peers.client, "Client");
    }
    void TearDown() override
    {
        Player::DestroyAll();
        scene.DestroyAllObjects();
        scene.Flush(true);
        peers.Disconnect();
        PlayerInteractionTest::TearDown();
    }
    PlayerInteractionComponent& MakeNetworked(NetworkManager& network, const char* side)
    {
        IniFile file;
        EXPECT_TRUE(file.ParseText(String("[Switch]\nTriggeredEvents = Used\nActivateOnClients = true\n"),
                                   String("test"), false));
        Object& object = *scene.CreateObject(String((std::string(side) + ".Switch").c_str()));
        // As the factory's row makes it.
        Component* const component = PlayerInteractionComponent::CreateForLevelObject(object);
        EXPECT_TRUE(RegisterNetworkedComponent(object, *component, PlayerInteractionComponent::NetworkPlace));
        PlayerInteractionComponent::FinishLevelObject(object, *component);
        auto& interaction = *static_cast<PlayerInteractionComponent*>(component);
        interaction.LoadSettings(*file.GetSection(String("Switch")));
        interaction.SetNetworkManager(&network);
        Net::NetworkIDObject* const target = interaction.GetRemoteCallTarget();
        EXPECT_NE(target, nullptr);
        if (target) {
            target->SetNetworkIDManager(network.GetNetworkIDManager());
            EXPECT_TRUE(target->SetNetworkID(SwitchId));
        }
        return interaction;
    }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(*peers.host, *peers.client, done); }

    LoopbackClient peers;
    PlayerInteractionComponent* onHost = nullptr;
    PlayerInteractionComponent* onClient = nullptr;
};

// The host's interaction reaches the client as its three calls; the client never decides one itself, and the calls
// a client sends to the host are refused there.
TEST_F(PlayerInteractionNetworkTest, OnlyTheHostDecidesAndOnlyItsCallsAreTaken)
{
    Player& player = AddPlayer(Vector3D(10.0f, 0.0f, 0.0f));
    player.SetSessionPlayerIndex(2);

    onClient->OnInteract(player, false);
    EXPECT_EQ(onClient->GetInteractionCount(), 0u) << "a client never decides";

    onHost->OnInteract(player, false);
    EXPECT_EQ(onHost->GetInteractionCount(), 1u);
    ASSERT_TRUE(UpdateUntil([&] { return onClient->GetTriggerCount() == 1 && onClient->GetPlayedEffectCount() == 1; }));

    // Forged from the client: SetEnabled and PlayInteractEffects pass the sender rule and are refused by the
    // handler; ClientActivate never reaches it.
    const Net::NetworkGuid host = peers.client->GetConnections()[0];
    const Net::NetworkIDObject* const target = onClient->GetRemoteCallTarget();
    ASSERT_NE(target, nullptr);
    peers.client->CallRPC(GetRPCName(RPCNames::PlayerInteractionComponent_SetEnabled), target, false, host);
    peers.client->CallRPC(GetRPCName(RPCNames::PlayerInteractionComponent_PlayInteractEffects), target,
                          std::int32_t(1), host);
    peers.client->CallRPC(GetRPCName(RPCNames::PlayerInteractionComponent_ClientActivate), target, host);
    ASSERT_TRUE(UpdateUntil([&] { return onHost->GetRefusedCallCount() == 2; }));
    EXPECT_TRUE(onHost->IsEnabled());
    EXPECT_EQ(onHost->GetPlayedEffectCount(), 1u);
    EXPECT_EQ(onHost->GetTriggerCount(), 1);

    // The host's own calls with a session index outside 0-15 are refused on the client; a good one is taken.
    const Net::NetworkIDObject* const hostTarget = onHost->GetRemoteCallTarget();
    ASSERT_NE(hostTarget, nullptr);
    peers.host->CallRPC(GetRPCName(RPCNames::PlayerInteractionComponent_PlayInteractEffects), hostTarget,
                        std::int32_t(16), Net::UnassignedNetworkGuid);
    peers.host->CallRPC(GetRPCName(RPCNames::PlayerInteractionComponent_SetEnabled), hostTarget, false,
                        Net::UnassignedNetworkGuid);
    ASSERT_TRUE(UpdateUntil([&] { return !onClient->IsEnabled(); }));
    EXPECT_EQ(onClient->GetRefusedCallCount(), 1u);
    EXPECT_EQ(onClient->GetPlayedEffectCount(), 1u);
}

// The gameplay test level's interaction-only pickup shows its out-of-range icon while the player is away, the
// in-range one once it stands beside it, and none while disabled.
class InteractionIconSampleTest : public SampleGameTest {
protected:
    InteractionIconSampleTest() : SampleGameTest("interaction-icons", "mission Adventure4 0\n") {}
};

TEST_F(InteractionIconSampleTest, IconsFollowTheLocalPlayersRangeAndHideWhileDisabled)
{
    Object* const pickup = FindLevelObjectNamed("PlacedSpeedBuff");
    ASSERT_NE(pickup, nullptr);
    PlayerInteractionComponent* const interaction = PlayerInteractionComponent::FindOn(*pickup);
    ASSERT_NE(interaction, nullptr);
    RunFrames(2);
    Object* const inRange = interaction->GetInRangeIcon().GetPtr();
    Object* const outOfRange = interaction->GetOutOfRangeIcon().GetPtr();
    ASSERT_NE(inRange, nullptr);
    ASSERT_NE(outOfRange, nullptr);
    EXPECT_NE(inRange->GetParticleComponent(), nullptr) << "a sprite";
    ASSERT_GT(Player::GetPlayerCount(), 0u);
    Player& player = *Player::GetPlayer(0);
    ASSERT_FALSE(interaction->IsInRange(player));
    EXPECT_TRUE(inRange->IsHidden());
    EXPECT_FALSE(outOfRange->IsHidden());
    // Above the pickup: its height, then the offset.
    EXPECT_GT(outOfRange->GetPosition().z, pickup->GetPosition().z + 20.0f);
    EXPECT_NEAR(outOfRange->GetPosition().x, pickup->GetPosition().x, 1.0f);

    player.GetOwner()->SetPosition(pickup->GetPosition() + Vector3D(30.0f, 0.0f, 0.0f));
    interaction->Tick(0.0f);
    EXPECT_TRUE(interaction->IsAnyPlayerInRange());
    EXPECT_FALSE(inRange->IsHidden());
    EXPECT_TRUE(outOfRange->IsHidden());

    interaction->SetEnabled(false);
    EXPECT_TRUE(inRange->IsHidden());
    EXPECT_TRUE(outOfRange->IsHidden());
    interaction->SetEnabled(true);
    EXPECT_FALSE(inRange->IsHidden()) << "shown again at once";
}

// The movement test level's seat, through its interaction component: the interact key seats the player and gets it
// up again, each press an interaction of the component.
class SeatInteractionSampleTest : public SampleGameTest {
protected:
    SeatInteractionSampleTest()
        : SampleGameTest("seat-interaction", "mission Adventure2 0\n1.00 key E 1\n1.05 key E 0\n2.00 key E 1\n2.05 key E 0\n")
    {
    }
    void RunUntilScriptTime(const float seconds)
    {
        for (int frame = 0; frame < 300 && InputScript::GetActive()->GetTime() < seconds; ++frame)
            m_application->Update(1.0f / 30.0f);
    }
};

TEST_F(SeatInteractionSampleTest, TheSeatSitsAndGetsUpThroughItsInteractionComponent)
{
    Object* const seatObject = FindLevelObjectNamed("Seat");
    ASSERT_NE(seatObject, nullptr);
    SeatComponent* const seat = FindAttachedComponent<SeatComponent>(*seatObject);
    PlayerInteractionComponent* const interaction = PlayerInteractionComponent::FindOn(*seatObject);
    ASSERT_NE(seat, nullptr);
    ASSERT_NE(interaction, nullptr);
    EXPECT_FLOAT_EQ(interaction->GetRangeValue(), 100.0f * 100.0f);
    Player& player = *Player::GetPlayer(0);

    RunUntilScriptTime(1.5f);
    EXPECT_EQ(seat->GetSeatedPlayer(), player.GetOwner()->GetHandle());
    EXPECT_EQ(interaction->GetInteractionCount(), 1u);
    RunUntilScriptTime(2.5f);
    EXPECT_FALSE(seat->IsOccupied());
    EXPECT_EQ(interaction->GetInteractionCount(), 2u);
}

} // namespace
} // namespace Kestrum::Test
