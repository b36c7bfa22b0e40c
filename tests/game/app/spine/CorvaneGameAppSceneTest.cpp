/*
 * Checks that starting the application installs a scene manager that is ticked once per frame, and
 * that building a level leaves the static network id state as it should be. Both tests write an
 * empty levels file first and then drive frames by hand with Update instead of Run.
 */
#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "platform/net/NetworkIDMember.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/RPCName.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum::Test {
namespace {

// Asks to be ticked and counts the ticks in a variable owned by the test, held by reference so
// that the test can read it directly.
class CountingComponent : public Component {
public:
    explicit CountingComponent(int& ticks)
        : Component(ComponentTypes::Unknown, String("Counter"))
        , m_ticks(ticks)
    {
    }
    bool NeedsTick() const override { return true; }
    void Tick(float) override { ++m_ticks; }

private:
    int& m_ticks;
};

TEST(CorvaneGameAppSceneTest, StartInstallsASceneManagerAndEveryFrameTicksIt)
{
    const EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    CorvaneGameApp application(MakeEngine(content, {"game", "-van", "-frames=4", "-maxfps=1000"}));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    SceneManager* const scene = application.GetEngine().GetSceneManager();
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(GetRPCIdName(0), "CampfireMoment::ClientActivate");

    int ticks = 0;
    scene->CreateObject(String("Room.Counter"))->AddComponent(new CountingComponent(ticks));
    for (int frame = 0; frame < 4; ++frame)
        application.Update(1.0f / 60.0f);
    // Four updates give exactly four ticks of both the component and the scene, so a frame that
    // ticked twice or not at all would fail.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(application.GetSceneTickCount(), 4u);
}

// The level is built with static network ids on, which restarts their count and the replicated-set ids;
// they are off again once it is built, and also when it could not be built.
TEST(CorvaneGameAppSceneTest, TheLevelIsBuiltWithStaticNetworkIdsThatEndWithIt)
{
    const EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    CorvaneGameApp application(MakeEngine(content, {"game", "-van", "-frames=1"}));
    ASSERT_TRUE(application.IsEngineStarted());
    // Both values are set by hand before the level is built. The replicated-set id of 7 would
    // still be there at the end if the build did not restart the count.
    SetStaticNetworkIDsEnabled(false);
    SetNextReplicatedSetID(7);
    application.Initialize();
    ASSERT_NE(application.GetEngine().GetSceneManager(), nullptr);
    for (int frame = 0; frame < 3; ++frame)
        application.Update(1.0f / 60.0f);
    // The levels file is empty, so the load fails. One failure after three frames shows that it is
    // not tried again every frame.
    EXPECT_EQ(application.GetLevelLoadFailureCount(), 1u);
    EXPECT_EQ(GetNextReplicatedSetID(), FirstStaticNetworkID);
    EXPECT_FALSE(AreStaticNetworkIDsEnabled());
}

} // namespace
} // namespace Kestrum::Test
