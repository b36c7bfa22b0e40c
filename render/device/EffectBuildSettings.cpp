#include "render/device/EffectBuildSettings.h"

#include "core/files/Path.h"
#include "engine/EnginePC.h"

#include <strings.h>

namespace Kestrum {

EffectBuildConfig ParseEffectBuildConfig(const String& value)
{
    static const char* const names[3] = {"Debug", "Release", "Ship"};
    for (std::int32_t index = 0; index < 3; ++index) {
        if (strcasecmp(value.CStr(), names[index]) == 0)
            return static_cast<EffectBuildConfig>(index);
    }
    return EffectBuildConfigShip;
}

const char* GetEffectCacheFileName(const EffectBuildConfig config)
{
    switch (config) {
    case EffectBuildConfigDebug: return "Effects\\Effects_DebugPC.cache";
    case EffectBuildConfigRelease: return "Effects\\Effects_ReleasePC.cache";
    default: return "Effects\\Effects_ShipPC.cache";
    }
}

EffectBuildSettings EffectBuildSettings::FromEngine()
{
    EffectBuildSettings settings;
    EnginePC* const engine = EnginePC::GetInstance();
    if (!engine)
        return settings;
    String value;
    if (engine->GetCommandLineArgument(String("effect_build_config"), value))
        settings.buildConfig = ParseEffectBuildConfig(value);
    settings.loadCache = !engine->HasCommandLineArgument(String("effect_do_not_load_cache"));
    settings.cacheFolder = engine->GetUserDirectory();
    return settings;
}

String EffectBuildSettings::GetCacheFilePath() const
{
    if (cacheFolder.IsEmpty())
        return String();
    return Path::Combine(cacheFolder, String(GetEffectCacheFileName(buildConfig)));
}

} // namespace Kestrum
