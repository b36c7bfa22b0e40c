#pragma once

#include "game/settings/SettingsBase.h"

namespace Kestrum {

class IniFile;

// One flat, possibly animated picture of the sprite settings file: a texture, a frame duration and a size,
// registered under its section's name.
class SpriteSettings : public SettingsBase {
public:
    FilePath texture;
    float duration = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // The section's texture from "TextureXBox", else "Texture", then "Duration", "Width" and "Height"; an
    // absent or unparsable value leaves its member. False, with nothing changed, without the section.
    bool Load(const IniFile& file, const String& sectionName);
};

// The "Debug" section of the debug settings file: the frame-hitch warning and the debug grid.
class DebugSettings : public SettingsBase {
public:
    std::int32_t showHitchWarning = 0;
    float hitchMessageTime = 0.0f;
    float gridSpacing = 100.0f;
    Vector4D gridColor{0.1f, 0.1f, 0.1f, 0.1f};
    float hitchPercent = 0.0f;
    float hitchMilliseconds = 0.0f;
    float hitchDetectionMinFrameTime = 0.0f;

    // Reads the "Debug" section when there is one; each absent key leaves its member.
    void Load(const IniFile& file);
};

} // namespace Kestrum
