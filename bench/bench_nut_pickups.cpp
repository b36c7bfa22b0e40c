// A frame of 2,000 dropped nuts among 4 players: each nut ages, an active nut without a target looks for a living
// player whose attraction range reaches it, and a drawn nut steers its body towards its player. The nuts lie along
// a level of 7,000 units with the players 2,000 apart, so about a third of them are drawn and home while the rest
// keep looking. The physics scene is not stepped, so no nut arrives and every frame does the same work.
//
// The baseline runs the same steps over plain arrays: positions, ages, targets and velocities, with the players'
// attraction points and ranges copied out once.
#include "bench/RatioReporter.h"
#include "core/events/GameEventManager.h"
#include "core/math/AABB.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/level/NutPickup.h"
#include "game/player/Player.h"
#include "game/settings/PlayerSettings.h"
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

constexpr int NutCount = 2000;
constexpr int PlayerCount = 4;
constexpr float NutFrameSeconds = 1.0f / 60.0f;
constexpr float NutDelay = 0.5f;
// The range is far below half the player spacing, so no nut is within reach of two players. Each
// player covers about 490 to 500 of the 7,000 units, and with a nut every 3.5 units that is
// roughly 140 nuts each, or 560 of the 2,000.
constexpr float NutRange = 250.0f;
constexpr float NutSpeed = 1500.0f;
constexpr float NutLevelStart = -500.0f;
constexpr float NutLevelLength = 7000.0f;
constexpr float NutPlayerSpacing = 2000.0f;
constexpr float NutRadius = 6.0f;

Vector3D NutPlayerPosition(const int index)
{
    return Vector3D(static_cast<float>(index) * NutPlayerSpacing, 0.0f, 100.0f);
}

// Spread along the level and up and down a little, so that no nut stands on a player.
Vector3D NutStartPosition(const int index)
{
    // The half step centres each nut in its own slice of the level: the first lies at -498.25 and
    // the last at 6,498.25.
    const float along = NutLevelStart + NutLevelLength * (static_cast<float>(index) + 0.5f) / NutCount;
    // The heights run from 60 to 150 in steps of 15 and so miss 100, the height of the players.
    return Vector3D(along, 0.0f, 60.0f + static_cast<float>(index % 7) * 15.0f);
}

class NutWorld {
public:
    // Any failure returns early with m_ready still false. The constructor has then still
    // completed, so the destructor runs and takes down whatever was built.
    NutWorld()
    {
        HandleTable::Create();
        GameEventManager::Create();
        if (!m_manager.Initialize() ||
            !m_manager.CreateScene(Vector3D(0.0f, 0.0f, -666.0f),
                                   AABB(Vector3D(-1e5f, -1e5f, -1e5f), Vector3D(1e5f, 1e5f, 1e5f)),
                                   PhysXGroupCollisionList())) {
            std::fprintf(stderr, "bench_nut_pickups: no physics scene\n");
            return;
        }
        m_settings.nutGravityBaseRange = NutRange;
        // With no combo bonus the range stays at the 250 units that the baseline uses as a
        // constant.
        m_settings.nutGravityComboBonusRange = 0.0f;
        m_settings.nutGravityVelocity = NutSpeed;
        for (int index = 0; index < PlayerCount; ++index) {
            Player* const player = Player::Create(static_cast<std::uint32_t>(index), true);
            if (!player)
                return;
            player->ApplySettings(m_settings, PlayerSetupContext());
            Object& object = MakeObject(NutPlayerPosition(index));
            object.SetObjectType(ObjectType_Player);
            object.SetGameComponent(player);
            m_players.push_back(player);
        }
        PhysXScene* const scene = m_manager.GetScene();
        for (int index = 0; index < NutCount; ++index) {
            const Vector3D position = NutStartPosition(index);
            Object& object = MakeObject(position);
            auto* const nut = new (MemoryBudgets::Game) NutPickup();
            nut->SetActivationDelay(NutDelay);
            nut->SetValue(1);
            object.SetGameComponent(nut);
            PhysXShapeDesc desc;
            desc.kind = PhysXShapeDesc::Sphere;
            desc.sphereRadius = NutRadius;
            desc.density = 1.0f;
            desc.position = position;
            desc.collisionGroup = NutPickup::NutGroup;
            desc.owner = object.GetHandle();
            PhysXActorComponent* const body = scene->CreateActor(desc);
            if (!body)
                return;
            object.SetPhysXActorComponent(body);
            // Added only once its body is attached, so TickNuts never meets a nut without one.
            m_nuts.push_back(nut);
        }
        m_ready = true;
    }

    // Takes things down in roughly the reverse order of their creation. The objects refer to
    // bodies in the scene, so they go before the physics manager shuts down, and the handle table
    // they were created under goes last.
    ~NutWorld()
    {
        Player::DestroyAll();
        m_objects.clear();
        m_manager.Shutdown();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    bool IsReady() const { return m_ready; }

    // Can be const because it changes the nuts through their pointers and leaves the list itself
    // alone.
    void TickNuts() const
    {
        for (NutPickup* const nut : m_nuts)
            nut->Tick(NutFrameSeconds);
    }

    std::size_t CountDrawn() const
    {
        std::size_t drawn = 0;
        for (const NutPickup* const nut : m_nuts)
            drawn += nut->GetTargetPlayer().GetPtr() ? 1u : 0u;
        return drawn;
    }

    const std::vector<Player*>& GetPlayers() const { return m_players; }

private:
    Object& MakeObject(const Vector3D& position)
    {
        // Objects are held by pointer so that the returned reference stays valid while the vector
        // grows.
        m_objects.push_back(std::make_unique<Object>());
        m_objects.back()->SetPosition(position);
        return *m_objects.back();
    }

    PhysXManager m_manager;
    PlayerSettings m_settings;
    std::vector<std::unique_ptr<Object>> m_objects;
    std::vector<Player*> m_players;
    // Plain pointers that this class does not delete itself; each nut is attached to an object in
    // m_objects.
    std::vector<NutPickup*> m_nuts;
    bool m_ready = false;
};

NutWorld& GetNutWorld()
{
    // Built on the first call and kept until the program exits. The library may call a benchmark
    // function several times to settle the iteration count, and later calls go on with nuts that
    // are already aged and drawn.
    static NutWorld world;
    return world;
}

// The same frame over plain arrays.
struct PlainNuts {
    PlainNuts()
    {
        for (int index = 0; index < NutCount; ++index)
            positions.push_back(NutStartPosition(index));
        ages.assign(NutCount, 0.0f);
        // -1 means no target. Unlike the shared nut world, these arrays start afresh with every
        // call of the benchmark, so the first 30 or so frames only age the nuts.
        targets.assign(NutCount, -1);
        velocities.assign(NutCount, Vector3D());
        for (int index = 0; index < PlayerCount; ++index) {
            playerPoints[index] = NutPlayerPosition(index);
            playerRanges[index] = NutRange;
            playerAlive[index] = true;
        }
    }

    void Tick()
    {
        for (std::size_t nut = 0; nut < positions.size(); ++nut) {
            ages[nut] += NutFrameSeconds;
            // Once a target is set the search is skipped for good, while a nut out of reach checks
            // all four players each frame. Nut 300, at 551.75 along the level, is one of these.
            if (ages[nut] > NutDelay && targets[nut] < 0) {
                for (int player = 0; player < PlayerCount; ++player) {
                    // Comparing squares saves a square root. Nut 142 lies 1.25 units along and 10
                    // units below player 0, so its squared distance of about 101.6 is well within
                    // 250 x 250 = 62,500.
                    const float distanceSquared = (playerPoints[player] - positions[nut]).LengthSquared();
                    if (playerAlive[player] && playerRanges[player] * playerRanges[player] >= distanceSquared)
                        targets[nut] = player;
                }
            }
            const int target = targets[nut];
            // The sign has to be tested first, since -1 would index outside playerAlive. A nut
            // that found its player just above goes on to steer in the same frame.
            if (target < 0 || !playerAlive[target])
                continue;
            Vector3D offset = playerPoints[target] - positions[nut];
            // A nut this close keeps the velocity it already has.
            if (offset.LengthSquared() <= halfExtents.LengthSquared())
                continue;
            offset.Normalize(1.4210855e-14f);
            velocities[nut] = offset * NutSpeed;
        }
    }

    std::vector<Vector3D> positions;
    std::vector<float> ages;
    std::vector<int> targets;
    std::vector<Vector3D> velocities;
    Vector3D playerPoints[PlayerCount];
    float playerRanges[PlayerCount] = {};
    bool playerAlive[PlayerCount] = {};
    Vector3D halfExtents;
};

void NutPickups_Frame(benchmark::State& state)
{
    const NutWorld& world = GetNutWorld();
    if (!world.IsReady()) {
        state.SkipWithError("no nut world");
        return;
    }
    for (auto _ : state)
        world.TickNuts();
    // Shown next to the baseline's count of the same name, so a reader can see whether both loops
    // drew the same number of nuts.
    state.counters["drawn"] = static_cast<double>(world.CountDrawn());
}

void NutPickups_PlainArrays(benchmark::State& state)
{
    PlainNuts nuts;
    for (auto _ : state) {
        nuts.Tick();
        // The velocities are not read inside the loop, so their address is exposed and memory
        // clobbered to make the compiler carry out the stores in every frame.
        benchmark::DoNotOptimize(nuts.velocities.data());
        benchmark::ClobberMemory();
    }
    std::size_t drawn = 0;
    for (const int target : nuts.targets)
        drawn += target >= 0 ? 1u : 0u;
    state.counters["drawn"] = static_cast<double>(drawn);
}

} // namespace

BENCHMARK(NutPickups_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(NutPickups_PlainArrays)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("a frame of 2,000 nuts among 4 players: the nut pickups vs the same loop over plain arrays",
                        "NutPickups_Frame", "NutPickups_PlainArrays");
    // The result is empty when the benchmark has no time to report, and the line is then left out.
    // Dividing by 1e6 turns nanoseconds into milliseconds, so 250,000 prints as 0.250.
    if (const std::optional<double> frame = reporter.TimeOf("NutPickups_Frame"))
        std::printf("  the nut pickups' frame: %.3f ms (goal under 0.3 ms)\n", *frame / 1e6);
    benchmark::Shutdown();
    return 0;
}
