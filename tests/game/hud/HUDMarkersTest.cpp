/*
 * Checks where the HUD puts its arrows and robot health bars, and when it shows, hides or removes
 * them. Arrow placement is tested first as plain arithmetic, then through clips that the tests
 * copy from templates. For the bars, a test puts robots into a scene, registers them by object
 * handle and calls UpdateRobotHealthBars once for each simulated frame. The bars wait in a queue
 * served four at a time, so the number of calls decides which clips are current.
 */
#include "game/characters/Character.h"
#include "tests/game/hud/HUDModeMovieSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Arrows sit on the viewport's edge 40 pixels in, along the direction from its centre (y up on screen); straight
// along an axis too, where the slope is zero or infinite, and never at a position that is not a number.
TEST(HUDArrowPlacementTest, ArrowsSitOnTheEdgeFortyPixelsIn)
{
    struct Case {
        const char* what;
        float x;
        float y;
        double expectedX;
        double expectedY;
        double rotation;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The centre is (640, 360), and 40 pixels in from the edges leaves 600 to each side and 320 up
    // or down. A slope of 0.25 meets the right edge first, at 360 - 600 * 0.25 = 210. The steep
    // case meets the top, at 640 + 320 * 0.25 = 720. Rotation is in degrees and grows clockwise on
    // screen, so up is -90.
    const Case cases[] = {
        {"right", 1.0f, 0.0f, 1240.0, 360.0, 0.0},
        {"left", -1.0f, 0.0f, 40.0, 360.0, 180.0},
        {"up", 0.0f, 1.0f, 640.0, 40.0, -90.0},
        {"down", 0.0f, -1.0f, 640.0, 680.0, 90.0},
        {"no direction points right", 0.0f, 0.0f, 1240.0, 360.0, 0.0},
        {"not a number points right", nan, nan, 1240.0, 360.0, 0.0},
        {"shallow, right edge", 1.0f, 0.25f, 1240.0, 210.0, -14.036},
        {"steep, top edge", 0.25f, 1.0f, 720.0, 40.0, -75.964},
        {"diagonal down-left, bottom edge", -1.0f, -1.0f, 320.0, 680.0, 135.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HUDMovie::ArrowPlacement placed =
            HUDMovie::GetArrowPlacement(HUDMovie::Viewport{1280.0, 720.0, 0.0, 0.0}, c.x, c.y);
        EXPECT_NEAR(placed.x, c.expectedX, 1e-6);
        EXPECT_NEAR(placed.y, c.expectedY, 1e-6);
        EXPECT_NEAR(placed.rotation, c.rotation, 1e-3);
    }
    // The viewport's corner moves every arrow with it.
    const HUDMovie::ArrowPlacement moved =
        HUDMovie::GetArrowPlacement(HUDMovie::Viewport{1280.0, 720.0, 100.0, 50.0}, 0.0f, -1.0f);
    // The plain downward arrow at (640, 680), shifted by the corner (100, 50).
    EXPECT_DOUBLE_EQ(moved.x, 740.0);
    EXPECT_DOUBLE_EQ(moved.y, 730.0);
}

// Adds arrow clips and robots to the mode movie fixture. Robots are kept in the order they were
// made, which is also the order in which the tests queue their bars.
class HUDMarkersTest : public HUDModeMovieTest {
protected:
    // Copies one clip of each kind for the slot, named by kind letter and slot, such as arrO1.
    // Tests call it before ShowArrow so that there are clips to move.
    void MakeArrows(const std::uint32_t slot)
    {
        for (const char* kind : {"O", "C", "D"}) {
            const std::string name = std::string("arr") + kind + std::to_string(slot);
            ASSERT_TRUE(HUDMovie::DuplicateClip(root, std::string("arr") + kind + "Template", name).IsDisplayObject());
        }
    }

    // A robot on the scene at the point with full health 100.
    Character& AddRobot(const Vector3D& position, const bool elite = false)
    {
        Object* const object = scene.CreateObject(String(("Robot_" + std::to_string(m_robots.size())).c_str()));
        auto* const character = new (MemoryBudgets::Game) Character();
        object->SetGameComponent(character);
        object->SetPosition(position);
        character->SetMaxHealth(100.0f);
        character->SetHealth(100.0f);
        character->SetElite(elite);
        // A plain pointer for lookup by index; it must not be used once the robot's object has
        // been destroyed.
        m_robots.push_back(character);
        return *character;
    }
    std::string BarName(const Character& robot) const
    {
        // Must match the name the HUD gives the bar's clip. It is built from the owner's handle,
        // so the owner has to be alive when this is called.
        return "hpbar" + std::to_string(robot.GetOwner()->GetHandle().GetValue());
    }
    double BarFrame(const Character& robot) const
    {
        return HUDMovie::GetNumber(HUDMovie::Child(HUDMovie::Child(root, BarName(robot)), "bar"), "_currentframe");
    }

    std::vector<Character*> m_robots;
};

TEST_F(HUDMarkersTest, ShowingOneKindHidesTheOthersAndHidingHidesAll)
{
    MakeArrows(1);
    // The arguments are slot, kind, direction and opacity. Kind 0 is the O clip and 2 the D clip,
    // and an opacity of 0.5 becomes an _alpha of 50.
    hud->ShowArrow(1, 0, 1.0f, 0.0f, 0.5f);
    EXPECT_TRUE(VisibleAt("arrO1"));
    EXPECT_DOUBLE_EQ(NumberAt("arrO1", "_x"), 1240.0);
    EXPECT_DOUBLE_EQ(NumberAt("arrO1", "_y"), 360.0);
    EXPECT_DOUBLE_EQ(NumberAt("arrO1", "_alpha"), 50.0);
    EXPECT_DOUBLE_EQ(NumberAt("arrO1.color", "_currentframe"), 1.0) << "the slot's colour, blue";

    // Showing another kind on the same slot must also take away the arrow that was there.
    hud->ShowArrow(1, 2, 0.0f, -1.0f, 1.0f);
    EXPECT_FALSE(VisibleAt("arrO1"));
    EXPECT_TRUE(VisibleAt("arrD1"));
    EXPECT_DOUBLE_EQ(NumberAt("arrD1", "_y"), 680.0);
    EXPECT_TRUE(hud->IsArrowShown(1, 2));
    EXPECT_FALSE(hud->IsArrowShown(1, 0));

    hud->HideArrows(1);
    EXPECT_FALSE(VisibleAt("arrD1"));
    EXPECT_FALSE(hud->IsArrowShown(1, 2));
    // A slot or kind out of range is refused.
    hud->ShowArrow(4, 0, 1.0f, 0.0f, 1.0f);
    // Slots run from 0 to 3 and kinds from 0 to 2, so both calls lie one past the end. Everything
    // was hidden just before, so any visible arrow would come from them.
    hud->ShowArrow(1, 3, 1.0f, 0.0f, 1.0f);
    EXPECT_FALSE(VisibleAt("arrO1") || VisibleAt("arrC1") || VisibleAt("arrD1"));
}

TEST_F(HUDMarkersTest, ObjectiveArrowsAreGreyOnePerDirectionAndTheRestHidden)
{
    // Ten clips for two directions, so the eight without a direction can be seen to stay hidden.
    for (int index = 0; index < 10; ++index)
        HUDMovie::DuplicateClip(root, "arrOTemplate", "oarr_" + std::to_string(index));
    Vector<Vector2D, MemoryBudgets::Game> directions;
    // Left and then up: the order of the directions picks the clip, so oarr_0 lands at x 40 and
    // oarr_1 at y 40.
    directions.PushBack(Vector2D(-1.0f, 0.0f));
    directions.PushBack(Vector2D(0.0f, 1.0f));
    hud->SetObjectiveArrows(directions);
    EXPECT_TRUE(VisibleAt("oarr_0"));
    EXPECT_TRUE(VisibleAt("oarr_1"));
    EXPECT_DOUBLE_EQ(NumberAt("oarr_0", "_x"), 40.0);
    EXPECT_DOUBLE_EQ(NumberAt("oarr_1", "_y"), 40.0);
    EXPECT_DOUBLE_EQ(NumberAt("oarr_0.color", "_currentframe"), 5.0) << "gray";
    for (int index = 2; index < 10; ++index)
        EXPECT_FALSE(VisibleAt(("oarr_" + std::to_string(index)).c_str())) << index;

    // An empty list must hide the two arrows still showing from the call before.
    hud->SetObjectiveArrows(Vector<Vector2D, MemoryBudgets::Game>());
    for (int index = 0; index < 10; ++index)
        EXPECT_FALSE(VisibleAt(("oarr_" + std::to_string(index)).c_str())) << index;
}

// Six bars: the first frame brings bars 1 to 4 up to date, the second 5, 6, 1 and 2.
TEST_F(HUDMarkersTest, RobotBarsAreUpdatedFourAFrameInTurn)
{
    for (int index = 0; index < 6; ++index)
        AddRobot(Vector3D(-300.0f + 100.0f * static_cast<float>(index), 0.0f, -10.0f), index == 5);
    for (Character* robot : m_robots)
        hud->AddRobotHealthBar(robot->GetOwner()->GetHandle(), Vector3D(0.0f, 50.0f, 0.0f), Vector2D(1.5f, 1.0f));
    // Robot 0 again with a different offset and scale; both the count and the first scale must
    // survive.
    hud->AddRobotHealthBar(m_robots[0]->GetOwner()->GetHandle(), Vector3D(), Vector2D(9.0f, 9.0f));
    EXPECT_EQ(hud->GetRobotHealthBarCount(), 6u) << "a queued robot is not queued again";

    // Changed before any update, so the first four bars are made at 50 of 100, which is frame 51.
    for (Character* robot : m_robots)
        robot->SetHealth(50.0f);
    hud->UpdateRobotHealthBars();
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(HUDMovie::Has(root, BarName(*m_robots[index])), index < 4);
    }
    EXPECT_DOUBLE_EQ(BarFrame(*m_robots[0]), 51.0);
    const FlashValue first = HUDMovie::Child(root, BarName(*m_robots[0]));
    EXPECT_DOUBLE_EQ(HUDMovie::GetNumber(first, "_xscale"), 150.0) << "the first call's scale stays";
    EXPECT_TRUE(HUDMovie::IsVisible(first));
    // Over the robot's point raised by the offset: 1280 x 720 pixels show 1280 x 720 units around the origin.
    EXPECT_NEAR(HUDMovie::GetNumber(first, "_x"), 340.0, 0.5);
    // Robot 0 stands at x -300, so its bar is at 640 - 300 = 340. The offset raises it by 50, and
    // as screen y grows downwards that is 360 - 50 = 310.
    EXPECT_NEAR(HUDMovie::GetNumber(first, "_y"), 310.0, 0.5);

    for (Character* robot : m_robots)
        robot->SetHealth(20.0f);
    hud->UpdateRobotHealthBars();
    // Robots 4, 5, 0 and 1 had their turn and show 20 of 100 at frame 21. Robots 2 and 3 were not
    // reached and still show the 51 of the first update, although their health has changed.
    const double expected[] = {21.0, 21.0, 51.0, 51.0, 21.0, 21.0};
    for (int index = 0; index < 6; ++index)
        EXPECT_DOUBLE_EQ(BarFrame(*m_robots[index]), expected[index]) << index;
    EXPECT_DOUBLE_EQ(NumberAt(BarName(*m_robots[5]).c_str(), "_yscale"), 100.0);
}

TEST_F(HUDMarkersTest, AKilledRobotsBarGoesOnItsNextTurnAndOffScreenBarsHide)
{
    // Both robots start at the same point in view. Two bars are fewer than the four served in a
    // frame, so each gets its turn at every update.
    Character& near = AddRobot(Vector3D(0.0f, 0.0f, -10.0f));
    Character& far = AddRobot(Vector3D(0.0f, 0.0f, -10.0f));
    hud->AddRobotHealthBar(near.GetOwner()->GetHandle(), Vector3D(), Vector2D(1.0f, 1.0f));
    hud->AddRobotHealthBar(far.GetOwner()->GetHandle(), Vector3D(), Vector2D(1.0f, 1.0f));
    hud->UpdateRobotHealthBars();
    ASSERT_TRUE(HUDMovie::Has(root, BarName(near)));

    // Far outside the 1280 units in view. The bar is hidden but stays queued, unlike that of the
    // dead robot, whose clip and queue entry both go.
    far.GetOwner()->SetPosition(Vector3D(5000.0f, 0.0f, -10.0f));
    near.SetHealth(0.0f);
    hud->UpdateRobotHealthBars();
    EXPECT_FALSE(HUDMovie::Has(root, BarName(near)));
    EXPECT_EQ(hud->GetRobotHealthBarCount(), 1u);
    EXPECT_FALSE(HUDMovie::IsVisible(HUDMovie::Child(root, BarName(far)))) << "off the view";
    far.GetOwner()->SetPosition(Vector3D(0.0f, 0.0f, -10.0f));
    hud->UpdateRobotHealthBars();
    EXPECT_TRUE(HUDMovie::IsVisible(HUDMovie::Child(root, BarName(far)))) << "back in view";

    // An object that goes takes its bar with it.
    const std::string farBar = BarName(far);
    // The bar's name was copied first, because after the destruction neither far nor its handle
    // can be read.
    Object* owner = far.GetOwner();
    scene.DestroyObject(owner);
    // The flush comes before the update so that the HUD meets a handle whose object has gone.
    scene.Flush(true);
    hud->UpdateRobotHealthBars();
    EXPECT_FALSE(HUDMovie::Has(root, farBar));
    EXPECT_EQ(hud->GetRobotHealthBarCount(), 0u);
}

} // namespace
} // namespace Kestrum::Test
