/*
 * Runs the RPG pickup in the sample game with three local players and checks what it gives, which
 * textures its materials show and when an overlap collects it. StartThreePlayers has to succeed
 * first, since the helpers that place pickups look a player up without a null check. Drop then
 * goes through the application's own loot path, while Define feeds INI text to LoadSettings on an
 * empty pickup. Both hand the object back beside the component, so that a test can destroy it.
 * Results are read from the pickup, the collecting player's counters and the model's materials.
 */
#include "core/settings/IniFile.h"
#include "engine/SessionInterface.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/level/RPGPickup.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "render/draw/Material.h"
#include "render/draw/MaterialParameter.h"
#include "render/draw/TextureManager.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/ModelComponent.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

const char* const DiffuseName = "kestrum_DiffuseTexture";
const char* const EmissionName = "kestrum_EmissionTexture";

// Goes through the current TextureManager, so the game must be running. The tests rely on the same
// path giving a handle equal to the one the pickup put on its material.
TextureHandle ContentTexture(const char* path)
{
    return TextureManager::GetCurrent()->GetTexture(FilePath::CreateContentFilePath(String(path)));
}

// The texture a material of the pickup's model holds under the name; empty when it holds none.
TextureHandle MaterialTexture(const Object& object, const std::uint32_t material, const char* name)
{
    // A dynamic_cast of a null pointer gives null, so a missing model, material or parameter falls
    // through to the empty handle at the end.
    const auto* const model = dynamic_cast<const ModelComponent*>(object.GetModelComponent());
    const Material* const found = model ? model->GetMaterialForGroup(material) : nullptr;
    const auto* const parameter =
        found ? dynamic_cast<const TextureMaterialParameter*>(found->FindParameter(HString(name))) : nullptr;
    return parameter ? parameter->GetValue() : TextureHandle();
}

// Three local players on the gameplay test level, so that a pickup can belong to the player of index 2.
class RPGPickupTest : public SampleGameTest {
protected:
    RPGPickupTest() : SampleGameTest("game-rpg-pickup") {}

    // An ASSERT leaves just this function, not the test that called it, which is why the tests
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    void StartThreePlayers()
    {
        SessionInterface& session = *m_application->GetEngine().GetSession();
        // Two users join and the wait below is for three players, so the first player is already
        // in the game.
        for (const std::int32_t user : {1, 2}) {
            session.SetLocalPlayerUser(static_cast<std::uint32_t>(user), true);
            session.JoinGame(user);
        }
        ASSERT_TRUE(RunFramesUntil(300, [] { return Player::GetPlayerCount() == 3; }));
        m_application->RequestMission(MissionKey::FromNetworkText(String("Adventure4"), 0));
        // The player count alone is not enough: player 2 must also have its object in the newly
        // loaded level, because the tests use positions and IDs without checking again.
        ASSERT_TRUE(RunFramesUntil(600, [&] {
            return m_application->GetLevelLoadCount() == 2 && m_application->IsPlaying() &&
                   Player::GetPlayerCount() == 3 && Player::FindPlayerByID(2) && Player::FindPlayerByID(2)->GetOwner();
        }));
    }

    Vector3D AbovePlayer(const std::int32_t id) const
    {
        return Player::FindPlayerByID(id)->GetPosition() + Vector3D(0.0f, 0.0f, 300.0f);
    }

    // A mission drop as the game makes it: the sample's RPG pickup holding the loot for the player.
    RPGPickup* Drop(const char* item, const std::uint32_t nuts, const std::uint32_t owner, Object*& object)
    {
        // The object is set even when its component turns out not to be an RPGPickup and null is
        // returned.
        object = m_application->CreateDrop(String("rpgpickup"), String(item), AbovePlayer(0), Vector3D(), true, nuts,
                                           owner);
        return object ? dynamic_cast<RPGPickup*>(object->GetGameComponent()) : nullptr;
    }

    // An empty sample pickup given the keys as its definition.
    RPGPickup* Define(const std::string& keys, Object*& object, const Vector3D* at = nullptr)
    {
        // Without a position the pickup hangs 300 units above player 0. It starts with no owner,
        // and a test that needs one sets it afterwards.
        object = m_application->CreatePickup(String("rpgpickup"), at ? *at : AbovePlayer(0), Vector3D(), CorvaneGameApp::NoPickupOwner);
        auto* const pickup = object ? dynamic_cast<RPGPickup*>(object->GetGameComponent()) : nullptr;
        IniFile file;
        if (!pickup || !file.ParseText(String(("[RPGPickup]\n" + keys).c_str()), String("test"), false))
            return nullptr;
        // The section exists once parsing has succeeded, because its header is written in front of
        // the keys above; the two names must stay the same.
        pickup->LoadSettings(*file.GetSection(String("RPGPickup")));
        return pickup;
    }
};

} // namespace

// Loot a drop carries: the nut value wins, then an item of the database, then a weapon of the settings. Each
// takes the sound that fits it; a Melee item needs the interact button whatever the definition says; the
// collector gets the bonus nuts, the item or the weapon and nothing else.
TEST_F(RPGPickupTest, DropContentDecidesWhatTheCollectorGets)
{
    ASSERT_NO_FATAL_FAILURE(StartThreePlayers());
    Player& collector = *Player::FindPlayerByID(0);
    const String defaultMesh("Levels\\Sample\\RPGPickup.quen");
    // The platedvest row names other loot but has the same 150 nuts, and still expects no item:
    // the nut value decides. The nosuchloot row matches nothing, yet still makes a pickup, with
    // the sound a weapon has and nothing to give.
    const struct {
        const char* loot;
        std::uint32_t nuts;
        const char* item;
        const char* weapon;
        bool interaction;
        const char* sound;
    } cases[] = {
        {"nutcache", 150, RPGPickup::InvalidItemName, RPGPickup::InvalidItemName, false, "Combo/LevelUp"},
        {"platedvest", 150, RPGPickup::InvalidItemName, RPGPickup::InvalidItemName, false, "Combo/LevelUp"},
        {"sparkknuckles", 0, "sparkknuckles", RPGPickup::InvalidItemName, true, "Player/Buff"},
        {"luckyhat", 0, "luckyhat", RPGPickup::InvalidItemName, false, "Player/Buff"},
        {"shotgun", 0, RPGPickup::InvalidItemName, "shotgun", false, "Player/LevelUp"},
        {"nosuchloot", 0, RPGPickup::InvalidItemName, RPGPickup::InvalidItemName, false, "Player/LevelUp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loot);
        Object* object = nullptr;
        RPGPickup* const pickup = Drop(c.loot, c.nuts, 0, object);
        ASSERT_NE(pickup, nullptr);
        EXPECT_EQ(pickup->GetNutValue(), static_cast<std::int32_t>(c.nuts));
        EXPECT_STREQ(pickup->GetItemName().CStr(), c.item);
        EXPECT_STREQ(pickup->GetWeaponName().CStr(), c.weapon);
        EXPECT_EQ(pickup->RequiresInteraction(), c.interaction);
        EXPECT_STREQ(pickup->GetSound().eventName.CStr(), c.sound);
        EXPECT_TRUE(pickup->GetMesh() == FilePath::CreateContentFilePath(defaultMesh));
        ASSERT_NE(object->GetModelComponent(), nullptr);
        EXPECT_NE(object->GetPhysXActorComponent(), nullptr);

        // The collector is shared by the cases and keeps what it got, so each case compares with
        // the counts just before it. After the first two cases, for example, the bonus is already
        // 300 higher.
        const std::uint32_t bonusBefore = collector.GetBonusNuts();
        const std::uint32_t itemsBefore = collector.GetPickedUpItems().GetSize();
        const std::uint32_t weaponsBefore = collector.GetPickedUpWeapons().GetSize();
        // Called directly, so neither the overlap nor the pickup delay plays a part here.
        pickup->OnPickup(collector);
        EXPECT_EQ(collector.GetBonusNuts(), bonusBefore + c.nuts);
        // The pickup's names were checked against the table above, so they can give the expected
        // gain: sparkknuckles adds one item and no weapon, shotgun one weapon and no item.
        EXPECT_EQ(collector.GetPickedUpItems().GetSize(),
                  itemsBefore + (RPGPickup::IsValidPickupName(pickup->GetItemName()) ? 1u : 0u));
        EXPECT_EQ(collector.GetPickedUpWeapons().GetSize(),
                  weaponsBefore + (RPGPickup::IsValidPickupName(pickup->GetWeaponName()) ? 1u : 0u));
        GetScene().DestroyObject(object);
    }
    EXPECT_TRUE(collector.HasWeapon(HString("shotgun")));
    EXPECT_FALSE(collector.HasRPGItem(HString("shotgun")));
}

// A level's "Item" is looked up in lower case; the border of the owner's index goes on the border material,
// the icon on the icon material, or on every material for -1 or an id past the model's materials.
TEST_F(RPGPickupTest, IconAndOwnerBorderGoOnTheirMaterials)
{
    ASSERT_NO_FATAL_FAILURE(StartThreePlayers());
    Object* placed = nullptr;
    RPGPickup* const hat = Define("Item=LuckyHat\n", placed);
    ASSERT_NE(hat, nullptr);
    EXPECT_STREQ(hat->GetItemName().CStr(), "luckyhat");
    GetScene().DestroyObject(placed);

    // The 2 in the border files and in their keys below is the index of the owning player.
    const TextureHandle icon = ContentTexture("Textures\\Pickups\\NutCache.png");
    const TextureHandle border = ContentTexture("Textures\\Pickups\\BorderDiffuse2.png");
    const TextureHandle glow = ContentTexture("Textures\\Pickups\\BorderEmissive2.png");
    // MaterialTexture returns an empty handle when it finds nothing, so an empty icon would let
    // the comparisons below pass without proving anything.
    ASSERT_FALSE(icon.IsEmpty());
    // Four backslashes in the literal are two in the INI text. The last key ends its line, so each
    // case can append its own IconMaterialID.
    const std::string common = "DefaultMesh=Levels\\\\Sample\\\\RPGPickup.quen\nUseMaterialOverride=true\n"
                               "NutCacheMaterialName=Textures\\\\Pickups\\\\NutCache.png\nBorderMaterialID=1\n"
                               "BorderDiffuseTexture2=Textures\\\\Pickups\\\\BorderDiffuse2.png\n"
                               "BorderEmissiveTexture2=Textures\\\\Pickups\\\\BorderEmissive2.png\n";
    const Player& third = *Player::FindPlayerByID(2);
    // Materials 0 and 1 are looked at. Icon id 0 leaves material 1 to the border, or empty without
    // an owner; -1 puts the icon on both, and so do 2, the first id past them, and 7.
    const struct {
        const char* iconId;
        bool owned;
        bool iconOnBorderMaterial;
    } cases[] = {
        {"0", true, false}, {"-1", false, true}, {"2", false, true}, {"7", false, true}, {"0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("icon material ") + c.iconId + (c.owned ? ", owned by player 2" : ", no owner"));
        Object* object = nullptr;
        RPGPickup* const pickup = Define(common + "IconMaterialID=" + c.iconId + "\n", object);
        ASSERT_NE(pickup, nullptr);
        if (c.owned)
            pickup->SetOwnerPlayerIndex(third.GetPlayerID());
        pickup->SetNutCache(10);
        EXPECT_EQ(pickup->GetOwnerPlayerIndex(), c.owned ? 2 : -1);
        EXPECT_EQ(MaterialTexture(*object, 0, DiffuseName), icon);
        EXPECT_EQ(MaterialTexture(*object, 0, "kestrum_TransparentTexture"), icon);
        if (c.owned) {
            EXPECT_EQ(MaterialTexture(*object, 1, DiffuseName), border);
            EXPECT_EQ(MaterialTexture(*object, 1, EmissionName), glow);
        } else {
            // Without an owner no border is set: material 1 has the icon or nothing as its diffuse
            // texture, and its emission stays empty even when the icon is there.
            EXPECT_EQ(MaterialTexture(*object, 1, DiffuseName), c.iconOnBorderMaterial ? icon : TextureHandle());
            EXPECT_EQ(MaterialTexture(*object, 1, EmissionName), TextureHandle());
        }
        GetScene().DestroyObject(object);
    }
}

// On the host the owner standing on the pickup collects it only once the pickup delay has run out, and a dead
// owner collects nothing.
TEST_F(RPGPickupTest, OwnerCollectsByOverlapAfterThePickupDelay)
{
    ASSERT_NO_FATAL_FAILURE(StartThreePlayers());
    Player& owner = *Player::FindPlayerByID(1);
    Object* object = nullptr;
    // Just 10 units above the owner's position, so that the pickup and the player overlap from the
    // start.
    const Vector3D onOwner = owner.GetPosition() + Vector3D(0.0f, 0.0f, 10.0f);
    RPGPickup* const pickup = Define("PickupDelaySecs=1.5\n", object, &onOwner);
    ASSERT_NE(pickup, nullptr);
    pickup->SetOwnerPlayerIndex(owner.GetPlayerID());
    pickup->InitializePhysics(Vector3D(), onOwner);
    pickup->SetNutCache(150);
    const std::uint32_t before = owner.GetBonusNuts();
    // Collecting may remove the object, after which the raw pointer must not be used; the handle
    // gives null then.
    const ObjectHandle handle = object->GetHandle();
    int frames = 0;
    // Stops at the first frame in which the object is gone or the nuts have changed, and counts
    // frames on the way. 120 frames are 4 s, well past the delay.
    ASSERT_TRUE(RunFramesUntil(120, [&] { return !handle.GetPtr() || owner.GetBonusNuts() != before; },
                               [&] { ++frames; }));
    // 1.5 s * 30 = 45 frames at the least; two more are allowed for the frame in which the overlap
    // is noticed.
    EXPECT_GE(frames, 45) << "1.5 s at 30 frames a second";
    EXPECT_LE(frames, 47);
    EXPECT_EQ(owner.GetBonusNuts(), before + 150);
    if (handle.GetPtr())
        GetScene().DestroyObject(object);

    // A dead owner.
    RPGPickup* const second = Define("PickupDelaySecs=0\n", object, &onOwner);
    // With a delay of 0, time cannot be what holds the pickup back, which leaves the owner's death
    // as the reason.
    ASSERT_NE(second, nullptr);
    second->SetOwnerPlayerIndex(owner.GetPlayerID());
    second->InitializePhysics(Vector3D(), onOwner);
    second->SetNutCache(150);
    // No frame runs between placing the pickup and this line, so the owner cannot collect it while
    // still alive.
    owner.SetHealth(0.0f);
    const std::uint32_t dead = owner.GetBonusNuts();
    RunFrames(10);
    EXPECT_EQ(owner.GetBonusNuts(), dead);
}

} // namespace Kestrum::Test
