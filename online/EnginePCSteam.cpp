#include "online/EnginePCSteam.h"

#include "core/files/DiskFileUtil.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "core/memory/MemoryManager.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/text/StringUtils.h"
#include "engine/GameApp.h"
#include "engine/PCProfiles.h"
#include "engine/PCSession.h"
#include "engine/console/Console.h"
#include "engine/console/NetworkSimulation.h"
#include "engine/sound/SoundManager.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "online/SteamLeaderboardManager.h"
#include "online/SteamPlatformContent.h"
#include "online/SteamProfiles.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsUser.h"
#include "render/debug/DebugRenderer.h"
#include "render/device/D3D9Device.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Renderer.h"
#include "render/draw/TextureManager.h"
#include "world/animation/AnimationRuntime.h"
#include "world/physics/PhysXManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

EnginePCSteam::~EnginePCSteam()
{
    Steam::UnregisterCallback(m_ipcFailureCallback);
    Steam::UnregisterCallback(m_shutdownCallback);
    m_profiles.Reset();
    DestroyLeaderboardManager();
    m_session.Reset();
    StopClient();
}

bool EnginePCSteam::Initialize()
{
    m_ipcFailureCallback = Steam::RegisterCallback<Steam::IPCFailure>(
        [this](const Steam::IPCFailure&) { OnLostClient(m_ipcFailureQuit); });
    m_shutdownCallback = Steam::RegisterCallback<Steam::SteamShutdown>(
        [this](const Steam::SteamShutdown&) { OnLostClient(m_shutdownQuit); });
    if (!EnginePC::Initialize())
        return false;
    // Started with the first tick: the game's own start-up that follows would stall the connection.
    m_commandLineNetworkGamePending = true;
    return true;
}

bool EnginePCSteam::Tick()
{
    const bool result = EnginePC::Tick();
    Steam::RunCallbacks();
    if (m_commandLineInvitee != 0)
        SendCommandLineInvitation();
    return result;
}

void EnginePCSteam::SendCommandLineInvitation()
{
    const SteamSession* const session = static_cast<const SteamSession*>(m_session.Get());
    Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking();
    if (!session || !matchmaking || !m_profiles || !Steam::IsValidSteamId(session->GetLobbyId()) ||
        session->IsServerInfoPending())
        return;
    const Steam::SteamId invitee = m_commandLineInvitee;
    m_commandLineInvitee = 0;
    const bool toLobby = matchmaking->InviteUserToLobby(session->GetLobbyId(), invitee);
    const bool toGame = m_profiles->InvitePlayer(0, invitee);
    std::fprintf(stderr, "Kestrum: %llu %s invited\n", static_cast<unsigned long long>(invitee),
                 toLobby && toGame ? "was" : "could not be");
}

void EnginePCSteam::OnLostClient(bool& quitRequested)
{
    if (quitRequested)
        return;
    quitRequested = true;
    std::fprintf(stderr, "Kestrum: the platform client was lost; quitting\n");
    if (GameApp* const application = GameApp::GetInstance())
        application->Quit();
    else
        PostQuitMessage();
}

bool EnginePCSteam::ParseSteamId(const String& text, Steam::SteamId& id)
{
    if (text.IsEmpty() || text.GetSize() > 20)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.CStr(), &end, 10);
    if (*end != '\0' || errno != 0 || text[0] < '0' || text[0] > '9')
        return false;
    id = value <= 0xFFFFFFFFull ? Steam::MakeUserId(static_cast<std::uint32_t>(value)) : value;
    return Steam::IsValidSteamId(id);
}

bool EnginePCSteam::ReadClientSettings(const IniFile* const file, Steam::ClientSettings& settings,
                                       SteamGameServerSettings& serverSettings) const
{
    const IniSection* const section = file ? file->GetSection(String(SteamSectionName)) : nullptr;
    String userId;
    String personaName;
    String friendsText;
    if (section) {
        section->GetValue(String("UserId"), userId);
        section->GetValue(String("PersonaName"), personaName);
        section->GetValue(String("Friends"), friendsText);
        section->GetValue(String("AppId"), settings.appId);
        section->GetValue(String("AuthenticationPort"), serverSettings.authenticationPort);
        section->GetValue(String("QueryPort"), serverSettings.queryPort);
        section->GetValue(String("ServerVersion"), serverSettings.version);
    }
    GetCommandLineArgument(String("SteamId"), userId);
    GetCommandLineArgument(String("SteamName"), personaName);
    GetCommandLineArgument(String("SteamFriends"), friendsText);
    if (!ParseSteamId(userId, settings.userId))
        return false;
    if (personaName.IsEmpty()) {
        std::string loginName;
        OS::GetLoginName(loginName);
        personaName = loginName.c_str();
    }
    settings.personaName = personaName.CStr();
    Vector<String, MemoryBudgets::Network> friends;
    SplitString(friendsText, friends);
    settings.friends.clear();
    for (const String& text : friends) {
        Steam::SteamId id = 0;
        if (ParseSteamId(text, id)) {
            if (id != settings.userId)
                settings.friends.push_back(id);
        } else {
            std::fprintf(stderr, "Kestrum: \"%s\" is not a friend's user id\n", text.CStr());
        }
    }
    return true;
}

void EnginePCSteam::StartClient()
{
    if (m_clientStarted)
        return;
    const GamePaths* const paths = GamePaths::GetInstance();
    if (!paths)
        return;
    IniFile file;
    const bool fileRead = file.Load(paths->GetOnlineIniFilePath(), false, true);
    Steam::ClientSettings settings;
    if (!ReadClientSettings(fileRead ? &file : nullptr, settings, m_gameServerSettings)) {
        std::fprintf(stderr, "Kestrum: no platform user is set; playing without the platform client\n");
        return;
    }
    CreateDirectoryPath(paths->GetUserDir());
    settings.databasePath = OS::ToNativePath(Path::Combine(paths->GetUserDir(), String(DatabaseFileName)).CStr());
    std::string error;
    if (!Steam::Init(settings, error)) {
        std::fprintf(stderr, "Kestrum: the platform client could not start (%s); playing without it\n", error.c_str());
        return;
    }
    m_clientStarted = true;
    String invitee;
    if (GetCommandLineArgument(String("Invite"), invitee) && !ParseSteamId(invitee, m_commandLineInvitee))
        std::fprintf(stderr, "Kestrum: -Invite=%s is not a user id\n", invitee.CStr());
    if (Steam::Utils* const utils = Steam::SteamUtils())
        utils->SetWarningMessageHook([](std::int32_t, const char*) {});
}

void EnginePCSteam::StopClient()
{
    if (!m_clientStarted)
        return;
    Steam::Shutdown();
    m_clientStarted = false;
}

ImplPlatformContent* EnginePCSteam::CreatePlatformContent(const PlatformContentRecord& record)
{
    const String saveFolder = PCPlatformContent::MakeSaveFolder(GetUserDirectory(), GetProfiles(), record.user);
    return new (MemoryBudgets::TBD) SteamPlatformContent(record, saveFolder);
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
            m_session->HostSession(0, SessionCallback());
        else
            network->StartServer();
        return;
    }
    // The game joins: its level ends, the network becomes a client, the session is made and the host asked.
    if (join) {
        if (GameApp* const application = GameApp::GetInstance())
            application->JoinSessionFromCommandLine(address);
    }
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
    case EngineSubsystem::SoundManager: {
        // "KESTRUM_SOUND_OUTPUT=manual" mixes nothing on its own: sounds stay where they are until something
        // mixes them, so that tests can see what a frame started whatever the machine's speed.
        const char* const output = std::getenv("KESTRUM_SOUND_OUTPUT");
        const bool manual = output && std::strcmp(output, "manual") == 0;
        m_soundManager.Reset(new (MemoryBudgets::Game)
                                 SoundManager(manual ? SoundManager::Output::Manual : SoundManager::Output::Device));
        return true;
    }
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

// The first of the platform's services: the client starts here, where the per-user folder is known.
void EnginePCSteam::CreateSession()
{
    StartClient();
    m_session.Reset(new (MemoryBudgets::Network) SteamSession(NetworkManager::GetInstance(), m_gameServerSettings));
    m_session->Initialize();
}

// The last of the platform's services: the client stops with it.
void EnginePCSteam::DestroySession()
{
    if (m_session) {
        m_session->Shutdown();
        m_session.Reset();
    }
    StopClient();
}

void EnginePCSteam::CreateLeaderboardManager()
{
    DestroyLeaderboardManager();
    m_leaderboardManager = new (MemoryBudgets::TBD) SteamLeaderboardManager();
    LeaderboardManager::SetInstance(m_leaderboardManager);
}

void EnginePCSteam::DestroyLeaderboardManager()
{
    delete m_leaderboardManager;
    m_leaderboardManager = nullptr;
    LeaderboardManager::SetInstance(nullptr);
}

void EnginePCSteam::CreateProfiles()
{
    String windowName;
    GetCommandLineArgument(String("WindowName"), windowName);
    m_profiles.Reset(new (MemoryBudgets::TBD) SteamProfiles(m_session.Get(), windowName));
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
