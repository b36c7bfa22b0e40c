#pragma once

#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "core/threads/Mutex.h"
#include "fx/runtime/Errors.h"

#include <cstdint>

namespace Kestrum {

// Answers the effects runtime's error reports. Each distinct message is written to the log once, however
// often the runtime repeats it (a missing Fx asked for every frame would otherwise flood the log). Reports
// may come from any thread. Installs itself as the runtime's handler while it lives and puts the previous
// one back when destroyed.
class FxErrorHandler : public Lumora::ErrorHandler {
public:
    static constexpr std::uint32_t MessageBufferSize = 1024;

    FxErrorHandler();
    ~FxErrorHandler() override;
    FxErrorHandler(const FxErrorHandler&) = delete;
    FxErrorHandler& operator=(const FxErrorHandler&) = delete;

    // True for the errors "wrong platform" (5) and "Fx not found" (10), false for every other code.
    bool HandleError(const Lumora::ErrorInfo& error) override;

    // How many distinct messages were logged so far.
    std::uint32_t GetLoggedMessageCount() const;

private:
    Lumora::ErrorHandler* m_previous;
    mutable Mutex m_mutex;
    HashTable<String, std::uint8_t, MemoryBudgets::Fx> m_logged;
};

} // namespace Kestrum
