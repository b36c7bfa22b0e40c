#include "core/math/Frustum.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/SessionInterface.h"
#include "game/characters/PlayerCharacter.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

// A player character whose id, revive countdown and feats the test sets and reads.
class QueriedPlayer final : public StandInPlayer {
public:
    using StandInPlayer::StandInPlayer;
    float GetReviveTimer() const override { return reviveTimer; }
    void CompletedPunchManyBullets() override { ++feats; }

    float reviveTimer = -1.0f;
    std::uint32_t feats = 0;
};

// One player of a case: where it stands (the centre of a 20 x 20 x 40 box), whether it is down and whether a
// team-mate is reviving it.
struct Standing {
    Vector3D position;
    bool dead = false;
    bool beingRevived = false;
};

// A camera at y -1000 looking along +y (its -z turned a quarter about x) with a 90 degree view.
Frustum CameraView()
{
    const Matrix4D camera = Matrix4D::CreateTranslation(0.0f, -1000.0f, 0.0f) * Matrix4D::CreateRotationX(1.5707964f);
    return Frustum::CreateFromViewProjection(
        Matrix4D::CreatePerspectiveFromFieldOfView(1.5707964f, 1.0f, 1.0f, 5000.0f), camera.Inverse());
}

class PlayerQueriesTest : public PhysicsWorldFixture {
protected:
    void TearDown() override
    {
        ClearPunchedBulletKills();
        GameServices::Set(nullptr);
        network.reset();
        session.reset();
        PhysicsWorldFixture::TearDown();
    }

    QueriedPlayer& AddPlayer(const Standing& standing)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(10.0f, 10.0f, 20.0f));
        object.SetMovementComponent(mover);
        mover->SetPosition(standing.position);
        object.SetPosition(standing.position);
        auto* const player = new (MemoryBudgets::Game) QueriedPlayer(static_cast<std::int32_t>(players.size()));
        object.SetGameComponent(player);
        player->SetMaxHealth(100.0f);
        player->SetHealth(standing.dead ? 0.0f : 100.0f);
        player->reviveTimer = standing.beingRevived ? 0.0f : -1.0f;
        players.push_back(player);
        return *player;
    }

    // A network session on this machine with the given number of local player users.
    void StartSession(const std::uint32_t localUsers)
    {
        session = std::make_unique<SessionInterface>();
        for (std::uint32_t user = 0; user < localUsers; ++user)
            session->SetLocalPlayerUser(user, true);
        network = std::make_unique<NetworkManager>();
        ASSERT_TRUE(network->Initialize());
        network->AttachSessionObject(session->GetNetworkObject());
        ASSERT_EQ(network->GetSession(), session.get());
    }

    std::int32_t IndexOf(const PlayerCharacter* const found) const
    {
        for (std::size_t index = 0; index < players.size(); ++index)
            if (players[index] == found)
                return static_cast<std::int32_t>(index);
        return found ? -2 : -1;
    }

    std::vector<QueriedPlayer*> players;
    std::unique_ptr<SessionInterface> session;
    std::unique_ptr<NetworkManager> network;
};

TEST_F(PlayerQueriesTest, ThePartyIsDownWhenEveryPlayerIsDeadAndNoneIsBeingRevived)
{
    struct Case {
        const char* name;
        std::vector<Standing> party;
        bool withSession;
        std::uint32_t localUsers;
        bool expected;
    };
    const Case cases[] = {
        {"no players", {}, false, 0, true},
        {"all dead", {{{}, true}, {{}, true}}, false, 0, true},
        {"one alive", {{{}, true}, {{}, false}}, false, 0, false},
        {"two dead, one being revived", {{{}, true}, {{}, true, true}}, false, 0, false},
        {"all dead with a local user", {{{}, true}, {{}, true}}, true, 1, true},
        {"all dead but no local user signed in", {{{}, true}, {{}, true}}, true, 0, false},
        {"nobody at all and no local user", {}, true, 0, false},
    };
    for (const Case& test : cases) {
        for (const Standing& standing : test.party)
            AddPlayer(standing);
        if (test.withSession)
            StartSession(test.localUsers);
        EXPECT_EQ(AreAllPlayersDown(), test.expected) << test.name;
        if (test.withSession) {
            network->DetachSessionObject(session->GetNetworkObject());
            network.reset();
            session.reset();
        }
        objects.clear();
        players.clear();
    }
}

// The camera stands at y -1000 looking along +y with a 90 degree view, so near the origin it sees x within
// about 1000 either way; it sees nothing behind y -1000.
TEST_F(PlayerQueriesTest, TheNearestLivingPlayerFollowsTheLimitTieAndFrustumRules)
{
    const Frustum frustum = CameraView();
    ASSERT_EQ(frustum.Intersects(Vector3D(0.0f, 0.0f, 0.0f)), Frustum::Inside);
    ASSERT_EQ(frustum.Intersects(Vector3D(0.0f, -1100.0f, 0.0f)), Frustum::Outside);
    ASSERT_EQ(frustum.Intersects(Vector3D(995.0f, 0.0f, 0.0f)), Frustum::Inside);
    ASSERT_EQ(frustum.Intersects(Vector3D(1005.0f, 0.0f, 0.0f)), Frustum::Outside);

    struct Case {
        const char* name;
        std::vector<Standing> party;
        Vector3D point;
        float radius;
        bool withFrustum;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"none", {}, {}, -1.0f, false, -1},
        {"nearest of three", {{{300, 0, 0}}, {{100, 0, 0}}, {{-200, 0, 0}}}, {}, -1.0f, false, 1},
        {"the dead are skipped", {{{300, 0, 0}}, {{100, 0, 0}, true}}, {}, -1.0f, false, 0},
        {"a revive does not bring the dead back", {{{100, 0, 0}, true, true}}, {}, -1.0f, false, -1},
        {"beyond the radius", {{{300, 0, 0}}}, {}, 299.0f, false, -1},
        {"on the radius", {{{300, 0, 0}}}, {}, 300.0f, false, 0},
        {"radius 0 away from the point", {{{0.5f, 0, 0}}}, {}, 0.0f, false, -1},
        {"radius 0 on the point", {{{0.5f, 0, 0}}, {{7, 8, 9}}}, {7, 8, 9}, 0.0f, false, 1},
        {"equal distances: the later wins", {{{100, 0, 0}}, {{-100, 0, 0}}, {{0, 100, 0}}}, {}, -1.0f, false, 2},
        {"equal distances in the radius", {{{0, 0, 50}}, {{0, 0, -50}}}, {}, 50.0f, false, 1},
        {"behind the camera, however near", {{{0, -1100, 0}}, {{0, 800, 0}}}, {0, -1100, 0}, -1.0f, true, 1},
        {"behind the camera and alone", {{{0, -1100, 0}}}, {0, -1100, 0}, -1.0f, true, -1},
        {"outside the view to the side", {{{1500, 0, 0}}, {{0, 0, 900}}}, {1500, 0, 0}, -1.0f, true, 1},
        // The box reaches 10 either side: a centre just outside the edge still has its box partly in view.
        {"a box partly in view counts", {{{1005, 0, 0}}}, {1005, 0, 0}, -1.0f, true, 0},
        {"a box wholly outside does not", {{{1025, 0, 0}}}, {1025, 0, 0}, -1.0f, true, -1},
        {"the frustum keeps the limit", {{{0, 0, 0}}, {{0, 0, 300}}}, {0, 0, 300}, 10.0f, true, 1},
    };
    for (const Case& test : cases) {
        for (const Standing& standing : test.party)
            AddPlayer(standing);
        EXPECT_EQ(IndexOf(FindNearestLivingPlayer(test.point, test.radius, test.withFrustum ? &frustum : nullptr)),
                  test.expected)
            << test.name;
        if (test.radius < 0.0f && !test.withFrustum) {
            EXPECT_EQ(IndexOf(FindNearestLivingPlayer(test.point)), test.expected) << test.name;
        }
        objects.clear();
        players.clear();
    }
}

// The box is the movement box placed by the object's whole transform: a player turned a quarter about y is
// 40 wide along x, enough to reach into the view.
TEST_F(PlayerQueriesTest, TheFrustumTestUsesTheObjectsTransform)
{
    const Frustum frustum = CameraView();
    QueriedPlayer& player = AddPlayer({{1025.0f, 0.0f, 0.0f}});
    EXPECT_EQ(FindNearestLivingPlayer(Vector3D(), -1.0f, &frustum), nullptr);
    player.GetOwner()->SetRotation(Quaternion::CreateFromRotationY(1.5707964f));
    EXPECT_EQ(FindNearestLivingPlayer(Vector3D(), -1.0f, &frustum), &player);
}

// One punched-back attack counts its kills for 30 seconds; the third completes the feat of the attack's player
// once, and a fourth kill by the same attack starts a new count.
TEST_F(PlayerQueriesTest, PunchedBulletKillsCompleteTheFeatOncePerCount)
{
    QueriedPlayer& puncher = AddPlayer({{}});
    QueriedPlayer& other = AddPlayer({{}});
    struct Kill {
        std::int32_t attack;
        QueriedPlayer* player;
        double seconds;
        std::uint32_t puncherFeats;
        std::uint32_t otherFeats;
    };
    const Kill kills[] = {
        {7, &puncher, 0.0, 0, 0},  {7, &other, 1.0, 0, 0},    {8, &other, 2.0, 0, 0},   {0, &other, 2.5, 0, 0},
        {7, &puncher, 3.0, 1, 0},  {7, &puncher, 4.0, 1, 0},  {7, &puncher, 5.0, 1, 0}, {8, &other, 40.0, 1, 0},
        {8, &other, 41.0, 1, 0},   {7, &puncher, 50.0, 1, 0}, {8, &other, 60.0, 1, 1},
    };
    for (const Kill& kill : kills) {
        CountPunchedBulletKill(kill.attack, kill.player, kill.seconds);
        EXPECT_EQ(puncher.feats, kill.puncherFeats) << kill.attack << " at " << kill.seconds;
        EXPECT_EQ(other.feats, kill.otherFeats) << kill.attack << " at " << kill.seconds;
    }
    CountPunchedBulletKill(9, nullptr, 61.0);
    EXPECT_EQ(puncher.feats + other.feats, 2u);
}

} // namespace
} // namespace Kestrum::Test
