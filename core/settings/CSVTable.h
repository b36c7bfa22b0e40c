#pragma once

#include "core/containers/HashTable.h"
#include "core/memory/MemoryBudgets.h"
#include "core/containers/ScopedPtr.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

// A key that hashes itself.
class Hashable {
public:
    virtual ~Hashable() = default;
    virtual std::uint32_t GetHash() const = 0;
};

// The key of one CSV table entry: the hashes of the row's key cells and of the column's name, in the
// order they were added, each at most once. No texts are kept. The hash of a text is GetHash(String),
// the hash an HString of the same text stores, so a column can be named by either.
class CSVTableKey : public Hashable {
public:
    // False for the empty text; else Insert of the text's hash.
    bool Add(const String& text);
    // False (nothing added) when the key holds the hash already.
    bool Insert(std::uint32_t hash);
    void Clear() { m_elements.Clear(); }
    std::uint32_t GetElementCount() const { return m_elements.GetSize(); }

    // IncrementalHash from 0 over the element hashes in order.
    std::uint32_t GetHash() const override;
    bool operator==(const CSVTableKey& other) const;
    // "<Empty Key>" for a key without elements, else the empty text (no texts are kept).
    String ToString() const;

private:
    Vector<std::uint32_t, MemoryBudgets::TBDContainer> m_elements;
};

// One cell of a CSV table: a number or a text.
class CSVTableValue {
public:
    enum Kind : std::int32_t {
        Number = 0,
        Text = 1,
        Uninitialized = 2,
    };

    CSVTableValue() = default;
    explicit CSVTableValue(float number);
    explicit CSVTableValue(const String& text);
    virtual ~CSVTableValue() = default;
    CSVTableValue(const CSVTableValue&) = default;
    CSVTableValue& operator=(const CSVTableValue&) = default;

    Kind GetKind() const { return m_kind; }
    float GetNumber() const { return m_number; }
    const String& GetText() const { return m_text; }

    void SetNumber(float number);
    void SetText(const String& text);
    // Number 0 and the empty text; the kind stays.
    void SetEmpty();

    // "[TableValue] Float: %2.0f", "[TableValue] String: %s" or "[TableValue] Uninitialized.".
    String ToString() const;

private:
    Kind m_kind = Uninitialized;
    float m_number = 0.0f;
    String m_text;
};

// Values of a tuning table, each under the key of its row's key cells and its column's name.
// The first value set for a key stays: later ones are dropped.
class CSVTable {
public:
    using EntryTable = HashTable<CSVTableKey, CSVTableValue, MemoryBudgets::TBDContainer>;

    CSVTable();
    // An empty table whose bucket count is made for requestedSize entries.
    explicit CSVTable(std::uint32_t requestedSize);
    virtual ~CSVTable() = default;
    CSVTable(const CSVTable&) = delete;
    CSVTable& operator=(const CSVTable&) = delete;

    // True only when the entry exists and is a number.
    bool GetFloat(const CSVTableKey& key, float& number) const;
    // True only when the entry exists and is a text.
    bool GetString(const CSVTableKey& key, String& text) const;
    // The number truncated toward zero. A negative number reads as 0, with a warning on stderr; a number
    // of 2^32 or more gives its low 32 bits.
    bool GetUInt32(const CSVTableKey& key, std::uint32_t& number) const;
    // A copy of the entry; false (value untouched) when absent.
    bool GetValue(const CSVTableKey& key, CSVTableValue& value) const;

    // Each adds the entry unless the key has one already, and returns true.
    bool SetFloat(const CSVTableKey& key, float number);
    bool SetString(const CSVTableKey& key, const String& text);

    void Clear() { m_entries->Clear(); }
    std::uint32_t GetEntryCount() const { return m_entries->GetSize(); }
    std::uint32_t GetBucketCount() const { return m_entries->GetBucketCount(); }
    const EntryTable& GetEntries() const { return *m_entries; }

    void Swap(CSVTable& other);

private:
    const CSVTableValue* FindValue(const CSVTableKey& key) const;

    ScopedPtr<EntryTable> m_entries;
};

} // namespace Kestrum
