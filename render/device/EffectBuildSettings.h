#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// The build configuration effects are compiled for; it picks the cache file and the compile switches.
enum EffectBuildConfig : std::int32_t {
    EffectBuildConfigDebug = 0,
    EffectBuildConfigRelease = 1,
    EffectBuildConfigShip = 2,
};

// The configuration's cache file name, below the per-user folder ("Effects\\Effects_ShipPC.cache").
const char* GetEffectCacheFileName(EffectBuildConfig config);

// What the effect cache starts from: the configuration, whether the stored cache is read, and the folder
// that holds the cache file (empty: the cache is not kept across runs).
struct EffectBuildSettings {
    EffectBuildConfig buildConfig = EffectBuildConfigShip;
    bool loadCache = true;
    String cacheFolder;

    // From the engine's command line ("effect_build_config", "effect_do_not_load_cache") and its per-user
    // folder; the defaults, without a folder, when no engine runs.
    static EffectBuildSettings FromEngine();
    // The full path of the configuration's cache file; empty without a folder.
    String GetCacheFilePath() const;
};

} // namespace Kestrum
