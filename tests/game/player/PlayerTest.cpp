/*
 * Checks the static list of players and the rules a player applies to its own state. Create puts a
 * player into a slot chosen by the caller, ApplySettings then gives it an index, and Destroy,
 * DestroyAll or the end of its object takes it out again. Slot and index are separate numbers:
 * they agree in the plain cases and differ once a session says which users are local. The later
 * tests cover distances, settings, damage and the campfire flags.
 */
#include "core/objects/Object.h"
#include "engine/SessionInterface.h"
#include "game/player/Player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

class PlayerListTest : public testing::Test {
protected:
    // Several tests leave players alive, and the static list would carry them into the next test.
    void TearDown() override { Player::DestroyAll(); }
};

TEST_F(PlayerListTest, TheIndexChoiceNeverLeavesTheFourSlots)
{
    struct Case {
        std::int32_t wanted;
        bool taken[Player::MaxPlayers];
        std::int32_t chosen;
    };
    // A wanted index that is free is kept; one that is taken or out of range gives way to the
    // first free slot, so 5 with 0 and 2 taken becomes 1. With all four taken the result is 3,
    // which still lies inside the array.
    const Case cases[] = {
        {0, {false, false, false, false}, 0}, {2, {true, false, false, false}, 2},
        {1, {true, true, false, false}, 2},   {5, {true, false, true, false}, 1},
        {-1, {false, false, false, false}, 0}, {4, {true, true, true, false}, 3},
        {2, {true, true, true, true}, 3},     {7, {true, true, true, true}, 3},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Player::ChoosePlayerIndex(test.wanted, test.taken), test.chosen) << test.wanted;
}

TEST_F(PlayerListTest, AFifthPlayerIsRefusedWithAMessageAndIndexesStayDistinct)
{
    const PlayerSettings settings;
    for (std::uint32_t slot = 0; slot < Player::MaxPlayers; ++slot) {
        Player* const player = Player::Create(slot, true);
        ASSERT_NE(player, nullptr);
        player->ApplySettings(settings, PlayerSetupContext());
        EXPECT_EQ(player->GetPlayerID(), static_cast<std::int32_t>(slot));
    }
    testing::internal::CaptureStderr();
    // Two refusals: slot 4 lies past the last one, and slot 1 is already held. Neither may change
    // the count of 4 checked below.
    EXPECT_EQ(Player::Create(4, true), nullptr);
    EXPECT_EQ(Player::Create(1, true), nullptr);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("at most 4 players"), std::string::npos) << messages;
    EXPECT_EQ(Player::GetPlayerCount(), 4u);

    // A player set up again while the others hold 0, 1 and 3 keeps an index of its own.
    Player::Destroy(Player::FindBySlot(2));
    Player* const again = Player::Create(2, false);
    ASSERT_NE(again, nullptr);
    again->ApplySettings(settings, PlayerSetupContext());
    EXPECT_EQ(again->GetPlayerID(), 2);
    EXPECT_EQ(Player::FindPlayerByID(2), again);
    // The new player was created as a remote one, which is enough to turn the answer to false.
    EXPECT_FALSE(Player::AreAllPlayersLocal());
}

// Local players count the local users before them; a remote player comes after this machine's local users.
TEST_F(PlayerListTest, RemotePlayersTakeIndexesAfterTheLocalOnes)
{
    // Slots 1 and 3 are local users; user 0 is known but not local, so it must not be counted
    // ahead of them.
    SessionInterface session;
    session.SetLocalPlayerUser(1, true);
    session.SetLocalPlayerUser(3, true);
    session.SetKnownUser(0, true);
    PlayerSetupContext context;
    context.session = &session;
    const PlayerSettings settings;
    Player* const first = Player::Create(1, true);
    Player* const second = Player::Create(3, true);
    Player* const remote = Player::Create(0, false);
    ASSERT_TRUE(first && second && remote);
    first->ApplySettings(settings, context);
    second->ApplySettings(settings, context);
    remote->ApplySettings(settings, context);
    // No local user comes before slot 1, so it gets index 0; slot 3 has one before it and gets 1.
    // The remote player has slot 0, yet must come after both, at 2 or higher.
    EXPECT_EQ(first->GetPlayerID(), 0);
    EXPECT_EQ(second->GetPlayerID(), 1);
    EXPECT_GE(remote->GetPlayerID(), 2);
}

TEST_F(PlayerListTest, PlayersCreatedAndDestroyedLeaveNothingBehind)
{
    // An empty list counts as all local.
    EXPECT_TRUE(Player::AreAllPlayersLocal());
    Player* const loose = Player::Create(0, true);
    ASSERT_NE(loose, nullptr);
    loose->ApplySettings(PlayerSettings(), PlayerSetupContext());
    ASSERT_NE(loose->GetMovementStateManager(), nullptr);
    EXPECT_EQ(loose->GetMovementStateManager()->GetState(), MovementState::Normal);
    Player::Destroy(loose);
    EXPECT_EQ(Player::GetPlayerCount(), 0u);
    EXPECT_EQ(Player::FindBySlot(0), nullptr);
    EXPECT_EQ(Player::FindPlayerByID(0), nullptr);
    EXPECT_EQ(Player::GetAllPlayersBegin(), Player::GetAllPlayersEnd());

    // A player on an object leaves the list when the object goes.
    {
        // The inner scope ends the object's life without a call to Destroy, so the checks after it
        // show that the object alone takes its player off the list.
        Object object(true);
        Player* const player = Player::Create(1, true);
        ASSERT_NE(player, nullptr);
        object.SetGameComponent(player);
        EXPECT_EQ(player->GetOwner(), &object);
        EXPECT_EQ(Player::GetPlayerCount(), 1u);
    }
    EXPECT_EQ(Player::GetPlayerCount(), 0u);
    EXPECT_EQ(Player::FindBySlot(1), nullptr);
}

TEST_F(PlayerListTest, DistanceTestsCountPlayersWithObjects)
{
    Object near(true);
    Object far(true);
    Player* const local = Player::Create(0, true);
    Player* const remote = Player::Create(1, false);
    // Has no object and so no position; the distance tests must pass over it.
    Player* const loose = Player::Create(2, true);
    ASSERT_TRUE(local && remote && loose);
    near.SetGameComponent(local);
    far.SetGameComponent(remote);
    near.SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
    far.SetPosition(Vector3D(20000.0f, 0.0f, 0.0f));

    // The limit itself is inside: 7000 counts, 7000.5 does not. Remote players count here, as the
    // third point is 6999 from the far one.
    EXPECT_TRUE(Player::IsAnyPlayerWithin7000(Vector3D(7000.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(Player::IsAnyPlayerWithin7000(Vector3D(7000.5f, 0.0f, 0.0f)));
    EXPECT_TRUE(Player::IsAnyPlayerWithin7000(Vector3D(20000.0f, 6999.0f, 0.0f)));
    // Only local players count for a shake; the remote one stands right at the point.
    EXPECT_TRUE(Player::IsAnyLocalPlayerCloserThan(Vector3D(0.0f, 0.0f, 999.0f), 1000.0f));
    // Here the limit is outside: 999 is closer than 1000, but 1000 is not.
    EXPECT_FALSE(Player::IsAnyLocalPlayerCloserThan(Vector3D(0.0f, 0.0f, 1000.0f), 1000.0f));
    EXPECT_FALSE(Player::IsAnyLocalPlayerCloserThan(Vector3D(20000.0f, 0.0f, 0.0f), 1000.0f));
    Player::Destroy(loose);
    Player::Destroy(remote);
    Player::Destroy(local);
}

TEST_F(PlayerListTest, SettingsGiveHealthAbilitiesAndTheJumpApexSpeed)
{
    PlayerSettings settings;
    settings.health = 150.0f;
    settings.jumpApexDistanceThreshold = 10.0f;
    settings.meleeEnergyMax = 80.0f;
    settings.minJumpableWallAngleDegrees = 60.0f;
    settings.healthPackMaxInventory = 2;
    Player* const player = Player::Create(0, true);
    ASSERT_NE(player, nullptr);
    PlayerSetupContext context;
    context.sceneGravityZ = -500.0f;
    player->ApplySettings(settings, context);
    EXPECT_EQ(player->GetMaxHealth(), 150.0f);
    EXPECT_EQ(player->GetHealth(), 150.0f);
    // The speed that gravity takes away over the threshold distance: sqrt(2 * 500 * 10) = 100.
    EXPECT_FLOAT_EQ(player->GetJumpApexSpeed(), 100.0f);
    EXPECT_EQ(player->GetMeleeEnergy(), 80.0f);
    // The 60 degrees are stored as their cosine, 0.5.
    EXPECT_NEAR(player->GetMinWallJumpCosine(), 0.5f, 1e-6f);
    // Bit 0x8 is the wall jump: it is gone below, once wallJumpEnabled is false.
    EXPECT_EQ(player->GetAbilityFlags(), 0x8u);
    EXPECT_EQ(player->GetHealthPacks(), 2) << "the capacity: no items, the settings' inventory";
    EXPECT_EQ(player->CountBoundSounds(), 0u);

    // A threshold of the wrong sign gives no apex speed rather than a NaN; the wall jump can be off.
    settings.jumpApexDistanceThreshold = -10.0f;
    settings.wallJumpEnabled = false;
    player->ApplySettings(settings, context);
    // With -10 the value under the root would be -10000, so the speed is set to 0.
    EXPECT_EQ(player->GetJumpApexSpeed(), 0.0f);
    EXPECT_EQ(player->GetAbilityFlags(), 0u);
}

TEST_F(PlayerListTest, OnlyTheHostTakesDamageAndHealthStaysInRange)
{
    Player* const player = Player::Create(0, true);
    ASSERT_NE(player, nullptr);
    // The maximum is set first because SetHealth cuts its value to it: 250 becomes 100.
    player->SetMaxHealth(100.0f);
    player->SetHealth(250.0f);
    EXPECT_EQ(player->GetHealth(), 100.0f);
    // The result is the health really lost, not the damage asked for: 30 of 100 here, and later 70
    // when 500 hits a player with 70 left.
    EXPECT_EQ(player->TakeDamage(30.0f), 30.0f);
    EXPECT_EQ(player->TakeDamage(-5.0f), 0.0f);
    // A NaN compares false with every number, so a plain test for damage <= 0 would let it through
    // and turn the health into a NaN.
    EXPECT_EQ(player->TakeDamage(std::nanf("")), 0.0f);
    EXPECT_EQ(player->GetHealth(), 70.0f);
    EXPECT_EQ(player->TakeDamage(500.0f), 70.0f);
    EXPECT_TRUE(player->IsDead());
}

TEST_F(PlayerListTest, CampfireFlagsTrackControlAndTakeovers)
{
    Player* const player = Player::Create(0, true);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->BeginCampfireControl());
    EXPECT_TRUE(player->BeginInputTakeover());
    EXPECT_TRUE(player->IsInputTakenByCampfire());
    // Control and input alone are not a full takeover; the position has to be taken too.
    EXPECT_FALSE(player->IsFullyTakenByCampfire());
    EXPECT_TRUE(player->BeginPositionTakeover());
    EXPECT_TRUE(player->IsFullyTakenByCampfire());
    EXPECT_EQ(player->GetNetCampfireMomentFlags(), 0x7u);
    player->EndInputTakeover();
    player->EndCampfireControl();
    // Each End call clears its own bit, so the position stays taken until it is ended itself.
    EXPECT_EQ(player->GetCampfireFlags(), Player::CampfirePositionTaken);
    EXPECT_EQ(player->GetNetCampfireMomentFlags(), Player::CampfirePositionTaken);

    // While a moment has the input, the player's own record is cleared each frame.
    PlayerInput& input = const_cast<PlayerInput&>(player->GetInput());
    input.m_fMoveX = 1.0f;
    player->BeginInputTakeover();
    // There is no input source here, so the move of 1.0 written above can only become 0 through
    // the takeover's clearing.
    player->UpdateInput(nullptr);
    EXPECT_EQ(player->GetInput().m_fMoveX, 0.0f);
}

} // namespace
} // namespace Kestrum::Test
