// 100 burning pools attacking every tick: each pool asks the physics scene for the objects in its fire box
// (OverlapBox over all groups) against each pool testing the box of every character in the level itself. The
// level holds 4 players' and 96 robots' boxes spread along the floor, and a floor; the pools lie in a row over it.
// The pool's own tick runs in both (timers, the attack, the player check on what it finds); the counter shows the
// characters found a tick, the same in both.

#include "core/events/GameEventManager.h"
#include "core/jobs/JobManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/OilPool.h"
#include "game/services/GameServices.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include "bench/RatioReporter.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace Kestrum {
namespace {

constexpr float Dt = 1.0f / 30.0f;
constexpr int PoolCount = 100;
constexpr int CharacterCount = 100;
// The row is 60 * 100 = 6000 long. Pool centres fall at x = 30, 90 up to 5970, and with as many
// characters as pools the character boxes get the same x values, so each pool has a character
// standing over its centre.
constexpr float PoolSpacing = 60.0f;

struct OilWorld;

// A pool that attacks every tick, finding its targets one way or the other.
class BenchOilPool final : public OilPool {
public:
    BenchOilPool(const OilWorld& world, const bool overlap) : m_world(world), m_overlap(overlap) {}
    // Overrides the pool's own search, so everything else in the pool's tick stays the same
    // whichever way the targets are found.
    void FindObjectsInFireBox(Vector<ObjectHandle, MemoryBudgets::Physics>& found) const override;
    // Mutable because the const search adds to it. OilWorld::Tick sets it to zero before each
    // pool's tick and reads it afterwards.
    mutable std::uint64_t found = 0;

private:
    const OilWorld& m_world;
    bool m_overlap;
};

struct OilWorld {
    // The order matters: the handle table comes before any object, the physics scene before AddBox
    // puts actors into it, and the character boxes before the pools that look for them.
    explicit OilWorld(const bool overlap)
    {
        HandleTable::Create();
        GameEventManager::Create();
        jobs = std::make_unique<JobManager>(2);
        physics.Initialize();
        PhysXGroupCollisionList groups;
        physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                            AABB(Vector3D(-20000.0f, -20000.0f, -20000.0f), Vector3D(20000.0f, 20000.0f, 20000.0f)),
                            groups);
        scene = physics.GetScene();
        GameServices::Set(&services);
        // Used below as a half extent, this makes the floor run from x = -3000 to 9000, well past
        // both ends of the row. Its top is at z = -10 + 10 = 0, the height the pools are placed
        // at.
        const float length = PoolSpacing * PoolCount;
        // The floor first: characters.front().
        AddBox(Vector3D(length * 0.5f, 0.0f, -10.0f), Vector3D(length, 500.0f, 10.0f), 1, false);
        for (int index = 0; index < CharacterCount; ++index) {
            const float x = length * (static_cast<float>(index) + 0.5f) / CharacterCount;
            // Each box is 40 wide and reaches from z = 0 to 120, so it stands on the floor with a
            // gap of 20 to the next one. The first four get group 2, the others group 3.
            AddBox(Vector3D(x, 0.0f, 60.0f), Vector3D(20.0f, 20.0f, 60.0f), index < 4 ? 2 : 3, true);
        }
        IniFile data;
        data.ParseText(String("[Pool]\nObjectType = OilPool\nOilAttackFrequency = 0\nOilFireDuration = 1000000\n"),
                       String("pool"), false);
        for (int index = 0; index < PoolCount; ++index) {
            objects.push_back(std::make_unique<Object>());
            auto* const pool = new (MemoryBudgets::Game) BenchOilPool(*this, overlap);
            // Nothing here deletes the pool: it is handed to its object, and the pools vector only
            // borrows the pointer, which is good for as long as the object lives.
            objects.back()->SetGameComponent(pool);
            pool->LoadSettings(*data.GetSection(String("Pool")));
            pool->Place(Vector3D(PoolSpacing * (static_cast<float>(index) + 0.5f), 0.0f, 0.0f), -1.0f, nullptr);
            pool->Spill();
            pool->Ignite();
            pools.push_back(pool);
        }
    }
    ~OilWorld()
    {
        // Cleared by hand because members are otherwise destroyed only after this body has run,
        // when physics, the event manager and the handle table would already be gone. The pools'
        // objects go before the characters they search for.
        objects.clear();
        characters.clear();
        GameServices::Set(nullptr);
        physics.Shutdown();
        jobs.reset();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    // Makes an object and a physics actor with the same box. The floor goes through here too and
    // so lands in characters, but with character false it enters neither boxes nor handles.
    void AddBox(const Vector3D& centre, const Vector3D& half, const std::uint16_t group, const bool character)
    {
        characters.push_back(std::make_unique<Object>());
        Object& object = *characters.back();
        object.SetPosition(centre);
        Physics::ActorDesc desc;
        desc.globalPose.position = Physics::Vec3{centre.x, centre.y, centre.z};
        Physics::ShapeDesc shape;
        shape.dimensions = Physics::Vec3{half.x, half.y, half.z};
        shape.group = group;
        desc.shapes.push_back(shape);
        desc.group = group;
        // The handle's value stored with the actor is the link set here from a physics shape back
        // to its object.
        desc.userData = static_cast<std::int32_t>(object.GetHandle().GetValue());
        scene->GetNxScene()->CreateActor(desc);
        if (character) {
            // Boxes and handles grow together, so one index means the same character in both; the
            // character loop relies on that.
            boxes.push_back(AABB(centre - half, centre + half));
            handles.push_back(object.GetHandle());
        }
    }
    std::uint64_t Tick()
    {
        std::uint64_t found = 0;
        for (BenchOilPool* const pool : pools) {
            pool->found = 0;
            pool->Tick(Dt);
            found += pool->found;
        }
        return found;
    }

    std::unique_ptr<JobManager> jobs;
    PhysXManager physics;
    PhysXScene* scene = nullptr;
    GameServices services;
    std::vector<std::unique_ptr<Object>> characters;
    std::vector<AABB> boxes;
    std::vector<ObjectHandle> handles;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<BenchOilPool*> pools;
};

void BenchOilPool::FindObjectsInFireBox(Vector<ObjectHandle, MemoryBudgets::Physics>& out) const
{
    if (m_overlap) {
        // The mask has every group's bit set, so the floor can come back along with the
        // characters.
        m_world.scene->OverlapBox(GetFireBox(), 0xFFFFFFFFu, false, &out, nullptr);
        // The floor is left out of the count so that both ways report characters only. It stays in
        // the list, and the pool's tick still has to deal with it.
        for (const ObjectHandle handle : out)
            found += handle != m_world.characters.front()->GetHandle() ? 1u : 0u;
    } else {
        // The floor has no entry in boxes, so this way needs no exclusion.
        for (std::size_t index = 0; index < m_world.boxes.size(); ++index) {
            if (m_world.boxes[index].Intersects(GetFireBox())) {
                out.PushBack(m_world.handles[index]);
                ++found;
            }
        }
    }
}

void RunTicks(benchmark::State& state, const bool overlap)
{
    // Built before the timed loop, so the set-up is not measured.
    OilWorld world(overlap);
    std::uint64_t found = 0;
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        found += world.Tick();
        ++ticks;
    }
    // The guard avoids a division by zero if the loop never ran.
    state.counters["characters_found_per_tick"] =
        static_cast<double>(found) / static_cast<double>(ticks > 0 ? ticks : 1);
}

void OverlapBox(benchmark::State& state)
{
    RunTicks(state, true);
}

void CharacterLoop(benchmark::State& state)
{
    RunTicks(state, false);
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    // These names are repeated in PrintRatio below and must stay the same in both places.
    benchmark::RegisterBenchmark("OilPools/Attack/overlap_box", &Kestrum::OverlapBox);
    benchmark::RegisterBenchmark("OilPools/Attack/character_loop", &Kestrum::CharacterLoop);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n100 burning pools attacking a tick among 100 characters: the physics scene's box overlap / a loop "
                "over every character's box, same run:\n");
    reporter.PrintRatio("Oil pool attacks", "OilPools/Attack/overlap_box", "OilPools/Attack/character_loop");
    benchmark::Shutdown();
    return 0;
}
