/*
 * Fills sprite and debug records from ini sections by way of tables that tie each key to a member.
 * Both loaders find their section first and hand it to ReadSettingsKeys with their table, so a new
 * plain key needs only a member and a table row.
 */
#include "game/settings/SpriteSettings.h"

#include "core/settings/IniFile.h"
#include "game/settings/SettingsKeyTable.h"

namespace Kestrum {

namespace {

const SettingsKey<SpriteSettings> SpriteKeys[] = {
    Direct("Duration", &SpriteSettings::duration),
    Direct("Width", &SpriteSettings::width),
    Direct("Height", &SpriteSettings::height),
};

const SettingsKey<DebugSettings> DebugKeys[] = {
    Direct("ShowHitchWarning", &DebugSettings::showHitchWarning),
    Direct("HitchMessageTime", &DebugSettings::hitchMessageTime),
    Direct("GridSpacing", &DebugSettings::gridSpacing),
    Direct("GridColor", &DebugSettings::gridColor),
    Direct("HitchMilliseconds", &DebugSettings::hitchMilliseconds),
    Direct("HitchPercent", &DebugSettings::hitchPercent),
    Direct("HitchDetectionMinFrameTime", &DebugSettings::hitchDetectionMinFrameTime),
};

} // namespace

bool SpriteSettings::Load(const IniFile& file, const String& sectionName)
{
    const IniSection* const section = file.GetSection(sectionName);
    if (!section)
        return false;
    // Set only once the section is known to exist, so a failed Load leaves the old name in place.
    SetName(sectionName);
    // The texture is not in the table because its key varies. The choice rests on the key being
    // present, not on its value being usable.
    const char* const textureKey = section->HasKey(String("TextureXBox")) ? "TextureXBox" : "Texture";
    SettingsKeyDetail::ReadFile(*this, *section, texture, textureKey, ValueForm::ContentFile, ReadMode::Direct);
    ReadSettingsKeys<SpriteSettings>(*this, *section, SpriteKeys);
    return true;
}

void DebugSettings::Load(const IniFile& file)
{
    if (const IniSection* const section = file.GetSection(String("Debug")))
        ReadSettingsKeys<DebugSettings>(*this, *section, DebugKeys);
}

} // namespace Kestrum
