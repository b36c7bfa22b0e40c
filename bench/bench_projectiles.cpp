// One game frame with 200 live projectiles (bullets, rockets and shells, a third each) on a physics scene:
// the physics step followed by every projectile's tick and the contact dispatch, against the physics step
// alone with the same bodies. The line printed at the end is the frame's time divided by the step's (the
// projectiles' share of a frame is the ratio minus 1).
#include "bench/RatioReporter.h"
#include "core/math/AABB.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/IndirectFireProjectile.h"
#include "game/weapons/Projectile.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXShapeDesc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Kestrum;

constexpr int ProjectileCount = 200;
constexpr float StepSeconds = 1.0f / 60.0f;

class ProjectileWorld {
public:
    ProjectileWorld()
    {
        // Comes before the first Object, because the objects' handles are used below to tie the
        // physics bodies to them.
        HandleTable::Create();
        if (!m_manager.Initialize() ||
            !m_manager.CreateScene(Vector3D(0.0f, 0.0f, -666.0f),
                                   AABB(Vector3D(-1e6f, -1e6f, -1e6f), Vector3D(1e6f, 1e6f, 1e6f)),
                                   PhysXGroupCollisionList())) {
            // After a failure the constructor leaves early with no projectiles, so TickProjectiles
            // has nothing to do and CountLive gives 0.
            std::fprintf(stderr, "bench_projectiles: no physics scene\n");
            return;
        }
        const char* const classes[] = {"Bullet", "Rocket", "IndirectFireProjectile"};
        for (int kind = 0; kind < 3; ++kind) {
            ProjectileSettings& settings = m_settings[kind];
            settings.className = String(classes[kind]);
            // Far larger than the scene's bounds of a million units, so no projectile is destroyed
            // for being too far from the player and the load stays the same during the run.
            settings.distFromPlayersToDestroy = 1e9f;
            settings.rocketMaxSpeed = 600.0f;
        }
        m_player = Player::Create(0, true);
        m_objects.push_back(std::make_unique<Object>());
        // The type marks this object as the player, apart from the projectile objects that follow
        // in the same vector.
        m_objects.back()->SetObjectType(ObjectType_Player);
        m_objects.back()->SetGameComponent(m_player);
        for (int i = 0; i < ProjectileCount; ++i) {
            // The kinds take turns, so 200 projectiles make 67 bullets, 67 rockets and 66 shells.
            const ProjectileSettings& settings = m_settings[i % 3];
            Projectile* const projectile =
                Projectile::Create(nullptr, settings, Vector2D(10.0f, 20.0f), Vector2D(30.0f, 40.0f));
            m_objects.push_back(std::make_unique<Object>());
            // Positions fill a grid of 20 columns, the row coming from an integer division.
            // Projectile 45 is in column 5 and row 2, so it starts at x 2000, y 2250 and z 2800.
            Object& object = *m_objects.back();
            // Each at a depth of its own: flights along X (rockets) and Z (shells) never meet.
            const Vector3D position(static_cast<float>(i % 20) * 400.0f, static_cast<float>(i) * 50.0f,
                                    2000.0f + static_cast<float>(i / 20) * 400.0f);
            object.SetGameComponent(projectile);
            object.SetPosition(position);
            projectile->SetLaunchPosition(position);
            PhysXShapeDesc desc;
            desc.kind = PhysXShapeDesc::Sphere;
            // Neighbours are 50 units apart in y, so two spheres of radius 5 still leave a gap of
            // 40 there.
            desc.sphereRadius = 5.0f;
            desc.density = 1.0f;
            // The body starts where the object and the launch position are, so the first step does
            // not begin with a jump between them.
            desc.position = position;
            desc.owner = object.GetHandle();
            PhysXActorComponent* const actor = m_manager.GetScene()->CreateActor(desc);
            object.SetPhysXActorComponent(actor);
            // The scene is created with a strong downward pull, which would make all the bodies
            // fall. Without it, their movement comes from the projectiles' own code.
            actor->SetGravityEnabled(false);
            // The cast gives null for bullets and rockets, so just the shells get the delay of
            // half a second, which is 30 steps of 1/60.
            if (auto* const shell = dynamic_cast<IndirectFireProjectile*>(projectile))
                shell->SetLaunchDelay(0.5f);
            m_projectiles.push_back(projectile);
        }
    }

    ~ProjectileWorld()
    {
        // The order matters: the players and the physics scene go while the objects they refer to
        // still exist, then the objects, and the handle table last because the objects have
        // handles in it.
        Player::DestroyAll();
        m_manager.Shutdown();
        m_objects.clear();
        HandleTable::Destroy();
    }

    void Step()
    {
        m_manager.BeginSimulation(StepSeconds);
        m_manager.EndSimulation(true);
    }

    void TickProjectiles()
    {
        for (Projectile* const projectile : m_projectiles)
            projectile->Tick(StepSeconds);
    }

    std::size_t CountLive() const
    {
        // Projectiles already marked for destruction remain in the vector, so its size would not
        // tell how many still take part.
        std::size_t live = 0;
        for (const Projectile* const projectile : m_projectiles)
            live += projectile->IsBeingDestroyed() ? 0 : 1;
        return live;
    }

private:
    PhysXManager m_manager;
    ProjectileSettings m_settings[3];
    Player* m_player = nullptr;
    std::vector<std::unique_ptr<Object>> m_objects;
    std::vector<Projectile*> m_projectiles;
};

ProjectileWorld& GetWorld()
{
    // Both benchmarks use this one world and nothing resets it: each run goes on from where the
    // last one left the bodies.
    static ProjectileWorld world;
    return world;
}

void Frame_PhysicsStepAndProjectiles(benchmark::State& state)
{
    ProjectileWorld& world = GetWorld();
    for (auto _ : state) {
        world.Step();
        world.TickProjectiles();
    }
    // Counted after the timed loop. A value below 200 means some projectiles ended during the run
    // and the ticks were measured with a smaller load.
    state.counters["live"] = static_cast<double>(world.CountLive());
}

void Frame_PhysicsStepAlone(benchmark::State& state)
{
    ProjectileWorld& world = GetWorld();
    for (auto _ : state)
        world.Step();
}

} // namespace

BENCHMARK(Frame_PhysicsStepAndProjectiles);
BENCHMARK(Frame_PhysicsStepAlone);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    // A ratio of 1.25, for example, means the ticks add a quarter of the time of the physics step.
    reporter.PrintRatio("200 projectiles: physics step with their ticks vs the step alone",
                        "Frame_PhysicsStepAndProjectiles", "Frame_PhysicsStepAlone");
    benchmark::Shutdown();
    return 0;
}
