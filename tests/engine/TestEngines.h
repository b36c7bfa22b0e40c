#pragma once

#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Kestrum::Test {

// One start or stop of a start-up step, as an engine saw it.
struct SubsystemStep {
    bool starting;
    EngineSubsystem subsystem;

    bool operator==(const SubsystemStep& other) const = default;
};

// An engine that runs both halves of start-up from a given base folder (no window, no render device),
// records every step and can be told to fail one.
class RecordingEngine : public Engine {
public:
    explicit RecordingEngine(std::string baseFolder, std::vector<std::string> arguments = {})
        : m_baseFolder(std::move(baseFolder))
        , m_arguments(std::move(arguments))
    {
    }

    bool Initialize() override
    {
        for (const std::string& argument : m_arguments)
            ProcessCommandLineArgument(String(argument.c_str()));
        if (!InitializePreRenderDevice(String(m_baseFolder.c_str())) || !InitializePostRenderDevice())
            return false;
        SetInitialized();
        return true;
    }
    void Shutdown() override
    {
        BeginShutdown();
        ShutdownPostRenderDevice();
        ShutdownPreRenderDevice();
    }
    ProfilesInterface* GetProfiles() override { return nullptr; }
    RenderDevice* GetRenderDevice() override { return nullptr; }
    SessionInterface* GetSession() override { return nullptr; }
    bool Tick() override
    {
        BeginFrame();
        TickSubsystems();
        return true;
    }
    bool HasFocus() override { return true; }

    void FailAt(EngineSubsystem subsystem) { m_failAt = subsystem; }
    const std::vector<SubsystemStep>& GetSteps() const { return m_steps; }

protected:
    bool StartSubsystem(EngineSubsystem subsystem) override
    {
        m_steps.push_back({true, subsystem});
        return subsystem != m_failAt && Engine::StartSubsystem(subsystem);
    }
    void StopSubsystem(EngineSubsystem subsystem) override
    {
        m_steps.push_back({false, subsystem});
        Engine::StopSubsystem(subsystem);
    }

private:
    std::string m_baseFolder;
    std::vector<std::string> m_arguments;
    std::vector<SubsystemStep> m_steps;
    EngineSubsystem m_failAt = EngineSubsystem::Count;
};

// An engine that starts nothing and reads the frame limiter's ticks from a script, so frame timing is
// tested without the clock: each read takes the next value, the last one repeating.
class ScriptedClockEngine : public Engine {
public:
    bool Initialize() override { return true; }
    void Shutdown() override {}
    ProfilesInterface* GetProfiles() override { return nullptr; }
    RenderDevice* GetRenderDevice() override { return nullptr; }
    SessionInterface* GetSession() override { return nullptr; }
    bool Tick() override
    {
        BeginFrame();
        return true;
    }
    bool HasFocus() override { return true; }

    // Tick values in milliseconds since the timer's start.
    void SetTickScript(const std::vector<double>& milliseconds)
    {
        m_ticks.clear();
        for (const double value : milliseconds)
            m_ticks.push_back(GameTimer::GetInstance().MillisecondsToTicks(value));
        m_nextTick = 0;
    }
    std::uint32_t GetTickReadCount() const { return m_readCount; }
    void ResetTickReadCount() { m_readCount = 0; }

    // The frame limiter's rests, each the tick value it asked to sleep until.
    const std::vector<std::int64_t>& GetRests() const { return m_rests; }
    // From now on the clock stands still but for the rests, each of which moves it to where it asked to
    // sleep until; starts at the given milliseconds.
    void SetClockMovedByRests(double milliseconds)
    {
        m_clockMovedByRests = true;
        m_ticks = {GameTimer::GetInstance().MillisecondsToTicks(milliseconds)};
        m_nextTick = 0;
    }

    void SetRefreshRate(float refreshRate) { m_refreshRate = refreshRate; }

    using Engine::AddLongOperationCredit;
    using Engine::LimitFrameRate;

protected:
    float GetDisplayRefreshRate() const override { return m_refreshRate; }
    std::int64_t ReadFrameTicks() const override
    {
        ++m_readCount;
        if (m_ticks.empty())
            return 0;
        const std::int64_t value = m_ticks[m_nextTick];
        if (m_nextTick + 1 < m_ticks.size())
            ++m_nextTick;
        m_lastRead = value;
        return value;
    }
    // Sleeps for real what is left of the rest after the last read, a millisecond at most, so that threads waited
    // for still get their time, unless the rests move the clock.
    void RestUntilFrameTicks(std::int64_t ticks) override
    {
        m_rests.push_back(ticks);
        if (m_clockMovedByRests) {
            m_ticks = {ticks};
            return;
        }
        const double milliseconds = std::min(GameTimer::GetInstance().TicksToMilliseconds(ticks - m_lastRead), 1.0);
        if (milliseconds > 0.0)
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(milliseconds * 1000.0)));
    }

private:
    std::vector<std::int64_t> m_ticks;
    std::vector<std::int64_t> m_rests;
    bool m_clockMovedByRests = false;
    mutable std::size_t m_nextTick = 0;
    mutable std::int64_t m_lastRead = 0;
    mutable std::uint32_t m_readCount = 0;
    float m_refreshRate = DefaultRefreshRate;
};

} // namespace Kestrum::Test
