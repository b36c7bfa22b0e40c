#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "game/hud/HUD.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/weapons/CombatRules.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

bool HasHUDCall(const HUD& hud, const std::string& call)
{
    for (const String& recorded : hud.GetRecordedCalls())
        if (call == recorded.CStr())
            return true;
    return false;
}

// A host and a client in this process on 127.0.0.1. The host's own player is mirrored on the client (call id
// 7200, set 3200); the client's own player is mirrored on the host, owned by the client (7201, set 3201). The
// host's manager is made last, so that it is the process's one: the damage rules ask that one who decides.
class PlayerDamageNetwork : public testing::Test, protected LoopbackPlayers {
protected:
    PlayerDamageNetwork() : LoopbackPlayers(ProcessManager::Host) {}

    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        CombatRules::SetFallback(CombatState());
        ASSERT_EQ(NetworkManager::GetInstance(), &host);
        ASSERT_TRUE(ConnectPlayers());
        for (PlayerOnObject* each : {hostsOwn.get(), mirror.get(), clientsOwn.get(), hostsCopy.get()}) {
            each->settings.damageCooldown = 0.5f;
            each->settings.hitEffectDuration = 0.2f;
            each->settings.damagedKnockbackVelocity = 300.0f;
            each->settings.defaultStunDuration = 1.0f;
            each->settings.healthPackRestorationRatio = 0.3f;
            each->settings.healthPackMaxInventory = 2;
        }
        ASSERT_TRUE(AttachPlayers(7200, 3200));
        mirror->player->SetHUD(&mirrorHUD);
        clientsOwn->player->SetHUD(&clientHUD);
        damager.SetPosition(Vector3D(50.0f, 0.0f, 0.0f));
    }

    void TearDown() override
    {
        ReleasePlayers();
        CombatRules::SetFallback(CombatState());
        GameEventManager::Destroy();
    }

    DamageInfo Hit(const float amount)
    {
        DamageInfo info;
        info.Amount = amount;
        info.Type = DamageType_Projectile;
        info.SourceObject = &damager;
        info.HitPosition = Vector3D(10.0f, 0.0f, 20.0f);
        info.Direction = Vector3D(1.0f, 0.0f, 0.0f);
        return info;
    }

    HUD mirrorHUD;
    HUD clientHUD;
    Object damager{true};
};

// The host decides the hit on the client's player; the owner's machine is stunned, pushed and shows the hit. The
// host's own player is stunned and pushed on the host, and its copy on the client only shows the hit.
TEST_F(PlayerDamageNetwork, TheHostsHitStunsPushesAndShowsOnTheOwnersPlayer)
{
    Player& copy = *hostsCopy->player;
    Player& owned = *clientsOwn->player;
    copy.TakeDamage(Hit(10.0f));
    EXPECT_FLOAT_EQ(copy.GetHealth(), 90.0f);
    EXPECT_FALSE(copy.HasPendingDamageAcceleration()) << "the owner moves its player, not the host";
    EXPECT_EQ(copy.GetStunRequestCount(), 0u);

    ASSERT_TRUE(UpdateUntil([&] {
        return owned.IsStunned() && owned.HasPendingDamageAcceleration() && owned.GetLastHitEffectType() >= 0;
    }));
    EXPECT_EQ(owned.GetStunRequestCount(), 1u);
    EXPECT_FLOAT_EQ(owned.GetPendingDamageAcceleration().x, -300.0f) << "pushed away from the damager";
    EXPECT_EQ(owned.GetLastHitEffectType(), DamageType_Projectile);
    EXPECT_FLOAT_EQ(owned.GetDamageCooldownTimer(), 0.5f);
    EXPECT_FLOAT_EQ(owned.GetHitEffectTimer(), 0.2f);
    EXPECT_TRUE(HasHUDCall(clientHUD, "ShowHitDamage " + std::to_string(owned.GetPlayerID()) + " 1"));
    EXPECT_EQ(owned.GetRefusedDamageCallCount(), 0u);
    hostsCopy->Set().SendAll();
    ASSERT_TRUE(UpdateUntil([&] { return owned.GetHealth() == 90.0f; })) << "the host's health replicates";

    Player& own = *hostsOwn->player;
    DamageInfo melee = Hit(10.0f);
    melee.Type = DamageType_Melee;
    own.TakeDamage(melee);
    EXPECT_TRUE(own.IsStunned());
    EXPECT_TRUE(own.HasPendingDamageAcceleration());
    Player& copyOfOwn = *mirror->player;
    ASSERT_TRUE(UpdateUntil([&] { return copyOfOwn.GetLastHitEffectType() == DamageType_Melee; }));
    EXPECT_TRUE(HasHUDCall(mirrorHUD, "ShowHitDamage " + std::to_string(copyOfOwn.GetPlayerID()) + " 0"));
    EXPECT_FALSE(copyOfOwn.IsStunned());
    EXPECT_FALSE(copyOfOwn.HasPendingDamageAcceleration());
    EXPECT_EQ(copyOfOwn.GetStunRequestCount(), 0u);

    // The host's player turns and changes its collision group; its copy follows.
    own.SetFacingDirection(false);
    own.SetCollisionGroup(16);
    hostsOwn->Set().SendAll();
    ASSERT_TRUE(UpdateUntil([&] { return !copyOfOwn.IsFacingRight() && copyOfOwn.GetCollisionGroup() == 16; }));
    EXPECT_FLOAT_EQ(copyOfOwn.GetHealth(), own.GetHealth());
}

// The owner's request heals on the host and always uses a pack, even when the client asks for a free heal; the
// count reaches the client, and so does the failure once no pack is left. Another machine's request is refused.
TEST_F(PlayerDamageNetwork, TheOwnersHealthPackRequestAlwaysUsesAPack)
{
    Player& copy = *hostsCopy->player;
    Player& owned = *clientsOwn->player;
    copy.SetHealth(50.0f);
    copy.SetHealthPacks(0);
    ASSERT_TRUE(copy.AddHealthPack());
    ASSERT_TRUE(copy.AddHealthPack());

    owned.UseHealthPack(false);
    ASSERT_TRUE(UpdateUntil([&] { return copy.GetHealthPackCount() == 1; }));
    EXPECT_FLOAT_EQ(copy.GetHealth(), 80.0f) << "50 + 100 x 0.3";
    EXPECT_EQ(copy.GetHealthPacksUsed(), 1u);
    EXPECT_FLOAT_EQ(owned.GetHealth(), 100.0f) << "the client heals nothing itself";
    hostsCopy->Set().SendAll();
    ASSERT_TRUE(UpdateUntil([&] { return owned.GetHealthPacks() == 1; }));
    EXPECT_EQ(owned.GetHealthPackCount(), 1) << "the count the client's HUD feed shows";

    copy.SetHealth(50.0f);
    owned.UseHealthPack(true);
    ASSERT_TRUE(UpdateUntil([&] { return copy.GetHealthPackCount() == 0; }));
    owned.UseHealthPack(true);
    ASSERT_TRUE(UpdateUntil([&] { return owned.GetHealthPackFailCount() == 1; }))
        << "the host's failure plays on the owner's machine";
    EXPECT_EQ(copy.GetHealthPacksUsed(), 2u);

    // The host's own player, asked for by the client.
    Player& own = *hostsOwn->player;
    own.SetHealth(50.0f);
    own.SetHealthPacks(1);
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_UseHealthPack), mirror->player->GetCallTarget(), true,
                               Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return own.GetRefusedDamageCallCount() == 1; }));
    EXPECT_FLOAT_EQ(own.GetHealth(), 50.0f);
    EXPECT_EQ(own.GetHealthPackCount(), 1);
}

// Calls with values out of range are refused by their handlers; values that are not numbers never reach them;
// calls the client makes up for the host change nothing there.
TEST_F(PlayerDamageNetwork, ForgedAndOutOfRangeCallsChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Net::NetworkIDObject* const onHost = hostsCopy->player->GetCallTarget();
    const Net::NetworkGuid toClient = client.GetLocalGUID();
    const Quaternion notARotation(0.0f, 1.0f, 1.0f, 1.0f);
    struct Case {
        const char* name;
        std::function<bool()> send;
        bool refusedByHandler;
    };
    const Case cases[] = {
        {"stun of no number", [&] { return host.CallRPC(GetRPCName(RPCNames::Player_Stun), onHost, nan, false, toClient); }, false},
        {"stun past the longest",
         [&] { return host.CallRPC(GetRPCName(RPCNames::Player_Stun), onHost, 1.0e6f, false, toClient); }, true},
        {"push of no number",
         [&] {
             return host.CallRPC(GetRPCName(RPCNames::Player_ApplyDamageAcceleration), onHost, Vector3D(nan, 0.0f, 0.0f),
                                 toClient);
         },
         false},
        {"push past the speed limit",
         [&] {
             return host.CallRPC(GetRPCName(RPCNames::Player_ApplyDamageAcceleration), onHost,
                                 Vector3D(0.0f, 0.0f, 1.0e9f), toClient);
         },
         true},
        {"effects with a rotation that is none",
         [&] {
             return host.CallRPC(GetRPCName(RPCNames::Player_PlayTakeDamageEffects), onHost, Vector3D(), notARotation,
                                 std::uint16_t(0), 10.0f, 0u, false, toClient);
         },
         true},
        {"effects of a negative amount",
         [&] {
             return host.CallRPC(GetRPCName(RPCNames::Player_PlayTakeDamageEffects), onHost, Vector3D(),
                                 Quaternion::Identity, std::uint16_t(0), -5.0f, 0u, false, toClient);
         },
         true},
        {"effects of an amount of no number",
         [&] {
             return host.CallRPC(GetRPCName(RPCNames::Player_PlayTakeDamageEffects), onHost, Vector3D(),
                                 Quaternion::Identity, std::uint16_t(0), nan, 0u, false, toClient);
         },
         false},
        {"effects of an unknown damage type",
         [&] {
             return host.CallRPC(GetRPCName(RPCNames::Player_PlayTakeDamageEffects), onHost, Vector3D(),
                                 Quaternion::Identity, std::uint16_t(99), 10.0f, 0u, false, toClient);
         },
         true},
    };
    std::uint32_t refusals = 0;
    for (const Case& test : cases) {
        EXPECT_TRUE(test.send()) << test.name;
        refusals += test.refusedByHandler ? 1u : 0u;
    }
    Player& owned = *clientsOwn->player;
    ASSERT_TRUE(UpdateUntil([&] { return owned.GetRefusedDamageCallCount() == refusals; }));
    EXPECT_EQ(owned.GetStunRequestCount(), 0u);
    EXPECT_FLOAT_EQ(owned.GetStunDurationOverride(), -1.0f);
    EXPECT_FALSE(owned.HasPendingDamageAcceleration());
    EXPECT_FLOAT_EQ(owned.GetDamageCooldownTimer(), 0.0f);
    EXPECT_TRUE(clientHUD.GetRecordedCalls().IsEmpty());

    // The client's own word to the host: a stun is a host's call and never runs there; a death from a client is
    // refused. Both travel reliably ordered, the stun first on the player's channel, then a refused request.
    Player& copy = *hostsCopy->player;
    const Net::NetworkIDObject* const onClient = clientsOwn->player->GetCallTarget();
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_Stun), onClient, 5.0f, false, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Character_Died), onClient, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_UseHealthPack), mirror->player->GetCallTarget(), false,
                               Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] {
        return copy.GetRefusedDamageCallCount() == 1 && hostsOwn->player->GetRefusedDamageCallCount() == 1;
    }));
    EXPECT_FLOAT_EQ(copy.GetStunDurationOverride(), -1.0f);
    EXPECT_FLOAT_EQ(copy.GetHealth(), 100.0f);
    EXPECT_FALSE(copy.IsDead());
}

// The host's death of a player reaches every client once; the owner's player goes down there.
TEST_F(PlayerDamageNetwork, ADeathOnTheHostReachesTheClients)
{
    Player& copy = *hostsCopy->player;
    Player& owned = *clientsOwn->player;
    copy.TakeDamage(Hit(200.0f));
    ASSERT_TRUE(copy.IsDead());
    EXPECT_TRUE(copy.CheckDeath());
    ASSERT_TRUE(UpdateUntil([&] { return owned.IsInMovementState(MovementStateType::Incapacitated); }));
    EXPECT_TRUE(owned.IsDead());
    EXPECT_EQ(owned.GetRefusedDamageCallCount(), 0u);
    // The lethal hit's stun travels on another channel and may come after the death: the player stays down.
    const Net::NetworkIDObject* const target = copy.GetCallTarget();
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_Stun), target, -1.0f, false, client.GetLocalGUID()));
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_Stun), target, 1.0e6f, false, client.GetLocalGUID()));
    ASSERT_TRUE(UpdateUntil([&] { return owned.GetRefusedDamageCallCount() == 1; }));
    EXPECT_TRUE(owned.IsInMovementState(MovementStateType::Incapacitated));

    hostsOwn->player->TakeDamage(Hit(200.0f));
    EXPECT_TRUE(hostsOwn->player->CheckDeath());
    ASSERT_TRUE(UpdateUntil([&] { return mirror->player->IsDead(); }));
    EXPECT_FALSE(mirror->player->IsInMovementState(MovementStateType::Incapacitated)) << "a copy follows its owner";
}

} // namespace
} // namespace Kestrum::Test
