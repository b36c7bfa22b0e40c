#include "core/content/ContentLoadManager.h"
#include "engine/Engine.h"
#include "engine/gui/GUIManager.h"
#include "engine/sound/SoundManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/GameHelpers.h"
#include "game/app/levelflow/CorvaneTallyServices.h"
#include "game/hud/TallyScreen.h"
#include "game/ui/GUIHoldingScreens.h"
#include "game/ui/GUIMovies.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"

#include <cstdio>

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
    if (!ScreenExists(GetTallyScreenName()) && !IsTallyScreenShown())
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

// The application's one tally: a new one finishes and replaces the one before; the machines report their
// leaderboard writes again.
void CorvaneGameApp::CreateTallyScreen()
{
    CloseTallyScreen();
    if (!m_tallyServices)
        m_tallyServices = std::make_unique<CorvaneTallyServices>(*this);
    m_flushesComplete = false;
    m_tallyFinishNoted = false;
    m_tallyStoppedByApplication = false;
    m_tally.reset(new (MemoryBudgets::UI) TallyScreen(*m_tallyServices));
    // The tally's waits run on the frames' time, as its counters do.
    m_tallyMilliseconds = 0.0;
    m_tally->SetClock([this] { return m_tallyMilliseconds; });
    m_tally->Initialize();
}

void CorvaneGameApp::BeginTally()
{
    if (m_tally && m_tally->IsInitialized() && !m_tally->IsDone())
        m_tally->Begin();
}

void CorvaneGameApp::AdvanceTally()
{
    if (m_tally && m_tally->IsInitialized() && !m_tally->IsDone())
        m_tally->Advance();
}

// The end of a level: the tally is made and begun.
void CorvaneGameApp::ShowTallyScreen()
{
    CreateTallyScreen();
    BeginTally();
}

bool CorvaneGameApp::IsTallyScreenShown() const
{
    return m_tally && !m_tally->IsDone();
}

// Still counting, or still waiting for this machine's writes or the leaderboard's rows.
bool CorvaneGameApp::IsTallyBusy() const
{
    return IsTallyScreenShown() && (m_tally->IsWaitingForFlush() || m_tally->HasLeaderboardActivity());
}

void CorvaneGameApp::CloseTallyScreen()
{
    StopTally();
    m_tally.reset();
}

void CorvaneGameApp::OnLeaderboardWritesDone()
{
    std::fprintf(stderr, "Corvane: this machine's leaderboard writes are done at frame %u\n", m_updateCount);
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || network->GetNetworkMode() == NetworkMode::Offline)
        ClientLeaderboardFlushesComplete();
    else if (network->IsServer())
        CheckLeaderboardFlushes();
    else
        SendLeaderboardFlushComplete();
}

// A report sent before this machine's own writes are done would let the others read a board without them: it
// waits, and the end of the writes sends it.
void CorvaneGameApp::SendLeaderboardFlushComplete()
{
    if (m_leaderboardFlushPending) {
        std::fprintf(stderr, "Corvane: the flush report waits for this machine's leaderboard writes\n");
        return;
    }
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || m_flushReportSent)
        return;
    m_flushReportSent = true;
    std::fprintf(stderr, "Corvane: the host hears that this machine's leaderboard writes are done\n");
    network->CallRPC(GetRPCName(RPCNames::TallyScreen_ServerLeaderboardFlushComplete), &m_networkObject,
                     Net::UnassignedNetworkGuid);
}

// The sender is who reported, whatever the call carries.
void CorvaneGameApp::ServerLeaderboardFlushComplete()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    const Net::NetworkGuid sender = network->GetRPCSender();
    if (m_flushedMachines.Add(sender))
        std::fprintf(stderr, "Corvane: machine %016llx reports its leaderboard writes done at frame %u\n",
                     static_cast<unsigned long long>(sender.g), m_updateCount);
    CheckLeaderboardFlushes();
}

void CorvaneGameApp::ClientLeaderboardFlushesComplete()
{
    if (!IsTallyScreenShown() || m_flushesComplete)
        return;
    m_flushesComplete = true;
    std::fprintf(stderr, "Corvane: every machine's leaderboard writes are done at frame %u\n", m_updateCount);
    m_tally->OnLeaderboardFlushesComplete();
}

// The host goes on once its own writes are done, its own tally no longer waits for them and every machine still
// connected reported; a tally that went on already is not told again.
void CorvaneGameApp::CheckLeaderboardFlushes()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (m_leaderboardFlushPending || (IsTallyScreenShown() && (IsTallyBusy() || m_flushesComplete)))
        return;
    if (network && !m_flushedMachines.ContainsAll(network->GetConnections()))
        return;
    if (network && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::TallyScreen_ClientLeaderboardFlushesComplete), &m_networkObject,
                         Net::UnassignedNetworkGuid);
    ClientLeaderboardFlushesComplete();
}

void CorvaneGameApp::SetEndGameRequest(const std::int32_t flag, const std::int32_t value)
{
    m_endGameRequestFlag = flag;
    m_endGameRequestValue = value;
}

// Ends the tally once: its music stops and its screen goes; the object is deleted by the next update. The machines'
// reports are kept until the next level end: a host whose players passed its panel over still tells the clients
// once the last of them reported.
void CorvaneGameApp::FinishTally()
{
    if (!m_tally)
        return;
    m_tally->Finish();
    NoteTallyFinished();
}

void CorvaneGameApp::NoteTallyFinished()
{
    if (m_tallyFinishNoted)
        return;
    m_tallyFinishNoted = true;
    ++m_finishedTallies;
    std::fprintf(stderr, "Corvane: the tally is finished\n");
}

// The application ends the tally for something else (a mission starts, a new tally, shutdown): nothing follows it.
void CorvaneGameApp::StopTally()
{
    if (!m_tally)
        return;
    m_tallyStoppedByApplication = true;
    FinishTally();
}

// The tally's join state loads the van behind it and holds the van's players; with no menu after it they come in.
void CorvaneGameApp::ReleaseTallyHold()
{
    if (m_frontEndHolding && !IsTitleOrMainMenuUp()) {
        m_frontEndHolding = false;
        std::fprintf(stderr, "Corvane: the van's players come in after the tally\n");
    }
}

void CorvaneGameApp::ContinueAfterTally()
{
    if (!IsAuthority()) {
        std::fprintf(stderr, "Corvane: the host takes the game back to the van\n");
        return;
    }
    if (m_inVan)
        return;
    std::fprintf(stderr, "Corvane: back to the van\n");
    StartMission(GetVanMissionKey());
}

// A tally that finished by itself is deleted and the game goes on; the teaser of an end-game request waits for the
// van: its end unloads all content that neither a playing level nor the van holds, and the finished mission's
// objects live until the van replaces them.
void CorvaneGameApp::UpdateTally(const float frameSeconds)
{
    if (m_tally) {
        m_tallyMilliseconds += static_cast<double>(frameSeconds) * 1000.0;
        if (!m_tally->IsDone())
            m_tally->Update(frameSeconds);
        if (m_tally->IsDone()) {
            NoteTallyFinished();
            const bool goOn = !m_tallyStoppedByApplication;
            m_tally.reset();
            if (goOn) {
                ReleaseTallyHold();
                ContinueAfterTally();
            }
        }
    }
    if (!IsEndGameRequested() || m_tally || !m_inVan || ScreenExists(GetMoreToComeScreenName()) ||
        IsTitleOrMainMenuUp())
        return;
    const std::int32_t difficulty = m_endGameRequestValue;
    std::fprintf(stderr, "Corvane: the adventure's story is over: the end-game teaser of difficulty %d\n",
                 difficulty);
    LoadEndGameContent(difficulty);
    if (ContentLoadManager* const content = GetEngine().GetContentLoadManager())
        content->WaitUntilIdle();
    ShowMoreToCome(difficulty);
    // Cleared by the teaser through the application's hook; once is enough without it.
    SetEndGameRequest(0, 0);
}

} // namespace Kestrum
