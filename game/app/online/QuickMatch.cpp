/*
 * Runs a timed rotation of missions in the Van. Update is the frame step: it starts the current
 * mission when the countdown has run out, counts down while the game is playing, has a list chosen
 * when there is no mission to play, and refreshes the HUD. List name and index together give the
 * mission, and an empty name means that no list is under way. The authority drives countdown and
 * progress; a client follows the replicated values, from which ResumeAfterHostMigration rebuilds
 * the countdown when that client takes over.
 */
#include "game/app/online/QuickMatch.h"

#include "core/loc/LocManager.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/SessionPlayer.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/progress/AdventureList.h"
#include "game/settings/LevelSettings.h"
#include "game/ui/GUILevelSelect.h"
#include "online/NetworkManager.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

// The largest unsigned value lies past the end of any list, and adding 1 wraps it to 0, so
// AdvanceMission then begins at a list's first mission.
constexpr std::uint32_t NoQuickMatchMission = static_cast<std::uint32_t>(-1);

// A game without a network manager is its own authority, so the quick match runs there too.
bool IsQuickMatchAuthority()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return !network || network->IsServer();
}

const AdventureList* GetQuickMatchAdventures()
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    return application ? application->GetAdventureList() : nullptr;
}

float GetQuickMatchLevelStartTimer()
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    return application ? application->GetLevelSettings().GetQuickmatchLevelStartTimer() : 60.0f;
}

// The empty list is static so that the returned reference stays valid without an adventure list.
const QuickmatchMissionList& FindQuickMatchList(const HString name)
{
    static const QuickmatchMissionList empty;
    const AdventureList* const adventures = GetQuickMatchAdventures();
    return adventures ? adventures->FindQuickmatchMissionList(name) : empty;
}

String GetQuickMatchMissionText(const MissionKey& key)
{
    const AdventureList* const adventures = GetQuickMatchAdventures();
    return adventures && key.IsValid() && adventures->IsMissionIndexValid(key) ? adventures->GetMissionDisplayName(key)
                                                                                : String();
}

} // namespace

QuickMatch::QuickMatch() : m_set(0, SetId, &QuickMatch::Notify)
{
    m_set.AddBool(&m_quickmatch, this, HString("IsQuickmatch"), -1.0f, 0.0f, false);
    m_set.AddKind2(&m_countdownSeconds, this, HString("LevelStartTimer"), -1.0f, 0.0f, false);
    m_set.AddKind2(&m_missionIndex, this, HString("MissionListIndex"), -1.0f, 0.0f, false);
}

void QuickMatch::Notify(void* const owner, const HString name)
{
    static_cast<QuickMatch*>(owner)->OnReplicatedVariableReceived(name);
}

void QuickMatch::OnReplicatedVariableReceived(const HString name)
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    // Reset sets the terminal on the host; here a client's terminal follows the flag it received.
    if (name == HString("IsQuickmatch") && application && application->IsInVan())
        SetLevelSelectEnabled(!m_quickmatch);
}

void QuickMatch::SendState()
{
    m_set.SendAll();
}

void QuickMatch::SetCountdown(const float seconds)
{
    if (!IsQuickMatchAuthority())
        return;
    m_countdown = seconds >= 0.0f ? seconds : 0.0f;
    // The seconds are cut off, not rounded: 59.9 is replicated as 59.
    m_countdownSeconds = static_cast<std::uint32_t>(static_cast<std::int32_t>(m_countdown));
}

bool QuickMatch::IsRecent(const HString name) const
{
    return std::find(m_recentLists.begin(), m_recentLists.end(), name) != m_recentLists.end();
}

// Dream sequences are shown by the flow between missions, never played from the list; nor is a mission that
// ends the game.
bool QuickMatch::IsSkippedMission(const MissionKey& key)
{
    return GetQuickMatchMissionText(key) == DreamSequenceText || ShowsEndGame(key);
}

bool QuickMatch::ShowsEndGame(const MissionKey& key)
{
    const AdventureList* const adventures = GetQuickMatchAdventures();
    return adventures && key.IsValid() && adventures->IsMissionIndexValid(key) && adventures->GetMission(key).showEndGame;
}

void QuickMatch::Update(const float seconds)
{
    // Comes before the suspension test, so a terminal that loads meanwhile still takes the wish.
    ApplyLevelSelectWishToNewTerminal();
    if (m_suspended)
        return;
    CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    const float timer = GetQuickMatchLevelStartTimer();
    if (application && IsQuickMatchAuthority() && application->IsInVan() && m_quickmatch && m_countdown <= 0.0f) {
        const MissionKey key = GetCurrentMissionKey();
        // The countdown is refilled before the start, so the next update does not start the
        // mission again. Without a mission to start, the new run gives time to choose a list.
        SetCountdown(timer);
        if (key.IsSet())
            application->StartMission(key);
    }
    if (application && m_quickmatch && m_countdown > 0.0f && application->IsPlaying())
        SetCountdown(m_countdown - seconds);
    // The choice waits until ListChoiceDelay has run off: with a timer of 60 it comes at 56 or
    // below. If no list is found, later updates try again while the countdown is above 0.
    if (IsQuickMatchAuthority() && (m_listName.IsEmpty() || !GetCurrentMissionKey().IsSet()) && m_countdown > 0.0f &&
        m_countdown <= timer - ListChoiceDelay)
        ChooseNextMissionList();
    UpdateHUD();
}

void QuickMatch::UpdateHUD()
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    HUD* const hud = application ? application->GetGameHUD() : nullptr;
    if (!hud)
        return;
    MissionKey key = GetCurrentMissionKey();
    hud->SetMapStartTimer(GetCountdownSeconds());
    const AdventureList* const adventures = GetQuickMatchAdventures();
    if (key.IsSet() && key.IsValid() && adventures && adventures->IsMissionIndexValid(key)) {
        hud->SetAdventureName(adventures->GetAdventureDisplayName(key));
        String next = GetQuickMatchMissionText(key);
        // A dream sequence can be current because ChooseNextMissionList begins at index 0 without
        // skipping. The authority steps past it here, and the key is read again since the step may
        // change or empty it.
        if (next == DreamSequenceText) {
            AdvanceMission();
            key = GetCurrentMissionKey();
            next = GetQuickMatchMissionText(key);
        }
        hud->SetNextMapName(next);
        SetLevelSelectEnabled(false);
    } else {
        hud->SetAdventureName(Localize(HString(WaitingTextKey)));
        hud->SetNextMapName(String());
    }
}

bool QuickMatch::MissionListRatingOrder::operator()(const QuickmatchMissionList& a,
                                                    const QuickmatchMissionList& b) const
{
    // With a target of 20, a rating of 17 (distance 3) comes before one of 24 (distance 4).
    const float distanceA = std::fabs(static_cast<float>(a.GetAverageDifficultyRating()) - target);
    const float distanceB = std::fabs(static_cast<float>(b.GetAverageDifficultyRating()) - target);
    if (distanceA != distanceB)
        return distanceA < distanceB;
    return String(a.GetName().CStr()).Compare(String(b.GetName().CStr())) < 0;
}

void QuickMatch::ChooseNextMissionList()
{
    // Cleared first, so that leaving early or finding no candidate leaves no old list behind.
    m_listName = HString();
    if (GetOccupiedPlayerSlotCount() == 0)
        return;
    const AdventureList* const adventures = GetQuickMatchAdventures();
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    Vector<QuickmatchMissionList, MemoryBudgets::Game> candidates;
    if (adventures)
        candidates = adventures->GetQuickmatchMissionLists();

    MissionListRatingOrder order;
    order.target = application ? application->GetAveragePlayerLevel() : 0.0f;
    const SessionInterface* const session = application ? application->GetEngine().GetSession() : nullptr;
    const std::uint32_t highest = adventures ? adventures->GetMaxDifficultyRating() : 0;
    // The session's average is taken as a share of its divisor and applied to the highest list
    // rating: 300 over 600 with a highest rating of 40 gives a target of 20. Otherwise the plain
    // average player level stays the target.
    if (session && session->GetAverageLevelDivisor() > 0 && highest > 0)
        order.target = static_cast<float>(session->CallAverageLevelProvider()) /
                       static_cast<float>(session->GetAverageLevelDivisor()) * static_cast<float>(highest);
    std::stable_sort(candidates.begin(), candidates.end(), order);

    // Keeps fewer recent names than there are lists, so that they cannot rule out every list: 3
    // lists keep 2 names. With no lists the subtraction wraps, but the loop below does not run.
    const std::uint32_t keep = std::min<std::uint32_t>(RecentListCount, candidates.GetSize() - 1);
    while (!candidates.IsEmpty() && m_recentLists.GetSize() > keep)
        m_recentLists.Erase(m_recentLists.begin());

    std::uint32_t accepted = 0;
    // After an erase the index stays, because the next list slides into its place. The loop leaves
    // up to CandidateCount usable lists at the front, nearest rating first; those behind them are
    // unchecked.
    for (std::uint32_t index = 0; index < candidates.GetSize() && accepted < CandidateCount;) {
        if (IsRecent(candidates[index].GetName()) || candidates[index].GetMissions().IsEmpty())
            candidates.Erase(candidates.begin() + index);
        else
            ++index, ++accepted;
    }

    const QuickmatchMissionList* chosen = nullptr;
    while (!candidates.IsEmpty() && !chosen) {
        const std::uint32_t count = std::min<std::uint32_t>(candidates.GetSize(), CandidateCount);
        // With 3 lists to draw from, 0.5 gives index 1. A draw of 1 would give 3, which the clamp
        // keeps inside the vector but which may be an unchecked list, hence the test that follows.
        std::int32_t index = static_cast<std::int32_t>(GlobalRandom::UniformRandomFloat32() * static_cast<float>(count));
        index = std::clamp(index, 0, static_cast<std::int32_t>(candidates.GetSize()) - 1);
        if (IsRecent(candidates[index].GetName()) || candidates[index].GetMissions().IsEmpty())
            candidates.Erase(candidates.begin() + index);
        else
            chosen = &candidates[index];
    }
    if (chosen) {
        m_listName = chosen->GetName();
        m_recentLists.PushBack(m_listName);
        m_missionIndex = 0;
    }
    // An empty name is sent as well, so clients also hear that no list was found.
    if (NetworkManager* const network = NetworkManager::GetInstance(); network && application)
        network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceiveQuickmatchListName), &application->GetNetworkObject(),
                         m_listName.CStr(), Net::UnassignedNetworkGuid);
}

void QuickMatch::AdvanceMission()
{
    if (!IsQuickMatchAuthority())
        return;
    m_missionIndex = m_listName.IsEmpty() ? NoQuickMatchMission : m_missionIndex + 1;
    const QuickmatchMissionList& list = FindQuickMatchList(m_listName);
    const std::uint32_t count = list.GetMissions().GetSize();
    if (count == 0 || m_missionIndex >= count) {
        m_missionIndex = NoQuickMatchMission;
        m_listName = HString();
        return;
    }
    // Steps over missions that are not to be played: in a list of 5, going on from index 2 with 3
    // and 4 skipped brings the index to 5, and the list is forgotten. An invalid key stops the
    // loop; GetCurrentMissionKey answers it with the empty key, so Update has a new list chosen.
    while (m_missionIndex < count && list.GetMissions()[m_missionIndex].IsValid() &&
           IsSkippedMission(list.GetMissions()[m_missionIndex]))
        ++m_missionIndex;
    if (m_missionIndex >= count) {
        m_missionIndex = NoQuickMatchMission;
        m_listName = HString();
    }
}

MissionKey QuickMatch::GetCurrentMissionKey() const
{
    if (m_listName.IsEmpty())
        return MissionKey();
    // On a client, name and index arrive separately and may not belong together for a while, so
    // the index is checked against this list.
    const QuickmatchMissionList& list = FindQuickMatchList(m_listName);
    if (list.GetMissions().IsEmpty() || m_missionIndex >= list.GetMissions().GetSize() || !list.GetMissions()[m_missionIndex].IsValid() ||
        ShowsEndGame(list.GetMissions()[m_missionIndex]))
        return MissionKey();
    return list.GetMissions()[m_missionIndex];
}

void QuickMatch::Reset(const bool quickmatch)
{
    if (!IsQuickMatchAuthority())
        return;
    m_suspended = false;
    if (quickmatch) {
        // Compared before m_quickmatch takes the new value below, so restarting a running quick
        // match keeps its recent lists. The current list and index stay as well.
        if (quickmatch != m_quickmatch)
            m_recentLists.Clear();
        SetCountdown(GetQuickMatchLevelStartTimer());
        SetLevelSelectEnabled(false);
    } else {
        m_listName = HString();
        m_missionIndex = NoQuickMatchMission;
        SetCountdown(0.0f);
        SetLevelSelectEnabled(true);
    }
    m_quickmatch = quickmatch;
    SendState();
}

void QuickMatch::ResumeAfterHostMigration()
{
    if (IsQuickMatchAuthority())
        AdvanceMission();
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    const float minimum = application ? application->GetLevelSettings().GetQuickmatchLevelStartTimerMigrateMinTime()
                                      : -1.0f;
    // A former client has only the replicated whole seconds to go on. With 3 left and a minimum of
    // 10, it resumes at 10.
    const float seconds = std::max(minimum, static_cast<float>(GetCountdownSeconds()));
    if (seconds > 1.1920929e-07f)
        SetCountdown(seconds);
    m_suspended = false;
}

void QuickMatch::SetLevelSelectEnabled(const bool enabled)
{
    m_levelSelectEnabled = enabled;
    if (Object* const terminal = FindLevelSelectTerminal()) {
        // Remembered so that ApplyLevelSelectWishToNewTerminal acts only on a different terminal.
        m_levelSelectTerminal = terminal->GetHandle();
        if (PlayerInteractionComponent* const interaction = PlayerInteractionComponent::FindOn(*terminal))
            interaction->SetEnabled(enabled);
    }
}

void QuickMatch::ApplyLevelSelectWishToNewTerminal()
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    if (!application || !application->IsInVan())
        return;
    Object* const terminal = FindLevelSelectTerminal();
    if (!terminal || terminal->GetHandle() == m_levelSelectTerminal)
        return;
    m_levelSelectTerminal = terminal->GetHandle();
    if (PlayerInteractionComponent* const interaction = PlayerInteractionComponent::FindOn(*terminal))
        interaction->SetEnabled(m_levelSelectEnabled);
}

} // namespace Kestrum
