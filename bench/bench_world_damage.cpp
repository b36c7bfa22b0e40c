// A tick of 100 world damage volumes (hidden volumes without actors, as steam vents and fire are) along a level with
// 4 players and 60 robots on kinematic bodies: each volume asks the physics scene for the characters' bodies that
// overlap its box, against each volume looping over every character's box. Both hit the same characters the same way
// (a knockback without damage, so health and the log stay as they are); only the search differs.
#include "bench/RatioReporter.h"
#include "core/math/AABB.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/characters/Character.h"
#include "game/level/WorldDamageComponent.h"
#include "platform/physics/Actor.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Kestrum;

// Times two ways for the same volumes to find the characters they touch, and prints how the two
// compare. One DamageWorld holds the physics scene, the characters and the volumes; GetWorld
// builds it on first use and both benchmarks share it. Each benchmark checks IsReady, then runs
// one kind of tick per iteration. The two ticks must keep finding the same characters, so the box
// given to a physics body and the box tested by the loop come from the same constants.
constexpr int VolumeCount = 100;
constexpr int PlayerCount = 4;
constexpr int RobotCount = 60;
constexpr float TickSeconds = 1.0f / 60.0f;
const Vector3D CharacterHalfExtents(20.0f, 20.0f, 45.0f);
// Relative to the volume's own position. Volumes stand 80 apart and characters 125 apart, so they
// meet when their x positions differ by less than 30 + 20 = 50: volume 3 at 240 reaches character
// 2 at 250, while volume 4 at 320 reaches nobody.
const AABB VolumeBox(Vector3D(-30.0f, -100.0f, -40.0f), Vector3D(30.0f, 100.0f, 40.0f));

class DamageWorld {
public:
    DamageWorld()
    {
        // Comes before the first object is made and is undone after the last one is gone, so the
        // table outlives every object here.
        HandleTable::Create();
        // On failure the constructor returns with m_volumes still empty, which IsReady reports to
        // the benchmarks.
        if (!m_manager.Initialize() ||
            !m_manager.CreateScene(Vector3D(0.0f, 0.0f, -666.0f),
                                   AABB(Vector3D(-1e6f, -1e6f, -1e6f), Vector3D(1e6f, 1e6f, 1e6f)),
                                   PhysXGroupCollisionList())) {
            std::fprintf(stderr, "bench_world_damage: no physics scene\n");
            return;
        }
        PhysXScene* const scene = m_manager.GetScene();
        // The characters along 8,000 units of level, and a floor that is no character.
        for (int index = 0; index < PlayerCount + RobotCount; ++index) {
            const bool robot = index >= PlayerCount;
            // A height of 45 equals the half height of the box, so each character stands on z = 0,
            // the top of the floor. The last one, index 63, is at x = 7875.
            const Vector3D position(static_cast<float>(index) * 125.0f, 0.0f, 45.0f);
            Object& object = MakeObject();
            object.SetObjectType(robot ? ObjectType_Robot : ObjectType_Player);
            object.SetPosition(position);
            auto* const character = new (MemoryBudgets::Game) Character();
            object.SetGameComponent(character);
            character->SetMaxHealth(100.0f);
            character->SetHealth(100.0f);
            PhysXShapeDesc body;
            body.kind = PhysXShapeDesc::Box;
            body.position = position;
            body.halfExtents = CharacterHalfExtents;
            body.density = 1.0f;
            body.collisionGroup = robot ? 3 : 22;
            body.owner = object.GetHandle();
            // Kinematic bodies are not moved by gravity or contacts, so they stay at the positions
            // the loop reads from the characters.
            if (Physics::Actor* const actor = scene->CreateShapeActor(body))
                actor->RaiseBodyFlag(Physics::BodyFlags::Kinematic);
            m_characters.push_back(character);
        }
        PhysXShapeDesc floor;
        floor.kind = PhysXShapeDesc::Box;
        // Spans x from -500 to 8500, under all the characters and volumes, and has no owner set.
        floor.position = Vector3D(4000.0f, 0.0f, -10.0f);
        floor.halfExtents = Vector3D(4500.0f, 200.0f, 10.0f);
        floor.density = 1.0f;
        if (Physics::Actor* const actor = scene->CreateShapeActor(floor))
            actor->RaiseBodyFlag(Physics::BodyFlags::Kinematic);

        IniFile data;
        data.ParseText(String("[Vent]\nDamage = 0\nDirectedKnockback = 0 0 10\n"), String("Vent"), false);
        const IniSection* const section = data.GetSection(String("Vent"));
        for (int index = 0; index < VolumeCount; ++index) {
            Object& object = MakeObject();
            object.SetPosition(Vector3D(static_cast<float>(index) * 80.0f, 0.0f, 40.0f));
            object.SetBounds(VolumeBox);
            auto* const volume = new (MemoryBudgets::Game) WorldDamageComponent();
            object.AddComponent(volume);
            if (section)
                volume->LoadSettings(*section);
            volume->SetPhysicsScene(scene);
            // Runs last, once the volume has its owner, bounds, settings and scene.
            volume->OnPostLoad();
            m_volumes.push_back(volume);
        }
    }

    ~DamageWorld()
    {
        // The order matters: the physics side shuts down while the objects still exist, and the
        // objects go before the handle table. Leaving m_objects to its own destructor would free
        // them after the table.
        m_manager.Shutdown();
        m_objects.clear();
        HandleTable::Destroy();
    }

    void TickThroughTheScene() const
    {
        for (WorldDamageComponent* const volume : m_volumes)
            volume->Tick(TickSeconds);
    }

    void TickThroughEveryCharacter() const
    {
        for (WorldDamageComponent* const volume : m_volumes) {
            // Moves the box to its owner's place: for volume 3, x from -30..30 becomes 210..270.
            // With 100 volumes and 64 characters this makes 6,400 box tests a tick.
            const AABB box = AABB::Transform(Object::GetWorldTransform(volume->GetOwner()), volume->GetBox());
            for (Character* const character : m_characters) {
                const AABB body = AABB::CreateFromCenterAndHalfExtents(character->GetPosition(), CharacterHalfExtents);
                if (box.Intersects(body))
                    volume->Hit(*character);
            }
        }
    }

    bool IsReady() const { return m_manager.GetScene() != nullptr && !m_volumes.empty(); }

private:
    Object& MakeObject()
    {
        // Each object has its own allocation, so the returned reference stays valid when the
        // vector grows.
        m_objects.push_back(std::make_unique<Object>());
        return *m_objects.back();
    }

    PhysXManager m_manager;
    std::vector<std::unique_ptr<Object>> m_objects;
    std::vector<Character*> m_characters;
    std::vector<WorldDamageComponent*> m_volumes;
};

DamageWorld& GetWorld()
{
    // Built by the first benchmark to call this, before its timed loop starts, and destroyed at
    // program exit.
    static DamageWorld world;
    return world;
}

void Volumes_OverlapBox(benchmark::State& state)
{
    const DamageWorld& world = GetWorld();
    if (!world.IsReady()) {
        state.SkipWithError("no physics scene");
        return;
    }
    for (auto _ : state)
        world.TickThroughTheScene();
}

void Volumes_LoopOverCharacters(benchmark::State& state)
{
    const DamageWorld& world = GetWorld();
    if (!world.IsReady()) {
        state.SkipWithError("no physics scene");
        return;
    }
    for (auto _ : state)
        world.TickThroughEveryCharacter();
}

} // namespace

BENCHMARK(Volumes_OverlapBox);
BENCHMARK(Volumes_LoopOverCharacters);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    // The two names must match the functions registered with BENCHMARK, since those names identify
    // the results.
    reporter.PrintRatio("a tick of 100 world damage volumes among 64 characters: OverlapBox vs a loop over every box",
                        "Volumes_OverlapBox", "Volumes_LoopOverCharacters");
    benchmark::Shutdown();
    return 0;
}
