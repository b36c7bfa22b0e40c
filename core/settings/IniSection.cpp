/*
 * Holds a section's keys and values as plain texts and converts a value only when a getter asks
 * for it. The getters here look the text up through FindValue, whose null for an absent key ends
 * them with false. The list parsers work on pieces that ReadList in the header has already split.
 * ToString goes the other way and leaves the escaping to EncodeIniKey and EncodeIniValue.
 */
#include "core/settings/IniSection.h"

#include "core/text/FromString.h"
#include "core/text/HString.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/settings/IniValueText.h"

namespace Kestrum {

namespace {

template <typename T>
bool ConvertValue(const String* text, T& value)
{
    return text && FromString(*text, value);
}

// Reads the numbers straight into the components, as sscanf's "%f %f ..." does: those converted before the
// conversion stopped stay written even when fewer than count were found.
bool ReadComponents(const String* text, float* components, std::uint32_t count)
{
    return text && ReadLeadingNumbers(*text, components, count) == count;
}

} // namespace

IniSection::IniSection(const String& name)
    : m_name(name)
{
}

bool IniSection::SetValue(const String& key, const String& value)
{
    // Trimming serves only as a test: a key that gets shorter had white space at an end, so "a b"
    // passes and " a" does not. The value needs no such test, since ToString escapes its line
    // breaks.
    if (key.IsEmpty() || TrimWhiteSpace(key).GetSize() != key.GetSize() || key.FindFirstOf("=\r\n") != String::NotFound)
        return false;
    const KeyTable::InsertResult inserted = m_keys.Insert(key, value);
    // Insert leaves the value of a key already present alone, so replacing it takes this
    // assignment.
    if (!inserted.isNew)
        inserted.position->value = value;
    return true;
}

// Returns a pointer into the key table, not a copy, so it must not be kept across a change to the
// keys.
const String* IniSection::FindValue(const String& key) const
{
    const KeyTable::ConstIterator found = m_keys.Find(key);
    return found == m_keys.End() ? nullptr : &found->value;
}

bool IniSection::GetValue(const String& key, String& value) const { return ConvertValue(FindValue(key), value); }
bool IniSection::GetValue(const String& key, HString& value) const { return ConvertValue(FindValue(key), value); }
bool IniSection::GetValue(const String& key, bool& value) const { return ConvertValue(FindValue(key), value); }
bool IniSection::GetValue(const String& key, std::int32_t& value) const { return ConvertValue(FindValue(key), value); }
bool IniSection::GetValue(const String& key, std::uint32_t& value) const { return ConvertValue(FindValue(key), value); }
bool IniSection::GetValue(const String& key, std::uint16_t& value) const { return ConvertValue(FindValue(key), value); }
bool IniSection::GetValue(const String& key, std::uint8_t& value) const { return ConvertValue(FindValue(key), value); }
bool IniSection::GetValue(const String& key, float& value) const { return ConvertValue(FindValue(key), value); }
bool IniSection::GetValue(const String& key, double& value) const { return ConvertValue(FindValue(key), value); }

bool IniSection::GetValue(const String& key, Vector2D& value) const
{
    // Seeded with the current value because every component is written back even after a failed
    // read: the text "5" read into (1, 2) gives (5, 2) and false.
    float components[2] = {value.x, value.y};
    const bool read = ReadComponents(FindValue(key), components, 2);
    value = Vector2D(components[0], components[1]);
    return read;
}

bool IniSection::GetValue(const String& key, Vector3D& value) const
{
    float components[3] = {value.x, value.y, value.z};
    const bool read = ReadComponents(FindValue(key), components, 3);
    value = Vector3D(components[0], components[1], components[2]);
    return read;
}

bool IniSection::GetValue(const String& key, Vector4D& value) const
{
    float components[4] = {value.x, value.y, value.z, value.w};
    const bool read = ReadComponents(FindValue(key), components, 4);
    value = Vector4D(components[0], components[1], components[2], components[3]);
    return read;
}

bool IniSection::GetValue(const String& key, IniSection& table) const
{
    const String* const value = FindValue(key);
    return value && table.ParseInlineTable(*value);
}

// On a bad piece the numbers before it stay in the vector: "1, x, 3" leaves 1 in it. ReadList
// therefore passes a scratch vector and copies it to the caller's only after success.
bool IniSection::ParseNumberList(const StringUtilsDetail::StringList& pieces, Vector<float, MemoryBudgets::Ini>& numbers)
{
    numbers.Reserve(pieces.GetSize());
    for (const String& piece : pieces) {
        float number = 0.0f;
        if (!FromString(piece, number))
            return false;
        numbers.PushBack(number);
    }
    return true;
}

bool IniSection::ParseFlagList(const StringUtilsDetail::StringList& pieces, Vector<bool, MemoryBudgets::Ini>& flags)
{
    flags.Reserve(pieces.GetSize());
    for (const String& piece : pieces) {
        bool flag = false;
        if (!FromString(piece, flag))
            return false;
        flags.PushBack(flag);
    }
    return true;
}

String IniSection::ToString() const
{
    String text;
    // No header may use the default name, and the parser puts key lines before any header into
    // that section. Joined with other sections, this text must therefore come first.
    if (m_name != DefaultSectionName)
        text = "[" + m_name + "]\n";
    for (const KeyTable::Node& node : m_keys) {
        text += EncodeIniKey(node.key);
        text += "=";
        text += EncodeIniValue(node.value);
        text += "\r\n";
    }
    return text;
}

} // namespace Kestrum
