#include "engine/Engine.h"
#include "engine/gui/GUIManager.h"
#include "engine/sound/SoundManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/GameHelpers.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"

namespace Kestrum {

namespace {

// The game's sound categories, paused while the menu or tally music plays.
const HString& GetMusicCategory()
{
    static const HString category("music/rvmusic");
    return category;
}

const HString& GetSoundCategory()
{
    static const HString category("sound/rvsound");
    return category;
}

bool ScreenExists(const char* const name)
{
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui && gui->FindScreen(String(name)) != nullptr;
}

void PauseGameCategories(SoundManager* const sound, const bool paused)
{
    if (!sound)
        return;
    sound->SetCategoryPaused(GetMusicCategory(), paused);
    sound->SetCategoryPaused(GetSoundCategory(), paused);
}

void StartMusic(SoundManager* const sound, const SoundEventRef& reference, SoundEvent& music)
{
    ContentId id;
    if (!sound || !reference.IsValid() || music.IsActive() || !MakeContentId(reference, id))
        return;
    if (sound->PrepareSoundEvent(id, music))
        music.Start(Vector3D(), Vector3D(), true);
}

} // namespace

void CorvaneGameApp::SetMusicReferences(const SoundEventRef& menuMusic, const SoundEventRef& tallyMusic)
{
    m_menuMusicRef = menuMusic;
    m_tallyMusicRef = tallyMusic;
}

void CorvaneGameApp::StartMenuMusic()
{
    SoundManager* const sound = GetEngine().GetSoundManager();
    PauseGameCategories(sound, true);
    StartMusic(sound, m_menuMusicRef, m_menuMusic);
}

// The categories stay paused while the tally screen (and its music) is up.
void CorvaneGameApp::StopMenuMusic()
{
    if (!ScreenExists(GetTallyScreenName()) && !m_tallyShown)
        PauseGameCategories(GetEngine().GetSoundManager(), false);
    m_menuMusic.Reset();
}

void CorvaneGameApp::StartTallyMusic()
{
    SoundManager* const sound = GetEngine().GetSoundManager();
    PauseGameCategories(sound, true);
    StartMusic(sound, m_tallyMusicRef, m_tallyMusic);
}

void CorvaneGameApp::StopTallyMusic()
{
    m_tallyMusic.Reset();
    PauseGameCategories(GetEngine().GetSoundManager(), false);
}

bool CorvaneGameApp::IsTitleOrMainMenuUp() const
{
    return ScreenExists("TitleScreen") || ScreenExists("MainMenu");
}

// A new tally replaces the one before; its leaderboard writes start over.
void CorvaneGameApp::ShowTallyScreen()
{
    if (m_tallyShown)
        CloseTallyScreen();
    m_tallyShown = true;
    m_tallyBusy = false;
    m_flushesComplete = false;
    StartTallyMusic();
}

void CorvaneGameApp::CloseTallyScreen()
{
    if (!m_tallyShown)
        return;
    StopTallyMusic();
    m_tallyShown = false;
    // Machines that finished this tally's writes have not finished the next one's.
    m_flushedMachines.Clear();
    m_tallyBusy = false;
}

void CorvaneGameApp::OnLeaderboardWritesDone()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || network->GetNetworkMode() == NetworkMode::Offline)
        ClientLeaderboardFlushesComplete();
    else if (network->IsServer())
        CheckLeaderboardFlushes();
    else
        SendLeaderboardFlushComplete();
}

void CorvaneGameApp::SendLeaderboardFlushComplete()
{
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->CallRPC(GetRPCName(RPCNames::TallyScreen_ServerLeaderboardFlushComplete), &m_networkObject,
                         Net::UnassignedNetworkGuid);
}

// The sender is who reported, whatever the call carries.
void CorvaneGameApp::ServerLeaderboardFlushComplete()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    m_flushedMachines.Add(network->GetRPCSender());
    CheckLeaderboardFlushes();
}

void CorvaneGameApp::ClientLeaderboardFlushesComplete()
{
    if (m_tallyShown)
        m_flushesComplete = true;
}

// The host goes on once its own tally has finished counting and every machine still connected reported.
void CorvaneGameApp::CheckLeaderboardFlushes()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (m_tallyShown && m_tallyBusy)
        return;
    if (network && !m_flushedMachines.ContainsAll(network->GetConnections()))
        return;
    if (network && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::TallyScreen_ClientLeaderboardFlushesComplete), &m_networkObject,
                         Net::UnassignedNetworkGuid);
    ClientLeaderboardFlushesComplete();
}

} // namespace Kestrum
