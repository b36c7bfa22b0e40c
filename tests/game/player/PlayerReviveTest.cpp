/*
 * Tests reviving without a network: players are placed on a line, some of them downed, and the
 * revive step is driven by hand with chosen button states and time steps. A revive links two
 * players, each with its own timer, so a test has to step both for the revive to finish. The
 * player list is shared by all tests and slots are given by its count, which is why it is emptied
 * between cases as well as at the end.
 */
#include "core/objects/Object.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "tests/world/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Local players of an offline game (the host) standing on the x axis of a physics scene.
class PlayerReviveTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because AddPlayer needs its scene to build the movement
        // components.
        PhysicsWorldFixture::SetUp();
        settings.reviveInitiateDistance = 100.0f;
        // The reviver's time is shorter than the revivee's, so there is a stretch in which the
        // reviver is free and the other is still down.
        settings.reviverDuration = 1.0f;
        settings.reviveeDuration = 1.5f;
        settings.reviveHealthRecover = 0.5f;
        settings.health = 100.0f;
    }
    void TearDown() override
    {
        // Players are removed before the base fixture takes down the scene their movement
        // components were built on.
        Player::DestroyAll();
        PhysicsWorldFixture::TearDown();
    }

    // The settings are applied on creation, so a test that changes them does so before adding its
    // players. The slot is the current player count, which makes the first player after DestroyAll
    // slot 0.
    Player& AddPlayer(float x, bool down = false)
    {
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        player->ApplySettings(settings, PlayerSetupContext());
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(25.0f, 25.0f, 90.0f));
        object.SetMovementComponent(mover);
        mover->SetPositionFromBase(Vector3D(x, 0.0f, 0.0f));
        // Reports level ground under the player, so no floor has to be built in the scene.
        player->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
        if (down) {
            // Died follows a health of 0, the same order used when a standing player is downed in
            // the middle of a test.
            player->SetHealth(0.0f);
            player->Died();
        }
        return *player;
    }
    // One update's revive step with the interact button as given, after one as before.
    static void Press(Player& player, bool now, bool before, float dt = 0.1f)
    {
        // The pair of states tells the step what the button did: (true, false) is a new press,
        // (true, true) a held button and (false, true) a release.
        player.GetInputForUpdate().m_bInteract = now;
        player.GetInputForUpdate().m_bInteractPrev = before;
        player.UpdateRevive(dt);
    }

    PlayerSettings settings;
};

TEST_F(PlayerReviveTest, TheNearestDownedTeamMateInRangeIsRevivedWhenBothTimersRun)
{
    struct Case {
        const char* name;
        std::vector<float> downedAt;
        // Index into downedAt; -1 for none.
        int expected;
    };
    // The range includes its limit, so 100 counts and 101 does not. On a tie the later player
    // wins, which means that the search replaces its choice on an equal distance too.
    const std::vector<Case> cases = {
        {"in range", {80.0f}, 0},
        {"at the range", {100.0f}, 0},
        {"out of range", {101.0f}, -1},
        {"the nearer of two", {-90.0f, 60.0f}, 1},
        {"equal distances: the later in the list", {-50.0f, 50.0f}, 1},
    };
    for (const Case& test : cases) {
        Player::DestroyAll();
        Player& reviver = AddPlayer(0.0f);
        std::vector<Player*> downed;
        for (const float x : test.downedAt)
            downed.push_back(&AddPlayer(x, true));
        for (Player* const player : downed) {
            EXPECT_EQ(player->GetCollisionGroup(), 16u) << test.name;
            EXPECT_EQ(player->GetMovementState(), MovementStateType::Incapacitated) << test.name;
            player->UpdateReviveRange();
            EXPECT_EQ(player->IsTeamMateInReviveRange(), std::abs(player->GetPosition().x) <= 100.0f) << test.name;
        }
        // A step of zero time starts the revive without using any of it, so the timers can be
        // compared with their full 1.0 and 1.5 below.
        Press(reviver, true, false, 0.0f);
        for (std::size_t index = 0; index < downed.size(); ++index) {
            const bool chosen = static_cast<int>(index) == test.expected;
            EXPECT_EQ(downed[index]->IsReviving(), chosen) << test.name << " " << index;
        }
        if (test.expected < 0) {
            EXPECT_FALSE(reviver.IsReviving()) << test.name;
            continue;
        }
        Player& revivee = *downed[static_cast<std::size_t>(test.expected)];
        EXPECT_EQ(reviver.GetRevivePartner(), &revivee) << test.name;
        EXPECT_FLOAT_EQ(reviver.GetReviveTimer(), 1.0f) << test.name;
        EXPECT_FLOAT_EQ(revivee.GetReviveTimer(), 1.5f) << test.name;
        // A completion asked for while the host's own timer still runs changes nothing.
        reviver.CompletedRevive();
        EXPECT_TRUE(reviver.IsReviving()) << test.name;
        EXPECT_EQ(reviver.GetRevives(), 0u) << test.name;
        // The held button keeps both timers running; the reviver stands free first, the revivee rises later.
        for (int frame = 0; frame < 11; ++frame) {
            Press(reviver, true, true);
            revivee.UpdateRevive(0.1f);
        }
        EXPECT_FALSE(reviver.IsReviving()) << test.name;
        EXPECT_EQ(reviver.GetRevives(), 1u) << test.name;
        EXPECT_TRUE(revivee.IsDead()) << test.name;
        for (int frame = 0; frame < 5; ++frame)
            revivee.UpdateRevive(0.1f);
        EXPECT_FALSE(revivee.IsDead()) << test.name;
        // Half of the full health of 100, from the recovery share of 0.5.
        EXPECT_FLOAT_EQ(revivee.GetHealth(), 50.0f) << test.name;
        EXPECT_EQ(revivee.GetCollisionGroup(), 5u) << test.name;
        EXPECT_EQ(revivee.GetMovementState(), MovementStateType::Normal) << test.name;
    }
}

TEST_F(PlayerReviveTest, ReleasingTheButtonCancelsBothSidesOnlyWhenItMustBeHeld)
{
    for (const bool mustHold : {true, false}) {
        settings.reviverMustHoldButton = mustHold;
        Player::DestroyAll();
        Player& reviver = AddPlayer(0.0f);
        Player& revivee = AddPlayer(50.0f, true);
        Press(reviver, true, false, 0.0f);
        ASSERT_TRUE(reviver.IsReviving());
        // With the hold rule on, the release ends the revive for both players; with it off, both
        // stay in the revive.
        Press(reviver, false, true);
        EXPECT_EQ(reviver.IsReviving(), !mustHold) << mustHold;
        EXPECT_EQ(revivee.IsReviving(), !mustHold) << mustHold;
        EXPECT_EQ(reviver.GetCollisionGroup(), 5u);
    }

    // A reviver that goes down during the revive stops the revivee's timer.
    Player::DestroyAll();
    Player& reviver = AddPlayer(0.0f);
    Player& revivee = AddPlayer(50.0f, true);
    Press(reviver, true, false, 0.0f);
    // Going down must also release the partner, who returns to waiting and can be revived by
    // someone else.
    reviver.SetHealth(0.0f);
    reviver.Died();
    EXPECT_FALSE(revivee.IsReviving());
    EXPECT_TRUE(revivee.IsWaitingForRevive());
    EXPECT_EQ(reviver.GetDeaths(), 1u);
    // A downed player cannot start a revive of its own.
    Press(reviver, false, false);
    Press(reviver, true, false);
    EXPECT_FALSE(reviver.IsReviving());
    // Asks for the revive without the button, to show that being down is checked here as well.
    reviver.InitiateRevive();
    EXPECT_FALSE(revivee.IsReviving()) << "the host judges by its own copy";
}

TEST_F(PlayerReviveTest, ARevivedPlayerRespawningNearTheTeamJoinsALivingLocalTeamMate)
{
    AddPlayer(-400.0f, true);
    Player& alive = AddPlayer(300.0f);
    Player& downed = *Player::GetPlayer(0);
    downed.SetRespawnNearTeam(true);
    // Calls the end of a revive directly, with no timers. The downed player starts 700 units away,
    // so ending up at 300 can only come from being moved to the living team mate.
    downed.Revived(true);
    EXPECT_NEAR(downed.GetPosition().x, alive.GetPosition().x, 0.01f);
    EXPECT_FALSE(downed.IsDead());
}

} // namespace
} // namespace Kestrum::Test
