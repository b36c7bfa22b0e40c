#pragma once

#include <atomic>
#include <cstdint>

namespace Kestrum {

// The process's high-precision timer, in ticks of a monotonic counter.
class GameTimer {
public:
    static GameTimer& GetInstance();

    GameTimer(const GameTimer&) = delete;
    GameTimer& operator=(const GameTimer&) = delete;

    // Records the current counter as the start.
    void Initialize();

    std::int64_t GetTicksSinceStart() const;
    double GetMillisecondsSinceStart() const;

    double TicksToMilliseconds(std::int64_t ticks) const;
    // Truncated toward zero.
    std::int64_t MillisecondsToTicks(double milliseconds) const;

    // The counter itself, not relative to the start.
    std::int64_t GetCurrentTicks() const;
    std::int64_t GetStartTicks() const { return m_startTicks.load(std::memory_order_relaxed); }
    std::int64_t GetTicksPerMillisecond() const { return m_ticksPerMillisecond; }
    double GetMillisecondsPerTick() const { return m_millisecondsPerTick; }

private:
    GameTimer();

    const std::int64_t m_ticksPerMillisecond;
    const double m_millisecondsPerTick;
    std::atomic<std::int64_t> m_startTicks{0};
};

// Measures spans between Start, Stop and Lap on the game timer's counter.
class Stopwatch {
public:
    // Start and end are now.
    void Start();
    // End is now.
    void Stop();
    // From start to end.
    double GetElapsedMilliseconds() const;
    double GetElapsedSeconds() const;
    // Stops, takes the elapsed time, then starts the next lap where this one ended.
    double Lap();
    double LapSeconds();

    std::int64_t GetStartTicks() const { return m_startTicks; }
    std::int64_t GetEndTicks() const { return m_endTicks; }

private:
    std::int64_t m_startTicks = 0;
    std::int64_t m_endTicks = 0;
};

} // namespace Kestrum
