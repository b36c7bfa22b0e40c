/*
 * Passes both calls to the platform's auto-reset event, which keeps the state.
 */
#include "core/threads/Signal.h"

namespace Kestrum {

void Signal::Activate() { m_event.Set(); }

bool Signal::Wait(std::uint32_t milliseconds) { return m_event.Wait(milliseconds); }

} // namespace Kestrum
