#pragma once

#include <cstdint>

namespace Kestrum {

// Hands each of the game's statistics, by name, to a callback that may read the value, change it, or both.
class StatsEnumerator {
public:
    class StatsCallback {
    public:
        virtual ~StatsCallback() = default;
        virtual bool OnFloatStat(const char* name, float& value) = 0;
        virtual bool OnIntStat(const char* name, std::int32_t& value) = 0;
    };

    virtual ~StatsEnumerator() = default;
    // False when there is nothing to enumerate now, or when a callback answered false.
    virtual bool EnumerateStats(StatsCallback& callback) = 0;
};

} // namespace Kestrum
