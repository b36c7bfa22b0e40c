/*
 * Checks that the list of player characters mirrors the player list, and that a weapon held by a
 * player turns from its aim angle towards the cursor. MakePlayer puts a player with full health on
 * an object of the fixture's scene, and ExpectSameLists walks both lists in step after players are
 * created or destroyed. The first test drives these lists through creation, one removal and a full
 * clear; the second sets a player's input, runs a weapon frame and reads the firing angle.
 */
#include "game/characters/PlayerCharacter.h"
#include "render/draw/Camera.h"
#include "tests/game/WeaponTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

class PlayerCharacterTest : public WeaponTest {
protected:
    Player& MakePlayer(std::uint32_t slot, bool local)
    {
        Player* const player = Player::Create(slot, local);
        EXPECT_NE(player, nullptr) << slot;
        Object* const object = scenes->CreateObject(String(("Player" + std::to_string(slot)).c_str()));
        object->SetObjectType(ObjectType_Player);
        object->SetGameComponent(player);
        player->ApplySettings(PlayerSettings(), PlayerSetupContext());
        player->SetMaxHealth(100.0f);
        player->SetHealth(100.0f);
        return *player;
    }

    // The characters' list holds exactly the players, in the player list's order.
    static void ExpectSameLists()
    {
        // A failed ASSERT here leaves only this helper, so the calling test carries on with its
        // next line.
        ASSERT_EQ(PlayerCharacter::GetPlayerCharacterCount(), Player::GetPlayerCount());
        PlayerCharacter* const* character = PlayerCharacter::GetAllPlayerCharactersBegin();
        for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
            // Checked before the dereference below, so a characters' list that ends early is never
            // read past its end.
            ASSERT_NE(character, PlayerCharacter::GetAllPlayerCharactersEnd());
            EXPECT_EQ(*character, *player);
            EXPECT_EQ(PlayerCharacter::FindPlayerCharacterByID((*player)->GetPlayerID()), *player);
            ++character;
        }
        EXPECT_EQ(character, PlayerCharacter::GetAllPlayerCharactersEnd());
    }
};

TEST_F(PlayerCharacterTest, TheCharactersListFollowsThePlayersAsTheyComeAndGo)
{
    ExpectSameLists();
    Player& first = MakePlayer(0, true);
    Player& second = MakePlayer(1, false);
    Player& third = MakePlayer(2, true);
    ExpectSameLists();
    EXPECT_EQ(PlayerCharacter::GetPlayerCharacterCount(), 3u);
    EXPECT_NE(first.GetPlayerID(), third.GetPlayerID());

    // A player of a destroyed object leaves both lists; the order of the others stays.
    const std::int32_t gone = second.GetPlayerID();
    // The id is copied before this call because second refers to a destroyed player afterwards.
    Player::Destroy(&second);
    ExpectSameLists();
    EXPECT_EQ(PlayerCharacter::FindPlayerCharacterByID(gone), nullptr);
    EXPECT_EQ(*PlayerCharacter::GetAllPlayerCharactersBegin(), &first);

    // The interface answers as the player does.
    const PlayerCharacter& character = third;
    // The slot is the one given at creation: it stays 2 although the removal has moved this player
    // to second place in the list.
    EXPECT_EQ(character.GetSessionSlot(), 2u);
    EXPECT_EQ(character.GetPlayerID(), third.GetPlayerID());
    third.SetOwnerPeer(Net::NetworkGuid{77});
    EXPECT_EQ(character.GetOwnerMachineGUID(), third.GetOwnerMachineGUID());
    EXPECT_EQ(character.GetOwnerMachineGUID(), Net::NetworkGuid{77});

    first.GetOwner()->SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
    third.GetOwner()->SetPosition(Vector3D(30000.0f, 0.0f, 0.0f));
    // The limit itself counts: 7000 from the first player is within, 7000.5 is not, and the third
    // player is then still 22999.5 away. The last point is near the third player alone, so the
    // search must go beyond the first entry.
    EXPECT_TRUE(PlayerCharacter::IsAnyPlayerCharacterWithin7000(Vector3D(7000.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(PlayerCharacter::IsAnyPlayerCharacterWithin7000(Vector3D(7000.5f, 0.0f, 0.0f)));
    EXPECT_TRUE(PlayerCharacter::IsAnyPlayerCharacterWithin7000(Vector3D(30000.0f, 0.0f, 6999.0f)));
    EXPECT_EQ(Player::IsAnyPlayerWithin7000(Vector3D(7000.5f, 0.0f, 0.0f)), false);

    Player::DestroyAll();
    ExpectSameLists();
    EXPECT_EQ(PlayerCharacter::GetAllPlayerCharactersBegin(), PlayerCharacter::GetAllPlayerCharactersEnd());
}

// Without a render device the camera puts every point at the screen's origin, so the cursor alone gives the
// direction: (1, -1) is up and to the right, a quarter turn's half.
TEST_F(PlayerCharacterTest, AWeaponAimsAlongItsPlayersCursorByTheAimBlend)
{
    const Camera camera;
    // The world keeps the address of this local camera, so the camera has to outlive the weapon
    // frames below.
    world.camera = &camera;
    Player& player = MakePlayer(0, true);
    Weapon& held = Make("rifle", &player);
    Weapon& robots = Make("rifle");

    struct Case {
        float blend;
        float expected;
    };
    // With the aim at 0 and the cursor at Pi / 4, the blend is the share of the way to the cursor:
    // 0.5 gives Pi / 8.
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, Pi / 8.0f}, {1.0f, Pi / 4.0f}};
    for (const Case& test : cases) {
        PlayerInput& input = player.GetInputForUpdate();
        input.m_vCursorPosition = Vector3D(1.0f, -1.0f, 0.0f);
        input.m_fAimBlend = test.blend;
        held.SetAimAngle(0.0f);
        Frame(held);
        EXPECT_NEAR(held.GetFiringAngle(), test.expected, 1e-5f) << test.blend;

        // A holder that is no player fires along its aim.
        robots.SetAimAngle(0.25f);
        // The expected angle is 0.25 at each blend, so the player's cursor input must not reach a
        // weapon held by someone else.
        Frame(robots);
        EXPECT_NEAR(robots.GetFiringAngle(), 0.25f, 1e-6f) << test.blend;
    }
}

} // namespace
} // namespace Kestrum::Test
