#pragma once

#include "platform/os/OsEvent.h"

#include <cstdint>

namespace Kestrum {

// Auto-reset signal, initially not signalled: Activate wakes one waiter, or lets the next Wait through.
class Signal {
public:
    static constexpr std::uint32_t Infinite = OS::AutoResetEvent::Infinite;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    void Activate();
    // True when signalled within the time; Infinite waits without limit.
    bool Wait(std::uint32_t milliseconds);

private:
    OS::AutoResetEvent m_event;
};

} // namespace Kestrum
