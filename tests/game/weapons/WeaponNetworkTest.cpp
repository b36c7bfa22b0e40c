/*
 * Runs a host and a client network manager in one test process and checks which weapon calls each
 * side accepts, fires or draws. The fixture connects the two and gives matching weapons the same
 * network id on both, so that a call sent for one finds its counterpart. Both sides share one
 * scene and one current weapon world, so a test selects a machine with Use before it makes, fires
 * or ticks that machine's weapons. UpdateUntil does the same switching while it runs both managers
 * until a condition holds.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "game/characters/Character.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDManager.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/WeaponTestSupport.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

// The weapon's calls between a host and a client manager in this process, over 127.0.0.1 and a port the system
// chooses. Each machine's weapons see their own manager: the weapon world is switched to the machine whose
// manager runs.

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// A machine here is a NetworkManager and a WeaponWorld copied from the base fixture's world. The
// copies start out differing only in their network pointer; they are values, so a later change to
// one, such as its frame number, does not reach the other.
class WeaponNetworkTest : public WeaponTest {
protected:
    void SetUp() override
    {
        // The base setup comes first because its world is copied just below.
        WeaponTest::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        hostWorld = world;
        clientWorld = world;
        hostWorld.network = &host;
        clientWorld.network = &client;
        for (NetworkManager* network : {&host, &client}) {
            ASSERT_TRUE(network->Initialize());
            // Port 0 lets the system pick a free port. The number is known only once the server
            // listens, so the client's address is built after StartServer.
            network->SetPort(0);
            // BindRemoteCalls takes no manager, so the weapon world must already point to the one
            // whose calls are to be bound.
            Use(*network);
            Weapon::BindRemoteCalls();
        }
        ASSERT_TRUE(host.StartServer());
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        // Both sides must count the connection: MakeMineAndOther reads the host's first connection
        // without checking that there is one.
        ASSERT_TRUE(UpdateUntil([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
    }
    void TearDown() override
    {
        // The current world points to a member of this fixture until now; it goes back to the base
        // world before the managers disconnect and the base teardown runs.
        SetWeaponWorld(&world);
        client.Disconnect();
        host.Disconnect();
        WeaponTest::TearDown();
        GameEventManager::Destroy();
    }

    // Goes by address: a manager other than host selects the client's world.
    void Use(const NetworkManager& network) { SetWeaponWorld(&network == &host ? &hostWorld : &clientWorld); }

    // Calls that arrive are handled inside Update, so each manager runs under its own world. The
    // condition is looked at after both updates, so at least one full pass is made before success,
    // and the client's world is the current one on return.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return WaitUntil([&] {
            Use(host);
            host.Update(0.016f);
            Use(client);
            client.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }

    // A weapon of one machine under a network id both machines give it.
    Weapon& MakeOn(NetworkManager& network, const char* name, Character* character, Net::NetworkID id)
    {
        Use(network);
        Weapon& weapon = Make(name, character);
        Net::NetworkIDObject* const object = weapon.GetNetworkObject();
        EXPECT_NE(object, nullptr);
        // The id manager is set before the id, so that the id is entered in this machine's table.
        // Host and client have separate tables, which lets one number stand for a weapon on each.
        object->SetNetworkIDManager(network.GetNetworkIDManager());
        EXPECT_TRUE(object->SetNetworkID(id));
        weapon.Tick(1.0f);
        return weapon;
    }
    // The client's holders are plain characters, so they take no player slot beside the host's
    // players in this shared process.
    Character* MakeCharacter(const char* name)
    {
        auto* const character = new Character();
        scenes->CreateObject(String(name))->SetGameComponent(character);
        character->SetMaxHealth(100.0f);
        character->SetHealth(100.0f);
        return character;
    }
    // The owner peer tells the host which machine holds the player; a request for the player's
    // weapon from another machine is refused.
    Player* MakePlayer(std::uint32_t slot, bool local, Net::NetworkGuid owner)
    {
        Player* const player = Player::Create(slot, local);
        scenes->CreateObject(String(("Player" + std::to_string(slot)).c_str()))->SetGameComponent(player);
        player->SetMaxHealth(100.0f);
        player->SetHealth(100.0f);
        player->SetOwnerPeer(owner);
        return player;
    }

    // One weapon kind on the client's own player and on a third machine's player, as the host and the client
    // each hold them, under the network ids firstId and firstId + 1.
    struct MineAndOther {
        Weapon& hostMine;
        Weapon& hostOther;
        Weapon& clientMine;
        Weapon& clientOther;
    };
    MineAndOther MakeMineAndOther(const char* const weapon, const Net::NetworkID firstId)
    {
        const Net::NetworkGuid clientGuid = host.GetConnections()[0];
        // A braced list is evaluated from left to right, so the host's weapons are made first and
        // the client's world is current afterwards. Guid 42 belongs to no connection here, which
        // makes the second player a stranger to the client.
        return {MakeOn(host, weapon, MakePlayer(1, false, clientGuid), firstId),
                MakeOn(host, weapon, MakePlayer(2, false, Net::NetworkGuid{42}), firstId + 1),
                MakeOn(client, weapon, MakeCharacter("ClientPlayer"), firstId),
                MakeOn(client, weapon, MakeCharacter("ClientOther"), firstId + 1)};
    }

    NetworkManager host;
    NetworkManager client;
    WeaponWorld hostWorld;
    WeaponWorld clientWorld;
};

TEST_F(WeaponNetworkTest, TheHostFiresAClientsShotAndRefusesOtherWeaponsAndNonFiniteAngles)
{
    // The client's player as the host sees it, and a player of some third machine.
    const auto [hostRifle, hostOther, clientRifle, clientOther] = MakeMineAndOther("rifle", 5001);
    clientRifle.SetLocallyControlled(true);

    Use(client);
    clientRifle.SetAimAngle(0.5f);
    clientRifle.Fire(Weapon::ModePressed);
    EXPECT_TRUE(clientRifle.IsRequestPending());
    // Nothing in this test fires or ticks the host's rifle, so a pending request there has come
    // over the network.
    ASSERT_TRUE(UpdateUntil([&] { return hostRifle.IsRequestPending(); })) << "the host fires the client's shot";
    EXPECT_NEAR(hostRifle.GetAimAngle(), 0.5f, 1e-6f);

    testing::internal::CaptureStderr();
    Use(client);
    // Both calls are sent by hand instead of through Fire, so the host's answer is tested whatever
    // Fire would have sent.
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Weapon_ServerFire), clientOther.GetNetworkObject(), 0.5f,
                               ButtonPressed, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Weapon_ServerFire), clientRifle.GetNetworkObject(),
                               std::nanf(""), ButtonReleased, Net::UnassignedNetworkGuid));
    // The call's own reader already drops a non-finite float, so only the other machine's weapon is named.
    std::string messages;
    // Reading the captured text ends the capture, so each pass collects it and starts a new one.
    // The wait's result is not used: if the message never comes, the search for it below fails.
    UpdateUntil([&] {
        messages += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return messages.find("the sender holds no player of it") != std::string::npos;
    });
    // The NaN call was sent last and may still be on its way. Twenty more host updates, 0.32 s of
    // game time, let it arrive, or the unchanged angle would prove nothing.
    for (int frame = 0; frame < 20; ++frame) {
        Use(host);
        host.Update(0.016f);
    }
    messages += testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("a fire request for \"rifle\" was refused (the sender holds no player of it)"),
              std::string::npos) << messages;
    EXPECT_FALSE(hostOther.IsRequestPending()) << "another machine's weapon";
    EXPECT_NEAR(hostRifle.GetAimAngle(), 0.5f, 1e-6f) << "a NaN angle changes nothing";
}

TEST_F(WeaponNetworkTest, TheHostsLocalPlayerShotIsFiredOnTheClient)
{
    Weapon& hostRifle = MakeOn(host, "rifle", MakePlayer(3, true, Net::UnassignedNetworkGuid), 5003);
    Weapon& clientCopy = MakeOn(client, "rifle", MakeCharacter("HostPlayerCopy"), 5003);
    Use(host);
    hostRifle.SetAimAngle(1.25f);
    hostRifle.Fire(Weapon::ModePressed);
    ASSERT_TRUE(UpdateUntil([&] { return clientCopy.IsRequestPending(); }));
    // The tolerance is wider than the 1e-6 of the client's request, since the angle is rounded on
    // this way.
    EXPECT_NEAR(clientCopy.GetAimAngle(), 1.25f, 1e-3f) << "the angle as sixteen bits";
    Use(client);
    // The frame number is raised in the client's copy of the world, the one its weapon sees. The
    // tick then turns the pending request into a round, so the count is read after it.
    ++clientWorld.frameNumber;
    clientCopy.Tick(WeaponFrameSeconds);
    EXPECT_EQ(clientCopy.GetRoundsFired(), 1u) << "the client draws the round";
}

// The host's announcement of a character's weapon comes again when the client asks for it (a resend): the
// client makes its copy once, under the host's replicated-set id and network id.
TEST_F(WeaponNetworkTest, AnAnnouncedWeaponIsMadeOnceUnderTheHostsIds)
{
    Use(client);
    Character* const copy = MakeCharacter("HostPlayerCopy");
    Object* const copyObject = copy->GetOwner();
    auto* const online = new OnlineComponent();
    copyObject->SetOnlineComponent(online);
    // The network object's parent leads from the id in an arriving call back to the character that
    // is to get the weapon.
    online->SetNetworkObject(Weapon::NetworkObjectIndex, copy);
    online->GetNetworkObject(Weapon::NetworkObjectIndex)->SetParent(copy);
    online->GetNetworkObject(Weapon::NetworkObjectIndex)->SetNetworkIDManager(client.GetNetworkIDManager());
    ASSERT_TRUE(online->GetNetworkObject(Weapon::NetworkObjectIndex)->SetNetworkID(6001));
    // The host needs no character of its own here: a bare network object with the same id is
    // enough to address the call.
    Net::NetworkIDObject hostTarget;
    hostTarget.SetNetworkIDManager(host.GetNetworkIDManager());
    ASSERT_TRUE(hostTarget.SetNetworkID(6001));

    const RPCName& call = GetRPCName(RPCNames::Character_ClientReceiveWeapon);
    Use(host);
    // The rifle goes out twice with the same ids, so a second copy of it would bring the count to
    // three.
    for (const auto& [name, setId, id] : {std::tuple{"rifle", 3001, 7001}, std::tuple{"rifle", 3001, 7001},
                                          std::tuple{"Launcher", 3002, 7002}})
        ASSERT_TRUE(host.CallRPC(call, &hostTarget, name, static_cast<std::uint16_t>(setId),
                                 static_cast<std::uint64_t>(id), Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return copy->GetWeaponCount() == 2; }));
    // A condition that is true at once makes one pass, so this runs ten more passes in which a
    // late duplicate could still show up.
    for (int frame = 0; frame < 10; ++frame)
        UpdateUntil([] { return true; });
    ASSERT_EQ(copy->GetWeaponCount(), 2u) << "the repeated announcement makes nothing";
    for (const auto& [index, setId, id] : {std::tuple{0u, 3001, 7001}, std::tuple{1u, 3002, 7002}}) {
        const Weapon* const weapon = copy->GetWeaponComponent(index);
        ASSERT_NE(weapon, nullptr);
        const auto* const weaponOnline =
            dynamic_cast<const OnlineComponent*>(weapon->GetOwner()->GetOnlineComponent());
        ASSERT_NE(weaponOnline, nullptr);
        EXPECT_EQ(weaponOnline->GetReplicationId(), setId);
        EXPECT_EQ(weapon->GetNetworkObject()->GetNetworkID(), static_cast<Net::NetworkID>(id));
        // Looking the id up must lead to the weapon's own network object, as later calls for that
        // weapon find it this way.
        EXPECT_EQ(client.GetNetworkIDManager()->FindObject(static_cast<Net::NetworkID>(id)),
                  weapon->GetNetworkObject());
    }
}

// A client may stop the continuous fire of its own player's weapon on the host, not that of another machine's.
TEST_F(WeaponNetworkTest, TheHostStopsContinuousFireOnlyForTheHoldersMachine)
{
    const auto [hostMine, hostOther, clientMine, clientOther] = MakeMineAndOther("beamgun", 5101);
    Use(host);
    // Both beams are started on the host, so that the one left running shows the refusal and the
    // other the accepted stop.
    for (Weapon* weapon : {&hostMine, &hostOther}) {
        weapon->StartContinuousFiring();
        ASSERT_TRUE(weapon->AreContinuousEffectsActive());
    }

    testing::internal::CaptureStderr();
    Use(client);
    // The other machine's weapon goes first: with calls handled in the order sent, its refusal is
    // already logged when the client's own beam stops, which is what the wait watches.
    for (Weapon* weapon : {&clientOther, &clientMine})
        ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Weapon_RemoteStopContinuousFiringEffects),
                                   weapon->GetNetworkObject(), Net::UnassignedNetworkGuid));
    // The result is kept and checked later, so that the capture is ended even when the wait fails.
    const bool stopped = UpdateUntil([&] { return !hostMine.AreContinuousEffectsActive(); });
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(stopped) << "the client's own player's beam";
    EXPECT_TRUE(hostOther.AreContinuousEffectsActive()) << "another machine's beam";
    EXPECT_NE(messages.find("a stop of \"beamgun\"'s continuous fire was refused"), std::string::npos) << messages;
}

} // namespace
} // namespace Kestrum::Test
