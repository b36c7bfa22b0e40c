#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/player/SlideDamageGate.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One machine's player on its own object, named by the id on that machine's manager.
struct MachinePlayer {
    MachinePlayer(std::uint32_t slot, bool local, NetworkManager& network, Net::NetworkID id,
                  const PlayerSettings& settings)
    {
        player = Player::Create(slot, local);
        if (!player)
            return;
        player->ApplySettings(settings, PlayerSetupContext());
        player->SetNetworkManager(&network);
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        object.SetAttachmentComponent(new AttachmentComponent());
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetNetworkObject(Player::NetworkObjectSlot, player);
        Net::NetworkIDObject* const target = online->GetNetworkObject(Player::NetworkObjectSlot);
        target->SetParent(player);
        target->SetNetworkIDManager(network.GetNetworkIDManager());
        attached = target->SetNetworkID(id);
        player->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
    }

    Object object;
    Player* player = nullptr;
    bool attached = false;
};

// Two machines on 127.0.0.1. Each player exists on both: the host's copy and the client's, under one id. The
// client's machine owns the players made with `owned`; the host keeps its objects near x 0 and the client
// its own near x 10000, so that a machine's search for a team-mate finds only its own objects.
class PlayerAbilitiesNetworkTest : public testing::Test {
protected:
    static constexpr float ClientOffset = 10000.0f;

    void SetUp() override
    {
        ownHandles = HandleTable::Create();
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(ConnectOnLoopback(host, client));
        Player::BindRemoteCalls(host);
        Player::BindRemoteCalls(client);
        settings.health = 100.0f;
        settings.reviveInitiateDistance = 100.0f;
        settings.reviverDuration = 1.0f;
        settings.reviveeDuration = 1.5f;
        settings.reviveHealthRecover = 0.5f;
        settings.reviverMustHoldButton = true;
        settings.slideDashDamage = 15.0f;
        settings.slideDashCooldownTime = 0.75f;
        settings.maxSlideDashGroundSpeed = 900.0f;
        SlideDamageGate::GetShared().Reset();
    }
    void TearDown() override
    {
        players.clear();
        Player::DestroyAll();
        client.Disconnect();
        host.Disconnect();
        GameEventManager::Destroy();
        if (ownHandles)
            HandleTable::Destroy();
    }

    // The host's copy and the client's player of one id; the client owns it when `owned`.
    std::pair<Player*, Player*> MakePair(std::uint32_t hostSlot, std::uint32_t clientSlot, Net::NetworkID id,
                                         bool owned, const Vector3D& position)
    {
        auto& onHost = players.emplace_back(std::make_unique<MachinePlayer>(hostSlot, !owned, host, id, settings));
        auto& onClient =
            players.emplace_back(std::make_unique<MachinePlayer>(clientSlot, owned, client, id, settings));
        EXPECT_TRUE(onHost->attached && onClient->attached);
        if (owned)
            onHost->player->SetOwnerPeer(client.GetLocalGUID());
        onHost->object.SetPosition(position);
        onClient->object.SetPosition(position + Vector3D(ClientOffset, 0.0f, 0.0f));
        return {onHost->player, onClient->player};
    }

    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(host, client, done); }
    // A few rounds of both managers, for calls that must not arrive.
    void Pump()
    {
        for (int round = 0; round < 20; ++round)
            UpdateUntil([] { return true; });
    }
    static void Press(Player& player, bool down)
    {
        PlayerInput& input = player.GetInputForUpdate();
        input.m_bInteractPrev = input.m_bInteract;
        input.m_bInteract = down;
    }

    // The client's manager is made first, so that the process's one (whose damage the characters take) is the
    // host's.
    NetworkManager client;
    NetworkManager host;
    PlayerSettings settings;
    std::vector<std::unique_ptr<MachinePlayer>> players;
    bool ownHandles = false;
};

TEST_F(PlayerAbilitiesNetworkTest, AReviveRequestIsJudgedByTheHostsOwnCopiesAndFollowedByTheClient)
{
    const auto [reviverHost, reviverClient] = MakePair(0, 1, 60, true, Vector3D(0.0f, 0.0f, 0.0f));
    const auto [downedHost, downedClient] = MakePair(2, 3, 61, false, Vector3D(50.0f, 0.0f, 0.0f));
    downedHost->Died();
    downedClient->Died();
    ASSERT_TRUE(downedHost->IsWaitingForRevive() && downedClient->IsWaitingForRevive());

    // The client's copy stands beside its team-mate, the host's out of reach: the host starts nothing.
    players[0]->object.SetPosition(Vector3D(-500.0f, 0.0f, 0.0f));
    Press(*reviverClient, true);
    reviverClient->UpdateRevive(0.016f);
    Pump();
    EXPECT_FALSE(reviverHost->IsReviving());
    EXPECT_FALSE(reviverClient->IsReviving()) << "a client waits for the host's word";

    // In reach on the host too: both machines start the revive, each with its own copies.
    players[0]->object.SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
    Press(*reviverClient, false);
    reviverClient->UpdateRevive(0.016f);
    Press(*reviverClient, true);
    reviverClient->UpdateRevive(0.016f);
    ASSERT_TRUE(UpdateUntil([&] { return reviverClient->IsReviving() && downedClient->IsReviving(); }));
    EXPECT_TRUE(reviverHost->IsReviving());
    EXPECT_FLOAT_EQ(downedHost->GetReviveTimer(), 1.5f);
    EXPECT_EQ(downedClient->GetRevivePartner(), reviverClient);
    EXPECT_EQ(downedHost->GetRevivePartner(), reviverHost);

    // The host's timers run out: the reviver completes and the revivee stands up on both machines.
    reviverHost->UpdateRevive(1.0f);
    downedHost->UpdateRevive(1.5f);
    ASSERT_TRUE(UpdateUntil([&] { return !downedClient->IsDead() && !reviverClient->IsReviving(); }));
    EXPECT_FALSE(downedHost->IsDead());
    EXPECT_FLOAT_EQ(downedClient->GetHealth(), 50.0f);
    EXPECT_EQ(reviverHost->GetRevives(), 1u);
}

TEST_F(PlayerAbilitiesNetworkTest, ReleasingInteractCancelsOnBothMachines)
{
    const auto [reviverHost, reviverClient] = MakePair(0, 1, 60, true, Vector3D(0.0f, 0.0f, 0.0f));
    const auto [downedHost, downedClient] = MakePair(2, 3, 61, false, Vector3D(50.0f, 0.0f, 0.0f));
    downedHost->Died();
    downedClient->Died();
    Press(*reviverClient, true);
    reviverClient->UpdateRevive(0.016f);
    ASSERT_TRUE(UpdateUntil([&] { return reviverClient->IsReviving(); }));
    Press(*reviverClient, false);
    reviverClient->UpdateRevive(0.016f);
    ASSERT_TRUE(UpdateUntil([&] { return !reviverClient->IsReviving() && !downedClient->IsReviving(); }));
    EXPECT_FALSE(reviverHost->IsReviving());
    EXPECT_FALSE(downedHost->IsReviving());
    EXPECT_TRUE(downedHost->IsDead());
}

TEST_F(PlayerAbilitiesNetworkTest, ForgedReviveCallsChangeNothing)
{
    const auto [reviverHost, reviverClient] = MakePair(0, 1, 60, false, Vector3D(0.0f, 0.0f, 0.0f));
    const auto [downedHost, downedClient] = MakePair(2, 3, 61, false, Vector3D(50.0f, 0.0f, 0.0f));
    downedHost->Died();
    downedClient->Died();
    const auto send = [&](RPCNames::Id call) {
        ASSERT_TRUE(client.CallRPC(GetRPCName(call), reviverClient->GetCallTarget(), Net::UnassignedNetworkGuid));
    };

    // The reviver belongs to the host: the client may not start its revive.
    send(RPCNames::Player_InitiateRevive);
    Pump();
    EXPECT_FALSE(reviverHost->IsReviving());
    EXPECT_EQ(reviverHost->GetRefusedAbilityCalls(), 1u);

    // A revive that runs on the host is neither completed nor stood up by a client's word.
    reviverHost->InitiateRevive();
    ASSERT_TRUE(reviverHost->IsReviving());
    send(RPCNames::Player_CompletedRevive);
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_Revived), downedClient->GetCallTarget(), true,
                               Net::UnassignedNetworkGuid));
    send(RPCNames::Player_CancelRevive);
    Pump();
    EXPECT_TRUE(reviverHost->IsReviving());
    EXPECT_TRUE(downedHost->IsDead());
    EXPECT_FLOAT_EQ(reviverHost->GetReviveTimer(), 1.0f);
}

// A robot the host holds a player with, and the client's copy of it. Only the client's is of type Robot, so
// that the client's search by id finds its own.
class PlayerHoldNetworkTest : public PlayerAbilitiesNetworkTest {
protected:
    static constexpr Net::NetworkID RobotId = 0x1234;

    void SetUp() override
    {
        PlayerAbilitiesNetworkTest::SetUp();
        hostRobotObject = std::make_unique<Object>();
        clientRobotObject = std::make_unique<Object>();
        const std::pair<Object*, NetworkManager*> machines[] = {{&hostRobot(), &host}, {&clientRobot(), &client}};
        for (const auto& [object, network] : machines) {
            object->SetGameComponent(new GroundRobot());
            auto* const online = new OnlineComponent();
            object->SetOnlineComponent(online);
            online->SetNetworkObject(0, nullptr);
            online->GetNetworkObject(0)->SetNetworkIDManager(network->GetNetworkIDManager());
            ASSERT_TRUE(online->GetNetworkObject(0)->SetNetworkID(RobotId));
        }
        clientRobot().SetObjectType(ObjectType_Robot);
        clientRobot().SetPosition(Vector3D(ClientOffset + 300.0f, 0.0f, 0.0f));
        std::tie(held, heldClient) = MakePair(0, 1, 60, true, Vector3D(100.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        hostRobotObject.reset();
        clientRobotObject.reset();
        PlayerAbilitiesNetworkTest::TearDown();
    }
    Object& hostRobot() { return *hostRobotObject; }
    Object& clientRobot() { return *clientRobotObject; }

    std::unique_ptr<Object> hostRobotObject;
    std::unique_ptr<Object> clientRobotObject;
    Player* held = nullptr;
    Player* heldClient = nullptr;
};

TEST_F(PlayerHoldNetworkTest, TheHostsHoldThrowAndSeatReachTheOwner)
{
    held->AttachToRobot(hostRobot(), String(), Vector3D(0.0f, 0.0f, 50.0f), Vector3D(0.0f, 0.0f, 90.0f));
    ASSERT_TRUE(UpdateUntil([&] { return heldClient->IsHeldByRobot(); }));
    EXPECT_EQ(heldClient->GetAttachedTo(), clientRobot().GetHandle());
    const auto* const attachment = static_cast<AttachmentComponent*>(heldClient->GetOwner()->GetAttachmentComponent());
    EXPECT_EQ(attachment->GetParentHandle(), clientRobot().GetHandle());

    // Carried out of the plane, thrown: the owner lands on the depth it was grabbed at, where the host says.
    heldClient->GetOwner()->SetPosition(Vector3D(ClientOffset + 260.0f, 40.0f, 120.0f));
    held->DetachFromRobot(Vector3D(ClientOffset + 400.0f, 70.0f, 150.0f), Vector3D(300.0f, 0.0f, 200.0f));
    ASSERT_TRUE(UpdateUntil([&] { return heldClient->IsThrownByRobot(); }));
    EXPECT_FALSE(heldClient->GetAttachedTo().IsValid());
    const Vector3D landed = heldClient->GetPosition();
    // Vectors travel as a length and a direction, to within a unit here.
    EXPECT_TRUE(landed.Equals(Vector3D(ClientOffset + 400.0f, 0.0f, 150.0f), 1.0f))
        << landed.x << " " << landed.y << " " << landed.z;

    auto seat = std::make_unique<Object>();
    held->AttachToObject(*seat, String(), Vector3D(), Quaternion::Identity, String("CaravanAttachment"));
    ASSERT_TRUE(UpdateUntil([&] { return heldClient->IsAttachedToObject(); }));
    EXPECT_TRUE(static_cast<OnlineComponent*>(heldClient->GetOwner()->GetOnlineComponent())->GetApplyOrientation());
    held->DetachFromObject();
    ASSERT_TRUE(UpdateUntil([&] { return heldClient->GetMovementState() == MovementStateType::Normal; }));
    EXPECT_FALSE(static_cast<OnlineComponent*>(heldClient->GetOwner()->GetOnlineComponent())->GetApplyOrientation());
}

TEST_F(PlayerHoldNetworkTest, HoldCallsNamingNoRobotOrCarryingBadValuesAreDropped)
{
    const Net::NetworkIDObject* const target = held->GetCallTarget();
    const RPCName& attach = GetRPCName(RPCNames::Player_ClientAttachToRobot);
    struct Case {
        const char* name;
        std::uint16_t robot;
        std::uint16_t bone;
        Vector3D offset;
        Vector3D rotation;
    };
    const Case cases[] = {
        {"no robot of that id", 0x4321, 0xFFFF, Vector3D(), Vector3D()},
        {"a bone outside the robot's rig", static_cast<std::uint16_t>(RobotId), 3, Vector3D(), Vector3D()},
        {"an offset that is not a number", static_cast<std::uint16_t>(RobotId), 0xFFFF, Vector3D(NaN, 0.0f, 0.0f),
         Vector3D()},
        {"an infinite rotation", static_cast<std::uint16_t>(RobotId), 0xFFFF, Vector3D(),
         Vector3D(0.0f, std::numeric_limits<float>::infinity(), 0.0f)},
    };
    for (const Case& test : cases)
        ASSERT_TRUE(host.CallRPC(attach, target, test.robot, test.bone, test.offset, test.rotation,
                                 Net::UnassignedNetworkGuid))
            << test.name;
    // A client may not tell the host its player is held.
    ASSERT_TRUE(client.CallRPC(attach, heldClient->GetCallTarget(), static_cast<std::uint16_t>(RobotId),
                               static_cast<std::uint16_t>(0xFFFF), Vector3D(), Vector3D(), Net::UnassignedNetworkGuid));
    // The seat calls, behind the others on the same ordered channel, mark how far the client has read.
    const auto* const online = static_cast<OnlineComponent*>(heldClient->GetOwner()->GetOnlineComponent());
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_ClientAttachToObject), target, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return online->GetApplyOrientation(); }));
    EXPECT_FALSE(heldClient->GetAttachedTo().IsValid());

    ASSERT_TRUE(host.CallRPC(attach, target, static_cast<std::uint16_t>(RobotId), static_cast<std::uint16_t>(0xFFFF),
                             Vector3D(), Vector3D(), Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return heldClient->IsHeldByRobot(); }));
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_ClientDettachFromRobot), target, Vector3D(NaN, 0.0f, 0.0f),
                             Vector3D(), Net::UnassignedNetworkGuid));
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_ClientDettachFromObject), target, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return !online->GetApplyOrientation(); }));
    EXPECT_EQ(heldClient->GetAttachedTo(), clientRobot().GetHandle()) << "the throw that is not a number was dropped";
    Pump();
    EXPECT_FALSE(held->IsHeldByRobot());
}

TEST_F(PlayerAbilitiesNetworkTest, MeleeEffectsOfAnotherMachinesPlayerReachItsCopies)
{
    const auto [striker, strikerClient] = MakePair(0, 1, 60, true, Vector3D());
    striker->PlayMeleeFailedEffects();
    ASSERT_TRUE(UpdateUntil([&] { return strikerClient->GetMeleeFailedEffectCount() == 1; }));

    const RPCName& deflect = GetRPCName(RPCNames::Player_PlayMeleeDeflectEffects);
    ASSERT_TRUE(host.CallRPC(deflect, striker->GetCallTarget(), Vector3D(NaN, 0.0f, 0.0f), Quaternion::Identity,
                             Net::UnassignedNetworkGuid));
    ASSERT_TRUE(host.CallRPC(deflect, striker->GetCallTarget(), Vector3D(1.0f, 0.0f, 2.0f), Quaternion::Identity,
                             Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return strikerClient->GetMeleeDeflectEffectCount() == 1; }));
    Pump();
    EXPECT_EQ(strikerClient->GetMeleeDeflectEffectCount(), 1u) << "the position that is not a number plays nothing";
    // The client's own effects stay on the client.
    strikerClient->PlayMeleeFailedEffects();
    Pump();
    EXPECT_EQ(striker->GetMeleeFailedEffectCount(), 1u);
}

// Damageable geometry (a character on an object of that type) beside a client's sliding player.
TEST_F(PlayerAbilitiesNetworkTest, AClientsSlideDamageToGeometryIsTakenFromItsOwnerWithinTheSlidesDamage)
{
    const auto [slider, sliderClient] = MakePair(0, 1, 60, true, Vector3D());
    const auto [other, otherClient] = MakePair(2, 3, 61, false, Vector3D());
    (void)otherClient;
    // The host's copy has just slid.
    slider->StartSlideCooldown();
    Object geometry[2] = {Object{true}, Object{true}};
    GroundRobot* crates[2] = {};
    for (std::uint32_t machine = 0; machine < 2; ++machine) {
        crates[machine] = new GroundRobot();
        crates[machine]->SetMaxHealth(100.0f);
        crates[machine]->SetHealth(100.0f);
        geometry[machine].SetObjectType(ObjectType_DamageableGeometry);
        geometry[machine].SetGameComponent(crates[machine]);
        auto* const online = new OnlineComponent();
        geometry[machine].SetOnlineComponent(online);
        online->SetNetworkObject(0, nullptr);
        online->GetNetworkObject(0)->SetParent(static_cast<Character*>(crates[machine]));
        online->GetNetworkObject(0)->SetNetworkIDManager((machine == 0 ? host : client).GetNetworkIDManager());
        ASSERT_TRUE(online->GetNetworkObject(0)->SetNetworkID(90));
    }
    const auto request = [&](Character* source, std::uint32_t sourceId, float amount, const Vector3D& direction) {
        DamageInfo info;
        info.Source = source;
        info.Amount = amount;
        info.Direction = direction;
        info.HitParts.PushBack(String("Lid"));
        info.Type = DamageType_Slide;
        crates[1]->RequestTakeDamage(sourceId, info);
    };
    struct Case {
        const char* name;
        std::uint32_t sourceId;
        float amount;
        Vector3D direction;
    };
    const Case forged[] = {
        {"another machine's player", 61, 15.0f, Vector3D(1.0f, 0.0f, 0.0f)},
        {"more than a slide deals", 60, 15.5f, Vector3D(1.0f, 0.0f, 0.0f)},
        {"a negative amount", 60, -5.0f, Vector3D(1.0f, 0.0f, 0.0f)},
        {"an amount that is not a number", 60, NaN, Vector3D(1.0f, 0.0f, 0.0f)},
        {"a direction that is not a number", 60, 15.0f, Vector3D(NaN, 0.0f, 0.0f)},
        {"no player of that id", 77, 15.0f, Vector3D(1.0f, 0.0f, 0.0f)},
    };
    for (const Case& test : forged)
        request(sliderClient, test.sourceId, test.amount, test.direction);
    request(sliderClient, 60, 15.0f, Vector3D(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(UpdateUntil([&] { return crates[0]->GetHealth() < 100.0f; }));
    Pump();
    EXPECT_FLOAT_EQ(crates[0]->GetHealth(), 85.0f) << "only the owner's slide, once";
    EXPECT_FLOAT_EQ(crates[1]->GetHealth(), 100.0f) << "the client's copy waits for the host";

    // On the host the request is the damage itself.
    DamageInfo info;
    info.Source = slider;
    info.Amount = 10.0f;
    info.Type = DamageType_Slide;
    crates[0]->RequestTakeDamage(60, info);
    EXPECT_FLOAT_EQ(crates[0]->GetHealth(), 75.0f);
    (void)other;
}

// A modified client asks for slide damage on geometry its player is nowhere near, or without sliding, or over and
// over: the host's copy of the player decides, and only hits a slide can land are taken.
TEST_F(PlayerAbilitiesNetworkTest, AClientsSlideDamageNeedsItsPlayerSlidingBesideTheGeometry)
{
    const auto [slider, sliderClient] = MakePair(0, 1, 60, true, Vector3D());
    Object geometry[2] = {Object{true}, Object{true}};
    GroundRobot* tanks[2] = {};
    for (std::uint32_t machine = 0; machine < 2; ++machine) {
        tanks[machine] = new GroundRobot();
        tanks[machine]->SetMaxHealth(1000.0f);
        tanks[machine]->SetHealth(1000.0f);
        geometry[machine].SetObjectType(ObjectType_DamageableGeometry);
        geometry[machine].SetGameComponent(tanks[machine]);
        auto* const online = new OnlineComponent();
        geometry[machine].SetOnlineComponent(online);
        online->SetNetworkObject(0, nullptr);
        online->GetNetworkObject(0)->SetParent(static_cast<Character*>(tanks[machine]));
        online->GetNetworkObject(0)->SetNetworkIDManager((machine == 0 ? host : client).GetNetworkIDManager());
        ASSERT_TRUE(online->GetNetworkObject(0)->SetNetworkID(91));
    }
    SlideDamageGate& gate = SlideDamageGate::GetShared();
    const auto request = [&] {
        DamageInfo info;
        info.Source = sliderClient;
        info.Amount = 15.0f;
        info.Direction = Vector3D(1.0f, 0.0f, 0.0f);
        info.Type = DamageType_Slide;
        tanks[1]->RequestTakeDamage(60, info);
    };
    const auto refusedAfter = [&](const SlideDamageGate::Verdict verdict, const std::uint32_t count) {
        return UpdateUntil([&] { return gate.GetRefusedCount(verdict) >= count; });
    };

    // Standing beside it, not sliding.
    request();
    ASSERT_TRUE(refusedAfter(SlideDamageGate::NotSliding, 1));
    // Sliding, but far along the level.
    slider->StartSlideCooldown();
    ASSERT_GT(slider->GetSlideCooldown(), 0.0f);
    geometry[0].SetPosition(Vector3D(SlideDamageGate::GetReach(*slider) + 100.0f, 0.0f, 0.0f));
    request();
    ASSERT_TRUE(refusedAfter(SlideDamageGate::TooFar, 1));
    EXPECT_FLOAT_EQ(tanks[0]->GetHealth(), 1000.0f);

    // Beside it and sliding: one hit is taken; a flood of the same call right after is not.
    geometry[0].SetPosition(Vector3D(SlideDamageGate::GetReach(*slider) - 10.0f, 0.0f, 0.0f));
    constexpr std::uint32_t Flood = 200;
    const std::uint32_t loggedBefore = gate.GetLoggedCount();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t call = 0; call < Flood; ++call)
        request();
    const auto judged = [&] {
        const std::uint32_t taken = static_cast<std::uint32_t>(std::lround((1000.0f - tanks[0]->GetHealth()) / 15.0f));
        return taken + gate.GetRefusedCount(SlideDamageGate::TooOften) >= Flood;
    };
    ASSERT_TRUE(UpdateUntil(judged)) << gate.GetRefusedCount();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // However long the calls took to arrive, the host took no more than the pace of slides allows in that time.
    const float taken = 1000.0f - tanks[0]->GetHealth();
    EXPECT_GE(taken, 15.0f);
    EXPECT_LE(taken, 15.0f * (SlideDamageGate::HitBurst + static_cast<float>(seconds) * SlideDamageGate::HitsPerSecond));
    EXPECT_LE(gate.GetLoggedCount() - loggedBefore, 2u + static_cast<std::uint32_t>(seconds))
        << "refusals are logged at most once a second, not once a call";
}

} // namespace
} // namespace Kestrum::Test
