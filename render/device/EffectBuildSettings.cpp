/*
 * Turns the engine's command line and user folder into the cache's starting settings, and those
 * settings into one file path. Each build configuration maps to its own file, so a run in one does
 * not overwrite the cache of another.
 */
#include "render/device/EffectBuildSettings.h"

#include "core/files/Path.h"
#include "engine/EnginePC.h"
#include "render/device/EffectCache.h"

namespace Kestrum {

const char* GetEffectCacheFileName(const EffectBuildConfig config)
{
    switch (config) {
    case EffectBuildConfigDebug: return "Effects\\Effects_DebugPC.cache";
    case EffectBuildConfigRelease: return "Effects\\Effects_ReleasePC.cache";
    // Takes Ship and also a value outside the enum, so the result is never null.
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
    // Without the argument the member default, Ship, stays.
    if (engine->GetCommandLineArgument(String("effect_build_config"), value))
        settings.buildConfig = EffectCache::ParseBuildConfig(value);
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
