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
    // Numbers separated by white space, read straight into the value: when the text holds fewer numbers
    // than the type, the components read before the conversion stopped are kept and the result is false.
    bool GetValue(const String& key, Vector2D& value) const;
    bool GetValue(const String& key, Vector3D& value) const;
    bool GetValue(const String& key, Vector4D& value) const;
    // The value split at commas outside parentheses into trimmed, non-empty pieces (SplitString).
    template <MemoryBudgets::Type Budget>
    bool GetValue(const String& key, Vector<String, Budget>& pieces) const;
    // The pieces as above, each a number; one piece that is not a number fails the whole list.
    template <MemoryBudgets::Type Budget>
    bool GetValue(const String& key, Vector<float, Budget>& numbers) const;
    // The pieces as above, each a flag; one piece that is not a flag fails the whole list.
    template <MemoryBudgets::Type Budget>
    bool GetValue(const String& key, Vector<bool, Budget>& flags) const;
    // The value parsed as an inline table (ParseTable): replaced as a whole on success, untouched on failure.
    template <MemoryBudgets::Type Budget>
    bool GetValue(const String& key, HashTable<String, String, Budget>& table) const;
    bool GetValue(const String& key, IniSection& table) const;

    // Replaces the keys by those of an inline table text (ParseTable); false, keys untouched, when the text
    // is not one. Settings records read inline tables through the same getters as sections.
    bool ParseInlineTable(const String& text) { return ParseTable(text, m_keys); }

    // The section as ini text that parses back to the same keys and values: a "[name]" line (none for
    // "DefaultSection") ending in "\n", then one "key=value" line per key ending in "\r\n", in the key
    // table's order. Values are escaped, and quoted when they have white space at either end.
    String ToString() const;

private:
    // The parser and Merge fill the key table directly.
    friend class IniFile;

    const String* FindValue(const String& key) const;
    static bool ParseNumberList(const StringUtilsDetail::StringList& pieces, Vector<float, MemoryBudgets::Ini>& numbers);
    static bool ParseFlagList(const StringUtilsDetail::StringList& pieces, Vector<bool, MemoryBudgets::Ini>& flags);
    template <typename T, MemoryBudgets::Type Budget>
    bool ReadList(const String& key, Vector<T, Budget>& items,
                  bool (*parse)(const StringUtilsDetail::StringList&, Vector<T, MemoryBudgets::Ini>&)) const;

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

template <typename T, MemoryBudgets::Type Budget>
bool IniSection::ReadList(const String& key, Vector<T, Budget>& items,
                          bool (*parse)(const StringUtilsDetail::StringList&, Vector<T, MemoryBudgets::Ini>&)) const
{
    const String* const value = FindValue(key);
    StringUtilsDetail::StringList pieces;
    if (!value || !SplitString(*value, pieces))
        return false;
    Vector<T, MemoryBudgets::Ini> parsed;
    if (!parse(pieces, parsed))
        return false;
    items.Clear();
    for (const T& item : parsed)
        items.PushBack(item);
    return true;
}

template <MemoryBudgets::Type Budget>
bool IniSection::GetValue(const String& key, Vector<float, Budget>& numbers) const
{
    return ReadList(key, numbers, &ParseNumberList);
}

template <MemoryBudgets::Type Budget>
bool IniSection::GetValue(const String& key, Vector<bool, Budget>& flags) const
{
    return ReadList(key, flags, &ParseFlagList);
}

template <MemoryBudgets::Type Budget>
bool IniSection::GetValue(const String& key, HashTable<String, String, Budget>& table) const
{
    const String* const value = FindValue(key);
    return value && ParseTable(*value, table);
}

} // namespace Kestrum
