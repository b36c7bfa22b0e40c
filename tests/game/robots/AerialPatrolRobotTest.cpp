#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/RobotTurnStep.h"
#include "game/settings/RobotSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum::Test {

// The allowed angle nearest the aim, the first of equally near ones; angles behind wrap past 360.
TEST(AerialPatrolRobotAim, TheShootingAngleSnapsToTheNearestAllowedOne)
{
    const std::vector<float> validAngles = {0.0f, 45.0f, 90.0f, 270.0f};
    const std::vector<float> flyer = {0.0f, 180.0f, 225.0f, 270.0f, 315.0f};
    const std::vector<float> halves = {0.0f, 90.0f};
    const std::vector<float> behind = {180.0f, 0.0f};
    const std::vector<float> none;
    struct Case {
        const std::vector<float>* allowed;
        float aim;
        float expected;
    };
    const Case cases[] = {
        {&validAngles, -90.0f, 270.0f},   // straight below
        {&validAngles, 30.0f, 45.0f},
        {&validAngles, 0.0f, 0.0f},
        {&validAngles, 170.0f, 90.0f},    // up and behind: 90 is 80 away, 270 is 100 away
        {&validAngles, -170.0f, 270.0f},  // down and behind: 270 is 80 away past 360, 0 is 170 away
        {&validAngles, -10.0f, 0.0f},
        {&halves, 45.0f, 0.0f},    // a tie: the first
        {&behind, -170.0f, 180.0f},
        {&flyer, -100.0f, 270.0f},
        {&flyer, -130.0f, 225.0f},
        {&flyer, 179.0f, 180.0f},
        {&none, 30.0f, 0.0f},
    };
    for (const Case& test : cases)
        EXPECT_FLOAT_EQ(AerialPatrolRobot::SnapShootingAngle(test.allowed->data(),
                                                             static_cast<std::uint32_t>(test.allowed->size()), test.aim),
                        test.expected)
            << test.aim;
}

// The network's value: the outdated form mirrors the angles behind to the front (-90..90), the other gives one
// value for the same elevation on either side, 0 straight down to 180 straight up.
TEST(AerialPatrolRobotAim, TheShootingAngleParameterTakesBothForms)
{
    struct Case {
        float angle;
        float outdated;
        float current;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 90.0f},    {45.0f, 45.0f, 135.0f}, {90.0f, 90.0f, 180.0f},   {135.0f, 45.0f, 135.0f},
        {180.0f, 0.0f, 90.0f},  {225.0f, -45.0f, 45.0f}, {270.0f, -90.0f, 0.0f},  {300.0f, -60.0f, 30.0f},
        {315.0f, -45.0f, 45.0f},
    };
    for (const Case& test : cases) {
        EXPECT_NEAR(AerialPatrolRobot::ShootingAngleParameter(test.angle, true), test.outdated, 1e-3f) << test.angle;
        EXPECT_NEAR(AerialPatrolRobot::ShootingAngleParameter(test.angle, false), test.current, 1e-3f) << test.angle;
    }
}

// The turn step of a frame: "TurnAroundRate" degrees a second; nothing without settings or a positive rate.
TEST(AerialPatrolRobotAim, TheTurnStepFollowsTheTurnAroundRate)
{
    RobotSettings settings;
    EXPECT_EQ(GetTurnAroundStep(nullptr, 1.0f), 0.0f);
    for (const float rate : {0.0f, -90.0f}) {
        settings.turnAroundRate = rate;
        EXPECT_EQ(GetTurnAroundStep(&settings, 1.0f), 0.0f) << rate;
    }
    settings.turnAroundRate = 180.0f;
    EXPECT_NEAR(GetTurnAroundStep(&settings, 0.5f), 1.5707964f, 1e-6f);
}

} // namespace Kestrum::Test
