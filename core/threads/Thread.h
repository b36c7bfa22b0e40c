#pragma once

#include "platform/os/OsEvent.h"
#include "platform/os/OsThread.h"

#include <atomic>
#include <cstdint>

namespace Kestrum {

// A thread that runs a function with an object. It is started at most once and joined at most once;
// destroying a running thread waits for it.
class Thread {
public:
    using EntryFunction = std::uint32_t (*)(Thread& thread, void* object);

    enum class State : std::uint32_t {
        NotStarted = 0,
        Running = 1,
        Joined = 2,
        FailedToStart = 3,
    };

    static constexpr std::uint32_t DefaultStackSize = 0x20000;
    // The result until the entry function has returned.
    static constexpr std::uint32_t NoResult = 0xFFFFFFFF;
    // The tag the job manager gives its special worker's thread.
    static constexpr std::uint32_t SpecialWorkerTag = 5;

    // Priority levels for SetPriority.
    static constexpr int PriorityLowest = 0;
    static constexpr int PriorityNormal = 1;
    static constexpr int PriorityHighest = 2;
    static constexpr int PriorityTimeCritical = 3;

    Thread(EntryFunction function, void* object, std::uint32_t stackSize = DefaultStackSize, bool startNow = false);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Only from NotStarted: true when the thread is running (its id is then known and it counts as
    // running for IsThreadStillRunning); on failure the state becomes FailedToStart.
    bool Start();

    // When running, waits without limit for the thread to end and moves to Joined. Returns the result.
    std::uint32_t WaitUntilThreadIsNotRunning();

    // Only while running; levels outside 0 to 3 do nothing.
    void SetPriority(int level);

    std::uint32_t GetTag() const { return m_tag.load(); }
    void SetTag(std::uint32_t tag) { m_tag.store(tag); }
    State GetState() const { return m_state.load(); }
    std::uint32_t GetResult() const { return m_result.load(); }
    std::uint32_t GetStackSize() const { return m_stackSize; }
    // The started thread's id; 0 before Start.
    std::uint32_t GetThreadId() const { return m_threadId.load(); }

    static void Sleep(std::uint32_t milliseconds);
    // Gives up the rest of the calling thread's time slice.
    static void Yield();
    static std::uint32_t GetThisThreadId();
    static std::uint32_t GetProcessorCount();
    // True for the calling thread, for threads started here that have not ended, and for other
    // threads while they hold a memory manager heap; false for an id that names none of these.
    static bool IsThreadStillRunning(std::uint32_t threadId);

private:
    static void* ThreadEntry(void* argument);

    const std::uint32_t m_stackSize;
    const EntryFunction m_function;
    void* const m_object;
    std::atomic<std::uint32_t> m_tag{0};
    OS::ThreadHandle m_handle;
    std::atomic<std::uint32_t> m_result{NoResult};
    std::atomic<State> m_state{State::NotStarted};
    std::atomic<std::uint32_t> m_threadId{0};
    OS::AutoResetEvent m_started;
};

// The main and the special thread. Before a main thread is recorded every thread counts as the main one;
// before a special thread is recorded none counts as special.
void SetMainThreadId(std::uint32_t threadId);
void SetSpecialThreadId(std::uint32_t threadId);
bool IsMainThread();
bool IsSpecialThread();

} // namespace Kestrum
