/*
 * Exercises a player's weapons, items and shop state, first on one offline local player and then
 * over a loopback connection between a host and a client. Weapon switches are driven by hand-fed
 * frame times, so the holster and equip timers can be checked step by step without a clock. The
 * item tests share the RPGItemManager singleton, which is refilled for each test that needs it and
 * cleared in TearDown. In the online tests a client calls the host's copy of a player by network
 * id, and the copy's refusal counter shows how the host judged the call.
 */
#include "core/events/GameEventManager.h"
#include "core/settings/IniFile.h"
#include "game/settings/RPGItemManager.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/WeaponTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

using LoadoutNameList = Vector<HString, MemoryBudgets::Game>;

// Builds the list type that PlayerSettings::weapons and SetWeaponLoadout take, keeping the order
// and any duplicates of the names given.
LoadoutNameList LoadoutNames(std::initializer_list<const char*> names)
{
    LoadoutNameList list;
    for (const char* const name : names)
        list.PushBack(HString(name));
    return list;
}

// Replaces the whole item database. The ini text names the items and their slots and the table
// gives their numbers; the table goes in before the ini sections, and FinishLoading comes last.
// The function returns void because the ASSERT macros need that; a failed one leaves this helper,
// not the calling test.
void LoadLoadoutItems(const char* items, const char* table)
{
    // The manager outlives a single test, so items left from an earlier load would otherwise mix
    // with these and upset the counts and the order the shop test expects.
    RPGItemManager::Get().Clear();
    IniFile file;
    ASSERT_TRUE(file.ParseText(String(items), String("items.ini"), false));
    ASSERT_TRUE(RPGItemManager::Get().LoadTableText(String(table)));
    RPGItemManager::Get().Load(file);
    RPGItemManager::Get().FinishLoading();
}

// The section names are capitalized while the table rows and most lookups are in lower case, so
// the tests also rely on item names matching in any letter case.
constexpr const char* LoadoutSampleItems = "[Helmet]\nSlot=Head\n[Boots]\nSlot=LowerBody\n[Cape]\nSlot=Back\n"
                                           "[Relic]\nSlot=Melee\n";
// Each row serves one check: the helmet raises health and costs more than the shop test's 20 nuts,
// the boots add one ability, the cape is affordable but wants level 2, and the relic is cheap but
// drop-only.
constexpr const char* LoadoutSampleTable = "Item,MaxHealth,Slide,BodySlam,HangTime,Cost,RequiredLevel,DropOnly\n"
                                           "helmet,0.5,1,1,0,30,0,0\n"
                                           "boots,0,0,0,1,10,0,0\n"
                                           "cape,0,0,0,0,10,2,0\n"
                                           "relic,0,0,0,0,5,0,1\n";

// A local player carrying weapons from the weapon tests' settings, offline.
class PlayerLoadoutTest : public WeaponTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the weapon settings and the scenes used below are
        // its own.
        WeaponTest::SetUp();
        playerSettings.health = 100.0f;
        // The two phases use different lengths so that a test can tell which timer is running.
        playerSettings.weaponHolsterSeconds = 0.3f;
        playerSettings.weaponEquipSeconds = 0.2f;
        // "launcher" is left out on purpose: the tests use it as a real weapon that the player has
        // not unlocked.
        playerSettings.weapons = LoadoutNames({"rifle", "beamgun"});
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        player->ApplySettings(playerSettings, PlayerSetupContext());
        scenes->CreateObject(String("Player"))->SetGameComponent(player);
    }
    void TearDown() override
    {
        RPGItemManager::Get().Clear();
        WeaponTest::TearDown();
    }
    // The name of the weapon in hand, or an empty string when there is no weapon or it has no
    // settings, so a comparison fails instead of reading through null.
    std::string Current() const
    {
        const Weapon* const weapon = player->GetCurrentWeaponComponent();
        return weapon && weapon->GetSettings() ? weapon->GetSettings()->name.CStr() : "";
    }

    PlayerSettings playerSettings;
    Player* player = nullptr;
};

TEST_F(PlayerLoadoutTest, TheLoadoutIsGivenAndEachSwitchHolstersThenEquips)
{
    // "launcher" is neither in "Weapons" nor unlocked: the loadout unlocks it before it is given.
    player->SetWeaponLoadout(LoadoutNames({"beamgun", "launcher", "rifle"}));
    ASSERT_EQ(player->GetWeaponCount(), 3u);
    for (const char* const name : {"rifle", "beamgun", "launcher"}) {
        EXPECT_TRUE(player->IsWeaponCarried(HString(name))) << name;
        EXPECT_TRUE(player->IsWeaponUnlocked(HString(name))) << name;
    }
    LoadoutNameList names;
    player->GetLoadoutWeaponNames(names);
    EXPECT_EQ(names.GetSize(), 3u);
    EXPECT_EQ(names[0], HString("beamgun"));

    // The loadout ends on the first weapon carried; finish that switch.
    for (int frame = 0; frame < 30; ++frame)
        player->UpdateWeaponSwitch(0.05f);
    // Thirty frames of 0.05 s make 1.5 s, well over the 0.3 s holster and 0.2 s equip, so the
    // timers below start from rest.
    ASSERT_FALSE(player->IsSwitchingWeapon());
    ASSERT_EQ(player->GetCurrentWeaponIndex(), 0u);
    const std::string first = Current();

    // The name is read from the player, since the carried weapons need not stand in the order of
    // the loadout's names.
    const std::string beamName = player->GetWeaponComponent(1)->GetSettings()->name.CStr();
    player->StartSwitchToWeaponIndex(1);
    // One frame: the time fed to UpdateWeaponSwitch and the state expected after it. The rows
    // build on each other, so changing one dt changes the expected values of those after it.
    struct Step {
        float dt;
        float holster;
        float equip;
        bool switching;
        const char* current;
    };
    // equip -1: the equip timer is not running.
    const Step steps[] = {
        {0.0f, 0.3f, -1.0f, true, first.c_str()},
        {0.2f, 0.1f, -1.0f, true, first.c_str()},
        // The holster ends within the frame: the pending weapon is drawn and the equip phase runs the rest.
        {0.15f, 0.0f, 0.05f, true, beamName.c_str()},
        {0.04f, 0.0f, 0.01f, true, beamName.c_str()},
        {0.02f, 0.0f, -1.0f, false, beamName.c_str()},
    };
    // Traced: 0.3 - 0.2 leaves 0.1 of holster. The 0.15 s frame uses that up and draws the new
    // weapon, and the equip timer then reads 0.2 - 0.15 = 0.05: the whole frame counts against it,
    // not just the 0.05 s left over from the holster. The next frames take it to 0.01 and then to
    // zero or below, which ends the switch.
    for (const Step& step : steps) {
        player->UpdateWeaponSwitch(step.dt);
        EXPECT_NEAR(player->GetWeaponHolsterTimer(), step.holster, 1e-5f) << step.dt;
        // A finished timer may stop at zero or run slightly past it, so the check asks for no
        // exact value.
        if (step.equip < 0.0f)
            EXPECT_LE(player->GetWeaponSwitchTimer(), 0.0f) << step.dt;
        else
            EXPECT_NEAR(player->GetWeaponSwitchTimer(), step.equip, 1e-5f) << step.dt;
        EXPECT_EQ(player->IsSwitchingWeapon(), step.switching) << step.dt;
        EXPECT_EQ(Current(), step.current) << step.dt;
    }
    EXPECT_EQ(player->GetCurrentWeaponComponent()->IsHolstered(), Weapon::Equipped);
    // After a switch the weapon in hand is the single one out; the rest must be holstered,
    // including the one just put away.
    for (std::uint32_t index = 0; index < player->GetWeaponCount(); ++index) {
        if (index != player->GetCurrentWeaponIndex()) {
            EXPECT_EQ(player->GetWeaponComponent(index)->IsHolstered(), Weapon::Holstered) << index;
        }
    }
}

TEST_F(PlayerLoadoutTest, ASecondRequestRestartsTheHolsterAndBadIndexesAreIgnored)
{
    player->SetWeaponLoadout(LoadoutNames({"rifle", "beamgun", "launcher"}));
    for (int frame = 0; frame < 30; ++frame)
        player->UpdateWeaponSwitch(0.05f);
    const std::uint32_t start = player->GetCurrentWeaponIndex();

    player->StartSwitchToWeaponIndex(1);
    player->UpdateWeaponSwitch(0.2f);
    player->StartSwitchToWeaponIndex(2);
    // The first request had 0.1 s of holster left. The second sets the timer back to the full 0.3
    // s and replaces the pending index, so the latest request wins.
    EXPECT_FLOAT_EQ(player->GetWeaponHolsterTimer(), 0.3f);
    EXPECT_EQ(player->GetPendingWeaponIndex(), 2);
    EXPECT_EQ(player->GetCurrentWeaponIndex(), start) << "nothing drawn before the holster ends";

    // With three weapons, 3 is the first index past the end. The other two turn negative as signed
    // 32-bit numbers, and 0xFFFFFFFF becomes -1, the value that means no switch is pending. None
    // of them may disturb the pending switch to 2.
    for (const std::uint32_t bad : {3u, 0x80000000u, 0xFFFFFFFFu}) {
        player->StartSwitchToWeaponIndex(bad);
        EXPECT_EQ(player->GetPendingWeaponIndex(), 2) << bad;
    }
    // Just past the 0.3 s holster: the weapon in hand changes here, before the equip phase has to
    // be over.
    player->UpdateWeaponSwitch(0.31f);
    EXPECT_EQ(player->GetCurrentWeaponIndex(), 2u);

    // By name, in any letter case; a name carried by no weapon changes nothing.
    player->UpdateWeaponSwitch(1.0f);
    player->SwitchToWeapon(HString("RIFLE"));
    player->UpdateWeaponSwitch(0.31f);
    EXPECT_EQ(Current(), "rifle");
    player->UpdateWeaponSwitch(1.0f);
    player->SwitchToWeapon(HString("nothing"));
    EXPECT_FALSE(player->IsSwitchingWeapon());
}

TEST_F(PlayerLoadoutTest, EquippingAWeaponNeedsItUnlockedForTheLocalPlayer)
{
    // No loadout was given in this test, so the player starts with no weapons and a refused equip
    // leaves the count at 0.
    player->EquipWeapon(HString("launcher"));
    EXPECT_EQ(player->GetWeaponCount(), 0u) << "not unlocked";
    EXPECT_FALSE(player->AddUnlockedWeapon(HString("nothing"))) << "no such weapon";
    ASSERT_TRUE(player->AddUnlockedWeapon(HString("launcher")));
    player->EquipWeapon(HString("launcher"));
    EXPECT_TRUE(player->IsWeaponCarried(HString("launcher")));
    player->EquipWeapon(HString("launcher"));
    EXPECT_EQ(player->GetWeaponCount(), 1u) << "a carried weapon is switched to, not given again";

    // The two spellings count as one pick-up and the unknown name is dropped, which leaves a
    // single entry.
    player->PickupWeapon(String("Launcher"));
    player->PickupWeapon(String("launcher"));
    player->PickupWeapon(String("nothing"));
    EXPECT_EQ(player->GetPickedUpWeapons().GetSize(), 1u);
    EXPECT_TRUE(player->HasWeapon(HString("launcher")));
    EXPECT_TRUE(player->IsWeaponNew(HString("launcher")));
    player->ClearWeaponNew(HString("launcher"));
    EXPECT_FALSE(player->IsWeaponNew(HString("launcher")));
}

TEST_F(PlayerLoadoutTest, EquippingAndClearingItemsRefreshesAbilitiesAndHealth)
{
    LoadLoadoutItems(LoadoutSampleItems, LoadoutSampleTable);
    // Starting below the maximum shows both outcomes: a refused equip leaves 40, an accepted one
    // heals to full.
    player->SetHealth(40.0f);
    player->EquipRPGItem(HString("helmet"));
    EXPECT_FALSE(player->IsRPGItemEquipped(HString("helmet"))) << "not unlocked by the local profile";
    EXPECT_FLOAT_EQ(player->GetHealth(), 40.0f);

    ASSERT_TRUE(player->AddRPGItemToProfile(HString("helmet")));
    ASSERT_TRUE(player->AddRPGItemToProfile(HString("boots")));
    EXPECT_FALSE(player->AddRPGItemToProfile(HString("nothing")));
    player->EquipRPGItem(HString("helmet"));
    player->EquipRPGItem(HString("boots"));
    EXPECT_TRUE(player->IsRPGItemEquipped(HString("helmet")));
    EXPECT_EQ(player->GetAbilityFlags(), 0xFu) << "slide, hang time, body slam and the settings' wall jump";
    // The helmet's MaxHealth of 0.5 is a share of the base: 100 + 0.5 * 100 = 150.
    EXPECT_FLOAT_EQ(player->GetMaxHealth(), 150.0f);
    EXPECT_FLOAT_EQ(player->GetHealth(), 150.0f) << "healed to the new maximum";

    player->ClearRPGItems();
    EXPECT_FALSE(player->IsRPGItemEquipped(HString("helmet")));
    // The three item abilities go and 0x8 stays, because that bit comes from the player's
    // settings. Health falls from 150 to the restored maximum of 100.
    EXPECT_EQ(player->GetAbilityFlags(), 0x8u);
    EXPECT_FLOAT_EQ(player->GetMaxHealth(), 100.0f);
    EXPECT_FLOAT_EQ(player->GetHealth(), 100.0f);

    // A player of another machine wears what its owner sent, unlocked here or not.
    Player* const remote = Player::Create(1, false);
    ASSERT_NE(remote, nullptr);
    remote->ApplySettings(playerSettings, PlayerSetupContext());
    scenes->CreateObject(String("Remote"))->SetGameComponent(remote);
    remote->EquipRPGItem(HString("boots"));
    EXPECT_TRUE(remote->IsRPGItemEquipped(HString("boots")));
}

TEST_F(PlayerLoadoutTest, ShopChecksFollowNutsLevelAndPickUps)
{
    LoadLoadoutItems(LoadoutSampleItems, LoadoutSampleTable);
    player->GetProfile().SetNuts(20);
    ASSERT_TRUE(player->AddRPGItemToProfile(HString("boots")));
    // The boots are worn and the relic is later bought but not equipped here, so the state list
    // below shows both kinds of owned item.
    player->EquipRPGItem(HString("boots"));
    struct Case {
        const char* item;
        bool forSale;
        bool canBuy;
    };
    const Case cases[] = {
        {"boots", false, false},  // unlocked already
        {"helmet", true, false},  // 30 nuts of 20
        {"cape", true, false},    // level 2 wanted
        {"relic", false, false},  // drop-only, not picked up
        {"nothing", false, false},
    };
    // No row may be bought, so a purchase is tried on each and the nuts must still be 20
    // afterwards. The cape costs 10, so its level alone stops it.
    for (const Case& check : cases) {
        EXPECT_EQ(player->IsRPGItemForSale(HString(check.item)), check.forSale) << check.item;
        EXPECT_EQ(player->CanBuyRPGItem(HString(check.item)), check.canBuy) << check.item;
        EXPECT_FALSE(player->BuyRPGItem(HString(check.item))) << check.item;
    }
    EXPECT_EQ(player->GetProfile().GetNuts(), 20u) << "refused purchases cost nothing";

    // Picking up a drop-only item does not unlock it but makes it buyable; its price of 5 then
    // takes the nuts from 20 to 15.
    player->PickupRPGItem(String("Relic"));
    EXPECT_TRUE(player->HasRPGItem(HString("relic")));
    EXPECT_TRUE(player->IsRPGItemNew(HString("relic")));
    ASSERT_TRUE(player->CanBuyRPGItem(HString("relic")));
    ASSERT_TRUE(player->BuyRPGItem(HString("relic")));
    EXPECT_EQ(player->GetProfile().GetNuts(), 15u);
    EXPECT_TRUE(player->IsRPGItemUnlocked(HString("relic")));

    Player::ShopStates states;
    // A leftover entry in the list shows that the call replaces the contents: four states come
    // back, not five.
    states.PushBack(Player::ShopState());
    player->GetRPGItemShopStates(states);
    ASSERT_EQ(states.GetSize(), 4u);
    // Database order is by required level, then cost: relic, boots, helmet, cape.
    const std::uint32_t expected[] = {1u, 0u, 3u, 3u};
    // The states expected here are 0 for a worn item, 1 for one unlocked but not worn, 2 for one
    // that can be bought now and 3 for one that cannot.
    for (std::uint32_t index = 0; index < 4; ++index)
        EXPECT_EQ(states[index].state, expected[index]) << states[index].item->name.CStr();
    player->GetProfile().SetNuts(100);
    player->GetRPGItemShopStates(states);
    EXPECT_EQ(states[2].state, 2u) << "the helmet can be bought now";
}

// A host and a client on 127.0.0.1; the host holds a copy of the client's player and takes forged calls.
class PlayerLoadoutOnlineTest : public PlayerLoadoutTest {
protected:
    // Both machines register their own network object under this id, which is how a call made on
    // the client finds the player on the host.
    static constexpr std::uint64_t PlayerObjectId = 91;

    void SetUp() override
    {
        PlayerLoadoutTest::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(ConnectOnLoopback(host, client));
        Player::BindRemoteCalls(host);

        remote = Player::Create(2, false);
        ASSERT_NE(remote, nullptr);
        remote->ApplySettings(playerSettings, PlayerSetupContext());
        // The host compares a caller with this peer, so tests change it to make the same client a
        // stranger.
        remote->SetOwnerPeer(client.GetLocalGUID());
        remote->SetNetworkManager(&host);
        Object* const object = scenes->CreateObject(String("RemotePlayer"));
        object->SetGameComponent(remote);
        auto* const online = new OnlineComponent();
        object->SetOnlineComponent(online);
        online->SetNetworkObject(2, remote);
        Net::NetworkIDObject* const target = online->GetNetworkObject(2);
        ASSERT_NE(target, nullptr);
        target->SetParent(remote);
        // The id manager is set before the id, on the host's object and on the client's alike,
        // since the id is registered with that manager.
        target->SetNetworkIDManager(host.GetNetworkIDManager());
        ASSERT_TRUE(target->SetNetworkID(PlayerObjectId));
        remoteTarget.SetNetworkIDManager(client.GetNetworkIDManager());
        ASSERT_TRUE(remoteTarget.SetNetworkID(PlayerObjectId));
    }
    void TearDown() override
    {
        // Players go first, while the network managers they point to are still there and
        // connected.
        Player::DestroyAll();
        client.Disconnect();
        host.Disconnect();
        GameEventManager::Destroy();
        PlayerLoadoutTest::TearDown();
    }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(host, client, done); }
    // Sends a call and waits until the host has judged it (taken or refused).
    template <typename... Args>
    void Send(RPCNames::Id call, bool taken, Args... args)
    {
        // The count is read before the call so that a refusal can be told by its rise. For a call
        // that should be taken, the wait ends when check holds, so set check beforehand to a
        // condition that is still false; the default is true at once and would prove nothing.
        const std::uint32_t refusals = remote->GetLoadoutRefusals();
        ASSERT_TRUE(client.CallRPC(GetRPCName(call), &remoteTarget, args..., Net::UnassignedNetworkGuid));
        if (taken) {
            ASSERT_TRUE(UpdateUntil([&] { return check(); })) << GetRPCName(call).GetName().CStr();
            EXPECT_EQ(remote->GetLoadoutRefusals(), refusals);
        } else {
            ASSERT_TRUE(UpdateUntil([&] { return remote->GetLoadoutRefusals() > refusals; }))
                << GetRPCName(call).GetName().CStr();
        }
    }

    NetworkManager host;
    NetworkManager client;
    Player* remote = nullptr;
    Net::NetworkIDObject remoteTarget;
    std::function<bool()> check = [] { return true; };
};

TEST_F(PlayerLoadoutOnlineTest, TheHostGivesOnlyItsOwnersPlayerAWeaponItMayHold)
{
    // Not a player weapon, and a player weapon that is neither in "Weapons", the loadout nor the profile.
    Send(RPCNames::Player_ServerEquipWeapon, false, "turret");
    Send(RPCNames::Player_ServerEquipWeapon, false, "deep");
    Send(RPCNames::Player_ServerEquipWeapon, false, "nothing");
    EXPECT_EQ(remote->GetWeaponCount(), 0u);

    check = [&] { return remote->IsWeaponCarried(HString("rifle")); };
    Send(RPCNames::Player_ServerEquipWeapon, true, "Rifle");

    // The same weapon was refused above. The host judges by its own copy of the player's profile,
    // so the pick-up must be recorded on that copy.
    remote->GetProfile().AddPickedUpWeapon(HString("deep"));
    check = [&] { return remote->IsWeaponCarried(HString("deep")); };
    Send(RPCNames::Player_ServerEquipWeapon, true, "deep");

    // An id that belongs to neither machine. The beamgun is in "Weapons", so ownership is the one
    // reason left to refuse it.
    remote->SetOwnerPeer(Net::NetworkGuid{424242});
    Send(RPCNames::Player_ServerEquipWeapon, false, "beamgun");
    EXPECT_FALSE(remote->IsWeaponCarried(HString("beamgun"))) << "not the owner";
}

TEST_F(PlayerLoadoutOnlineTest, ItemEquipsAndClearsComeOnlyFromTheOwnerForItemsItUnlocked)
{
    LoadLoadoutItems(LoadoutSampleItems, LoadoutSampleTable);
    Send(RPCNames::Player_RemoteEquipRPGItem, false, "helmet");
    EXPECT_FALSE(remote->IsRPGItemEquipped(HString("helmet"))) << "not unlocked";
    Send(RPCNames::Player_RemoteEquipRPGItem, false, "nothing");

    ASSERT_TRUE(remote->GetProfile().AddPickedUpItem(HString("helmet")));
    check = [&] { return remote->IsRPGItemEquipped(HString("helmet")); };
    Send(RPCNames::Player_RemoteEquipRPGItem, true, "helmet");

    remote->SetOwnerPeer(Net::NetworkGuid{424242});
    Send(RPCNames::Player_ClearRPGItems, false);
    EXPECT_TRUE(remote->IsRPGItemEquipped(HString("helmet"))) << "not the owner";
    // The client owns the player again, and the very call refused above now goes through.
    remote->SetOwnerPeer(client.GetLocalGUID());
    check = [&] { return !remote->IsRPGItemEquipped(HString("helmet")); };
    Send(RPCNames::Player_ClearRPGItems, true);
}

TEST_F(PlayerLoadoutOnlineTest, SwitchRequestsAreCheckedBeforeTheIndexIsUsed)
{
    remote->SetWeaponLoadout(LoadoutNames({"rifle", "beamgun"}));
    for (int frame = 0; frame < 30; ++frame)
        remote->UpdateWeaponSwitch(0.05f);
    ASSERT_EQ(remote->GetWeaponCount(), 2u);
    // Two weapons are carried, so 2 is just past the end. The others sit at the edges of the
    // signed range, where a check made after a cast to a signed index could let a negative one
    // pass.
    for (const std::uint32_t bad : {2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        Send(RPCNames::Player_ServerStartEquippingWeaponByIndex, false, bad);
    EXPECT_EQ(remote->GetPendingWeaponIndex(), -1);

    // The index not in hand, so that the request starts a real switch and the pending index shows
    // it.
    const std::uint32_t other = remote->GetCurrentWeaponIndex() == 0 ? 1u : 0u;
    check = [&] { return remote->GetPendingWeaponIndex() == static_cast<std::int32_t>(other); };
    Send(RPCNames::Player_ServerStartEquippingWeaponByIndex, true, other);

    remote->SetOwnerPeer(Net::NetworkGuid{424242});
    Send(RPCNames::Player_SwitchToPrimaryWeapon, false);
    // Index 0 is valid here, so the refusal comes from the ownership check.
    Send(RPCNames::Player_ServerStartEquippingWeaponByIndex, false, 0u);
}

// The host's grant of pick-ups to the client's player reaches that player on its owner's machine, where the
// profile is; a grant to a third machine's player never comes to the client.
TEST_F(PlayerLoadoutOnlineTest, PickupsGrantedToAClientsPlayerReachItsOwner)
{
    LoadLoadoutItems(LoadoutSampleItems, LoadoutSampleTable);
    // The fixture binds the calls on the host alone; here they travel the other way, so the client
    // needs them as well.
    Player::BindRemoteCalls(client);
    Player* const owned = Player::Create(3, true);
    ASSERT_NE(owned, nullptr);
    owned->ApplySettings(playerSettings, PlayerSetupContext());
    owned->SetNetworkManager(&client);
    // Ties the client's object with the shared id to its player, so that a grant arriving from the
    // host reaches that player.
    remoteTarget.SetParent(owned);
    const auto names = [](std::initializer_list<const char*> list) {
        Vector<String, MemoryBudgets::Game> result;
        for (const char* const name : list)
            result.PushBack(String(name));
        return result;
    };

    remote->GrantPickups(names({"Relic", ""}), names({"Launcher"}));
    ASSERT_TRUE(UpdateUntil(
        [&] { return owned->HasWeapon(HString("launcher")) && owned->HasRPGItem(HString("relic")); }));
    EXPECT_TRUE(remote->HasWeapon(HString("launcher"))) << "the host keeps its own record";

    // The rifle's grant goes out first while the player belongs to another peer, then the
    // beamgun's to the client. The beamgun's arrival marks the point by which the rifle would have
    // shown up had it been sent here.
    remote->SetOwnerPeer(Net::NetworkGuid{424242});
    remote->GrantPickups(names({}), names({"Rifle"}));
    remote->SetOwnerPeer(client.GetLocalGUID());
    remote->GrantPickups(names({}), names({"BeamGun"}));
    ASSERT_TRUE(UpdateUntil([&] { return owned->HasWeapon(HString("beamgun")); }));
    EXPECT_FALSE(owned->HasWeapon(HString("rifle"))) << "another machine's player's pick-up";
}

} // namespace
} // namespace Kestrum::Test
