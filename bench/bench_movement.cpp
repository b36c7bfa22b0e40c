// The game movement step and the player's update.
//
// Move: one collide-and-slide step of a player-sized box with 0, 8 and 34 candidate shapes around it (8
// static, then up to 26 dynamic ones, none in its way, so every candidate is swept), against one
// whole-world box sweep of the scene along the same displacement (no candidate filter) over a field of
// 1,000 static boxes. The allocations of the step's own budgets ("Game", "Physics") are counted through
// the memory manager per move; the region query's own work (budget "Operator New") is shown beside them.
//
// UpdateState: four players' ordered update on the movement test level's solids (physics excluded: the
// movement step is not run), against the same update of four players without level objects, whose
// services (scene queries, sounds, animation) then do nothing.
//
// Replay: the host applying one move record for each of four clients' players on the test level's solids,
// every record carrying one of the action bits in turn (drop, jumps, wall jumps, slide, body slam, the cut at
// the view's edge, melee, interact), against the same records walking only.
#include "bench/RatioReporter.h"
#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/memory/AllocationCounts.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/player/PlayerMoveFlags.h"
#include "game/player/PlayerNetMovement.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Kestrum;

// Times the movement step, the players' state update and the host's replay of move records, each
// against a cheaper or simpler run of the same kind. Each benchmark builds its own world, steps it
// in the timed loop and tears it down before the next one, which matters because the handle table
// and the players are global. The worlds create the handle table first and destroy it last, with
// the physics manager's shutdown just before. A world that fails to build shows it through a null
// mover or scene or through IsReady, and its benchmark is then skipped with an error. main
// registers the benchmarks by name and prints ratios looked up by those names.
constexpr float FieldSize = 4000.0f;
constexpr int FieldBoxes = 1000;
// Half sizes: the box is 50 by 50 across and 180 high.
const Vector3D MoverExtents(25.0f, 25.0f, 90.0f);
// The field's centres start at x = 0 and its boxes reach at most 60 further, so nothing of it lies
// below x = -60. The mover's front goes from -1975 to -1955 in one step and stays far from it.
const Vector3D MoverStart(-2000.0f, 0.0f, 500.0f);
const Vector3D Displacement(20.0f, 0.0f, -1.0f);

float Random(float low, float high) { return low + (high - low) * GlobalRandom::UniformRandomFloat32(); }

// Takes half sizes, not full ones. A dynamic box gets a body with a density, but a kinematic one,
// so that gravity does not pull it out of the place where the benchmark needs it.
Physics::Actor* AddBox(Physics::Scene& scene, const Vector3D& centre, const Vector3D& half, const bool dynamic)
{
    Physics::ActorDesc desc;
    desc.globalPose.position = Physics::Vec3{centre.x, centre.y, centre.z};
    Physics::ShapeDesc shape;
    shape.dimensions = Physics::Vec3{half.x, half.y, half.z};
    desc.shapes.push_back(shape);
    desc.userData = -1;
    if (dynamic) {
        desc.hasBody = true;
        desc.density = 1.0f;
        desc.body.flags |= Physics::BodyFlags::Kinematic;
    }
    return scene.CreateActor(desc);
}

// A physics scene with the field far from the mover, and candidates beside the mover's path (just past its
// depth, inside the region the step gathers but never in its way).
class MovementWorld {
public:
    // A constructor cannot return failure, so when the physics does not start it leaves the mover
    // null, and MoveStep tests for that.
    explicit MovementWorld(const int candidates)
    {
        HandleTable::Create();
        if (!m_manager.Initialize() ||
            !m_manager.CreateScene(Vector3D(0.0f, 0.0f, -1332.0f),
                                   AABB(Vector3D(-5000.0f, -5000.0f, -1000.0f), Vector3D(FieldSize + 1000.0f, 5000.0f, 3000.0f)),
                                   PhysXGroupCollisionList())) {
            std::fprintf(stderr, "bench_movement: no physics scene\n");
            return;
        }
        Physics::Scene& scene = *m_manager.GetScene()->GetNxScene();
        // Seeding here gives each world the same field, so the moves and the whole-world sweep are
        // measured against the same boxes.
        GlobalRandom::Seed(11);
        for (int i = 0; i < FieldBoxes; ++i) {
            const Vector3D centre(Random(0.0f, FieldSize), Random(-2000.0f, 2000.0f), Random(0.0f, 400.0f));
            AddBox(scene, centre, Vector3D(Random(20.0f, 60.0f), Random(20.0f, 60.0f), Random(20.0f, 60.0f)), false);
        }
        for (int i = 0; i < candidates; ++i) {
            // Boxes 2 wide are set 2 apart along x, from -2020 for i = 0 to -1954 for i = 33,
            // which follows the stretch the mover covers. Alternate boxes go to opposite sides.
            const float x = MoverStart.x - 20.0f + 2.0f * static_cast<float>(i);
            const float side = (i % 2 == 0) ? 1.0f : -1.0f;
            // The centre lies 26.5 from the path and the half depth is 0.5, so the near face is at
            // 26 while the mover's side is at 25. That gap of 1 keeps the box out of the way.
            // Boxes from i = 8 on are dynamic.
            AddBox(scene, Vector3D(x, side * (MoverExtents.y + 1.5f), MoverStart.z), Vector3D(1.0f, 0.5f, 20.0f), i >= 8);
        }
        m_mover = std::make_unique<CorvaneMovementComponent>(*m_manager.GetScene(), MoverExtents);
        m_mover->SetPosition(MoverStart);
    }
    ~MovementWorld()
    {
        // The mover was built on the manager's scene, so it has to go before the manager shuts
        // that scene down.
        m_mover.reset();
        m_manager.Shutdown();
        HandleTable::Destroy();
    }

    CorvaneMovementComponent* GetMover() const { return m_mover.get(); }
    PhysXScene* GetScene() const { return m_manager.GetScene(); }

private:
    PhysXManager m_manager;
    std::unique_ptr<CorvaneMovementComponent> m_mover;
};

void MoveStep(benchmark::State& state)
{
    const int candidates = static_cast<int>(state.range(0));
    MovementWorld world(candidates);
    CorvaneMovementComponent* const mover = world.GetMover();
    if (!mover) {
        state.SkipWithError("no scene");
        return;
    }
    // One move ahead of the timing checks that the step gathers as many candidates as were built;
    // otherwise the result would be filed under the wrong count. What this first move allocates
    // also stays out of the counters read below.
    mover->Move(Displacement, 0xFFFFFFFFu, false);
    if (mover->GetLastCandidateCount() != static_cast<std::uint32_t>(candidates)) {
        state.SkipWithError("the candidates are not as built");
        return;
    }
    const std::uint64_t ownBefore = MemoryManager::GetThreadAllocationCount(MemoryBudgets::Game) +
                                    MemoryManager::GetThreadAllocationCount(MemoryBudgets::Physics);
    const std::uint64_t queryBefore = MemoryManager::GetThreadAllocationCount(MemoryBudgets::OperatorNew);
    std::uint64_t moves = 0;
    for (auto _ : state) {
        // Position and ground state go back to the start for each move. Otherwise the mover would
        // leave its candidates behind after a few steps of 20, and later moves would measure an
        // empty scene.
        mover->SetPosition(MoverStart);
        mover->SetGroundState(false, Vector3D(), ObjectHandle());
        mover->Move(Displacement, 0xFFFFFFFFu, false);
        benchmark::DoNotOptimize(mover->GetPosition());
        ++moves;
    }
    const std::uint64_t own = MemoryManager::GetThreadAllocationCount(MemoryBudgets::Game) +
                              MemoryManager::GetThreadAllocationCount(MemoryBudgets::Physics) - ownBefore;
    const std::uint64_t query = MemoryManager::GetThreadAllocationCount(MemoryBudgets::OperatorNew) - queryBefore;
    // The counts are differences over the whole loop, divided by the moves made: 500 allocations
    // in 1,000 moves give 0.5. The test keeps a run without moves from dividing by zero.
    state.counters["own_allocs_per_move"] = moves ? static_cast<double>(own) / static_cast<double>(moves) : 0.0;
    state.counters["query_allocs_per_move"] = moves ? static_cast<double>(query) / static_cast<double>(moves) : 0.0;
}

void WholeWorldSweep(benchmark::State& state)
{
    MovementWorld world(0);
    PhysXScene* const scene = world.GetScene();
    if (!scene) {
        state.SkipWithError("no scene");
        return;
    }
    const AABB box = AABB::CreateFromCenterAndHalfExtents(MoverStart, MoverExtents);
    PhysXSweepHitList hits;
    for (auto _ : state) {
        // The hit list is reused by all iterations and emptied first, so that results of an
        // earlier sweep do not pile up in it.
        hits.Clear();
        scene->SweepBox(box, Displacement, 0xFFFFFFFFu, &hits, false);
        benchmark::DoNotOptimize(hits.GetSize());
    }
}

// The movement test level's solids (floor, walls, step, slope, ledge, platform, ceiling) as boxes.
void AddTestLevel(Physics::Scene& scene)
{
    // Each solid is a centre and a half size. The first, at z = -10 with half height 10, has its
    // top at z = 0 and runs from x = -600 to 3000; the next two stand at its ends and reach up to
    // z = 800.
    const struct {
        Vector3D centre;
        Vector3D half;
    } solids[] = {
        {{1200, 0, -10}, {1800, 200, 10}}, {{-625, 0, 400}, {25, 200, 400}}, {{3025, 0, 400}, {25, 200, 400}},
        {{400, 0, 7.5f}, {100, 200, 7.5f}}, {{900, 0, 90}, {200, 200, 10}},   {{1237, 0, 100}, {163, 200, 100}},
        {{1650, 0, 149.5f}, {200, 200, 0.5f}}, {{2500, 0, 330}, {200, 200, 100}},
    };
    for (const auto& solid : solids)
        AddBox(scene, solid.centre, solid.half, false);
}

class PlayerWorld {
public:
    explicit PlayerWorld(const bool withObjects)
    {
        HandleTable::Create();
        m_settings.maxHorizontalSpeed = 600.0f;
        m_settings.jumpHeight = 220.0f;
        m_settings.groundAcc = 4000.0f;
        m_settings.airAcc = 2500.0f;
        m_settings.wallCheckDistance = 20.0f;
        m_settings.slideDashTime = 0.5f;
        // The tests run from left to right, so without objects the manager is not initialised and
        // no scene is made; the players below then get no object and no movement component.
        if (withObjects && m_manager.Initialize() &&
            m_manager.CreateScene(Vector3D(0.0f, 0.0f, -1332.0f),
                                  AABB(Vector3D(-1000.0f, -1000.0f, -1000.0f), Vector3D(4000.0f, 1000.0f, 2000.0f)),
                                  PhysXGroupCollisionList()))
            AddTestLevel(*m_manager.GetScene()->GetNxScene());
        for (std::uint32_t slot = 0; slot < Player::MaxPlayers; ++slot) {
            Player* const player = Player::Create(slot, true);
            if (!player)
                continue;
            player->ApplySettings(m_settings, PlayerSetupContext());
            if (withObjects && m_manager.GetScene()) {
                m_objects.push_back(std::make_unique<Object>());
                Object& object = *m_objects.back();
                object.SetGameComponent(player);
                MovementComponent* const movement =
                    CorvaneMovementComponent::Create(*m_manager.GetScene(), Vector3D(), MoverExtents);
                object.SetMovementComponent(movement);
                // The half height is 90, so z = 92 puts the underside 2 above the floor. Slot 0
                // stands at x = 200 and slot 2 at x = 1400.
                movement->SetPosition(Vector3D(200.0f + 600.0f * static_cast<float>(slot), 0.0f, 92.0f));
            }
            // No movement step runs here to report the ground, so the contact is given by hand,
            // with a normal pointing straight up.
            player->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
            m_players.push_back(player);
        }
    }
    ~PlayerWorld()
    {
        // The players go first, while the objects they are attached to still exist, then the
        // objects, and the physics scene their movement components were created on after them.
        Player::DestroyAll();
        m_objects.clear();
        m_manager.Shutdown();
        HandleTable::Destroy();
    }

    // Walking, pushing down now and then, a jump pressed every eighth update.
    void Update(const std::uint64_t step)
    {
        // The input repeats every 32 updates: jump at steps 0, 8, 16 and 24, down at 3 and 19, and
        // the stance from 24 to 31. Down and jump do not fall on the same step, while step 24 has
        // jump and stance together.
        for (Player* const player : m_players) {
            PlayerInput& input = player->GetInputForUpdate();
            input.m_fMoveX = 1.0f;
            input.m_fMoveY = (step % 16 == 3) ? -1.0f : 0.0f;
            input.m_bJump = step % 8 == 0;
            input.m_bTacticalStance = step % 32 >= 24;
            player->UpdateState(1.0f / 30.0f);
        }
    }

private:
    PlayerSettings m_settings;
    PhysXManager m_manager;
    std::vector<std::unique_ptr<Object>> m_objects;
    std::vector<Player*> m_players;
};

void PlayersOnTheLevel(benchmark::State& state)
{
    PlayerWorld world(true);
    std::uint64_t step = 0;
    for (auto _ : state)
        world.Update(step++);
}

void PlayersWithoutServices(benchmark::State& state)
{
    PlayerWorld world(false);
    std::uint64_t step = 0;
    for (auto _ : state)
        world.Update(step++);
}

// Four players of other machines on the host, on the test level, each replaying one record a frame.
class HostReplayWorld {
public:
    // When the scene cannot be made, the constructor returns before it creates a player, so the
    // list stays empty and IsReady reports false.
    HostReplayWorld()
    {
        HandleTable::Create();
        m_settings.maxHorizontalSpeed = 600.0f;
        m_settings.wallCheckDistance = 20.0f;
        m_settings.slideDashTime = 0.5f;
        m_settings.bodySlamEnergyCost = 1.0f;
        auto* const melee = new PlayerMeleeState();
        melee->duration = 0.3f;
        melee->extents = Vector3D(40.0f, 20.0f, 60.0f);
        m_settings.meleeStates.PushBack(melee);
        if (!m_manager.Initialize() ||
            !m_manager.CreateScene(Vector3D(0.0f, 0.0f, -1332.0f),
                                   AABB(Vector3D(-1000.0f, -1000.0f, -1000.0f), Vector3D(4000.0f, 1000.0f, 2000.0f)),
                                   PhysXGroupCollisionList()))
            return;
        AddTestLevel(*m_manager.GetScene()->GetNxScene());
        for (std::uint32_t slot = 0; slot < Player::MaxPlayers; ++slot) {
            Player* const player = Player::Create(slot, false);
            if (!player)
                continue;
            player->ApplySettings(m_settings, PlayerSetupContext());
            m_objects.push_back(std::make_unique<Object>());
            Object& object = *m_objects.back();
            object.SetGameComponent(player);
            object.SetMovementComponent(CorvaneMovementComponent::Create(*m_manager.GetScene(), Vector3D(), MoverExtents));
            m_players.push_back(player);
        }
        Restart();
    }
    ~HostReplayWorld()
    {
        Player::DestroyAll();
        m_objects.clear();
        m_manager.Shutdown();
        HandleTable::Destroy();
    }
    // A slot whose player could not be created fails this test as well, so the replay is not timed
    // with fewer players than its ratio is labelled with.
    bool IsReady() const { return m_players.size() == Player::MaxPlayers; }

    // One frame: a record for each player, applied as the host's frame applies it.
    void Update(const bool actions)
    {
        // A record carries both an action flag and the movement state that goes with it, so the
        // two are kept in pairs.
        static const struct {
            std::uint16_t flags;
            MovementStateType state;
        } kinds[] = {
            {PlayerMoveFlags::DropThrough, MovementStateType::Normal},
            {PlayerMoveFlags::Jump, MovementStateType::Normal},
            {PlayerMoveFlags::DoubleJump, MovementStateType::Normal},
            {PlayerMoveFlags::WallJumpLeft, MovementStateType::Normal},
            {PlayerMoveFlags::WallJumpRight, MovementStateType::Normal},
            {PlayerMoveFlags::Slide, MovementStateType::Slide},
            {PlayerMoveFlags::BodySlam, MovementStateType::BodySlamHang},
            {PlayerMoveFlags::CutAtCameraEdge, MovementStateType::Normal},
            {PlayerMoveFlags::Melee, MovementStateType::Melee},
            {PlayerMoveFlags::InteractPressed | PlayerMoveFlags::InteractHeld, MovementStateType::Normal},
        };
        constexpr std::uint32_t kindCount = sizeof(kinds) / sizeof(kinds[0]);
        // At 600 units a second, 64 frames of 1/30 s come to 1,280 units. Going back to the start
        // at that interval keeps the players from spending the run against the end wall.
        if (++m_frame % 64 == 0)
            Restart();
        // One number serves all players in a frame, because each has its own queue. It keeps
        // rising through a restart, which resets positions alone, and as a 16-bit value it wraps
        // from 65,535 to 0.
        ++m_sequence;
        for (std::uint32_t index = 0; index < m_players.size(); ++index) {
            Player& player = *m_players[index];
            PlayerMove move;
            move.sequence = m_sequence;
            move.dt = 1.0f / 30.0f;
            move.moveX = 1.0f;
            move.previousVelocity = Vector2D(600.0f, 0.0f);
            if (actions) {
                // Neighbouring players take neighbouring kinds: in frame 7, players 0 to 3 get
                // entries 7, 8, 9 and 0. After ten frames each player has replayed all ten.
                const auto& kind = kinds[(m_frame + index) % kindCount];
                move.actionFlags = kind.flags;
                move.movementState = static_cast<std::uint8_t>(kind.state);
            }
            player.QueueServerMove(move);
            // The record is processed right after it is queued, with the same 1/30 s as its dt, so
            // one record per player is the work of a frame.
            player.ProcessQueuedMoves(1.0f / 30.0f);
        }
    }

private:
    void Restart()
    {
        for (std::uint32_t index = 0; index < m_players.size(); ++index) {
            // The movement component is reached through the player's owner; a player without an
            // owner or a component is passed over.
            Object* const object = m_players[index]->GetOwner();
            if (auto* const movement = object ? static_cast<MovementComponent*>(object->GetMovementComponent()) : nullptr)
                movement->SetPosition(Vector3D(200.0f + 600.0f * static_cast<float>(index), 0.0f, 92.0f));
        }
    }

    PlayerSettings m_settings;
    PhysXManager m_manager;
    std::vector<std::unique_ptr<Object>> m_objects;
    std::vector<Player*> m_players;
    std::uint64_t m_frame = 0;
    std::uint16_t m_sequence = 0;
};

void ReplayWithEveryAction(benchmark::State& state)
{
    HostReplayWorld world;
    if (!world.IsReady()) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state)
        world.Update(true);
}

void ReplayWalkingOnly(benchmark::State& state)
{
    HostReplayWorld world;
    if (!world.IsReady()) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state)
        world.Update(false);
}

} // namespace

int main(int argc, char** argv)
{
    // The library appends the argument to the name, so these three run as Movement/Move/0, /8 and
    // /34, the names PrintRatio has to be given below.
    benchmark::RegisterBenchmark("Movement/Move", &MoveStep)->Arg(0)->Arg(8)->Arg(34);
    benchmark::RegisterBenchmark("Movement/WholeWorldSweep", &WholeWorldSweep);
    benchmark::RegisterBenchmark("Player/UpdateState/level", &PlayersOnTheLevel);
    benchmark::RegisterBenchmark("Player/UpdateState/no-services", &PlayersWithoutServices);
    benchmark::RegisterBenchmark("Player/Replay/every-action", &ReplayWithEveryAction);
    benchmark::RegisterBenchmark("Player/Replay/walking", &ReplayWalkingOnly);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nMove time / one whole-world box sweep along the same displacement (1,000 boxes), same run:\n");
    reporter.PrintRatio("Move, 0 candidates", "Movement/Move/0", "Movement/WholeWorldSweep");
    reporter.PrintRatio("Move, 8 candidates", "Movement/Move/8", "Movement/WholeWorldSweep");
    reporter.PrintRatio("Move, 34 candidates", "Movement/Move/34", "Movement/WholeWorldSweep");
    std::printf("\nFour players' UpdateState on the test level / the same update without level objects:\n");
    reporter.PrintRatio("UpdateState x4", "Player/UpdateState/level", "Player/UpdateState/no-services");
    std::printf("\nThe host replaying four clients' records with every action bit / walking records only:\n");
    reporter.PrintRatio("Replay x4", "Player/Replay/every-action", "Player/Replay/walking");
    benchmark::Shutdown();
    return 0;
}
