#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrum::OS {

// The threads known to be alive. A thread enters by registering itself and leaves when it exits:
// its exit callback runs first, then its id is dropped. The registry holds only live threads and
// allocates nothing, so the memory manager may use it while it allocates.
void RegisterCurrentThread();
bool IsCurrentThreadRegistered();
bool IsThreadRegistered(std::uint32_t threadId);
std::size_t GetRegisteredThreadCount();

// Called on every registered thread as it exits, before it leaves the registry; null for none.
using ThreadExitCallback = void (*)();
void SetThreadExitCallback(ThreadExitCallback callback);

} // namespace Kestrum::OS
