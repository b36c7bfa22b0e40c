#include "game/settings/GameSaveFile.h"

namespace Kestrum {

bool GameSaveFile::SetUInt32(const String& key, const std::uint32_t value)
{
    SetValue(key, SaveValue::FromUInt32(value));
    return true;
}

bool GameSaveFile::GetUInt32(const String& key, std::uint32_t& value) const
{
    SaveValue stored;
    return GetValue(key, stored) && stored.ToUInt32(value);
}

bool GameSaveFile::SetUInt16(const String& key, const std::uint16_t value)
{
    return SetUInt32(key, value);
}

bool GameSaveFile::GetUInt16(const String& key, std::uint16_t& value) const
{
    std::uint32_t wide = 0;
    if (!GetUInt32(key, wide) || wide > 0xFFFFu)
        return false;
    value = static_cast<std::uint16_t>(wide);
    return true;
}

bool GameSaveFile::SetInt32(const String& key, const std::int32_t value)
{
    return SetUInt32(key, static_cast<std::uint32_t>(value));
}

bool GameSaveFile::GetInt32(const String& key, std::int32_t& value) const
{
    std::uint32_t raw = 0;
    if (!GetUInt32(key, raw))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool GameSaveFile::SetBoolValue(const String& key, const bool value)
{
    SetValue(key, SaveValue::FromBool(value));
    return true;
}

bool GameSaveFile::GetBoolValue(const String& key, bool& value) const
{
    SaveValue stored;
    return GetValue(key, stored) && stored.GetBool(value);
}

bool GameSaveFile::SetText(const String& key, const String& text)
{
    SetValue(key, SaveValue::FromText(text));
    return true;
}

bool GameSaveFile::GetText(const String& key, String& text) const
{
    SaveValue stored;
    return GetValue(key, stored) && stored.ToString(text);
}

bool GameSaveFile::SetName(const String& key, const HString name)
{
    return SetText(key, String(name.CStr()));
}

bool GameSaveFile::GetName(const String& key, HString& name) const
{
    String text;
    if (!GetText(key, text))
        return false;
    name = HString(text);
    return true;
}

bool GameSaveFile::HasKey(const String& key) const
{
    SaveValue stored;
    return GetValue(key, stored);
}

} // namespace Kestrum
