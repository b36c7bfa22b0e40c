// The game's online services against the loops they replace. An area effect over the physics scene's sphere
// overlap, with 200 characters in its radius among 10,000 in the scene, against a loop over every object of
// the scene that measures each one's distance. A resend request's look-up of a character by the network id
// of its sub-object through the network-id manager's index, among 5,000 characters, against a walk over
// every live object. Each ratio printed at the end is the game's time divided by the loop's (below 1: faster).
#include "bench/RatioReporter.h"
#include "core/jobs/JobManager.h"
#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/Character.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "platform/net/NetworkIDManager.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Kestrum;

constexpr int SceneCharacterCount = 10000;
constexpr int CharactersInRadius = 200;
constexpr float OuterRadius = 500.0f;
constexpr float InnerRadius = 100.0f;
// Positions are drawn from -50000 to 50000 on x and z, so the 9,800 characters outside the radius
// lie thinly spread.
constexpr float FieldSize = 50000.0f;
constexpr int LookupCharacterCount = 5000;
constexpr int LookupsPerIteration = 64;

// Maps a uniform draw linearly onto the range: a draw of 0.25 between 0 and 490 gives 122.5.
float Random(const float low, const float high) { return low + (high - low) * GlobalRandom::UniformRandomFloat32(); }

// A character that never dies of the measured damage.
Character* MakeCharacter(Object& object)
{
    auto* const character = new Character();
    object.SetGameComponent(character);
    // At 1e30 neighbouring floats are more than 1e22 apart, so taking 1 or 2 away leaves the value
    // as it was. The characters can therefore be hit in any number of iterations and stay in the
    // same state.
    character->SetMaxHealth(1.0e30f);
    character->SetHealth(1.0e30f);
    return character;
}

AreaOfEffectDamageSettings MakeSettings()
{
    AreaOfEffectDamageSettings settings;
    settings.innerRadius = InnerRadius;
    settings.outerRadius = OuterRadius;
    settings.damageMin = 1.0f;
    settings.damageMax = 2.0f;
    settings.forceMin = 10.0f;
    settings.forceMax = 20.0f;
    // With all four multipliers at 1, the hand-written loop can leave them out and still apply the
    // same damage range.
    settings.damageMultiplierRobots = 1.0f;
    settings.damageMultiplierPlayers = 1.0f;
    settings.knockbackMultiplierRobots = 1.0f;
    settings.knockbackMultiplierPlayers = 1.0f;
    return settings;
}

// 10,000 characters on kinematic boxes: 200 within the radius around the origin, the rest spread outside it.
struct AreaWorld {
    AreaWorld()
    {
        HandleTable::Create();
        jobs = std::make_unique<JobManager>(2);
        physics.Initialize();
        // The bounds reach 100000 each way, twice the field, so every box lies well within them.
        physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                            AABB(Vector3D(-2.0f * FieldSize, -2.0f * FieldSize, -2.0f * FieldSize),
                                 Vector3D(2.0f * FieldSize, 2.0f * FieldSize, 2.0f * FieldSize)),
                            PhysXGroupCollisionList());
        // The fixed seed gives the same layout in each run, which keeps runs comparable.
        GlobalRandom::Seed(11);
        for (int index = 0; index < SceneCharacterCount; ++index) {
            Vector3D position;
            if (index < CharactersInRadius) {
                const float angle = Random(0.0f, 6.2831853f);
                // A box corner lies less than 9 from its centre, so stopping 10 short of the
                // radius keeps the whole box inside. The other branch keeps 10 clear on the
                // outside, so no box straddles the edge and a test by box and one by distance can
                // agree on 200.
                const float distance = Random(0.0f, OuterRadius - 10.0f);
                position = Vector3D(distance * std::cos(angle), 0.0f, distance * std::sin(angle));
            } else {
                // Draws again until the point is outside the radius; with so large a field a
                // second draw is seldom needed.
                do
                    position = Vector3D(Random(-FieldSize, FieldSize), 0.0f, Random(-FieldSize, FieldSize));
                while (position.Length() < OuterRadius + 10.0f);
            }
            objects.push_back(std::make_unique<Object>());
            Object& object = *objects.back();
            object.SetPosition(position);
            characters.push_back(MakeCharacter(object));
            PhysXShapeDesc desc;
            desc.kind = PhysXShapeDesc::Box;
            desc.position = position;
            desc.halfExtents = Vector3D(5.0f, 5.0f, 5.0f);
            desc.density = 1.0f;
            desc.collisionGroup = 1;
            // The shape carries its object's handle, so that a hit on the shape can be traced to
            // the character.
            desc.owner = object.GetHandle();
            PhysXActorComponent* const actor = physics.GetScene()->CreateActor(desc);
            // A kinematic body is not moved by gravity or contacts, so the boxes stay where the
            // objects' positions say they are.
            actor->MakeKinematic();
            object.SetPhysXActorComponent(actor);
        }
    }

    std::unique_ptr<JobManager> jobs;
    PhysXManager physics;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Character*> characters;
};

// Built on the first call and kept until the program ends. Google Benchmark calls a benchmark
// function several times while it settles the iteration count, and both area benchmarks share this
// one world, so the 10,000 actors are made once.
AreaWorld& GetAreaWorld()
{
    static AreaWorld world;
    return world;
}

void AreaEffect_Game(benchmark::State& state)
{
    AreaWorld& world = GetAreaWorld();
    const AreaOfEffectDamageSettings settings = MakeSettings();
    CorvaneGameApp::AreaEffectHits found;
    std::uint32_t hits = 0;
    for (auto _ : state) {
        // The effect is centred on the origin, around which the 200 were placed. The mask 1u << 1
        // has the bit of collision group 1, the group given to every box. The hit list is kept
        // outside the loop and reused.
        hits = CorvaneGameApp::ApplyAreaEffectInScene(*world.physics.GetScene(), false, nullptr, nullptr,
                                                      Vector3D::Zero, settings, 1u << 1, found, nullptr, 4, 1.0f);
        benchmark::DoNotOptimize(hits);
    }
    // The count of the last call, not a sum over iterations; both area benchmarks should show the
    // same number.
    state.counters["hits"] = hits;
}

// Every object of the scene measured against the radius (its box's half size added), then the same damage.
void AreaEffect_EveryObject(benchmark::State& state)
{
    AreaWorld& world = GetAreaWorld();
    const AreaOfEffectDamageSettings settings = MakeSettings();
    std::uint32_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const std::unique_ptr<Object>& object : world.objects) {
            const float distance = object->GetPosition().Length();
            // The limit is 505. As positions are either within 490 or from 510 outwards, the exact
            // allowance for the box does not change who is hit.
            if (distance > settings.outerRadius + 5.0f)
                continue;
            ++hits;
            // Strength is 1 up to the inner radius and falls in a straight line to 0 at the outer
            // one. At distance 300 it is 1 - 200 / 400 = 0.5, which gives 1.5 damage. Between 500
            // and 505 the formula turns negative, and the clamp holds it at 0.
            float strength = 1.0f;
            if (distance > settings.innerRadius)
                strength = std::clamp(1.0f - (distance - settings.innerRadius) /
                                                 (settings.outerRadius - settings.innerRadius),
                                      0.0f, 1.0f);
            if (auto* const character = dynamic_cast<Character*>(object->GetGameComponent()))
                character->TakeDamage((settings.damageMax - settings.damageMin) * strength + settings.damageMin);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

// The online services online components register their sub-objects with.
class BenchOnlineServices final : public OnlineServices {
public:
    bool IsServer() const override { return true; }
    // Hands out the address of the member below, so these services must outlive whatever still
    // uses the manager.
    Net::NetworkIDManager* GetNetworkIDManager() override { return &ids; }
    ReplicatedVariables* CreateReplicatedVariables(std::uint32_t, std::uint16_t) override { return nullptr; }

    Net::NetworkIDManager ids;
};

// 5,000 characters, each with an online component whose second sub-object names it.
struct LookupWorld {
    LookupWorld()
    {
        HandleTable::Create();
        // Set before the first online component is made, since the components register their
        // sub-objects with the services in force.
        SetOnlineServices(&services);
        for (int index = 0; index < LookupCharacterCount; ++index) {
            objects.push_back(std::make_unique<Object>());
            Object& object = *objects.back();
            Character* const character = MakeCharacter(object);
            auto* const online = new OnlineComponent();
            object.SetOnlineComponent(online);
            online->SetNetworkObject(2, character);
            // The parent leads from the sub-object back to the character. Slot 2 is also the one
            // the scene walk reads, so the two places have to change together.
            online->GetNetworkObject(2)->SetParent(character);
            ids.push_back(online->GetNetworkObject(2)->GetNetworkID());
        }
        GlobalRandom::Seed(5);
        // The factor stays at or below 0.999, so the index is at most 4995 and never runs past the
        // 5,000 ids. An id may be drawn more than once.
        for (int index = 0; index < LookupsPerIteration; ++index)
            wanted.push_back(ids[static_cast<std::size_t>(Random(0.0f, 0.999f) * LookupCharacterCount)]);
    }

    // Declared first and therefore destroyed last: the objects go while the id manager still
    // exists.
    BenchOnlineServices services;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> wanted;
};

// One world for both look-up benchmarks, so they search for the same 64 ids among the same
// characters.
LookupWorld& GetLookupWorld()
{
    static LookupWorld world;
    return world;
}

void ResendLookup_Index(benchmark::State& state)
{
    LookupWorld& world = GetLookupWorld();
    for (auto _ : state) {
        for (const std::uint64_t id : world.wanted)
            benchmark::DoNotOptimize(CorvaneGameApp::FindCharacterByNetworkId(world.services.ids, id));
    }
    // One iteration does 64 look-ups; counting them as items makes the reported rate one of single
    // look-ups.
    state.SetItemsProcessed(state.iterations() * LookupsPerIteration);
}

void ResendLookup_SceneWalk(benchmark::State& state)
{
    LookupWorld& world = GetLookupWorld();
    for (auto _ : state) {
        for (const std::uint64_t id : world.wanted) {
            Character* found = nullptr;
            // Stops at the first match, so the cost depends on how far along the list the
            // character sits. Objects without an online component, such as those of the area world
            // once it has been built, are passed over but still cost a step.
            for (Object* object = Object::GetFirstLiveObject(); object && !found; object = object->GetNextLiveObject()) {
                const auto* const online = static_cast<const OnlineComponent*>(object->GetOnlineComponent());
                const Net::NetworkIDObject* const sub = online ? online->GetNetworkObject(2) : nullptr;
                if (sub && sub->GetNetworkID() == id)
                    found = dynamic_cast<Character*>(object->GetGameComponent());
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * LookupsPerIteration);
}

} // namespace

BENCHMARK(AreaEffect_Game);
BENCHMARK(AreaEffect_EveryObject);
BENCHMARK(ResendLookup_Index);
BENCHMARK(ResendLookup_SceneWalk);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    // The names are keys to the measured results and must match the registered functions; the
    // game's way comes first, as the ratio is its time over the loop's.
    reporter.PrintRatio("area effect, 200 of 10,000 characters in range: sphere overlap vs every object",
                        "AreaEffect_Game", "AreaEffect_EveryObject");
    reporter.PrintRatio("resend look-up among 5,000 characters: network-id index vs scene walk",
                        "ResendLookup_Index", "ResendLookup_SceneWalk");
    benchmark::Shutdown();
    return 0;
}
