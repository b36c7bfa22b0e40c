#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterUpdateQueue.h"
#include "world/components/ModelComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float Frame = 1.0f / 30.0f;

// Who ran, in order, with how much time, across all the queue's characters.
struct RunLog {
    struct Run {
        const Character* character;
        float seconds;
    };
    std::vector<Run> states;
    std::vector<Run> postStates;
};

class QueuedCharacter : public Character {
public:
    explicit QueuedCharacter(RunLog& log) : m_log(log) {}
    bool UsesTimeSlicedUpdate() const override { return true; }
    void UpdateState(const float dt) override { m_log.states.push_back({this, dt}); }
    void UpdatePostState(const float dt) override { m_log.postStates.push_back({this, dt}); }
    void OnTickEnd() override { ++tickEnds; }
    std::uint32_t tickEnds = 0;

private:
    RunLog& m_log;
};

class CharacterUpdateQueueTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(HandleTable::Create()); }
    void TearDown() override
    {
        objects.clear();
        SetCharacterUpdatesPerFrame(12);
        HandleTable::Destroy();
    }
    void MakeRobots(const std::size_t count)
    {
        for (std::size_t index = 0; index < count; ++index) {
            objects.push_back(std::make_unique<Object>());
            auto* const robot = new QueuedCharacter(log);
            objects.back()->SetGameComponent(robot);
            objects.back()->MarkInScene();
            robots.push_back(robot);
        }
    }
    // One engine frame: every robot ticks, then every robot post-ticks.
    void RunFrame()
    {
        AdvanceCharacterFrame();
        for (QueuedCharacter* robot : robots)
            robot->Tick(Frame);
        for (QueuedCharacter* robot : robots)
            robot->PostTick(Frame);
    }

    RunLog log;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<QueuedCharacter*> robots;
};

} // namespace

// With N runs a frame and 13 robots: the first N requests each run the robot at the head of the line; the
// rest only add their time and run first in the next frame (before their own request of that frame) with the
// time they gathered, held to 0.1 s a run. A limit of 0 would stop them all: it is held to 1.
TEST_F(CharacterUpdateQueueTest, EachFrameRunsTheHeadOfTheLineUpToTheLimit)
{
    struct Case {
        std::uint32_t limit;
        std::uint32_t heldLimit;
        std::size_t firstFrameRuns;
        // The robot that runs first in the second frame.
        std::size_t secondFrameFirst;
    };
    const Case cases[] = {{12, 12, 12, 12}, {13, 13, 13, 0}, {0, 1, 1, 1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.limit);
        log = RunLog();
        objects.clear();
        robots.clear();
        SetCharacterUpdatesPerFrame(test.limit);
        EXPECT_EQ(GetCharacterUpdatesPerFrame(), test.heldLimit);
        MakeRobots(13);

        RunFrame();
        ASSERT_EQ(log.states.size(), test.firstFrameRuns);
        ASSERT_EQ(log.postStates.size(), test.firstFrameRuns);
        for (std::size_t index = 0; index < test.firstFrameRuns; ++index) {
            EXPECT_EQ(log.states[index].character, robots[index]);
            EXPECT_FLOAT_EQ(log.states[index].seconds, Frame);
        }
        EXPECT_EQ(GetUpdateStateQueue().GetSize(), 13 - test.firstFrameRuns);
        for (QueuedCharacter* robot : robots)
            EXPECT_EQ(robot->tickEnds, 1u) << "every tick ends, queued or not";

        RunFrame();
        ASSERT_EQ(log.states.size(), 2 * test.firstFrameRuns) << "the frame number starts the count again";
        EXPECT_EQ(log.states[test.firstFrameRuns].character, robots[test.secondFrameFirst]);
        EXPECT_FLOAT_EQ(log.states[test.firstFrameRuns].seconds, Frame);
        EXPECT_EQ(log.postStates[test.firstFrameRuns].character, robots[test.secondFrameFirst]);
    }

    // One run a frame for 13 robots: the last waits 13 frames, but one run integrates at most 0.1 s.
    log = RunLog();
    for (int frame = 0; frame < 11; ++frame)
        RunFrame();
    ASSERT_FALSE(log.states.empty());
    for (const RunLog::Run& run : log.states)
        EXPECT_LE(run.seconds, UpdateQueue::MaxRunSeconds);
    EXPECT_FLOAT_EQ(log.states.back().seconds, UpdateQueue::MaxRunSeconds);
}

// Over many frames every robot runs its share and with all its time, also when a robot leaves the middle of the
// line on the way.
TEST_F(CharacterUpdateQueueTest, OverManyFramesEveryRobotRunsItsShareWithAllItsTime)
{
    SetCharacterUpdatesPerFrame(5);
    MakeRobots(13);
    const int frames = 300;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == 150) {
            ASSERT_TRUE(GetUpdateStateQueue().Contains(robots[6]));
            objects[6].reset();
            robots[6] = nullptr;
        }
        AdvanceCharacterFrame();
        for (QueuedCharacter* robot : robots) {
            if (robot)
                robot->Tick(Frame);
        }
    }
    for (std::size_t index = 0; index < robots.size(); ++index) {
        if (!robots[index])
            continue;
        SCOPED_TRACE(index);
        float seconds = 0.0f;
        int runs = 0;
        for (const RunLog::Run& run : log.states) {
            if (run.character == robots[index]) {
                seconds += run.seconds;
                ++runs;
            }
        }
        const float waiting = GetUpdateStateQueue().GetQueuedSeconds(robots[index]);
        EXPECT_NEAR(seconds + (waiting > 0.0f ? waiting : 0.0f), frames * Frame, 1e-3f);
        EXPECT_GE(runs, frames * 5 / 13 - 2);
        EXPECT_LE(runs, frames * 5 / 12 + 2);
    }
    EXPECT_LE(GetUpdateStateQueue().GetSize(), 12u);
}

// The model of a robot that went through the line is told its update is deferred while others still wait; a
// robot that ran outside the line is not.
TEST_F(CharacterUpdateQueueTest, TheModelKnowsWhenItsUpdateIsDeferred)
{
    SetCharacterUpdatesPerFrame(2);
    MakeRobots(3);
    std::vector<ModelComponent*> models;
    for (const auto& object : objects) {
        models.push_back(new ModelComponent(String("Body")));
        object->SetModelComponent(models.back());
    }
    AdvanceCharacterFrame();
    robots[0]->Tick(Frame);
    EXPECT_FALSE(models[0]->IsUpdateDeferred()) << "ran, and the line is empty";
    robots[1]->Tick(Frame);
    robots[2]->Tick(Frame);
    EXPECT_TRUE(models[2]->IsUpdateDeferred()) << "waits in the line";
    AdvanceCharacterFrame();
    robots[0]->Tick(Frame);
    EXPECT_TRUE(models[0]->IsUpdateDeferred()) << "went through the line, which still holds robot 0";
    objects[1]->MarkPendingDeletion();
    robots[1]->Tick(Frame);
    EXPECT_FALSE(models[1]->IsUpdateDeferred()) << "ran at once, outside the line";
}

// A robot whose object leaves play (an inactive robot) bypasses the limit and runs at once with this frame's time; what its entry held is lost.
// A robot that is destroyed leaves both lines.
TEST_F(CharacterUpdateQueueTest, InactiveAndDestroyedRobotsLeaveTheLine)
{
    SetCharacterUpdatesPerFrame(1);
    MakeRobots(3);
    RunFrame();
    ASSERT_EQ(log.states.size(), 1u);
    ASSERT_TRUE(GetUpdateStateQueue().Contains(robots[2]));
    EXPECT_FLOAT_EQ(GetUpdateStateQueue().GetQueuedSeconds(robots[2]), Frame);

    objects[2]->MarkPendingDeletion();
    AdvanceCharacterFrame();
    robots[2]->Tick(Frame);
    ASSERT_EQ(log.states.size(), 2u);
    EXPECT_EQ(log.states[1].character, robots[2]);
    EXPECT_FLOAT_EQ(log.states[1].seconds, Frame) << "only this frame's time";
    EXPECT_FALSE(GetUpdateStateQueue().Contains(robots[2]));
    robots[0]->Tick(Frame);
    EXPECT_EQ(log.states.size(), 3u) << "the inactive run did not use the frame's one run";

    ASSERT_TRUE(GetUpdatePostStateQueue().Contains(robots[1]));
    objects[1].reset();
    robots[1] = nullptr;
    EXPECT_FALSE(GetUpdateStateQueue().Contains(robots[1]));
    EXPECT_FALSE(GetUpdatePostStateQueue().Contains(robots[1]));
}

namespace {

// A character whose movement step integrates through the base chain.
class MovingCharacter : public Character {
public:
    float GetVelocityDamping() const override { return damping; }
    float damping = 0.0f;
};

} // namespace

// The integration chain: a pending velocity is reached in one step; components below 1 become 0; a step of
// (almost) no time integrates nothing and moves nothing, and the pending velocity waits for a real step.
TEST_F(CharacterUpdateQueueTest, TheMovementChainIntegratesOnlyStepsOfTime)
{
    objects.push_back(std::make_unique<Object>());
    auto* const character = new MovingCharacter();
    objects.back()->SetGameComponent(character);

    character->SetVelocity(Vector3D(0.5f, 0.0f, -20.0f));
    character->IntegrateVelocity(Vector3D(), Frame);
    EXPECT_EQ(character->GetVelocity().x, 0.0f);
    EXPECT_EQ(character->GetVelocity().z, -20.0f);
    EXPECT_EQ(character->GetNetVelocity().z, -20.0f) << "the host's copy for its clients";

    for (const float dt : {0.0f, 1.0e-8f, 1.1920929e-7f, -Frame}) {
        SCOPED_TRACE(dt);
        character->SetVelocity(Vector3D(40.0f, 0.0f, 0.0f));
        character->ApplyDamageAcceleration(Vector3D(-300.0f, 0.0f, 200.0f));
        character->SetVelocity(Vector3D(40.0f, 0.0f, 0.0f));
        Vector3D displacement(1.0f, 1.0f, 1.0f);
        character->ComputeMovement(displacement, dt, false);
        EXPECT_EQ(displacement.LengthSquared(), 0.0f);
        EXPECT_TRUE(std::isfinite(character->GetVelocity().x) && std::isfinite(character->GetVelocity().z));
        EXPECT_EQ(character->GetVelocity().x, 40.0f);
        EXPECT_TRUE(character->HasPendingDamageAcceleration()) << "waits for a step of time";
    }
    Vector3D displacement;
    character->ComputeMovement(displacement, Frame, false);
    EXPECT_FALSE(character->HasPendingDamageAcceleration());
    EXPECT_NEAR(character->GetVelocity().x, -300.0f, 1e-3f);
    EXPECT_NEAR(character->GetVelocity().z, 200.0f, 1e-3f);
    EXPECT_NEAR(displacement.x, -300.0f * Frame, 1e-3f);

    character->damping = 0.5f;
    character->ApplyDamageAcceleration(Vector3D(100.0f, 0.0f, 0.0f));
    character->ComputeMovement(displacement, Frame, false);
    EXPECT_NEAR(character->GetVelocity().x, 50.0f, 1e-3f) << "damped after it is reached";
}

} // namespace Kestrum::Test
