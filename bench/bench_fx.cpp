// Effects runtime: Manager::Update over many running instances against a flat loop calling the same virtual
// component operations, and Fx lookup by name against a hash map of lower-cased names.
#include "bench/RatioReporter.h"
#include "fx/runtime/Bank.h"
#include "fx/runtime/Component.h"
#include "fx/runtime/ComponentFactory.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Manager.h"
#include "tools/fxbank/BankWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Measures two parts of the effects runtime against hand-written baselines: one manager update
// over many running Fx, and finding an Fx by name. The update pair runs the same component class
// in the same numbers, so the ratio shows what the runtime adds around the virtual calls. The
// lookup pair shares its generated names and its upper-cased queries. Functions that need a
// manager create their own, and they set up outside the timed loop. main registers the pairs and
// afterwards finds their times again by name and argument to print the ratios.
constexpr std::int64_t InstanceCounts[] = {500, 2000};
constexpr std::int64_t FxCounts[] = {100, 1000};
// A fixed step instead of a measured one, so every update gets the same input however long the
// last one took.
constexpr float FrameTime = 1.0f / 60.0f;

// The work every component does per update, the same in both loops.
class WorkComponent : public Lumora::Component {
public:
    using Lumora::Component::Component;
    // Adding to a member makes each call a real read and write of the component's own memory, not
    // an empty virtual call.
    void Update(float dt) override { m_elapsed += dt; }
    float GetElapsed() const { return m_elapsed; }

private:
    float m_elapsed = 0.0f;
};

class WorkFactory : public Lumora::ComponentFactory {
public:
    // Must equal the type name that GetUpdateBank writes into the bank text.
    const char* GetTypeName() const override { return "Work"; }
    Lumora::Component* Create(const Lumora::ComponentCreationRecord& creation, void*) override
    {
        return new WorkComponent(creation);
    }
    // Create allocates with new, so the matching release is a plain delete.
    void Destroy(Lumora::Component* component) override { delete component; }
};

// Turns bank text into a binary image in two steps, parse and write. The second step runs only
// when the first succeeded, so error holds the message of the step that failed. Either failure
// ends the program, as there would be nothing to measure.
std::vector<std::uint8_t> BuildBank(const std::string& description)
{
    Kestrum::FxBank::BankDescription bank;
    std::vector<std::uint8_t> image;
    std::string error;
    if (!Kestrum::FxBank::ParseBankDescription(description, bank, error) ||
        !Kestrum::FxBank::WriteBankImage(bank, image, error)) {
        std::fprintf(stderr, "bench_fx: %s\n", error.c_str());
        std::abort();
    }
    return image;
}

// Four Fx of 3 to 6 components each, long enough never to finish during a run.
const std::vector<std::uint8_t>& GetUpdateBank()
{
    // Built on the first call and kept until the program ends, so the pointer given to LoadBank
    // stays valid through every benchmark that uses it.
    static const std::vector<std::uint8_t> image = [] {
        std::string description = "bank Bench\ntype Work { }\n";
        // The count serves as name, id and size: 4 gives "fx C4 id 4" with four Work components.
        for (int components = 3; components <= 6; ++components) {
            description += "fx C" + std::to_string(components) + " id " + std::to_string(components) +
                           " duration 100000000 {\n";
            // Each component spans the whole Fx, so the number of running components does not
            // change during the measurement.
            for (int c = 0; c < components; ++c)
                description += "component Work start 0 end 100000000\n";
            description += "}\n";
        }
        return BuildBank(description);
    }();
    return image;
}

// Times only the repeated updates; creating the instances and their first update happen before the
// loop.
void ManagerUpdate(benchmark::State& state)
{
    WorkFactory factory;
    Lumora::Manager* manager = Lumora::CreateManager();
    const std::vector<std::uint8_t>& image = GetUpdateBank();
    manager->LoadBank(image.data(), image.size());
    std::vector<Lumora::FxInstance> handles(static_cast<std::size_t>(state.range(0)));
    // i % 4 cycles through C3, C4, C5 and C6. 500 instances are 125 of each, which makes 125 * (3
    // + 4 + 5 + 6) = 2250 components. FlatUpdate uses the same formula, and the two must stay in
    // step for the ratio to mean anything.
    for (std::size_t i = 0; i < handles.size(); ++i)
        handles[i] = manager->CreateFx(("C" + std::to_string(3 + i % 4)).c_str(), nullptr);
    // One update ahead of the timing keeps any one-time work on new instances out of the result.
    manager->Update(FrameTime);
    for (auto _ : state)
        manager->Update(FrameTime);
    // An item is one Fx instance, not one component; FlatUpdate counts the same way.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The handles refer to instances of this manager, so they are let go before it is destroyed.
    handles.clear();
    Lumora::DestroyManager(manager);
}

// The same components in plain vectors, one per instance, updated by a direct virtual call each.
void FlatUpdate(benchmark::State& state)
{
    WorkFactory factory;
    Lumora::Manager* manager = Lumora::CreateManager();
    const std::vector<std::uint8_t>& image = GetUpdateBank();
    manager->LoadBank(image.data(), image.size());
    // WorkComponent can only be built from a creation record, so one real Fx is created just to
    // borrow the record of its first component. Every component of the baseline is made from that
    // copy.
    Lumora::FxInstance creator = manager->CreateFx("C3", nullptr);
    const Lumora::ComponentCreationRecord creation = creator.GetComponentsBegin()->component->GetCreationRecord();
    std::vector<std::vector<std::unique_ptr<Lumora::Component>>> instances(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < instances.size(); ++i) {
        // The same 3 to 6 components as instance i has in ManagerUpdate.
        for (std::size_t c = 0; c < 3 + i % 4; ++c)
            instances[i].push_back(std::make_unique<WorkComponent>(creation));
    }
    for (auto _ : state) {
        for (auto& components : instances) {
            for (auto& component : components)
                component->Update(FrameTime);
        }
        // Makes the compiler assume that all memory may be read here, so it cannot drop the stores
        // to m_elapsed or merge them across iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Teardown runs backwards: the components, then the instance whose record they were built
    // from, then the manager.
    instances.clear();
    creator.Reset();
    Lumora::DestroyManager(manager);
}

// Fx names of mixed case; queries ask for them in another case.
std::vector<std::string> MakeFxNames(std::int64_t count)
{
    std::vector<std::string> names;
    // Index 20 gives "Effects.Group3.Impact_58377", as 20 % 17 is 3 and 158380 % 100003 is 58377.
    // 7919 and 100003 have no common factor, so the numbers do not repeat for counts up to 100003
    // and the names stay unique.
    for (std::int64_t i = 0; i < count; ++i)
        names.push_back("Effects.Group" + std::to_string(i % 17) + ".Impact_" + std::to_string(i * 7919 % 100003));
    return names;
}

std::string Lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Builds a bank of empty Fx whose ids are their indices, then asks for them by upper-cased name.
// No query equals its stored name byte for byte, so a hit needs the lookup to ignore case.
void BankFindFxByName(benchmark::State& state)
{
    const std::vector<std::string> names = MakeFxNames(state.range(0));
    std::string description = "bank Names\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        description += "fx \"" + names[i] + "\" id " + std::to_string(i) + " duration 1 { }\n";
    const std::vector<std::uint8_t> image = BuildBank(description);
    Lumora::Manager* manager = Lumora::CreateManager();
    Lumora::Bank bank(*manager, image.data());
    std::vector<std::string> queries;
    for (const std::string& name : names)
        queries.push_back(Upper(name));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bank.FindFxByName(queries[next].c_str()));
        // Walks the queries in order and wraps to 0 after the last one. MapFindFxByName steps the
        // same way, so this cost is in both times.
        next = next + 1 == queries.size() ? 0 : next + 1;
    }
    Lumora::DestroyManager(manager);
}

void MapFindFxByName(benchmark::State& state)
{
    const std::vector<std::string> names = MakeFxNames(state.range(0));
    std::unordered_map<std::string, std::size_t> table;
    for (std::size_t i = 0; i < names.size(); ++i)
        table.emplace(Lower(names[i]), i);
    std::vector<std::string> queries;
    for (const std::string& name : names)
        queries.push_back(Upper(name));
    std::size_t next = 0;
    for (auto _ : state) {
        // Lowering the query is timed on purpose: the bank also receives the name in the wrong
        // case and has to deal with it within the call.
        benchmark::DoNotOptimize(table.find(Lower(queries[next])));
        next = next + 1 == queries.size() ? 0 : next + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const std::int64_t count : InstanceCounts) {
        benchmark::RegisterBenchmark("Update/manager", &ManagerUpdate)->Arg(count);
        benchmark::RegisterBenchmark("Update/flat", &FlatUpdate)->Arg(count);
    }
    for (const std::int64_t count : FxCounts) {
        benchmark::RegisterBenchmark("FindFxByName/bank", &BankFindFxByName)->Arg(count);
        benchmark::RegisterBenchmark("FindFxByName/unordered_map", &MapFindFxByName)->Arg(count);
    }
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEffects runtime time / baseline time, same run:\n");
    for (const std::int64_t count : InstanceCounts) {
        // Google Benchmark appends the argument to the registered name, so Arg(500) is reported as
        // "Update/manager/500". The suffix rebuilds that name for the ratio.
        const std::string suffix = "/" + std::to_string(count);
        reporter.PrintRatio("Manager::Update / flat vector of the same components, " + std::to_string(count) +
                                " instances of 3-6 components",
                            "Update/manager" + suffix, "Update/flat" + suffix);
    }
    for (const std::int64_t count : FxCounts) {
        const std::string suffix = "/" + std::to_string(count);
        reporter.PrintRatio("FindFxByName / unordered_map of lower-cased names, " + std::to_string(count) + " Fx",
                            "FindFxByName/bank" + suffix, "FindFxByName/unordered_map" + suffix);
    }
    benchmark::Shutdown();
    return 0;
}
