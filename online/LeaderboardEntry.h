#pragma once

#include "core/containers/HashTable.h"
#include "core/text/HString.h"
#include "online/LeaderboardValue.h"

namespace Kestrum {

// One leaderboard row: its values by column name.
class LeaderboardEntry {
public:
    // The column's stored value, inserted as a copy of value when the row lacks it.
    LeaderboardValue& SetValue(HString column, const LeaderboardValue& value)
    {
        const auto inserted = m_values.Insert(column, value);
        return inserted.position->value;
    }
    bool GetValue(HString column, LeaderboardValue& value) const { return m_values.GetValue(column, value); }
    std::uint32_t GetValueCount() const { return m_values.GetSize(); }

private:
    HashTable<HString, LeaderboardValue, MemoryBudgets::TBDContainer> m_values;
};

} // namespace Kestrum
