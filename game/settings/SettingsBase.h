#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/settings/IniSection.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

struct SoundEventRef;

using SettingsTextList = Vector<String, MemoryBudgets::Game>;
using SettingsNumberList = Vector<float, MemoryBudgets::Game>;
using SettingsFlagList = Vector<bool, MemoryBudgets::Game>;

// Every count from settings data that sizes a list is held to this; a larger one is reported and capped.
constexpr std::int32_t MaxSettingsListCount = 64;


// alpha x 2^24 + red x 2^16 + green x 2^8 + blue.
constexpr std::uint32_t MakeColorARGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
{
    return (std::uint32_t(alpha) << 24) | (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
}
// A colour of components 0 to 1 (red, green, blue, alpha), each times 255 truncated toward zero and kept to
// its low eight bits, packed with MakeColorARGB.
std::uint32_t PackColor(const Vector4D& color);
// The key's four numbers packed with PackColor into packed; unchanged when the key is absent or short.
void ReadPackedColor(const IniSection& section, const char* key, std::uint32_t& packed);

// Three angles in degrees (x, y, z) as the rotation Rz * Rx * Ry.
Quaternion MakeDegreeRotation(const Vector3D& degrees);

// Componentwise.
Vector3D Clamp(const Vector3D& value, const Vector3D& low, const Vector3D& high);
Vector4D Clamp(const Vector4D& value, const Vector4D& low, const Vector4D& high);

// A settings file's content folder: "Content" for meshes, textures and level data, the alternate content
// folder for effect banks, sound projects and animation networks.
enum class SettingsFolder : std::uint8_t { Content, AlternateContent };

// The base of every tuning record: a record is filled from the keys of an ini section or of an inline table
// parsed into one (IniSection::ParseInlineTable), and is a value type.
//
// ReadValue is the checked read of one key: the value is converted into a temporary and the field is
// assigned only when the key is present and its whole value converts; a list replaces the field's content.
// Then OnValueRead is told. The section's own getters (IniSection::GetValue) are the direct reads.
class SettingsBase {
public:
    SettingsBase() = default;
    SettingsBase(const SettingsBase&) = default;
    SettingsBase& operator=(const SettingsBase&) = default;
    virtual ~SettingsBase() = default;

    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }

    bool ReadValue(const IniSection& table, float& field, const char* key);
    bool ReadValue(const IniSection& table, Vector3D& field, const char* key);
    bool ReadValue(const IniSection& table, bool& field, const char* key);
    bool ReadValue(const IniSection& table, String& field, const char* key);
    bool ReadValue(const IniSection& table, std::int32_t& field, const char* key);
    bool ReadValue(const IniSection& table, Vector4D& field, const char* key);
    bool ReadValue(const IniSection& table, SoundEventRef& field, const char* key);
    bool ReadValue(const IniSection& table, HString& field, const char* key);
    bool ReadValue(const IniSection& table, std::uint32_t& field, const char* key);
    bool ReadValue(const IniSection& table, SettingsTextList& field, const char* key);
    bool ReadValue(const IniSection& table, SettingsNumberList& field, const char* key);
    // A file of the given folder; succeeds for any text once the key is present, the empty one too (an
    // unusable path gives the invalid FilePath).
    bool ReadValue(const IniSection& table, FilePath& field, const char* key, SettingsFolder folder);

    // Told after every successful ReadValue; does nothing.
    void OnValueRead(const void* field, const char* key) { (void)field, (void)key; }

private:
    template <typename T>
    bool ReadChecked(const IniSection& table, T& field, const char* key);

    String m_name;
};

// The file of a folder for a path from settings data; the invalid FilePath for a rooted path outside the
// folder or one that climbs out of it with "..".
FilePath MakeSettingsFilePath(SettingsFolder folder, const String& path);

// The row of a table sorted by difficulty level that serves the level: the first whose "level" is at or above
// it, the last past them all; -1 for no rows.
template <typename Rows>
std::int32_t FindDifficultyRow(const Rows& rows, const std::uint32_t level)
{
    for (std::uint32_t index = 0; index < rows.GetSize(); ++index) {
        if (rows[index].level >= level)
            return static_cast<std::int32_t>(index);
    }
    return static_cast<std::int32_t>(rows.GetSize()) - 1;
}

} // namespace Kestrum
