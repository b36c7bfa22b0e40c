/*
 * Drives the cart component directly, with no level or game loop: settings text goes in, then
 * rider counts, frame times, progress values or interactions, and the getters show the result. The
 * fixture opens a scene before a test and closes it afterwards, so the carts, players and other
 * objects of a test share one scene. The speed tests build a new cart for each case, because a
 * ramp carries over from one update to the next.
 */
#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/CaravanComponent.h"
#include "game/player/Player.h"
#include "tests/game/level/ScenePlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A cart on a scene of its own, offline, loaded from the keys given; players on objects of their own.
class CaravanComponentTest : public testing::Test, protected ScenePlayers {
protected:
    void SetUp() override { ASSERT_TRUE(OpenScene()); }
    void TearDown() override { CloseScene(); }

    // The keys are appended to a "[Cart]" section and loaded straight into a component already
    // attached to its object. A test may call this repeatedly: each call creates a further object
    // named "Cart" and returns the newest component.
    CaravanComponent& Make(const std::string& keys)
    {
        IniFile file;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this method
        // must return a reference.
        EXPECT_TRUE(file.ParseText(String(("[Cart]\nObjectType = Caravan\n" + keys).c_str()), String("test"), false));
        Object* const object = scene.CreateObject(String("Cart"));
        auto* const caravan = new (MemoryBudgets::Game) CaravanComponent();
        object->SetGameComponent(caravan);
        caravan->LoadSettings(*file.GetSection(String("Cart")));
        return *caravan;
    }
};

TEST_F(CaravanComponentTest, TravelDurationsBecomeSpeedsPerRiderCount)
{
    struct Case {
        const char* keys;
        float durations[4];
    };
    // A speed is the share of the path covered per second, so 120 s gives 1/120. With three
    // durations the fourth rider repeats the third's 60 s; a duration of 0 or an empty list gives
    // 1 s, and a fifth value is ignored.
    const Case cases[] = {
        {"TotalPathTravelDuration = 120, 90, 60\n", {120.0f, 90.0f, 60.0f, 60.0f}},
        {"", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"TotalPathTravelDuration = 30, 0\n", {30.0f, 1.0f, 1.0f, 1.0f}},
        {"TotalPathTravelDuration = 40, 30, 20, 10, 5\n", {40.0f, 30.0f, 20.0f, 10.0f}},
    };
    for (const Case& test : cases) {
        const CaravanComponent& caravan = Make(test.keys);
        for (std::uint32_t riders = 1; riders <= 4; ++riders)
            EXPECT_FLOAT_EQ(caravan.GetSpeed(riders), 1.0f / test.durations[riders - 1]) << test.keys << riders;
        EXPECT_FLOAT_EQ(caravan.GetTotalTime(), CaravanComponent::DefaultTotalTime);
    }
}

// The ramps as riders get on and off: each step is the rider count during a frame of that length, and the speed
// the frame ends with, as a share of the one-rider speed (120 s for one rider, 60 s for two).
TEST_F(CaravanComponentTest, RampsFollowRidersJoiningAndLeaving)
{
    struct Step {
        std::uint32_t riders;
        float seconds;
        float speedShare;
    };
    struct Case {
        const char* name;
        const char* keys;
        std::vector<Step> steps;
    };
    const std::string speeds = "TotalPathTravelDuration = 120, 60\n";
    // Shares follow ramp share times base speed. In the first case 1.0 s of a 2 s ramp gives 0.5;
    // a second rider doubles the base, so 1.5 s gives 0.75 * 2 = 1.5. The 0.1 s frame that starts
    // a ramp does not count towards it. In the second case 1 s of a 3 s slowdown leaves 2/3, and
    // the returning rider starts from the other third. In the last case three riders reach 2.0
    // because the third repeats the 60 s.
    const std::vector<Case> cases = {
        {"a second rider during the acceleration switches the base at once",
         "AccelerationDuration = 2\n",
         {{1, 0.1f, 0.0f}, {1, 1.0f, 0.5f}, {2, 0.5f, 1.5f}, {2, 0.5f, 2.0f}, {2, 1.0f, 2.0f}}},
        {"a rider back during the deceleration restarts from a third",
         "AccelerationDuration = 2\nDecelerationDuration = 3\n",
         {{1, 0.1f, 0.0f}, {1, 3.0f, 1.0f}, {0, 0.1f, 1.0f}, {0, 1.0f, 2.0f / 3.0f}, {1, 0.0f, 1.0f / 3.0f},
          {1, 2.0f / 3.0f, 2.0f / 3.0f}, {1, 2.0f / 3.0f, 1.0f}}},
        {"the last rider leaving half way up the ramp slows from half over 1.5 s",
         "AccelerationDuration = 2\nDecelerationDuration = 3\n",
         {{1, 0.1f, 0.0f}, {1, 1.0f, 0.5f}, {0, 0.0f, 0.5f}, {0, 0.75f, 0.25f}, {0, 0.75f, 0.0f},
          {0, 1.0f, 0.0f}}},
        {"without ramps the cart starts and stops at once",
         "",
         {{1, 0.1f, 1.0f}, {3, 0.1f, 2.0f}, {0, 0.1f, 0.0f}, {1, 0.1f, 1.0f}}},
    };
    for (const Case& test : cases) {
        CaravanComponent& caravan = Make(speeds + test.keys);
        const float one = caravan.GetSpeed(1);
        // The steps must run in order on one cart, since each expected share builds on the ramp
        // left by the step before.
        for (std::size_t index = 0; index < test.steps.size(); ++index) {
            const Step& step = test.steps[index];
            EXPECT_NEAR(caravan.UpdateSpeed(step.riders, step.seconds) / one, step.speedShare, 1e-4f)
                << test.name << ", step " << index;
        }
        // A timer that ran below zero counts as finished; only time still left on the ramp fails
        // here.
        EXPECT_NEAR(caravan.GetAccelerationTimer() > 0.0f ? caravan.GetAccelerationTimer() : 0.0f, 0.0f, 1e-4f)
            << test.name;
    }
}

TEST_F(CaravanComponentTest, ProgressIsClampedAndPlacesTheCartOnItsPath)
{
    CaravanComponent& caravan = Make("");
    NurbsCurve path;
    path.SetOrder(2);
    const float points[] = {0.0f, 0.0f, 0.0f, 1.0f, 1000.0f, 0.0f, 0.0f, 1.0f};
    path.SetControlPoints(points, 2);
    // Order 2 with two points needs four knots, and this vector makes the curve a straight line
    // between them. The cart's x is therefore 1000 times the progress, such as 250 at 0.25.
    const float knots[] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (std::int32_t index = 0; index < 4; ++index)
        path.SetKnot(index, knots[index]);
    ASSERT_TRUE(path.Build(Matrix4D::Identity, false));
    caravan.SetPath(&path);

    // NaN has its own case because every comparison with it is false, so a clamp built on
    // comparisons alone could let it through.
    const struct {
        float progress;
        float expected;
        float x;
    } cases[] = {{0.25f, 0.25f, 250.0f}, {1.5f, 1.0f, 1000.0f}, {-1.0f, 0.0f, 0.0f}, {NAN, 0.0f, 0.0f}};
    for (const auto& test : cases) {
        caravan.SetProgress(test.progress);
        EXPECT_FLOAT_EQ(caravan.GetProgress(), test.expected) << test.progress;
        EXPECT_NEAR(caravan.GetOwner()->GetPosition().x, test.x, 0.5f) << test.progress;
    }
    // The curve is a local of this test while the cart stays on the scene until TearDown, so the
    // cart gives up the path first.
    caravan.SetPath(nullptr);
}

// A level holds at most four players, so the four places fill up with them; anything else that interacts (an
// object that is no player) takes no place, and the interaction still counts as taken.
TEST_F(CaravanComponentTest, FourPlayersTakeTheFourPlacesAndNothingElseGetsOn)
{
    CaravanComponent& caravan = Make("PlayerAttachments = (PositionOffset=-60 0 60), (PositionOffset=-20 0 60), "
                                     "(PositionOffset=20 0 60), (PositionOffset=60 0 60)\n");
    EXPECT_FLOAT_EQ(caravan.GetPlace(3).positionOffset.x, 60.0f);
    std::vector<Player*> players;
    for (int index = 0; index < 4; ++index)
        players.push_back(&AddScenePlayer(scene, playerSettings, Vector3D(), true));
    // The crate tries once while the cart is empty and once when it is full, so neither a free nor
    // a taken place changes the outcome.
    Object* const crate = scene.CreateObject(String("Crate"));
    EXPECT_TRUE(caravan.OnPlayerInteract(crate->GetHandle()));
    EXPECT_EQ(caravan.CountRiders(), 0u);
    for (Player* const player : players)
        EXPECT_TRUE(caravan.OnPlayerInteract(player->GetOwner()->GetHandle()));
    // A rider pressing again keeps its place.
    EXPECT_TRUE(caravan.OnPlayerInteract(players[0]->GetOwner()->GetHandle()));
    EXPECT_TRUE(caravan.OnPlayerInteract(crate->GetHandle()));
    EXPECT_EQ(caravan.CountRiders(), 4u);
    // Places go in the order of interaction, so the first player's second press must not have
    // moved it or anyone else.
    for (std::uint32_t place = 0; place < 4; ++place)
        EXPECT_EQ(caravan.GetRider(place), players[place]->GetOwner()->GetHandle());

    // Stopped: the riders are let go and nobody gets on any more.
    caravan.OnCompleted();
    EXPECT_FALSE(caravan.IsActive());
    EXPECT_EQ(caravan.CountRiders(), 0u);
    EXPECT_FALSE(caravan.OnPlayerInteract(players[0]->GetOwner()->GetHandle()));
    EXPECT_EQ(caravan.CountRiders(), 0u);
}

TEST_F(CaravanComponentTest, PlayerAttachmentsOtherThanFourLeaveTheDefaultPlaces)
{
    // The list is taken whole or not at all: with three or five entries even the first place keeps
    // x 0 instead of 5.
    for (const char* keys : {"PlayerAttachments = (PositionOffset=5 0 0), (PositionOffset=6 0 0), (PositionOffset=7 0 0)\n",
                             "PlayerAttachments = (PositionOffset=5 0 0), (PositionOffset=6 0 0), (PositionOffset=7 0 0), "
                             "(PositionOffset=8 0 0), (PositionOffset=9 0 0)\n"}) {
        const CaravanComponent& caravan = Make(keys);
        for (std::uint32_t place = 0; place < 4; ++place)
            EXPECT_FLOAT_EQ(caravan.GetPlace(place).positionOffset.x, 0.0f) << keys;
    }
}

} // namespace
} // namespace Kestrum::Test
