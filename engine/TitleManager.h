/*
 * Base class for a title manager that holds a number fixed at construction and an enabled switch,
 * on at first; unless overridden, it handles no request and reports a count of zero.
 */
#pragma once

#include <cstdint>

namespace Kestrum {

// The small base of the game's title manager.
class TitleManager {
public:
    explicit TitleManager(std::int32_t value)
        : m_value(value)
    {
    }
    virtual ~TitleManager() = default;

    // Copying is barred, so a derived manager cannot be sliced.
    TitleManager(const TitleManager&) = delete;
    TitleManager& operator=(const TitleManager&) = delete;

    virtual bool HandlesRequest(const void*) { return false; }
    virtual std::int32_t GetRequestCount() { return 0; }

    std::int32_t GetValue() const { return m_value; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

private:
    std::int32_t m_value;
    bool m_enabled = true;
};

} // namespace Kestrum
