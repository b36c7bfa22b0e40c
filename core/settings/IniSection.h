#pragma once

#include "core/containers/HashTable.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "core/text/StringUtils.h"
#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

class HString;
class Vector2D;
class Vector3D;
class Vector4D;

// One named block of settings: keys and values as texts, keys compared byte for byte (case-sensitive).
// The typed getters convert a value on request (FromString); each returns false, leaving the destination
// as it was, when the key is absent or its text does not convert.
class IniSection {
public:
    using KeyTable = HashTable<String, String, MemoryBudgets::Ini>;

    static constexpr const char* DefaultSectionName = "DefaultSection";

    explicit IniSection(const String& name);
    IniSection(const IniSection&) = delete;
    IniSection& operator=(const IniSection&) = delete;

    String GetName() const { return m_name; }
    // The section's position among those of its file: 0 for the first section a fresh parse created;
    // -1 for "DefaultSection" and for sections made outside a parse.
    std::int32_t GetOrderIndex() const { return m_orderIndex; }
    void SetOrderIndex(std::int32_t orderIndex) { m_orderIndex = orderIndex; }

    bool HasKey(const String& key) const { return m_keys.Contains(key); }
    std::uint32_t GetKeyCount() const { return m_keys.GetSize(); }
    const KeyTable& GetKeys() const { return m_keys; }

    // Sets or replaces the key's value. Refuses (false) a key the parser could not read back: empty,
    // with white space at either end, or holding "=" or a line break.
    bool SetValue(const String& key, const String& value);
    bool RemoveKey(const String& key) { return m_keys.Erase(key); }

    bool GetValue(const String& key, String& value) const;
    bool GetValue(const String& key, HString& value) const;
    // "true" or "1", "false" or "0" (letter case ignored).
    bool GetValue(const String& key, bool& value) const;
    bool GetValue(const String& key, std::int32_t& value) const;
    bool GetValue(const String& key, std::uint32_t& value) const;
    bool GetValue(const String& key, std::uint16_t& value) const;
    bool GetValue(const String& key, std::uint8_t& value) const;
    bool GetValue(const String& key, float& value) const;
    bool GetValue(const String& key, double& value) const;
    // Numbers separated by white space.
    bool GetValue(const String& key, Vector2D& value) const;
    bool GetValue(const String& key, Vector3D& value) const;
    bool GetValue(const String& key, Vector4D& value) const;
    // The value split at commas outside parentheses into trimmed, non-empty pieces (SplitString).
    template <MemoryBudgets::Type Budget>
    bool GetValue(const String& key, Vector<String, Budget>& pieces) const;
    // The pieces as above, each a number; one piece that is not a number fails the whole list.
    template <MemoryBudgets::Type Budget>
    bool GetValue(const String& key, Vector<float, Budget>& numbers) const;

    // The section as ini text that parses back to the same keys and values: a "[name]" line (none for
    // "DefaultSection") ending in "\n", then one "key=value" line per key ending in "\r\n", in the key
    // table's order. Values are escaped, and quoted when they have white space at either end.
    String ToString() const;

private:
    // The parser and Merge fill the key table directly.
    friend class IniFile;

    const String* FindValue(const String& key) const;
    static bool ParseNumberList(const StringUtilsDetail::StringList& pieces, Vector<float, MemoryBudgets::Ini>& numbers);

    KeyTable m_keys;
    String m_name;
    std::int32_t m_orderIndex = -1;
};

template <MemoryBudgets::Type Budget>
bool IniSection::GetValue(const String& key, Vector<String, Budget>& pieces) const
{
    const String* const value = FindValue(key);
    return value && SplitString(*value, pieces);
}

template <MemoryBudgets::Type Budget>
bool IniSection::GetValue(const String& key, Vector<float, Budget>& numbers) const
{
    const String* const value = FindValue(key);
    StringUtilsDetail::StringList pieces;
    if (!value || !SplitString(*value, pieces))
        return false;
    Vector<float, MemoryBudgets::Ini> parsed;
    if (!ParseNumberList(pieces, parsed))
        return false;
    numbers.Clear();
    for (const float number : parsed)
        numbers.PushBack(number);
    return true;
}

} // namespace Kestrum
