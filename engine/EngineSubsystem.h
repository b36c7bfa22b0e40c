#pragma once

#include <cstdint>

namespace Kestrum {

// The engine's start-up steps in their order; shutdown undoes them in the reverse order.
enum class EngineSubsystem : std::uint32_t {
    // First half, before the render device exists.
    IniFileCache = 0,
    NamedIniRegistry,
    CoreLibrary,
    ApplicationSettings,
    InputManager,
    JobManager,
    LocManager,
    ContentLoadManager,
    PhysicsManager,
    AnimationRuntime,
    // Second half, once the render device exists.
    TextureManager,
    EffectManager,
    MaterialLibrary,
    Renderer,
    Console,
    DebugRenderer,
    GameInfo,
    NetworkManager,
    GameInfoNetworking,
    SoundManager,
    Count,
};

constexpr EngineSubsystem FirstPreRenderDeviceSubsystem = EngineSubsystem::IniFileCache;
constexpr EngineSubsystem LastPreRenderDeviceSubsystem = EngineSubsystem::AnimationRuntime;
constexpr EngineSubsystem FirstPostRenderDeviceSubsystem = EngineSubsystem::TextureManager;
constexpr EngineSubsystem LastPostRenderDeviceSubsystem = EngineSubsystem::SoundManager;

// The step's name, "Unknown" outside the list.
const char* ToString(EngineSubsystem subsystem);

} // namespace Kestrum
