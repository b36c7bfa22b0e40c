#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "engine/SessionInterface.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/TwoLocalPlayersSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

bool EndsWith(const String& text, const char* const ending)
{
    const std::string whole(text.CStr());
    const std::string tail(ending);
    return whole.size() >= tail.size() && whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0;
}

// A scene name without its map's scope: the text after its last '.'.
std::string LastNameSegment(const String& name)
{
    const std::string whole(name.CStr());
    const std::size_t dot = whole.rfind('.');
    return dot == std::string::npos ? whole : whole.substr(dot + 1);
}

// The walk of data/scripts/GameplayTestWalk.input across the gameplay test level, with its scripting.
class GameplayTestScriptingTest : public SampleScriptTest {
protected:
    GameplayTestScriptingTest() : SampleScriptTest("gameplay-test-scripting", "GameplayTestWalk.input") {}

    CorvaneCamera* GetGameCamera() const { return dynamic_cast<CorvaneCamera*>(m_application->GetCamera()); }
};

} // namespace

// The level's camera volumes: two curves named "Camera..." and two box volumes whose meshes carry a "Camera"
// section, which their settings are read from; the walk starts on the first curve.
TEST_F(GameplayTestScriptingTest, TheLevelHoldsItsCameraCurvesAndBoxVolumes)
{
    const CorvaneCamera* const camera = GetGameCamera();
    ASSERT_NE(camera, nullptr);
    std::vector<std::string> curves;
    for (const CorvaneCamera::SplineVolume& volume : camera->GetSplineVolumes()) {
        ASSERT_NE(volume.curve, nullptr);
        const String& name = volume.curve->GetName();
        curves.push_back(LastNameSegment(name));
        EXPECT_NEAR(volume.settings.fieldOfView, 15.0f, 0.01f) << name.CStr() << ": its own \"Camera\" section";
    }
    EXPECT_EQ(curves, (std::vector<std::string>{"CameraPath", "CameraPathEnd"})) << "ordered from player 0's start";

    struct Box {
        const char* name;
        float minX;
        float maxX;
        bool doNotAutoTransition;
    };
    const Box boxes[] = {{"cameravolume_Ledge2", 3850.0f, 4350.0f, false}, {"cameravolume_Exit", 5700.0f, 7000.0f, true}};
    ASSERT_EQ(camera->GetBoxVolumes().GetSize(), 2u);
    for (const Box& expected : boxes) {
        SCOPED_TRACE(expected.name);
        std::uint32_t found = camera->GetBoxVolumes().GetSize();
        for (std::uint32_t index = 0; index < camera->GetBoxVolumeNames().GetSize(); ++index)
            if (EndsWith(camera->GetBoxVolumeNames()[index], expected.name))
                found = index;
        ASSERT_LT(found, camera->GetBoxVolumes().GetSize());
        const AABB& box = camera->GetBoxVolumes()[found];
        EXPECT_NEAR(box.min.x, expected.minX, 1.0f);
        EXPECT_NEAR(box.max.x, expected.maxX, 1.0f);
        EXPECT_LT(box.min.y, -3500.0f) << "it holds the curves' depth";
        EXPECT_GT(box.max.y, -3500.0f);
        const CameraSettings& settings = camera->GetBoxVolumeSettings()[found];
        EXPECT_NEAR(settings.fieldOfView, 24.0f, 0.01f);
        EXPECT_EQ(settings.doNotAutoTransition, expected.doNotAutoTransition);
        const Object* const object = FindLevelObjectNamed(expected.name);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->IsHidden());
    }
    ASSERT_NE(camera->GetCurrentSpline(), nullptr);
    EXPECT_TRUE(EndsWith(camera->GetCurrentSpline()->curve->GetName(), "CameraPath"));
}

// Walking right: the wall switch turns the back wall's collision off and starts the lift, which rises; the catch-up
// trigger puts the player on its marker; the first grunt killed starts the music; the camera passes from the first
// curve into the box over the second ledge and on to the second curve; the trigger short of the end takes the
// camera into the end's box with its own blend time.
TEST_F(GameplayTestScriptingTest, TheWalkSwitchesTheWallLiftMusicCatchUpAndCamera)
{
    const Object* const lift = FindLevelObjectNamed("Lift");
    ASSERT_NE(lift, nullptr);
    const float liftStart = lift->GetPosition().z;
    float liftHighest = liftStart;
    // The level's end object completes the level and the game goes back to the van: the level's objects and the
    // player are read only while the level is on.
    float playerFurthest = 0.0f;
    const std::string log = PlayScript(1200, 60, [&] {
        if (!m_application->IsLevelActive())
            return;
        liftHighest = std::max(liftHighest, lift->GetPosition().z);
        if (const Player* const player = Player::GetPlayer(0))
            playerFurthest = std::max(playerFurthest, player->GetPosition().x);
    });
    const std::vector<std::string> lines = SplitLines(log);

    const int switched = FindLine(lines, "Level: trigger \".*WallSwitchTrigger\" fired.*");
    EXPECT_GE(switched, 0) << log;
    EXPECT_GE(FindLine(lines, "Level: collision of \".*BackWall\" switched off.*"), 0) << log;
    EXPECT_GE(FindLine(lines, "Level: moving geometry \".*Lift\" started.*"), 0) << log;
    EXPECT_GT(liftHighest, liftStart + 100.0f) << "the lift rises towards its open position";

    EXPECT_GE(FindLine(lines, "Level: catch-up teleport of player 0 to \\(2450(\\.0*)?, -?0(\\.0*)?, -?0(\\.0*)?\\).*"),
              0)
        << log;
    EXPECT_GE(FindLine(lines, "Level: music cue \"GameplayTestMusic\" Play.*"), 0) << log;

    const int intoBox = FindLine(lines, "Camera: transition to \".*cameravolume_Ledge2\" over 1(\\.0*)? s.*");
    ASSERT_GE(intoBox, 0) << "the camera takes the box over the second ledge by itself\n" << log;
    EXPECT_GE(FindLine(lines, "Camera: transition to \".*CameraPathEnd\" over 1(\\.0*)? s.*",
                       static_cast<std::size_t>(intoBox)),
              0)
        << log;
    EXPECT_GE(FindLine(lines, "Camera: transition to \".*cameravolume_Exit\" over 0\\.50* s.*",
                       static_cast<std::size_t>(intoBox)),
              0)
        << log;
    EXPECT_GT(playerFurthest, 6000.0f) << "the scripting did not hold the walker up";
}

namespace {

// The sample game with a second local user, who joins in the van; both then play the gameplay test level.
class GameplayTestTwoPlayerCameraTest : public TwoLocalPlayersOnGameplayTest {
protected:
    GameplayTestTwoPlayerCameraTest() : TwoLocalPlayersOnGameplayTest("gameplay-test-two-players") {}
};

} // namespace

// Two local players standing together keep the camera at the curve's distance; one moved 1700 units ahead makes
// the camera zoom out to hold both in view.
TEST_F(GameplayTestTwoPlayerCameraTest, TheCameraZoomsOutWhenThePlayersAreApart)
{
    StartBothOnTheLevel();
    if (HasFatalFailure())
        return;
    Player& first = *Player::FindBySlot(0);
    Player& second = *Player::FindBySlot(1);
    const CorvaneCamera* const camera = dynamic_cast<const CorvaneCamera*>(m_application->GetCamera());
    ASSERT_NE(camera, nullptr);

    RunFrames(30);
    const float together = camera->GetZoomDistance();
    EXPECT_NEAR(together, 3500.0f, 50.0f) << "the curve's distance from the walk line";

    second.TeleportToPosition(Vector3D(first.GetPosition().x + 1700.0f, 0.0f, second.GetPosition().z), true, false);
    EXPECT_TRUE(RunFramesUntil(600, [&] { return camera->GetZoomDistance() > together + 200.0f; }))
        << "zoom " << camera->GetZoomDistance() << ", together " << together;
    EXPECT_LE(camera->GetZoomDistance(), together + 3000.0f + 1.0f) << "no farther than the curve's zoom allows";
}

} // namespace Kestrum::Test
