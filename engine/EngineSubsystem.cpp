/*
 * Turns a start-up step into its name by using the enumerator's value as a table index.
 */
#include "engine/EngineSubsystem.h"

namespace Kestrum {

const char* ToString(EngineSubsystem subsystem)
{
    static constexpr const char* names[] = {
        "IniFileCache", "NamedIniRegistry", "CoreLibrary", "ApplicationSettings", "InputManager",
        "JobManager",   "LocManager",       "ContentLoadManager", "PhysicsManager", "AnimationRuntime",
        "TextureManager", "EffectManager",  "MaterialLibrary", "Renderer", "Console",
        "DebugRenderer", "GameInfo",        "NetworkManager", "GameInfoNetworking", "SoundManager",
    };
    // Catches a step added without a name, but not names out of order, which must follow the
    // enumeration.
    static_assert(sizeof(names) / sizeof(names[0]) == static_cast<std::uint32_t>(EngineSubsystem::Count));
    const std::uint32_t index = static_cast<std::uint32_t>(subsystem);
    // Count itself, 20, is already outside the table.
    return index < static_cast<std::uint32_t>(EngineSubsystem::Count) ? names[index] : "Unknown";
}

} // namespace Kestrum
