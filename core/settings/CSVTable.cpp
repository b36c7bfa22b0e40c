/*
 * Stores tuning values under keys made of text hashes and reads them back by kind. The setters
 * wrap a number or a text in a CSVTableValue and insert it; the getters look the entry up through
 * FindValue and write their output only when it exists and, for the typed ones, has the kind asked
 * for. A key must be built in the same element order for storing and for looking up.
 */
#include "core/settings/CSVTable.h"

#include "core/containers/Hash.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace Kestrum {

bool CSVTableKey::Add(const String& text)
{
    if (text.IsEmpty())
        return false;
    // Qualified, because the member GetHash would hide the text hash here.
    return Insert(Kestrum::GetHash(text));
}

bool CSVTableKey::Insert(std::uint32_t hash)
{
    // Keeps the elements distinct and in insertion order: inserting 7, 9 and 7 leaves 7, 9.
    if (m_elements.Contains(hash))
        return false;
    m_elements.PushBack(hash);
    return true;
}

std::uint32_t CSVTableKey::GetHash() const
{
    std::uint32_t hash = 0;
    for (const std::uint32_t element : m_elements)
        IncrementalHash(hash, element);
    return hash;
}

bool CSVTableKey::operator==(const CSVTableKey& other) const
{
    if (m_elements.GetSize() != other.m_elements.GetSize())
        return false;
    // Order counts: 7, 9 is not equal to 9, 7.
    for (std::uint32_t index = 0; index < m_elements.GetSize(); ++index) {
        if (m_elements[index] != other.m_elements[index])
            return false;
    }
    return true;
}

String CSVTableKey::ToString() const { return m_elements.IsEmpty() ? String("<Empty Key>") : String(); }

CSVTableValue::CSVTableValue(float number)
    : m_kind(Number)
    , m_number(number)
{
}

CSVTableValue::CSVTableValue(const String& text)
    : m_kind(Text)
    , m_text(text)
{
}

void CSVTableValue::SetNumber(float number)
{
    m_kind = Number;
    m_number = number;
}

void CSVTableValue::SetText(const String& text)
{
    m_kind = Text;
    m_text = text;
}

// Both fields are cleared because the kind stays: whichever of them a reader goes by is then
// empty.
void CSVTableValue::SetEmpty()
{
    m_number = 0.0f;
    m_text.Clear();
}

String CSVTableValue::ToString() const
{
    String text;
    switch (m_kind) {
    // Prints no decimals but rounds, so 2.75 shows as 3.
    case Number: text.Printf("[TableValue] Float: %2.0f", static_cast<double>(m_number)); break;
    case Text: text.Printf("[TableValue] String: %s", m_text.CStr()); break;
    default: text = "[TableValue] Uninitialized."; break;
    }
    return text;
}

CSVTable::CSVTable()
    : m_entries(new (MemoryBudgets::TBDContainer) EntryTable())
{
}

CSVTable::CSVTable(std::uint32_t requestedSize)
    : m_entries(new (MemoryBudgets::TBDContainer) EntryTable(requestedSize))
{
}

const CSVTableValue* CSVTable::FindValue(const CSVTableKey& key) const
{
    const EntryTable::ConstIterator found = m_entries->Find(key);
    return found == m_entries->End() ? nullptr : &found->value;
}

bool CSVTable::GetFloat(const CSVTableKey& key, float& number) const
{
    const CSVTableValue* const value = FindValue(key);
    if (!value || value->GetKind() != CSVTableValue::Number)
        return false;
    number = value->GetNumber();
    return true;
}

bool CSVTable::GetString(const CSVTableKey& key, String& text) const
{
    const CSVTableValue* const value = FindValue(key);
    if (!value || value->GetKind() != CSVTableValue::Text)
        return false;
    text = value->GetText();
    return true;
}

bool CSVTable::GetUInt32(const CSVTableKey& key, std::uint32_t& number) const
{
    const CSVTableValue* const value = FindValue(key);
    if (!value || value->GetKind() != CSVTableValue::Number)
        return false;
    const double stored = value->GetNumber();
    const double truncated = std::trunc(stored);
    // NaN fails every ordering comparison and needs its own test. -0.5 truncates to -0.0, which is
    // not below 0, so it reads as 0 without the warning.
    if (truncated < 0.0 || std::isnan(truncated)) {
        std::fprintf(stderr, "CSVTable: the number %g read as an unsigned value is clamped to 0\n", stored);
        number = 0;
        return true;
    }
    // Numbers beyond the 64-bit range (infinity included) saturate before their low bits are taken.
    constexpr double TwoToThe64 = 18446744073709551616.0;
    // Converting a double outside the target's range is undefined, hence the test first.
    // 4294967808, which is 2^32 + 512, gives 512; infinity gives 4294967295.
    const std::uint64_t whole = truncated < TwoToThe64 ? static_cast<std::uint64_t>(truncated) : UINT64_MAX;
    number = static_cast<std::uint32_t>(whole);
    return true;
}

bool CSVTable::GetValue(const CSVTableKey& key, CSVTableValue& value) const
{
    const CSVTableValue* const found = FindValue(key);
    if (!found)
        return false;
    value = *found;
    return true;
}

bool CSVTable::SetFloat(const CSVTableKey& key, float number)
{
    // Insert leaves an existing entry alone, so when two CSV rows have the same key cells, the
    // upper row's value stays.
    m_entries->Insert(key, CSVTableValue(number));
    return true;
}

bool CSVTable::SetString(const CSVTableKey& key, const String& text)
{
    m_entries->Insert(key, CSVTableValue(text));
    return true;
}

void CSVTable::Swap(CSVTable& other)
{
    // Detach comes first, so that no Reset deletes a table still needed. Both sides end up holding
    // a table again, which the other methods rely on, since they use m_entries without a null
    // test.
    EntryTable* const mine = m_entries.Detach();
    m_entries.Reset(other.m_entries.Detach());
    other.m_entries.Reset(mine);
}

} // namespace Kestrum
