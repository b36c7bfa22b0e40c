// The player's abilities.
//
// UpdateState: four players' ordered update and the acceleration of their movement step (the current
// state's, or walking and falling in Normal), the four in slide, hang time, melee and body-slam fall,
// against four players in Normal on the same floor. A state that ends is entered again.
//
// Melee query: one swing's hit-box query through the scene's box overlap with the melee mask, among 50
// robot stand-ins, against a loop over every robot's box testing it against the hit box.
#include "bench/RatioReporter.h"
#include "core/math/AABB.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Kestrum;

const Vector3D PlayerExtents(25.0f, 25.0f, 90.0f);
const Vector3D RobotExtents(30.0f, 30.0f, 60.0f);
constexpr std::uint16_t RobotGroup = 3;
constexpr int RobotCount = 50;
constexpr float Dt = 1.0f / 30.0f;

// Builds the tuning shared by the four players. The timed abilities last about 15 steps of Dt for
// the slide (0.5 s), 45 for hang time (1.5 s) and 9 for the swing (0.3 s), so a longer run goes
// through many entries, not just one.
PlayerSettings MakeSettings()
{
    PlayerSettings settings;
    settings.maxHorizontalSpeed = 600.0f;
    settings.groundAcc = 4000.0f;
    settings.airAcc = 2500.0f;
    settings.slideDashTime = 0.5f;
    settings.minSlideDashGroundSpeed = 300.0f;
    settings.maxSlideDashGroundSpeed = 900.0f;
    settings.slideDashCollisionHeight = 40.0f;
    settings.hangTimeDuration = 1.5f;
    settings.hangTimeFalloffTime = 0.3f;
    settings.hangTimeDecendDistance = 40.0f;
    settings.hangTimeFalloffDecendDistance = 80.0f;
    // With no cooldown, KeepInState can ask for the next swing as soon as the last one has ended;
    // a wait here would leave the melee player in Normal for part of the measured frames.
    settings.meleeCooldown = 0.0f;
    settings.meleeChainTime = 1.0f;
    settings.meleeEnergyRegenRate = 1000.0f;
    auto* const swing = new (MemoryBudgets::Game) PlayerMeleeState();
    swing->duration = 0.3f;
    swing->durationAtFullExtent = 0.1f;
    swing->damage = 1.0f;
    swing->extents = Vector3D(40.0f, 20.0f, 60.0f);
    swing->offset = Vector3D(40.0f, 0.0f, 50.0f);
    settings.meleeStates.PushBack(swing);
    return settings;
}

// Owns all that a run needs: the handle table, the physics scene, the objects and the players'
// settings. Handle table and players are reached through static calls, so two of these worlds must
// not be alive at once.
class AbilityWorld {
public:
    // The handle table comes first because AddRobot takes handles from the objects it makes. A
    // failed scene only prints a message and construction goes on; AddPlayer tests GetScene()
    // before it builds on it.
    AbilityWorld()
    {
        HandleTable::Create();
        if (!m_manager.Initialize() ||
            !m_manager.CreateScene(Vector3D(0.0f, 0.0f, -1332.0f),
                                   AABB(Vector3D(-1000.0f, -1000.0f, -1000.0f), Vector3D(6000.0f, 1000.0f, 2000.0f)),
                                   PhysXGroupCollisionList()))
            std::fprintf(stderr, "bench_abilities: no physics scene\n");
    }
    // The order matters: the objects carry bodies and movement components made in the scene, so
    // they go before the physics manager shuts down, and the handle table goes last, after
    // everything that had a handle.
    ~AbilityWorld()
    {
        Player::DestroyAll();
        m_objects.clear();
        m_manager.Shutdown();
        HandleTable::Destroy();
    }

    PhysXScene* GetScene() const { return m_manager.GetScene(); }

    // Each object has its own allocation, so the returned reference stays valid when the vector
    // grows and moves its pointers. It ends with the world's destructor.
    Object& MakeObject()
    {
        m_objects.push_back(std::make_unique<Object>());
        return *m_objects.back();
    }

    // Without a scene the player is returned bare, with no settings, object or movement. Otherwise
    // the movement component is created at the origin and moved to its place only once it is
    // attached and the player has its collision size.
    Player* AddPlayer(std::uint32_t slot, const Vector3D& base)
    {
        Player* const player = Player::Create(slot, true);
        if (!player || !GetScene())
            return player;
        player->ApplySettings(m_settings, PlayerSetupContext());
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        MovementComponent* const movement = CorvaneMovementComponent::Create(*GetScene(), Vector3D(), PlayerExtents);
        object.SetMovementComponent(movement);
        player->SetBaseCollisionSize(PlayerExtents);
        movement->SetPositionFromBase(base);
        return player;
    }

    // A robot stand-in: a kinematic box in the robots' group on an object of type Robot.
    AABB AddRobot(const Vector3D& centre)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(centre);
        object.SetGameComponent(new (MemoryBudgets::Game) GroundRobot());
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.position = centre;
        desc.halfExtents = RobotExtents;
        desc.density = 1.0f;
        desc.collisionGroup = RobotGroup;
        // The query reports ObjectHandles, so the shape has to name the object it belongs to.
        desc.owner = object.GetHandle();
        if (PhysXActorComponent* const body = GetScene()->CreateActor(desc)) {
            // Gravity and contacts do not move a kinematic body, so the shape stays where the box
            // returned below says it is.
            body->MakeKinematic();
            object.SetPhysXActorComponent(body);
        }
        // Same centre and half extents as the shape, so the query and the loop test the same
        // geometry.
        return AABB::CreateFromCenterAndHalfExtents(centre, RobotExtents);
    }

private:
    PlayerSettings m_settings = MakeSettings();
    PhysXManager m_manager;
    std::vector<std::unique_ptr<Object>> m_objects;
};

// Keeps the player in its state: an ended one is entered again the way play enters it.
void KeepInState(Player& player, const MovementStateType wanted)
{
    MovementStateManager& manager = *player.GetMovementStateManager();
    // The two air states get a probe without ground and a zero normal, the others ground with a
    // normal straight up. This is set again before every update, even when the state has not
    // changed.
    const bool air = wanted == MovementStateType::HangTime || wanted == MovementStateType::BodySlamFall;
    player.SetGroundProbe(!air, air ? Vector3D() : Vector3D(0.0f, 0.0f, 1.0f));
    player.GetInputForUpdate().m_bHangTime = wanted == MovementStateType::HangTime;
    if (manager.GetState() == wanted)
        return;
    // A swing is started through TryStartMelee from Normal instead of by setting the state, so the
    // player picks its swing as in play. The other states are set directly.
    if (wanted == MovementStateType::Melee) {
        manager.SetState(MovementStateType::Normal);
        player.TryStartMelee(false);
    } else {
        manager.SetState(wanted);
    }
}

// Shared body of both UpdateState benchmarks. KeepInState runs inside the timed loop in both, so
// its cost is part of both times and the ratio compares whole frames, re-entries included.
void UpdatePlayers(benchmark::State& state, const bool abilities)
{
    AbilityWorld world;
    // Indexed by player slot: slot 0 slides, slot 3 falls. The table needs an entry for each slot
    // below Player::MaxPlayers.
    const MovementStateType states[] = {MovementStateType::Slide, MovementStateType::HangTime,
                                        MovementStateType::Melee, MovementStateType::BodySlamFall};
    std::vector<Player*> players;
    // The players stand 800 units apart, at x 200, 1000, 1800 and 2600, inside the scene's bounds
    // that end at x 6000.
    for (std::uint32_t slot = 0; slot < Player::MaxPlayers; ++slot)
        players.push_back(world.AddPlayer(slot, Vector3D(200.0f + 800.0f * static_cast<float>(slot), 0.0f, 200.0f)));
    for (auto _ : state) {
        for (std::uint32_t index = 0; index < players.size(); ++index) {
            Player& player = *players[index];
            KeepInState(player, abilities ? states[index] : MovementStateType::Normal);
            player.UpdateState(Dt);
            Vector3D acceleration;
            player.ComputeMoveAcceleration(acceleration, Dt);
            benchmark::DoNotOptimize(acceleration);
        }
    }
}

void PlayersInAbilities(benchmark::State& state)
{
    UpdatePlayers(state, true);
}

void PlayersInNormal(benchmark::State& state)
{
    UpdatePlayers(state, false);
}

// Fifty robots in a row along the floor; the swing box reaches the first few.
struct MeleeWorld {
    MeleeWorld()
    {
        // The centres run from x 100 to 4510 in steps of 90. Each box is 60 wide, which leaves
        // gaps of 30 between neighbours.
        for (int index = 0; index < RobotCount; ++index)
            robots.push_back(world.AddRobot(Vector3D(100.0f + 90.0f * static_cast<float>(index), 0.0f, 60.0f)));
        // The extents are those of the swing in MakeSettings, and the centre is its offset (40, 0,
        // 50) added to (30, 0, 60). The box spans x 30 to 110, so it meets the robot spanning 70
        // to 130, while the next one only starts at 160.
        swing = AABB::CreateFromCenterAndHalfExtents(Vector3D(70.0f, 0.0f, 110.0f), Vector3D(40.0f, 20.0f, 60.0f));
    }
    AbilityWorld world;
    std::vector<AABB> robots;
    AABB swing;
};

void MeleeOverlapQuery(benchmark::State& state)
{
    MeleeWorld melee;
    Vector<ObjectHandle, MemoryBudgets::Physics> found;
    for (auto _ : state) {
        // Emptied every time so that the list holds one query's hits and does not grow over the
        // run.
        found.Clear();
        melee.world.GetScene()->OverlapBox(melee.swing, Player::GetMeleeQueryMask(), true, &found, nullptr);
        benchmark::DoNotOptimize(found.GetSize());
    }
}

// The baseline visits all 50 boxes whatever the swing reaches and only counts hits; it collects no
// handles, which the scene query does.
void MeleeLoopOverRobots(benchmark::State& state)
{
    MeleeWorld melee;
    for (auto _ : state) {
        std::uint32_t hits = 0;
        for (const AABB& box : melee.robots)
            hits += box.Intersects(melee.swing) ? 1u : 0u;
        benchmark::DoNotOptimize(hits);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // PrintRatio below finds the results by these names, so a name changed here must change there
    // too.
    benchmark::RegisterBenchmark("Abilities/UpdateState/abilities", &PlayersInAbilities);
    benchmark::RegisterBenchmark("Abilities/UpdateState/normal", &PlayersInNormal);
    benchmark::RegisterBenchmark("Abilities/MeleeQuery/OverlapBox", &MeleeOverlapQuery);
    benchmark::RegisterBenchmark("Abilities/MeleeQuery/LoopOverRobots", &MeleeLoopOverRobots);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nFour players in slide, hang time, melee and body-slam fall / four in Normal, same run:\n");
    reporter.PrintRatio("UpdateState x4", "Abilities/UpdateState/abilities", "Abilities/UpdateState/normal");
    std::printf("\nOne swing's hit-box query among 50 robot stand-ins: scene box overlap / loop over every box:\n");
    reporter.PrintRatio("Melee query", "Abilities/MeleeQuery/OverlapBox", "Abilities/MeleeQuery/LoopOverRobots");
    benchmark::Shutdown();
    return 0;
}
