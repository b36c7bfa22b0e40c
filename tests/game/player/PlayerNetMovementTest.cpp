/*
 * Checks how a player's movement travels between the machine that owns it and the host. The first
 * tests take the rules alone: sequence order, limits on received values, the move queue, the
 * mismatch test and the replay of one record. The fixture then joins a host and a client over
 * loopback. There the client predicts each move, keeps it pending and sends it; the host queues
 * it, applies it within its frame time and answers with an acknowledgement or a correction; the
 * client drops what was answered and replays the rest. Both managers have to be updated for
 * anything to arrive.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/player/PlayerMoveFlags.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "online/ReplicatedVariableSet.h"
#include "platform/net/NetworkIDManager.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXManager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// Sixty moves make one second of walking, so a velocity of 120 covers 2 units in a move.
constexpr float Frame = 1.0f / 60.0f;

TEST(PlayerNetMoveRules, SequencesGapsAndStates)
{
    struct Sequence {
        std::uint16_t sequence;
        std::uint16_t last;
        bool newer;
    };
    // A larger number is newer by plain comparison, even 65530 after 5. A smaller one is newer
    // only across the wrap-around, when it is below 3600 and the last one is above 61935, which is
    // 65535 - 3600. So 3599 after 61936 passes, while 3600 after 65000 and 5 after 61935 each miss
    // one of the two limits.
    const Sequence sequences[] = {
        {1, 0, true},          {2, 1, true},         {1, 1, false},        {0, 1, false},
        {5, 65530, true},      {3599, 61936, true},  {3600, 65000, false}, {5, 61935, false},
        {65535, 65534, true},  {65530, 5, true},
    };
    for (const Sequence& test : sequences)
        EXPECT_EQ(PlayerNetMoves::IsNewerSequence(test.sequence, test.last), test.newer)
            << test.sequence << " after " << test.last;

    struct Gap {
        std::uint16_t sequence;
        std::uint32_t lastAcknowledged;
        std::uint16_t gap;
    };
    // The modular difference: the wrap-around counts as one step, not two.
    const Gap gaps[] = {{59, 0, 59}, {60, 0, 60}, {120, 60, 60}, {0, 65535, 1}, {54, 65530, 60}, {53, 65530, 59}};
    // For 54 since 65530 there are 5 steps up to 65535, one to 0 and 54 more, which makes 60.
    for (const Gap& test : gaps)
        EXPECT_EQ(PlayerNetMoves::GetAcknowledgementGap(test.sequence, test.lastAcknowledged), test.gap)
            << test.sequence << " since " << test.lastAcknowledged;

    EXPECT_TRUE(PlayerNetMoves::IsMovementStateIndex(0));
    EXPECT_TRUE(PlayerNetMoves::IsMovementStateIndex(15));
    EXPECT_FALSE(PlayerNetMoves::IsMovementStateIndex(16));
    // This is what -1 becomes as an unsigned index.
    EXPECT_FALSE(PlayerNetMoves::IsMovementStateIndex(0xFFFFFFFFu));
}

TEST(PlayerNetMoveRules, ReceivedMovesAreHeldToTheirLimitsOrRefused)
{
    struct Case {
        const char* what;
        float dt;
        float velocityX;
        float velocityZ;
        bool usable;
        float heldDt;
        float heldX;
        float heldZ;
    };
    // NaN compares false with everything, so limits tested by comparison cannot be relied on to
    // hold it. Values that are not finite make the whole move unusable.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The time step is held between 0.0001 and 0.1, so a record with zero or negative time still
    // has a small positive step. Speed is held on each axis to the limit passed in, here 5000
    // either way.
    const Case cases[] = {
        {"in range", 0.016f, 300.0f, -200.0f, true, 0.016f, 300.0f, -200.0f},
        {"dt zero", 0.0f, 0.0f, 0.0f, true, 0.0001f, 0.0f, 0.0f},
        {"dt negative", -1.0f, 0.0f, 0.0f, true, 0.0001f, 0.0f, 0.0f},
        {"dt past 0.1", 5.0f, 0.0f, 0.0f, true, 0.1f, 0.0f, 0.0f},
        {"dt exactly 0.1", 0.1f, 0.0f, 0.0f, true, 0.1f, 0.0f, 0.0f},
        {"too fast", 0.016f, 1.0e7f, -1.0e7f, true, 0.016f, 5000.0f, -5000.0f},
        {"NaN dt", nan, 0.0f, 0.0f, false, 0.0f, 0.0f, 0.0f},
        {"infinite velocity", 0.016f, infinity, 0.0f, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& test : cases) {
        PlayerMove move;
        move.dt = test.dt;
        // The y of this two-dimensional vector carries the vertical speed, the z of the world.
        move.previousVelocity = Vector2D(test.velocityX, test.velocityZ);
        // Slightly past the end of the stick's range; it must come back as exactly -1.
        move.moveX = -1.0079f;
        ASSERT_EQ(PlayerNetMoves::SanitizeMove(move, 5000.0f), test.usable) << test.what;
        // The fields of a refused move are not looked at, so nothing is said about what they hold.
        if (!test.usable)
            continue;
        EXPECT_FLOAT_EQ(move.dt, test.heldDt) << test.what;
        EXPECT_FLOAT_EQ(move.previousVelocity.x, test.heldX) << test.what;
        EXPECT_FLOAT_EQ(move.previousVelocity.y, test.heldZ) << test.what;
        EXPECT_FLOAT_EQ(move.moveX, -1.0f) << test.what;
    }
}

TEST(PlayerNetMoveRules, TheQueueKeepsItsOrderAcrossTheBufferEnd)
{
    // With room for three, the fourth move fits only after the oldest has left. Index 0 is the
    // oldest move still queued, wherever the queue stores it, so the last check expects 2, 3, 4.
    PlayerMoveQueue queue(3);
    for (std::uint16_t sequence = 1; sequence <= 3; ++sequence) {
        PlayerMove move;
        move.sequence = sequence;
        EXPECT_TRUE(queue.Push(move));
    }
    PlayerMove fourth;
    fourth.sequence = 4;
    EXPECT_FALSE(queue.Push(fourth)) << "full";
    queue.PopFront();
    EXPECT_TRUE(queue.Push(fourth));
    ASSERT_EQ(queue.GetSize(), 3u);
    EXPECT_EQ(queue.At(0).sequence, 2);
    EXPECT_EQ(queue.At(2).sequence, 4);
}


TEST(PlayerNetMoveRules, TheMismatchTestTakesSquaredLimitsInTheLevelPlane)
{
    // No manager is passed, so this player has no network behind it; the test only calls its
    // comparison.
    PlayerOnObject owner(0, true, nullptr);
    ASSERT_NE(owner.player, nullptr);
    struct Case {
        const char* what;
        Vector3D position;
        Vector3D velocity;
        std::uint32_t state;
        bool mismatched;
    };
    // The limits apply to squares. 17.3 squared is 299.29 and passes, 18 squared is 324 and does
    // not; for speed, 900 still passes and 30.1 squared, 906.01, does not. The state is compared
    // in 16 bits, so 0x10000 equals state 0.
    const Case cases[] = {
        {"equal", Vector3D(0, 0, 0), Vector3D(0, 0, 0), 0, false},
        {"17 along x (289)", Vector3D(17, 0, 0), Vector3D(0, 0, 0), 0, false},
        {"18 along x (324)", Vector3D(18, 0, 0), Vector3D(0, 0, 0), 0, true},
        {"17.3 along z", Vector3D(0, 0, 17.3f), Vector3D(0, 0, 0), 0, false},
        {"depth is ignored", Vector3D(0, 500, 0), Vector3D(0, 0, 0), 0, false},
        {"speed 30 (900)", Vector3D(0, 0, 0), Vector3D(30, 0, 0), 0, false},
        {"speed 30.1", Vector3D(0, 0, 0), Vector3D(0, 0, 30.1f), 0, true},
        {"another state", Vector3D(0, 0, 0), Vector3D(0, 0, 0), 3, true},
        {"the same state past 16 bits", Vector3D(0, 0, 0), Vector3D(0, 0, 0), 0x10000, false},
    };
    // One side is at the origin, at rest and in state 0, so the values of a row are themselves the
    // difference.
    for (const Case& test : cases)
        EXPECT_EQ(owner.player->IsMoveMismatched(Vector3D(), Vector3D(), 0, test.position, test.velocity, test.state),
                  test.mismatched)
            << test.what;
}

TEST(PlayerNetMoveRules, TheViewEdgeHoldsAPlayerBackOnlyWhenTheCameraIsAtItsWidest)
{
    PlayerOnObject owner(0, true, nullptr);
    ASSERT_NE(owner.player, nullptr);
    owner.player->SetBaseCollisionSize(Vector3D(25.0f, 25.0f, 90.0f));
    CorvaneCamera camera;
    camera.ResetToPosition(Vector3D());
    owner.player->SetViewCamera(&camera);
    struct Case {
        const char* what;
        float zoom;
        float x;
        float moveX;
        bool cut;
    };
    // The cut needs three things together: the zoom ratio at 1.0, the player at the edge, and a
    // move further outwards. A move back towards the middle stays whole, so a player at the edge
    // can always return.
    const Case cases[] = {
        {"centre, widest", 1.0f, 0.0f, 10.0f, false},
        {"right edge, widest, moving right", 1.0f, 3000.0f, 10.0f, true},
        {"right edge, widest, moving left", 1.0f, 3000.0f, -10.0f, false},
        {"left edge, widest, moving left", 1.0f, -3000.0f, -10.0f, true},
        {"right edge, zoomed in", 0.5f, 3000.0f, 10.0f, false},
        {"right edge, 0.99 is not the widest", 0.99f, 3000.0f, 10.0f, false},
    };
    for (const Case& test : cases) {
        camera.SetZoomRatio(test.zoom);
        owner.object->SetPosition(Vector3D(test.x, 0.0f, 0.0f));
        // Built anew for each row because the call changes it in place. The z of 5 shows that only
        // the sideways part is cut.
        Vector3D move(test.moveX, 0.0f, 5.0f);
        EXPECT_EQ(owner.player->ClampMoveToCameraView(move), test.cut) << test.what;
        EXPECT_EQ(move.x, test.cut ? 0.0f : test.moveX) << test.what;
        EXPECT_EQ(move.z, 5.0f) << test.what;
    }
}

// A movement box whose upward sweep is blocked or not, as the test says.
class ScriptedMover : public MovementComponent {
public:
    // The extents passed here are the box the height test shrinks and grows.
    ScriptedMover(PhysXScene& scene, const Vector3D& extents)
        : MovementComponent(String("Unknown ScriptedMover"), scene, extents)
    {
    }
    MovementComponent* CloneMovementComponent() const override { return nullptr; }
    // Answers by the flag instead of asking the scene, and records the motion so that a test can
    // see how far the player meant to grow.
    bool Sweep(Vector3D& normal, ObjectHandle& hitObject, float& distance, const Vector3D& motion, std::uint32_t,
               const Vector3D&) override
    {
        ++sweeps;
        lastSweep = motion;
        normal = Vector3D(0.0f, 0.0f, -1.0f);
        hitObject = ObjectHandle();
        // Zero means that there is no room at all; without a hit the distance is -1.
        distance = blocked ? 0.0f : -1.0f;
        return blocked;
    }
    // Applies the displacement in full, without any collision, so that the positions expected by
    // the tests follow from arithmetic alone.
    void Move(const Vector3D& displacement, std::uint32_t, bool) override { SetPosition(GetPosition() + displacement); }

    bool blocked = false;
    std::uint32_t sweeps = 0;
    Vector3D lastSweep;
};

// A lower box takes effect at once, its top where it was; a taller one waits while the space above is taken.
TEST(PlayerCollisionHeight, ShrinksAtOnceAndGrowsOnlyIntoFreeSpace)
{
    // Declared before the player's object, so it is destroyed after it: the mover is built on a
    // reference to this scene.
    PhysXManager physics;
    ASSERT_TRUE(physics.Initialize());
    ASSERT_TRUE(physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                                    AABB(Vector3D(-1000.0f, -1000.0f, -1000.0f), Vector3D(1000.0f, 1000.0f, 1000.0f)),
                                    PhysXGroupCollisionList()));
    PlayerOnObject owner(0, true, nullptr);
    ASSERT_NE(owner.player, nullptr);
    const Vector3D base(25.0f, 25.0f, 90.0f);
    // The test keeps the pointer to look at the mover after handing it to the object, and does not
    // delete it.
    auto* const mover = new ScriptedMover(*physics.GetScene(), base);
    owner.object->SetMovementComponent(mover);
    owner.player->SetBaseCollisionSize(base);
    mover->SetPosition(Vector3D(0.0f, 0.0f, 90.0f));

    // A request of 0 stands for none, so this call leaves the box alone.
    owner.player->ApplyRequestedCollisionHeight();
    EXPECT_EQ(mover->GetExtents().z, 90.0f) << "nothing asked";
    owner.player->SetRequestedCollisionHeight(40.0f);
    owner.player->ApplyRequestedCollisionHeight();
    EXPECT_EQ(mover->GetExtents().z, 40.0f);
    // The position goes down with the height, from 90 to 40. Position minus extent is 0 before and
    // after, so the lower face stays where it was.
    EXPECT_EQ(mover->GetPosition().z, 40.0f);
    // The request is cleared once it has been applied, or the next update would carry it out
    // again.
    EXPECT_EQ(owner.player->GetRequestedCollisionHeight(), 0.0f);
    // A smaller box fits wherever the larger one did, so no sweep is made.
    EXPECT_EQ(mover->sweeps, 0u);

    mover->blocked = true;
    owner.player->SetRequestedCollisionHeight(90.0f);
    owner.player->ApplyRequestedCollisionHeight();
    EXPECT_EQ(mover->GetExtents().z, 40.0f);
    // A blocked request is kept, not dropped. The player stands up by itself in a later update,
    // once the space is free.
    EXPECT_EQ(owner.player->GetRequestedCollisionHeight(), 90.0f) << "tried again next update";
    // The sweep goes up by the height to be gained, 90 - 40 = 50.
    EXPECT_EQ(mover->lastSweep.z, 50.0f);

    mover->blocked = false;
    owner.player->ApplyRequestedCollisionHeight();
    EXPECT_EQ(mover->GetExtents().z, 90.0f);
    EXPECT_EQ(mover->GetExtents().x, 25.0f);
    EXPECT_EQ(mover->GetPosition().z, 90.0f);
    EXPECT_EQ(owner.player->GetRequestedCollisionHeight(), 0.0f);
    // One sweep for the blocked attempt and one for the successful one.
    EXPECT_EQ(mover->sweeps, 2u);
}

// A global because the event calls a plain function, which has no captured state to count in. The
// test sets it to 0 before use.
std::uint32_t g_interactEvents = 0;
void CountInteractEvent(void*)
{
    ++g_interactEvents;
}

// The host's copy of another machine's player takes the one-shot actions of each record as the owner took them:
// each case applies one record to a fresh copy over open space (nothing below it, no walls) and looks at what
// the action leaves behind.
TEST(PlayerNetMoveReplay, TheHostReplaysEveryActionOfAClientsRecord)
{
    PhysXManager physics;
    ASSERT_TRUE(physics.Initialize());
    ASSERT_TRUE(physics.CreateScene(Vector3D(0.0f, 0.0f, -666.0f),
                                    AABB(Vector3D(-1000.0f, -1000.0f, -1000.0f), Vector3D(1000.0f, 1000.0f, 1000.0f)),
                                    PhysXGroupCollisionList()));
    struct Case {
        const char* what;
        std::uint16_t actions;
        MovementStateType stateAfter;
        std::function<bool(const Player&, const Vector3D&)> done;
    };
    // High enough to tell a drop from a normal step by z alone: a drop lands below 201, while one
    // frame of falling stays above 299.
    const Vector3D start(0.0f, 0.0f, 300.0f);
    // Several flags in one record are not simply added up: with drop and jump together the drop is
    // carried out. The energy left shows the costs set below, 100 - 30 = 70 for the slam and 100 -
    // 10 = 90 for the melee.
    const Case cases[] = {
        {"nothing", 0, MovementState::Normal,
         [](const Player& p, const Vector3D& at) { return !p.IsJumpRequested() && at.z > 299.0f; }},
        {"drop through 0x1", PlayerMoveFlags::DropThrough, MovementState::Normal,
         [](const Player& p, const Vector3D& at) {
             return at.z < 201.0f && p.IsJumpRequested() && p.GetTimeSinceDropThrough() == 0.0f;
         }},
        {"jump 0x2", PlayerMoveFlags::Jump, MovementState::Normal,
         [](const Player& p, const Vector3D& at) {
             return p.IsJumpRequested() && !p.IsDoubleJumpRequested() && at.z > 299.0f;
         }},
        {"double jump 0x4", PlayerMoveFlags::DoubleJump, MovementState::Normal,
         [](const Player& p, const Vector3D&) { return p.IsJumpRequested() && p.IsDoubleJumpRequested(); }},
        {"wall jump 0x8", PlayerMoveFlags::WallJumpLeft, MovementState::Normal,
         [](const Player& p, const Vector3D&) { return p.IsJumpRequested() && p.IsWallJumpRequested(); }},
        {"wall jump 0x10", PlayerMoveFlags::WallJumpRight, MovementState::Normal,
         [](const Player& p, const Vector3D&) { return p.IsJumpRequested() && p.IsWallJumpRequested(); }},
        {"drop and jump: the drop only", PlayerMoveFlags::DropThrough | PlayerMoveFlags::Jump, MovementState::Normal,
         [](const Player& p, const Vector3D& at) { return at.z < 201.0f && !p.IsDoubleJumpRequested(); }},
        {"body slam 0x40", PlayerMoveFlags::BodySlam, MovementState::BodySlamHang,
         [](const Player& p, const Vector3D&) {
             // FLT_MAX means that no drop has happened, which separates the slam from a drop
             // through the floor.
             return p.GetTimeSinceDropThrough() == FLT_MAX && p.GetMeleeEnergy() == 70.0f;
         }},
        {"melee 0x100", PlayerMoveFlags::Melee, MovementState::Melee,
         [](const Player& p, const Vector3D&) {
             return p.GetCurrentMeleeStateIndex() == 0 && p.GetMeleeTimer() > 0.0f && p.GetMeleeEnergy() == 90.0f;
         }},
    };
    for (const Case& test : cases) {
        // Slot 1 and not local, which makes this the host's copy of someone else's player. It is
        // new for each row, so timers, energy and sequence numbers start over.
        PlayerOnObject owner(1, false, nullptr);
        ASSERT_NE(owner.player, nullptr);
        owner.settings.bodySlamEnergyCost = 30.0f;
        auto* const melee = new PlayerMeleeState();
        melee->duration = 0.5f;
        melee->energyCost = 10.0f;
        // The first entry of the list, so the melee row expects state index 0.
        owner.settings.meleeStates.PushBack(melee);
        const Vector3D base(25.0f, 25.0f, 90.0f);
        auto* const mover = new ScriptedMover(*physics.GetScene(), base);
        owner.object->SetMovementComponent(mover);
        owner.player->SetBaseCollisionSize(base);
        owner.object->SetPosition(start);
        PlayerMove move;
        move.sequence = 1;
        move.dt = Frame;
        move.actionFlags = test.actions;
        move.movementState = static_cast<std::uint8_t>(test.stateAfter);
        ASSERT_TRUE(owner.player->QueueServerMove(move)) << test.what;
        owner.player->ProcessQueuedMoves(Frame);
        EXPECT_EQ(owner.player->GetNetMoveCounts().movesApplied, 1u) << test.what;
        EXPECT_TRUE(test.done(*owner.player, owner.object->GetPosition())) << test.what;
        // The copy ends up with the flags of the record as sent, including the jump bit that had
        // no effect beside the drop.
        EXPECT_EQ(owner.player->GetMoveActionFlags(), test.actions) << test.what;
    }
}

// An interact press in a client's record raises "PlayerInteractEvent" on the host once, in the update after
// the record applies; the held interact lasts until a record lets go of it.
TEST(PlayerNetMoveReplay, AClientsInteractPressIsRaisedOnceAndItsHoldLastsUntilReleased)
{
    // The event manager has to exist, with the event registered, before a player raises it. The
    // inner block ends the player's life before the manager is destroyed.
    ASSERT_TRUE(GameEventManager::Create());
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t id = events.RegisterEvent(String("PlayerInteractEvent"), 1, EventArgumentCode<void*>);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(events.AddFunctionCallback(id, &CountInteractEvent));
    g_interactEvents = 0;
    {
        PlayerOnObject owner(1, false, nullptr);
        ASSERT_NE(owner.player, nullptr);
        Player& player = *owner.player;
        std::uint16_t sequence = 0;
        // One host frame: a record may arrive, the state is updated, then the queue is applied.
        // Since the update comes before the queue, a press applied in one frame raises its event
        // in the next.
        const auto frame = [&](const bool record, const std::uint16_t actions) {
            if (record) {
                PlayerMove move;
                move.sequence = ++sequence;
                move.dt = Frame;
                move.actionFlags = actions;
                EXPECT_TRUE(player.QueueServerMove(move));
            }
            player.UpdateState(Frame);
            player.ProcessQueuedMoves(Frame);
        };
        frame(true, 0);
        EXPECT_FALSE(player.IsInteractHeld());
        frame(true, PlayerMoveFlags::InteractPressed | PlayerMoveFlags::InteractHeld);
        EXPECT_EQ(g_interactEvents, 0u) << "raised by the next update";
        EXPECT_TRUE(player.IsInteractHeld());
        frame(true, PlayerMoveFlags::InteractHeld);
        EXPECT_EQ(g_interactEvents, 1u);
        // Two frames without a record: the event isn't raised again, and silence doesn't count as
        // letting go.
        frame(false, 0);
        frame(false, 0);
        EXPECT_EQ(g_interactEvents, 1u) << "once per press";
        EXPECT_TRUE(player.IsInteractHeld()) << "no record let go of it";
        // An empty record does say that the button is up, so the hold ends here.
        frame(true, 0);
        EXPECT_FALSE(player.IsInteractHeld());
        frame(true, 0);
        EXPECT_EQ(g_interactEvents, 1u);
    }
    GameEventManager::Destroy();
}

// A host and a client manager in this process on 127.0.0.1: the client's local player and the host's copy of
// it share network id 7000; the copy belongs to the client's machine.
class PlayerNetMovement : public testing::Test {
protected:
    // Both ends attach under the same id, which is how a call made on one machine finds the player
    // on the other.
    static constexpr Net::NetworkID PlayerId = 7000;

    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        // A correction sent in two dimensions has no depth, and the client fills it in from this
        // plane.
        Player::SetPlayPlaneDepth(0.0f);
        ASSERT_TRUE(ConnectOnLoopback(host, client));
        // The players are given the managers' addresses, so the connection comes first here and is
        // closed last in TearDown.
        local = std::make_unique<PlayerOnObject>(0, true, &client);
        copy = std::make_unique<PlayerOnObject>(1, false, &host);
        ASSERT_TRUE(local->player && copy->player);
        ASSERT_TRUE(local->player->AttachNetworkObject(PlayerId));
        ASSERT_TRUE(copy->player->AttachNetworkObject(PlayerId));
        // The host takes moves for this copy only from this peer. With another owner set, the
        // client's records would be refused.
        copy->player->SetOwnerPeer(client.GetLocalGUID());
    }

    void TearDown() override
    {
        // The players go first, while the managers they point to are still connected.
        copy.reset();
        local.reset();
        client.Disconnect();
        host.Disconnect();
        GameEventManager::Destroy();
    }

    bool UpdateUntil(const std::function<bool()>& done)
    {
        // Both sides are updated in every round, since a message has to leave one and be taken up
        // by the other. The short sleep leaves time for delivery, and the condition is looked at
        // after the updates.
        return WaitUntil([&] {
            host.Update(Frame);
            client.Update(Frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }

    // The client's player walks frames at the velocity; the host takes every record.
    void Walk(std::uint32_t frames, const Vector3D& velocity)
    {
        // Counted from here because a test may walk several times.
        const std::uint32_t sent = local->player->GetNetMoveCounts().movesSent;
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            // Set again for each frame, so the speed of a move doesn't depend on what the last
            // tick left.
            local->player->SetVelocity(velocity);
            local->player->TickNetworkMovement(Frame);
        }
        // A failure here ends only this helper; the test that called it goes on.
        ASSERT_EQ(local->player->GetNetMoveCounts().movesSent, sent + frames);
    }

    // Until the host has received what was sent and applied it, a frame at a time.
    void HostCatchesUp()
    {
        // Compares totals since setup, so it needs every sent move to be applied by the copy.
        // After a refused record, or one queued by hand, the two counts would no longer meet and
        // the wait would fail.
        const std::uint32_t sent = local->player->GetNetMoveCounts().movesSent;
        ASSERT_TRUE(UpdateUntil([&] {
            copy->player->TickNetworkMovement(Frame);
            return copy->player->GetNetMoveCounts().movesApplied == sent &&
                   copy->player->GetPendingMoveCount() == 0;
        }));
    }

    Vector3D LocalPosition() const { return local->object->GetPosition(); }
    Vector3D CopyPosition() const { return copy->object->GetPosition(); }

    NetworkManager host;
    NetworkManager client;
    std::unique_ptr<PlayerOnObject> local;
    std::unique_ptr<PlayerOnObject> copy;
};

// The client walks; the host replays the same records and arrives where the client did, acknowledging
// every 60 moves, so the client's queue of pending moves shrinks.
TEST_F(PlayerNetMovement, TheHostReplaysTheClientsWalkAndAcknowledgesIt)
{
    Walk(90, Vector3D(300.0f, 0.0f, 0.0f));
    Walk(60, Vector3D(-120.0f, 0.0f, 40.0f));
    // The host has not been updated yet, so nothing has been answered and all 90 + 60 moves are
    // pending.
    EXPECT_EQ(local->player->GetPendingMoveCount(), 150u);
    HostCatchesUp();
    // 90 frames are 1.5 s at 300, giving 450; 60 more are 1 s at -120, which leaves 330.
    EXPECT_NEAR(LocalPosition().x, 300.0f * 1.5f - 120.0f, 0.01f);
    EXPECT_NEAR(CopyPosition().x, LocalPosition().x, 0.01f);
    EXPECT_NEAR(CopyPosition().z, LocalPosition().z, 0.01f);
    EXPECT_EQ(copy->player->GetNetMoveCounts().correctionsSent, 0u);
    EXPECT_EQ(copy->player->GetNetMoveCounts().acknowledgementsSent, 2u) << "at 60 and 120";
    EXPECT_EQ(copy->player->GetLastAcknowledgedMove(), 120u);
    ASSERT_TRUE(UpdateUntil([&] { return local->player->GetNetMoveCounts().acknowledgementsReceived == 2; }));
    // The second answer covers moves up to 120, so 150 - 120 = 30 remain and the first of them is
    // 121.
    EXPECT_EQ(local->player->GetPendingMoveCount(), 30u);
    EXPECT_EQ(local->player->GetPendingMove(0).sequence, 121);
}

// A push on the host moves its copy away from what the client predicted: the next record is corrected, the
// client snaps to the host's result, replays its later moves and both end together.
TEST_F(PlayerNetMovement, AHostSidePushReachesTheClientAsACorrection)
{
    Walk(10, Vector3D(200.0f, 0.0f, 0.0f));
    HostCatchesUp();
    // 80 units squared is 6400, far past the position limit, so the next record must disagree.
    copy->object->SetPosition(CopyPosition() + Vector3D(0.0f, 0.0f, 80.0f));
    Walk(5, Vector3D(200.0f, 0.0f, 0.0f));
    HostCatchesUp();
    const std::uint32_t corrections = copy->player->GetNetMoveCounts().correctionsSent;
    // No exact number, because several of the five records can disagree before the client hears of
    // it.
    EXPECT_GE(corrections, 1u);
    ASSERT_TRUE(UpdateUntil([&] { return local->player->GetNetMoveCounts().correctionsReceived == corrections; }));
    EXPECT_GE(local->player->GetNetMoveCounts().correctionsApplied, 1u);
    // Taking the correction moves the player and only marks the replay. The replay itself is done
    // by the next tick, which the single step below provides.
    EXPECT_TRUE(local->player->IsReplayingMoves());
    Walk(1, Vector3D(200.0f, 0.0f, 0.0f));
    EXPECT_FALSE(local->player->IsReplayingMoves());
    HostCatchesUp();
    // The push survives: the client's later moves are replayed from the host's height instead of
    // pulling it back to 0.
    EXPECT_NEAR(LocalPosition().z, 80.0f, 0.01f);
    EXPECT_NEAR(LocalPosition().x, CopyPosition().x, 0.01f);
    EXPECT_NEAR(LocalPosition().z, CopyPosition().z, 0.01f);
}

// Only the machine that owns a player moves it: a record for the host's own player, or for a copy owned by
// another machine, is refused before it is queued.
TEST_F(PlayerNetMovement, AMoveForAnotherMachinesPlayerIsRefused)
{
    // Slots 0 and 1 belong to the fixture. This player is local to the host, so no client may move
    // it.
    PlayerOnObject hostsOwn(2, true, &host);
    ASSERT_TRUE(hostsOwn.player->AttachNetworkObject(PlayerId + 1));
    // The client has no player under this id, so a bare network object carries the id for the
    // call.
    Net::NetworkIDObject forged;
    forged.SetNetworkID(PlayerId + 1);
    PlayerMove move;
    move.sequence = 1;
    move.dt = Frame;
    move.position = Vector2D(500.0f, 0.0f);
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_ServerMove), &forged, move, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return hostsOwn.player->GetNetMoveCounts().movesRefused == 1; }));
    EXPECT_EQ(hostsOwn.player->GetPendingMoveCount(), 0u);

    // One off from the client's real id. The same client now sends for a copy that belongs to
    // someone else.
    copy->player->SetOwnerPeer(Net::NetworkGuid{client.GetLocalGUID().g + 1});
    Walk(3, Vector3D(100.0f, 0.0f, 0.0f));
    ASSERT_TRUE(UpdateUntil([&] { return copy->player->GetNetMoveCounts().movesRefused == 3; }));
    // The refusal comes before the queue, so the moves don't count as received either.
    EXPECT_EQ(copy->player->GetReceivedMoveCount(), 0u);
    EXPECT_EQ(copy->player->GetPendingMoveCount(), 0u);
}

// The host's queue: exactly two records apply one per frame, three all; a frame applies records up to its
// time plus the margin and leaves the rest; a full queue refuses more.
TEST_F(PlayerNetMovement, TheHostAppliesQueuedMovesWithinTheFramesTime)
{
    Player& player = *copy->player;
    struct Case {
        std::uint32_t queued;
        float dt;
        float frame;
        std::uint32_t applied;
    };
    // Ten records of 0.05 s in a frame of 0.016 s give two, while ten of 0.02 s, 0.2 s in total,
    // all fit a frame of 0.15 s thanks to the margin. A frame of no length still applies one
    // record, so the queue cannot stand still.
    const Case cases[] = {
        {1, 0.016f, 0.016f, 1}, {2, 0.016f, 0.016f, 1}, {3, 0.016f, 0.016f, 3},
        {10, 0.05f, 0.016f, 2}, {10, 0.1f, 0.0f, 1},    {10, 0.02f, 0.15f, 10},
    };
    // Runs on across the rows because the same copy is used throughout and refuses a number that
    // isn't newer than the last.
    std::uint16_t sequence = 0;
    for (const Case& test : cases) {
        for (std::uint32_t index = 0; index < test.queued; ++index) {
            PlayerMove move;
            move.sequence = ++sequence;
            move.dt = test.dt;
            ASSERT_TRUE(player.QueueServerMove(move));
        }
        const std::uint32_t before = player.GetNetMoveCounts().movesApplied;
        player.ProcessQueuedMoves(test.frame);
        EXPECT_EQ(player.GetNetMoveCounts().movesApplied - before, test.applied)
            << test.queued << " of " << test.dt << " s in " << test.frame;
        // Empties the queue with long frames, since records left over would change the count of
        // the next row.
        while (player.GetPendingMoveCount() > 0)
            player.ProcessQueuedMoves(1.0f);
    }
    PlayerMove old;
    old.sequence = sequence;
    old.dt = Frame;
    EXPECT_FALSE(player.QueueServerMove(old)) << "a repeated sequence";
    // The queue was drained above, so exactly this many moves fit.
    for (std::uint32_t index = 0; index < PlayerNetMoves::MaxQueuedServerMoves; ++index) {
        PlayerMove move;
        move.sequence = ++sequence;
        move.dt = Frame;
        ASSERT_TRUE(player.QueueServerMove(move));
    }
    PlayerMove more;
    more.sequence = ++sequence;
    more.dt = Frame;
    EXPECT_FALSE(player.QueueServerMove(more)) << "the queue is full";
    EXPECT_EQ(player.GetPendingMoveCount(), PlayerNetMoves::MaxQueuedServerMoves);
}

// The client's side of answers as a table, each case on a fresh run of pending moves: acknowledgements drop
// moves up to theirs, a correction drops the moves before its own and snaps only past the limits; sequence
// numbers compare across the wrap-around.
TEST_F(PlayerNetMovement, AcknowledgementsAndCorrectionsOnTheClient)
{
    struct Case {
        const char* what;
        std::uint16_t firstSequence;
        // Which pending move (by index) is answered; -1 answers a sequence that is not pending.
        std::int32_t answered;
        bool correction;
        Vector3D offset;
        Vector3D velocityOffset;
        std::uint32_t state;
        bool snaps;
        std::uint32_t pendingAfter;
        // Pending moves replayed by the next tick: only while each still disagrees with where the player is.
        std::uint32_t replayed;
    };
    // An acknowledgement for index 3 takes the first four of ten and leaves 6. A correction for
    // index 4 takes that move as well and leaves 5, whether the player snaps or not. Starting at
    // 65530, index 7 has the sequence 1, and 2 remain. An unknown sequence or a state past 15
    // leaves all ten.
    const Case cases[] = {
        {"acknowledge the fourth", 1, 3, false, {}, {}, 0, false, 6, 0},
        {"acknowledge across the wrap", 65533, 4, false, {}, {}, 0, false, 5, 0},
        {"acknowledge one before the queue", 1, -1, false, {}, {}, 0, false, 10, 0},
        {"correction that agrees", 1, 4, true, {}, {}, 0, false, 5, 0},
        {"correction 17 away", 1, 4, true, {17.0f, 0.0f, 0.0f}, {}, 0, false, 5, 0},
        {"correction 18 away", 1, 4, true, {18.0f, 0.0f, 0.0f}, {}, 0, true, 5, 0},
        {"correction 30 faster", 1, 4, true, {}, {0.0f, 0.0f, 30.0f}, 0, false, 5, 0},
        {"correction 31 faster", 1, 4, true, {}, {0.0f, 0.0f, 31.0f}, 0, true, 5, 1},
        {"correction 50 up", 1, 4, true, {0.0f, 0.0f, 50.0f}, {}, 0, true, 5, 5},
        {"correction across the wrap", 65530, 7, true, {0.0f, 0.0f, 50.0f}, {}, 0, true, 2, 2},
        {"correction of a move no longer pending", 1, -1, true, {0.0f, 0.0f, 50.0f}, {}, 0, false, 10, 0},
        {"correction in state 16", 1, 4, true, {0.0f, 0.0f, 50.0f}, {}, 16, false, 10, 0},
        {"correction in state 0xFFFF", 1, 4, true, {0.0f, 0.0f, 50.0f}, {}, 0xFFFF, false, 10, 0},
    };
    for (const Case& test : cases) {
        // A new local player for each case: slots 0 and 1 are the fixture's.
        PlayerOnObject owner(2, true, &client);
        Player& player = *owner.player;
        // The tick numbers its move one higher than the current one, so the first move gets
        // firstSequence.
        player.GetCurrentMove().sequence = static_cast<std::uint16_t>(test.firstSequence - 1);
        for (std::uint32_t frame = 0; frame < 10; ++frame) {
            player.SetVelocity(Vector3D(120.0f, 0.0f, 0.0f));
            player.TickNetworkMovement(Frame);
        }
        ASSERT_EQ(player.GetPendingMoveCount(), 10u) << test.what;
        // Five before the first is outside the queue. The cast wraps it: 1 - 5 becomes 65532.
        const std::uint16_t sequence = test.answered < 0
                                           ? static_cast<std::uint16_t>(test.firstSequence - 5)
                                           : player.GetPendingMove(static_cast<std::uint32_t>(test.answered)).sequence;
        const Vector3D before = owner.object->GetPosition();
        if (!test.correction) {
            player.AcknowledgeMoves(sequence);
        } else {
            // A reference into the queue, which holds only until moves are dropped. The host's
            // position and velocity are therefore worked out before CorrectMove is called.
            const PlayerMove& answered = player.GetPendingMove(test.answered < 0 ? 0u : static_cast<std::uint32_t>(test.answered));
            const Vector3D hostPosition =
                Vector3D(answered.position.x, 0.0f, answered.position.y) + test.offset;
            const Vector3D hostVelocity = answered.velocity + test.velocityOffset;
            EXPECT_EQ(player.CorrectMove(sequence, test.state, hostPosition, hostVelocity), test.snaps) << test.what;
            if (test.snaps) {
                // Compared exactly: the values are passed straight to the call and don't go over
                // the network.
                EXPECT_EQ(owner.object->GetPosition().x, hostPosition.x) << test.what;
                EXPECT_EQ(owner.object->GetPosition().z, hostPosition.z) << test.what;
                EXPECT_TRUE(player.IsReplayingMoves()) << test.what;
            } else {
                EXPECT_EQ(owner.object->GetPosition().x, before.x) << test.what;
                EXPECT_FALSE(player.IsReplayingMoves()) << test.what;
            }
        }
        EXPECT_EQ(player.GetPendingMoveCount(), test.pendingAfter) << test.what;
        if (test.snaps) {
            // The next tick replays the later moves that disagree, from the corrected place, then moves on.
            const Vector3D corrected = owner.object->GetPosition();
            player.TickNetworkMovement(Frame);
            EXPECT_FALSE(player.IsReplayingMoves()) << test.what;
            // Replay stops once a stored move agrees with where the player is. At 18 away, the
            // next stored move is 2 units further on, so the gap is 16 and nothing is replayed. At
            // 31 faster, one replayed move brings the speed back in line. At 50 up the height
            // never fits, so all the later moves are replayed.
            EXPECT_EQ(player.GetNetMoveCounts().movesReplayed, test.replayed) << test.what;
            EXPECT_NEAR(owner.object->GetPosition().z, corrected.z, 0.01f) << test.what;
            // Each move covers 120 / 60 = 2 units, and the tick adds its own new move to the
            // replayed ones: with five replayed, that is 12.
            EXPECT_NEAR(owner.object->GetPosition().x, corrected.x + 2.0f * (test.replayed + 1), 0.01f) << test.what;
        }
    }
}

// A client whose host never answers keeps at most 3600 moves; the 3601st empties the queue.
TEST_F(PlayerNetMovement, TheClientsPendingMovesStopAt3600)
{
    // The managers aren't updated in this test, so no answer can shorten the queue.
    Player& player = *local->player;
    for (std::uint32_t frame = 0; frame < PlayerNetMoves::MaxPendingMoves; ++frame)
        player.TickNetworkMovement(Frame);
    EXPECT_EQ(player.GetPendingMoveCount(), 3600u);
    player.TickNetworkMovement(Frame);
    // The move that finds the queue full is discarded with the rest, which is why the next one
    // kept has the number 3602.
    EXPECT_EQ(player.GetPendingMoveCount(), 0u);
    player.TickNetworkMovement(Frame);
    EXPECT_EQ(player.GetPendingMoveCount(), 1u);
    EXPECT_EQ(player.GetPendingMove(0).sequence, 3602);
}

// The host's answer comes in two dimensions near the play plane and in three away from it; the client takes
// the depth from the plane or from the answer.
TEST_F(PlayerNetMovement, CorrectionsTravelIn2DNearThePlayPlaneAndIn3DAwayFromIt)
{
    struct Case {
        float hostDepth;
        float clientDepth;
    };
    // A depth of 0.05 is near enough to the plane for the short form, and the client ends at 0. At
    // 0.2 the depth is sent along and arrives.
    const Case cases[] = {{0.05f, 0.0f}, {0.2f, 0.2f}};
    for (const Case& test : cases) {
        Walk(2, Vector3D(100.0f, 0.0f, 0.0f));
        HostCatchesUp();
        const std::uint32_t corrections = local->player->GetNetMoveCounts().correctionsApplied;
        // The mismatch test ignores depth, so a change in y alone would bring no correction. The
        // 40 units of height, 1600 squared, force one.
        copy->object->SetPosition(Vector3D(CopyPosition().x, test.hostDepth, CopyPosition().z + 40.0f));
        Walk(1, Vector3D(100.0f, 0.0f, 0.0f));
        HostCatchesUp();
        ASSERT_TRUE(UpdateUntil([&] { return local->player->GetNetMoveCounts().correctionsApplied > corrections; }))
            << test.hostDepth;
        // Vectors travel compressed.
        EXPECT_NEAR(LocalPosition().y, test.clientDepth, 0.005f) << test.hostDepth;
        // Puts both sides back on the plane and lets them agree on one standing move, so that the
        // second row starts without a difference.
        local->object->SetPosition(Vector3D(LocalPosition().x, 0.0f, LocalPosition().z));
        copy->object->SetPosition(Vector3D(CopyPosition().x, 0.0f, CopyPosition().z));
        Walk(1, Vector3D());
        HostCatchesUp();
    }
}

// Answers come from the host only: the same calls sent by the client to the host's copy are dropped by the
// sender rules, and a correction with a state past the sixteen is dropped whole.
TEST_F(PlayerNetMovement, AnswersAreTakenOnlyFromTheHost)
{
    Walk(5, Vector3D(100.0f, 0.0f, 0.0f));
    // Taken first because the check below counts one more refusal, not a total.
    const std::uint32_t refusedBefore = host.GetRPCPlugin()->GetRefusedCallCount();
    // An acknowledgement sent the wrong way, from the client to the host.
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_ClientAcknowledgeMove), local->player->GetNetworkObject(),
                               std::uint16_t(5), host.GetLocalGUID()));
    ASSERT_TRUE(UpdateUntil([&] { return host.GetRPCPlugin()->GetRefusedCallCount() == refusedBefore + 1; }));

    const Vector3D before = LocalPosition();
    // The sender is right this time but 16 is one past the last state index, so the client refuses
    // the message itself.
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_ClientCorrectMove3D), copy->player->GetNetworkObject(),
                             std::uint16_t(3), std::uint16_t(16), Vector3D(900.0f, 0.0f, 900.0f), Vector3D(),
                             client.GetLocalGUID()));
    ASSERT_TRUE(UpdateUntil([&] { return local->player->GetNetMoveCounts().messagesRefused == 1; }));
    EXPECT_EQ(LocalPosition().x, before.x);
    // The copy isn't ticked in this test, so no answer of the host's own can have shortened the
    // queue of five.
    EXPECT_EQ(local->player->GetPendingMoveCount(), 5u) << "nothing was dropped for a refused correction";
}

// A client's seated player sends no moves: the seat carries it. Only while it interacts does a record go out
// (and one more when it lets go), so that the host can let it get up; off the seat every update sends again.
TEST_F(PlayerNetMovement, ASeatedClientSendsMovesOnlyWhileItInteracts)
{
    Player& player = *local->player;
    // The state is set directly; there is no seat object in this test.
    ASSERT_TRUE(player.SetMovementStateIndex(static_cast<std::uint32_t>(MovementState::AttachedToObject)));
    struct Step {
        const char* what;
        std::uint32_t actions;
        std::uint32_t sent;
    };
    // The record for letting go carries no flags. It has to be sent all the same, or the host
    // would go on holding the button down.
    const Step steps[] = {
        {"seated", 0, 0},
        {"seated", 0, 0},
        {"presses interact", PlayerMoveFlags::InteractPressed | PlayerMoveFlags::InteractHeld, 1},
        {"holds it", PlayerMoveFlags::InteractHeld, 1},
        {"lets go", 0, 1},
        {"seated again", 0, 0},
    };
    // The frame's movement step and the movement tick take the same rule.
    for (const bool tick : {false, true}) {
        // The steps end with a seated frame without a record, so the second round begins as the
        // first did.
        for (const Step& step : steps) {
            const std::uint32_t before = player.GetPendingMoveCount();
            player.ClearMoveActionFlags();
            player.SetMoveActionFlag(step.actions);
            if (tick)
                player.TickNetworkMovement(Frame);
            else
                player.PredictLocalMove(Frame);
            EXPECT_EQ(player.GetPendingMoveCount() - before, step.sent) << step.what;
            if (step.sent) {
                // The newest pending move is the one just made, and it must carry the flags of
                // this step.
                EXPECT_EQ(player.GetPendingMove(player.GetPendingMoveCount() - 1).actionFlags, step.actions)
                    << step.what;
            }
        }
    }
    ASSERT_TRUE(player.SetMovementStateIndex(static_cast<std::uint32_t>(MovementState::Normal)));
    const std::uint32_t before = player.GetPendingMoveCount();
    player.ClearMoveActionFlags();
    player.PredictLocalMove(Frame);
    player.TickNetworkMovement(Frame);
    // Both calls were made once and each made a record.
    EXPECT_EQ(player.GetPendingMoveCount() - before, 2u) << "up again";
    // The host answers nothing here, so what was sent is still pending.
    EXPECT_EQ(player.GetNetMoveCounts().movesSent, player.GetPendingMoveCount());
}

// While a robot holds the player, where it is is the robot's doing: the host corrects nothing, however far
// its copy is from what the client reported; once let go, the test is on again.
TEST_F(PlayerNetMovement, NoCorrectionWhileARobotHoldsThePlayer)
{
    // The result tells whether this test created the table, and only then does it destroy it at
    // the end.
    const bool ownHandles = HandleTable::Create();
    Walk(5, Vector3D(100.0f, 0.0f, 0.0f));
    HostCatchesUp();
    // Held by pointer so that it can be destroyed before the handle table goes.
    auto robot = std::make_unique<Object>();
    Player& held = *copy->player;
    held.AttachToRobot(*robot, String(), Vector3D(), Vector3D());
    ASSERT_TRUE(held.GetAttachedTo().IsValid());
    // Position, speed and state would each count as a mismatch alone. Being attached is decided
    // before any of them.
    EXPECT_FALSE(held.IsMoveMismatched(Vector3D(), Vector3D(), 0, Vector3D(500.0f, 0.0f, 500.0f),
                                       Vector3D(0.0f, 0.0f, 900.0f), 3));
    // Far past the limit of the mismatch test, and the client hears nothing of it.
    copy->object->SetPosition(CopyPosition() + Vector3D(0.0f, 0.0f, 200.0f));
    Walk(3, Vector3D(100.0f, 0.0f, 0.0f));
    HostCatchesUp();
    EXPECT_EQ(held.GetNetMoveCounts().correctionsSent, 0u);

    // Let go where the copy now stands, still 200 above the client's player, so that the next
    // record has something to disagree with.
    held.DetachFromRobot(CopyPosition(), Vector3D());
    EXPECT_TRUE(held.IsMoveMismatched(Vector3D(), Vector3D(), 0, Vector3D(500.0f, 0.0f, 500.0f), Vector3D(), 0));
    Walk(1, Vector3D(100.0f, 0.0f, 0.0f));
    HostCatchesUp();
    // One record after the release brings one correction, and the three applied while held brought
    // none.
    EXPECT_EQ(held.GetNetMoveCounts().correctionsSent, 1u);
    robot.reset();
    if (ownHandles)
        HandleTable::Destroy();
}

} // namespace
} // namespace Kestrum::Test
