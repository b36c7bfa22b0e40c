// The level object factory: a level's objects given their components through the game's table of rows, against
// a dispatch through a hash map of creators; copies of a prototype against the same objects built from their
// data each time.

#include "bench/RatioReporter.h"
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/text/String.h"
#include "game/characters/ObjectTemplate.h"
#include "game/level/LevelObjectFactory.h"
#include "game/level/OilPool.h"
#include "game/level/SeatComponent.h"
#include "game/level/TouchTriggerComponent.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RotationComponent.h"
#include "world/components/ScrollingTextureComponent.h"
#include "world/components/VisibilityEventComponent.h"
#include "world/scene/BasicSceneManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

// Spread over the eight kinds in turn, this gives 625 objects of each. The labels in main repeat
// both counts as text.
constexpr std::uint32_t LevelObjectCount = 5000;
constexpr std::uint32_t CopyCount = 1000;

// The kinds of object a level places, without meshes or physics: each a settings text of one or two sections.
const char* const ObjectKinds[] = {
    "[Spin]\nObjectType = Rotation\nRotationsPerSecondZ = 1\n",
    "[Life]\nObjectType = Lifetime\nLifetime = 3\n[Pages]\nObjectType = Flipbook\n",
    "[Scroll]\nObjectType = ScrollingTexture\n",
    "[Shows]\nObjectType = VisibilityEvent\nEventName = Reveal\nObjects = Lamp\n",
    "[Trigger]\nObjectType = TouchTrigger\n",
    "[Seat]\nObjectType = Seat\n",
    "[Pool]\nObjectType = OilPool\n",
    "[Spin]\nObjectType = Rotation\n[Life]\nObjectType = Lifetime\nActive = false\n",
};
// Taken from the array, so a text added there also enlarges m_kinds and joins the rotation in
// GetKind.
constexpr std::uint32_t KindCount = sizeof(ObjectKinds) / sizeof(ObjectKinds[0]);

// The handle table, the event manager, a scene and the kinds' parsed settings, made once.
class FactoryWorld {
public:
    // Runs on the first call of GetWorld. The benchmarks make that call before their loops, so
    // neither the registration nor the parsing of the settings is timed.
    FactoryWorld()
    {
        HandleTable::Create();
        GameEventManager::Create();
        RegisterLevelObjectTypes(nullptr, {});
        for (std::uint32_t kind = 0; kind < KindCount; ++kind)
            m_kinds[kind].ParseText(String(ObjectKinds[kind]), String("Kind"), false);
    }

    BasicSceneManager& GetScene() { return m_scene; }
    // Any index is accepted and wraps round the kinds: object 4999 gets kind 7.
    const IniFile& GetKind(std::uint32_t index) const { return m_kinds[index % KindCount]; }

    // Every object made goes, outside the timing.
    void DestroyMade()
    {
        m_scene.DestroyAllObjects();
        m_scene.Flush(false);
    }

private:
    BasicSceneManager m_scene;
    IniFile m_kinds[KindCount];
};

// Made on first use and then shared by all four benchmarks, so what one leaves in the scene is
// there for the next. That is why each pass ends with DestroyMade.
FactoryWorld& GetWorld()
{
    static FactoryWorld world;
    return world;
}

// Each object is created empty and then given its components from the parsed settings of its kind.
// LevelLoad_UnorderedMap makes the same objects from the same settings, so only the way to the
// components differs.
void LevelLoad_Factory(benchmark::State& state)
{
    FactoryWorld& world = GetWorld();
    for (auto _ : state) {
        for (std::uint32_t index = 0; index < LevelObjectCount; ++index) {
            Object* const object = world.GetScene().CreateObject(String());
            CreateComponentsFromIni(*object, world.GetKind(index), false);
        }
        // Destruction is kept out of the time but has to happen in each pass, or the scene would
        // grow by 5,000 objects a pass and later passes would run in a fuller one.
        state.PauseTiming();
        world.DestroyMade();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * LevelObjectCount);
}

// The baseline: each section's type looked up in a hash map of creators, the component made and loaded.
using MapCreator = Component* (*)(Object&);

// Activates the component before any settings are read. The loop loads the section afterwards, so
// a section with Active = false still has its say.
Component* MapLifetime(Object& object)
{
    auto* const component = new (MemoryBudgets::Game) LifetimeComponent();
    component->Activate();
    object.AddComponent(component);
    return component;
}

// One section makes three components here: the pool, the online component that carries it as its
// network object, and a lifetime. Only the pool is returned, so the section's settings are loaded
// into it and not into the other two.
Component* MapOilPool(Object& object)
{
    Component* const pool = CreateGameLevelComponent<OilPool>(object);
    auto* const online = new (MemoryBudgets::Network) OnlineComponent();
    object.SetOnlineComponent(online);
    online->SetNetworkObject(ComponentTypes::Game, pool);
    object.AddComponent(new (MemoryBudgets::Game) LifetimeComponent());
    return pool;
}

void LevelLoad_UnorderedMap(benchmark::State& state)
{
    FactoryWorld& world = GetWorld();
    // Built before the loop, so only lookups are timed. The keys have to cover each ObjectType in
    // ObjectKinds: a type without an entry is passed over in silence, and the baseline would then
    // do less work than the factory.
    const std::unordered_map<std::string, MapCreator> creators = {
        {"Rotation", &CreateFurtherLevelComponent<RotationComponent>},
        {"Lifetime", &MapLifetime},
        {"Flipbook", &CreateFurtherLevelComponent<FlipbookComponent>},
        {"ScrollingTexture", &CreateFurtherLevelComponent<ScrollingTextureComponent>},
        {"VisibilityEvent", &CreateFurtherLevelComponent<VisibilityEventComponent>},
        {"TouchTrigger", &CreateFurtherLevelComponent<TouchTriggerComponent>},
        {"Seat", &CreateFurtherLevelComponent<SeatComponent>},
        {"OilPool", &MapOilPool},
    };
    // The key and the string that receives the type are made once and reused for all sections.
    const String objectType("ObjectType");
    String typeName;
    for (auto _ : state) {
        for (std::uint32_t index = 0; index < LevelObjectCount; ++index) {
            Object* const object = world.GetScene().CreateObject(String());
            // A kind may hold several sections, each giving its own component: kind 1 yields a
            // lifetime and a flipbook on one object.
            for (const auto& entry : world.GetKind(index).GetSections()) {
                if (!entry.value->GetValue(objectType, typeName) || typeName.IsEmpty())
                    continue;
                // The map is keyed by std::string, so each lookup first builds one from the text;
                // that is part of the baseline's cost.
                const auto found = creators.find(typeName.CStr());
                if (found == creators.end())
                    continue;
                if (Component* const component = found->second(*object))
                    component->LoadSettings(*entry.value);
            }
            // Done after all sections, once the object has its full set of components. The cast
            // gives null for an object without an online component, and such objects are skipped.
            if (auto* const online = dynamic_cast<OnlineComponent*>(object->GetOnlineComponent()))
                online->AssignNetworkIDs(true);
        }
        state.PauseTiming();
        world.DestroyMade();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * LevelObjectCount);
}

// A pickup-like object: networked game component, a lifetime and a rotation.
const char* const CrateData = "[Pool]\nObjectType = OilPool\n[Spin]\nObjectType = Rotation\nRotationsPerSecondZ = 1\n"
                              "[Life]\nObjectType = Lifetime\nLifetime = 3\n";

void Copies_FromPrototype(benchmark::State& state)
{
    FactoryWorld& world = GetWorld();
    IniFile data;
    data.ParseText(String(CrateData), String("Crate"), false);
    const HString prototype("BenchCrate");
    // The benchmark library may call this function several times, while the scene lives on between
    // the calls, so the prototype is made only if it is not there yet. It is made outside the
    // loop, and the copies rely on it outlasting DestroyMade.
    if (!world.GetScene().HasPrototype(prototype))
        CreateObjectAndComponents(world.GetScene(), data, true, prototype);
    for (auto _ : state) {
        for (std::uint32_t index = 0; index < CopyCount; ++index)
            benchmark::DoNotOptimize(CreateObjectFromPrototype(world.GetScene(), prototype, String()));
        state.PauseTiming();
        world.DestroyMade();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * CopyCount);
}

// Builds each object from the same crate settings that the prototype was made from. The text is
// parsed once before the loop, so the comparison is between copying and building, with no parsing
// in either.
void Copies_FromData(benchmark::State& state)
{
    FactoryWorld& world = GetWorld();
    IniFile data;
    data.ParseText(String(CrateData), String("Crate"), false);
    for (auto _ : state) {
        for (std::uint32_t index = 0; index < CopyCount; ++index)
            benchmark::DoNotOptimize(CreateObjectAndComponents(world.GetScene(), data, false, HString()));
        state.PauseTiming();
        world.DestroyMade();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * CopyCount);
}

} // namespace

// The unit only affects how the results are shown: main converts the reporter's times from
// nanoseconds whatever is chosen here.
BENCHMARK(LevelLoad_Factory)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelLoad_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(Copies_FromPrototype)->Unit(benchmark::kMicrosecond);
BENCHMARK(Copies_FromData)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("5,000 mixed level objects: the factory's rows vs an unordered_map of creators",
                        "LevelLoad_Factory", "LevelLoad_UnorderedMap");
    // The time covers 5,000 objects, so it is turned into milliseconds and divided by 5: 8,000,000
    // ns is 8 ms, or 1.600 ms per 1,000 objects.
    if (const auto factory = reporter.TimeOf("LevelLoad_Factory"))
        std::printf("the factory per 1,000 objects: %.3f ms (goal: under 2 ms)\n",
                    *factory / 1e6 / (LevelObjectCount / 1000.0));
    reporter.PrintRatio("1,000 copies: from a prototype vs built from the data each time", "Copies_FromPrototype",
                        "Copies_FromData");
    benchmark::Shutdown();
    return 0;
}
