// The time-sliced character update: a frame of UpdateQueued requests from 16, 64 and 256 characters with 12 runs
// a frame, against a std::deque with an index map from character to entry.

#include "game/characters/Character.h"
#include "game/characters/CharacterUpdateQueue.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

constexpr std::uint32_t RunsPerFrame = 12;
constexpr float FrameSeconds = 1.0f / 30.0f;

// A character whose heavy update only counts, so that the line's own cost shows.
class CountingCharacter : public Character {
public:
    void UpdateState(const float dt) override { m_seconds += dt; }
    float GetSeconds() const { return m_seconds; }

private:
    float m_seconds = 0.0f;
};

std::vector<std::unique_ptr<CountingCharacter>> MakeCharacters(const std::int64_t count)
{
    std::vector<std::unique_ptr<CountingCharacter>> characters;
    for (std::int64_t index = 0; index < count; ++index)
        characters.push_back(std::make_unique<CountingCharacter>());
    return characters;
}

void UpdateQueued_Engine(benchmark::State& state)
{
    SetCharacterUpdatesPerFrame(RunsPerFrame);
    const auto characters = MakeCharacters(state.range(0));
    UpdateQueue& queue = GetUpdateStateQueue();
    for (auto _ : state) {
        AdvanceCharacterFrame();
        for (const auto& character : characters)
            UpdateQueued(queue, FrameSeconds, character.get());
    }
    benchmark::DoNotOptimize(characters.front()->GetSeconds());
    state.counters["queued"] = static_cast<double>(queue.GetSize());
    for (const auto& character : characters)
        queue.Remove(character.get());
}

// The same line as a deque, with a map from character to its entry (references into a deque stay valid as
// entries are pushed at the back and popped at the front).
void UpdateQueued_DequeWithIndex(benchmark::State& state)
{
    struct Entry {
        float seconds;
        Character* character;
    };
    const auto characters = MakeCharacters(state.range(0));
    std::deque<Entry> line;
    std::unordered_map<Character*, Entry*> index;
    std::uint32_t frame = 0;
    std::uint32_t stamp = ~0u;
    std::uint32_t runs = 0;
    for (auto _ : state) {
        ++frame;
        for (const auto& owned : characters) {
            Character* const character = owned.get();
            if (frame != stamp) {
                stamp = frame;
                runs = 0;
            }
            const auto found = index.find(character);
            if (found != index.end()) {
                found->second->seconds += FrameSeconds;
            } else {
                line.push_back(Entry{FrameSeconds, character});
                index.emplace(character, &line.back());
            }
            if (runs >= RunsPerFrame)
                continue;
            ++runs;
            const Entry head = line.front();
            index.erase(head.character);
            line.pop_front();
            head.character->UpdateState(head.seconds < UpdateQueue::MaxRunSeconds ? head.seconds
                                                                                  : UpdateQueue::MaxRunSeconds);
        }
    }
    benchmark::DoNotOptimize(characters.front()->GetSeconds());
    state.counters["queued"] = static_cast<double>(line.size());
}

} // namespace

BENCHMARK(UpdateQueued_Engine)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(UpdateQueued_DequeWithIndex)->Arg(16)->Arg(64)->Arg(256);

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    for (const char* count : {"16", "64", "256"})
        reporter.PrintRatio(std::string("a frame of ") + count +
                                " characters through the update queue, 12 runs: vector line vs deque with index map",
                            std::string("UpdateQueued_Engine/") + count,
                            std::string("UpdateQueued_DequeWithIndex/") + count);
    benchmark::Shutdown();
    return 0;
}
