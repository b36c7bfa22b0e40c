// The room-boss coordinator's step sequences. Loading a step file of 2,000 rows (the CSV table, every row checked,
// the steps sorted) against reading the same bytes (a copy and a count of its lines), and against the CSV table
// alone; and one frame of 25
// sequences of 80 steps each, advanced through the sequence's cursor, against a scan of every row of every
// sequence for the steps whose time falls in the frame.
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/ai/RoomBossSequence.h"

#include "bench/RatioReporter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

constexpr int FileRows = 2000;
constexpr int SequenceCount = 25;
constexpr int StepsPerSequence = 80;
constexpr float FrameSeconds = 1.0f / 30.0f;
// The sequences' steps lie between 0 and this many seconds.
constexpr float PlaySeconds = 60.0f;

std::string MakeStepFile(const int rows)
{
    static const char* const actions[] = {"Emerge", "Retract", "Event", "AnimState"};
    std::string text = "Row,TargetName,Time,Action,AnimParam\n";
    char line[128];
    for (int row = 1; row <= rows; ++row) {
        // Rows out of time order, as authors add them.
        const float time = static_cast<float>((row * 7919) % rows) * PlaySeconds / static_cast<float>(rows);
        const char* const action = actions[row % 4];
        std::snprintf(line, sizeof(line), "%d,Part%d,%.3f,%s,%s\n", row, row % 5, static_cast<double>(time), action,
                      row % 4 == 3 ? "ScriptedAttack" : "");
        text += line;
    }
    return text;
}

struct Counter : RoomBossStepRunner {
    std::uint64_t runs = 0;
    void RunStep(RoomBossStep&) override { ++runs; }
};

std::vector<RoomBossSequence> MakeSequences()
{
    const std::string text = MakeStepFile(StepsPerSequence);
    std::vector<RoomBossSequence> sequences(SequenceCount);
    for (RoomBossSequence& sequence : sequences) {
        sequence.LoadText(text.c_str(), static_cast<std::uint32_t>(text.size()), String("Bench.csv"));
        sequence.Start();
    }
    return sequences;
}

void LoadStepFile(benchmark::State& state)
{
    const std::string text = MakeStepFile(FileRows);
    RoomBossSequence sequence;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sequence.LoadText(text.c_str(), static_cast<std::uint32_t>(text.size()), String("Bench.csv")));
        benchmark::DoNotOptimize(sequence.GetStepCount());
    }
    if (sequence.GetStepCount() != static_cast<std::uint32_t>(FileRows))
        state.SkipWithError("the step file did not load whole");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The CSV table alone, for the share of the load that is the table's.
void ParseStepTable(benchmark::State& state)
{
    const std::string text = MakeStepFile(FileRows);
    for (auto _ : state) {
        CSVTable table;
        CSVFile reader;
        benchmark::DoNotOptimize(reader.ParseText(table, text.c_str(), static_cast<std::uint32_t>(text.size()), 1, 0));
        benchmark::DoNotOptimize(table.GetEntryCount());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void ReadStepFileBytes(benchmark::State& state)
{
    const std::string text = MakeStepFile(FileRows);
    std::string copy;
    for (auto _ : state) {
        copy.assign(text);
        std::uint32_t lines = 0;
        for (const char c : copy)
            lines += c == '\n' ? 1u : 0u;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// One iteration is one frame; the play starts again when it passes its last step.
void AdvanceSequences(benchmark::State& state)
{
    std::vector<RoomBossSequence> sequences = MakeSequences();
    Counter counter;
    float now = 0.0f;
    for (auto _ : state) {
        now += FrameSeconds;
        for (RoomBossSequence& sequence : sequences)
            sequence.Advance(now, &counter);
        if (now > PlaySeconds) {
            now = 0.0f;
            for (RoomBossSequence& sequence : sequences)
                sequence.Start();
        }
    }
    benchmark::DoNotOptimize(counter.runs);
    state.SetItemsProcessed(state.iterations() * SequenceCount);
}

void ScanEveryRow(benchmark::State& state)
{
    std::vector<RoomBossSequence> sequences = MakeSequences();
    Counter counter;
    float now = 0.0f;
    for (auto _ : state) {
        const float previous = now;
        now += FrameSeconds;
        for (RoomBossSequence& sequence : sequences) {
            for (std::uint32_t index = 0; index < sequence.GetStepCount(); ++index) {
                const RoomBossStep& step = sequence.GetStep(index);
                if (step.time > previous && step.time <= now)
                    counter.RunStep(const_cast<RoomBossStep&>(step));
            }
        }
        if (now > PlaySeconds)
            now = 0.0f;
    }
    benchmark::DoNotOptimize(counter.runs);
    state.SetItemsProcessed(state.iterations() * SequenceCount);
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("RoomBossSequence/Load2000/sequence", &Kestrum::LoadStepFile);
    benchmark::RegisterBenchmark("RoomBossSequence/Load2000/table", &Kestrum::ParseStepTable);
    benchmark::RegisterBenchmark("RoomBossSequence/Load2000/bytes", &Kestrum::ReadStepFileBytes);
    benchmark::RegisterBenchmark("RoomBossSequence/Advance25/cursor", &Kestrum::AdvanceSequences);
    benchmark::RegisterBenchmark("RoomBossSequence/Advance25/scan", &Kestrum::ScanEveryRow);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nRoom-boss step sequences, same run:\n");
    reporter.PrintRatio("Load of a 2,000-row step file / reading its bytes", "RoomBossSequence/Load2000/sequence",
                        "RoomBossSequence/Load2000/bytes");
    reporter.PrintRatio("Load of a 2,000-row step file / its CSV table alone", "RoomBossSequence/Load2000/sequence",
                        "RoomBossSequence/Load2000/table");
    reporter.PrintRatio("One frame of 25 sequences of 80 steps: advance / scan of every row",
                        "RoomBossSequence/Advance25/cursor", "RoomBossSequence/Advance25/scan");
    benchmark::Shutdown();
    return 0;
}
