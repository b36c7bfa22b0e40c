/*
 * Turns the text of settings keys into fields, and holds the small conversions that the records
 * share: packed colours, rotations from degrees, componentwise clamps and file paths. A checked
 * read converts into a temporary, assigns the field only on success and then calls OnValueRead, so
 * a failed read leaves the default or inherited value in place.
 */
#include "game/settings/SettingsBase.h"

#include "engine/sound/SoundEvent.h"

#include <algorithm>

namespace Kestrum {

std::uint32_t PackColor(const Vector4D& color)
{
    // For example 0.5 gives 127.5 and so 127, while 1.5 gives 382 and wraps to 126: components
    // above 1 are not clamped. The range test comes first because converting a float that does not
    // fit an int32 is undefined; a NaN fails both comparisons and gives 0.
    const auto channel = [](const float component) {
        const float scaled = component * 255.0f;
        // Truncated toward zero; only the low eight bits are kept, as a byte cast of the integer would.
        if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
            return std::uint8_t(0);
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) & 0xFFu);
    };
    return MakeColorARGB(channel(color.x), channel(color.y), channel(color.z), channel(color.w));
}

void ReadPackedColor(const IniSection& section, const char* const key, std::uint32_t& packed)
{
    // Read into a local, so packed never takes a colour built from a short value.
    Vector4D color;
    if (section.GetValue(String(key), color))
        packed = PackColor(color);
}

Quaternion MakeDegreeRotation(const Vector3D& degrees)
{
    // The angles are passed in the order y, x, z, not x, y, z.
    return Quaternion::CreateFromEulerAngles(DegreesToRadians(degrees.y), DegreesToRadians(degrees.x),
                                             DegreesToRadians(degrees.z));
}

Vector3D Clamp(const Vector3D& value, const Vector3D& low, const Vector3D& high)
{
    // Each low component must not be above its high one, as std::clamp is undefined otherwise.
    return Vector3D(std::clamp(value.x, low.x, high.x), std::clamp(value.y, low.y, high.y),
                    std::clamp(value.z, low.z, high.z));
}

Vector4D Clamp(const Vector4D& value, const Vector4D& low, const Vector4D& high)
{
    return Vector4D(std::clamp(value.x, low.x, high.x), std::clamp(value.y, low.y, high.y),
                    std::clamp(value.z, low.z, high.z), std::clamp(value.w, low.w, high.w));
}

FilePath MakeSettingsFilePath(const SettingsFolder folder, const String& path)
{
    return FilePath::CreateFromPath(folder == SettingsFolder::Content ? GameDirectory::Content : GameDirectory::AlternateContent,
                                    path);
}

template <typename T>
bool SettingsBase::ReadChecked(const IniSection& table, T& field, const char* const key)
{
    // Starts as a copy of the field. The getter may write part of a value before it fails, and
    // that part is lost with the copy instead of reaching the field.
    T value = field;
    if (!table.GetValue(String(key), value))
        return false;
    field = value;
    OnValueRead(&field, key);
    return true;
}

// The template's body is in this file only, so these overloads are what other files can call; a
// new plain field type needs its own line here and in the class.
bool SettingsBase::ReadValue(const IniSection& table, float& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, Vector3D& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, bool& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, String& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, std::int32_t& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, Vector4D& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, HString& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, std::uint32_t& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, SettingsTextList& field, const char* key) { return ReadChecked(table, field, key); }
bool SettingsBase::ReadValue(const IniSection& table, SettingsNumberList& field, const char* key) { return ReadChecked(table, field, key); }

bool SettingsBase::ReadValue(const IniSection& table, SoundEventRef& field, const char* const key)
{
    String text;
    SoundEventRef value;
    // Two conversions have to succeed, key to text and text to sound event; value is separate from
    // the field because the second can fail after the first has worked.
    if (!table.GetValue(String(key), text) || !FromString(text, value))
        return false;
    field = value;
    OnValueRead(&field, key);
    return true;
}

bool SettingsBase::ReadValue(const IniSection& table, FilePath& field, const char* const key, const SettingsFolder folder)
{
    String text;
    if (!table.GetValue(String(key), text))
        return false;
    field = MakeSettingsFilePath(folder, text);
    OnValueRead(&field, key);
    return true;
}

} // namespace Kestrum
