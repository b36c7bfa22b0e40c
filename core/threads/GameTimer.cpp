/*
 * Reads the platform's monotonic counter and converts spans of it to milliseconds. Stopwatches
 * take readings and conversions from the shared GameTimer but keep their own start and end.
 * Initialize therefore moves only the origin of the since-start queries, never a stopwatch's span.
 */
#include "core/threads/GameTimer.h"

#include "platform/os/OsClock.h"

namespace Kestrum {

GameTimer& GameTimer::GetInstance()
{
    static GameTimer timer;
    return timer;
}

GameTimer::GameTimer()
    : m_ticksPerMillisecond(OS::MonotonicTicksPerSecond / 1000),
      m_millisecondsPerTick(1000.0 / static_cast<double>(OS::MonotonicTicksPerSecond))
{
}

void GameTimer::Initialize() { m_startTicks.store(GetCurrentTicks(), std::memory_order_relaxed); }

std::int64_t GameTimer::GetTicksSinceStart() const { return GetCurrentTicks() - GetStartTicks(); }

double GameTimer::GetMillisecondsSinceStart() const { return TicksToMilliseconds(GetTicksSinceStart()); }

double GameTimer::TicksToMilliseconds(std::int64_t ticks) const
{
    return static_cast<double>(ticks) * m_millisecondsPerTick;
}

std::int64_t GameTimer::MillisecondsToTicks(double milliseconds) const
{
    return static_cast<std::int64_t>(static_cast<double>(m_ticksPerMillisecond) * milliseconds);
}

std::int64_t GameTimer::GetCurrentTicks() const { return OS::GetMonotonicTicks(); }

void Stopwatch::Start()
{
    m_startTicks = GameTimer::GetInstance().GetCurrentTicks();
    // Equal ends make the elapsed time 0 until Stop or Lap takes a new reading; the getters don't
    // read the counter.
    m_endTicks = m_startTicks;
}

void Stopwatch::Stop() { m_endTicks = GameTimer::GetInstance().GetCurrentTicks(); }

double Stopwatch::GetElapsedMilliseconds() const
{
    return GameTimer::GetInstance().TicksToMilliseconds(m_endTicks - m_startTicks);
}

double Stopwatch::GetElapsedSeconds() const { return GetElapsedMilliseconds() / 1000.0; }

double Stopwatch::Lap()
{
    // One reading ends this lap and begins the next, so no ticks fall between them: started at 100
    // and read at 350, the lap is 250 ticks and the next starts at 350.
    Stop();
    const double elapsed = GetElapsedMilliseconds();
    m_startTicks = m_endTicks;
    return elapsed;
}

double Stopwatch::LapSeconds() { return Lap() / 1000.0; }

} // namespace Kestrum
