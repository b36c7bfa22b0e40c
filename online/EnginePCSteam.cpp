#include "online/EnginePCSteam.h"

#include "core/memory/MemoryManager.h"
#include "engine/PCProfiles.h"
#include "engine/PCSession.h"
#include "engine/console/Console.h"
#include "engine/console/NetworkSimulation.h"
#include "engine/sound/SoundManager.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "render/debug/DebugRenderer.h"
#include "render/device/D3D9Device.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Renderer.h"
#include "render/draw/TextureManager.h"
#include "world/animation/AnimationRuntime.h"
#include "world/physics/PhysXManager.h"

#include <cstdio>
#include <cstdlib>

namespace Kestrum {

namespace {

// The console's network commands reach the live network manager through this.
class NetworkManagerSimulation final : public NetworkSimulation {
public:
    void SetSimulatedPacketLoss(float loss) override
    {
        if (NetworkManager* const network = NetworkManager::GetInstance())
            network->SetSimulatedPacketLoss(loss);
    }
    void SetSimulatedLatencyRange(std::uint16_t minimum, std::uint16_t maximum) override
    {
        if (NetworkManager* const network = NetworkManager::GetInstance())
            network->SetSimulatedLatencyRange(minimum, maximum);
    }
};

NetworkManagerSimulation s_networkSimulation;

} // namespace

EnginePCSteam::EnginePCSteam(const int argumentCount, const char* const* const arguments)
    : EnginePC(argumentCount, arguments)
{
}

EnginePCSteam::~EnginePCSteam() = default;

bool EnginePCSteam::Initialize()
{
    if (!EnginePC::Initialize())
        return false;
    // Started with the first tick: the game's own start-up that follows would stall the connection.
    m_commandLineNetworkGamePending = true;
    return true;
}

void EnginePCSteam::StartCommandLineNetworkGame()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    String address;
    const bool join = GetCommandLineArgument(String("Join"), address);
    if (HasCommandLineArgument(String("Host"))) {
        if (join)
            std::fprintf(stderr, "Kestrum: -Host and -Join both given; hosting\n");
        if (m_session)
            m_session->HostSessionForUser(0, SessionCallback());
        else
            network->StartServer();
        return;
    }
    if (join)
        network->Connect(address);
}

DeviceWindow* EnginePCSteam::CreateDeviceWindow(const String& title, const Windowing::WindowProcedure procedure)
{
    D3D9Device* const device = new (MemoryBudgets::Rendering) D3D9Device();
    String error;
    if (!device->Initialize(title, GetIconResource(), procedure, error)) {
        std::fprintf(stderr, "Kestrum: the render device could not be created: %s\n", error.CStr());
        delete device;
        return nullptr;
    }
    return device;
}

RenderDevice* EnginePCSteam::GetRenderDevice()
{
    // Every device window this engine makes is its render device.
    return static_cast<D3D9Device*>(GetDeviceWindow());
}

float EnginePCSteam::GetDisplayRefreshRate() const
{
    const DeviceWindow* const window = const_cast<EnginePCSteam*>(this)->GetDeviceWindow();
    const float rate = window ? static_cast<const D3D9Device*>(window)->GetRefreshRate() : 0.0f;
    return rate > DefaultRefreshRate ? rate : DefaultRefreshRate;
}

bool EnginePCSteam::StartSubsystem(const EngineSubsystem subsystem)
{
    switch (subsystem) {
    case EngineSubsystem::PhysicsManager:
        return StartPhysicsManager();
    case EngineSubsystem::AnimationRuntime:
        if (!AnimationRuntime::Create()) {
            std::fprintf(stderr, "Kestrum: the animation runtime exists already\n");
            return false;
        }
        return true;
    case EngineSubsystem::TextureManager:
    case EngineSubsystem::EffectManager:
    case EngineSubsystem::MaterialLibrary:
    case EngineSubsystem::Renderer:
        return StartRenderSubsystem(subsystem);
    case EngineSubsystem::DebugRenderer:
        if (RenderDevice* const device = GetRenderDevice())
            m_debugRenderer.Reset(new (MemoryBudgets::Rendering) DebugRenderer(*device));
        if (m_physicsManager)
            m_physicsManager->SetDebugRenderer(m_debugRenderer.Get());
        return true;
    case EngineSubsystem::GameInfo:
        m_gameInfo.Reset(new (MemoryBudgets::Game) GameInfo());
        return true;
    case EngineSubsystem::NetworkManager:
        return StartNetworkManager();
    case EngineSubsystem::GameInfoNetworking:
        if (m_gameInfo)
            m_gameInfo->Initialize();
        return true;
    case EngineSubsystem::SoundManager:
        m_soundManager.Reset(new (MemoryBudgets::Game) SoundManager());
        return true;
    default:
        return EnginePC::StartSubsystem(subsystem);
    }
}

void EnginePCSteam::StopSubsystem(const EngineSubsystem subsystem)
{
    switch (subsystem) {
    case EngineSubsystem::PhysicsManager:
        StopPhysicsManager();
        break;
    case EngineSubsystem::AnimationRuntime:
        AnimationRuntime::Destroy();
        break;
    case EngineSubsystem::TextureManager:
        m_textureManager.Clear();
        break;
    case EngineSubsystem::EffectManager:
        m_effectManager.Clear();
        break;
    case EngineSubsystem::MaterialLibrary:
        m_materialLibrary.Clear();
        break;
    case EngineSubsystem::Renderer:
        m_renderer.Clear();
        break;
    case EngineSubsystem::DebugRenderer:
        if (m_physicsManager)
            m_physicsManager->SetDebugRenderer(nullptr);
        m_debugRenderer.Clear();
        break;
    case EngineSubsystem::GameInfo:
        m_gameInfo.Clear();
        break;
    case EngineSubsystem::NetworkManager:
        StopNetworkManager();
        break;
    case EngineSubsystem::GameInfoNetworking:
        if (m_gameInfo)
            m_gameInfo->Shutdown();
        break;
    case EngineSubsystem::SoundManager:
        m_soundManager.Clear();
        break;
    default:
        EnginePC::StopSubsystem(subsystem);
        break;
    }
}

bool EnginePCSteam::StartRenderSubsystem(const EngineSubsystem subsystem)
{
    RenderDevice* const device = GetRenderDevice();
    if (!device) {
        std::fprintf(stderr, "Kestrum: the renderer needs a render device\n");
        return false;
    }
    switch (subsystem) {
    case EngineSubsystem::TextureManager:
        m_textureManager.Reset(new (MemoryBudgets::Game) TextureManager(*device));
        break;
    case EngineSubsystem::EffectManager:
        m_effectManager.Reset(new (MemoryBudgets::Game) EffectManager(*device));
        break;
    case EngineSubsystem::MaterialLibrary:
        m_materialLibrary.Reset(new (MemoryBudgets::Game) MaterialLibrary());
        break;
    default:
        m_renderer.Reset(new (MemoryBudgets::Game) Renderer(*device));
        break;
    }
    return true;
}

bool EnginePCSteam::StartPhysicsManager()
{
    PhysXManager* const physics = new (MemoryBudgets::Game) PhysXManager();
    m_physicsManager.Reset(physics);
    if (!physics->Initialize()) {
        std::fprintf(stderr, "Kestrum: the physics manager could not start\n");
        m_physicsManager.Clear();
        return false;
    }
    SetDeferredQueue(DeferredQueueSlot::PhysicsContactReports, &physics->GetContactReportQueue());
    SetDeferredQueue(DeferredQueueSlot::PhysicsTriggerReports, &physics->GetTriggerReportQueue());
    return true;
}

void EnginePCSteam::StopPhysicsManager()
{
    SetDeferredQueue(DeferredQueueSlot::PhysicsContactReports, nullptr);
    SetDeferredQueue(DeferredQueueSlot::PhysicsTriggerReports, nullptr);
    if (m_physicsManager)
        m_physicsManager->Shutdown();
    m_physicsManager.Clear();
}

bool EnginePCSteam::StartNetworkManager()
{
    NetworkManager* const network = new (MemoryBudgets::Network) NetworkManager();
    if (!network->Initialize()) {
        std::fprintf(stderr, "Kestrum: the network manager could not start\n");
        delete network;
        return false;
    }
    String port;
    if (GetCommandLineArgument(String("Port"), port)) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(port.CStr(), &end, 10);
        if (port.IsEmpty() || *end != '\0' || value > 65535)
            std::fprintf(stderr, "Kestrum: -Port=%s is not a port from 0 to 65535; keeping %u\n", port.CStr(),
                         static_cast<unsigned>(network->GetPort()));
        else
            network->SetPort(static_cast<std::uint16_t>(value));
    }
    Console::SetNetworkSimulation(&s_networkSimulation);
    return true;
}

void EnginePCSteam::StopNetworkManager()
{
    if (Console::GetNetworkSimulation() == &s_networkSimulation)
        Console::SetNetworkSimulation(nullptr);
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    network->Disconnect();
    delete network;
}

void EnginePCSteam::TickAnimationRuntime()
{
    AnimationRuntime::Tick();
}

void EnginePCSteam::TickGameInfo()
{
    m_gameInfo->Tick();
    if (m_commandLineNetworkGamePending) {
        m_commandLineNetworkGamePending = false;
        StartCommandLineNetworkGame();
    }
}

void EnginePCSteam::DisconnectNetwork()
{
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->Disconnect();
}

void EnginePCSteam::CreateSession()
{
    m_session.Reset(new (MemoryBudgets::Game) PCSession(NetworkManager::GetInstance()));
    m_session->Initialize();
}

void EnginePCSteam::DestroySession()
{
    if (!m_session)
        return;
    m_session->Shutdown();
    m_session.Reset();
}

void EnginePCSteam::CreateProfiles()
{
    String windowName;
    GetCommandLineArgument(String("WindowName"), windowName);
    m_profiles.Reset(new (MemoryBudgets::Game) PCProfiles(m_session.Get(), windowName));
    m_profiles->Initialize();
}

void EnginePCSteam::DestroyProfiles()
{
    if (!m_profiles)
        return;
    m_profiles->Shutdown();
    m_profiles.Reset();
}

} // namespace Kestrum
