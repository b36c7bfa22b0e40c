/*
 * Runs a level in which a caravan must reach the end of its path before a time limit. On the host,
 * progress is set from outside and Update adds up the time, compares both with their goals and
 * ends the run as completed or failed. Progress and time replicate to clients, where HandleEvent
 * keeps or undoes each arriving value. The outcome travels as a call that a client checks and
 * stores before it runs the same completion or failure code as the host. The caravan is held
 * through a handle, and an empty handle stops the clock and hides the HUD panel.
 */
#include "game/modes/CaravanGameMode.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "game/level/CaravanComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/services/PlayerHUD.h"
#include "online/NetworkManager.h"
#include "online/ReplicatedVariableSet.h"
#include "world/components/RPCName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Used both to register the variable and to recognise it in HandleEvent, so the two can't drift
// apart.
const HString& ElapsedTimeName()
{
    static const HString name("ElapsedTime");
    return name;
}

const HString& ReplicatedProgressName()
{
    static const HString name("ReplicatedProgress");
    return name;
}

} // namespace

CaravanGameMode::CaravanGameMode() : TraversalGameMode(Kind::Caravan)
{
    // The set has to exist before AttachToNetwork runs at the end of the constructor, because that
    // method uses m_variables without a null test.
    m_variables.reset(new (MemoryBudgets::Network) ReplicatedVariableSet(
        0, static_cast<std::uint16_t>(NetworkId), &ReplicatedVariableSet::NotifyOwner<CaravanGameMode>));
    m_variables->AddKind1(&m_elapsedTime, this, ElapsedTimeName(), ReplicationPeriod, 0.0f, false);
    m_variables->AddKind1(&m_replicatedProgress, this, ReplicatedProgressName(), ReplicationPeriod, 0.0f, false);
    m_networkObject.SetParent(this);
    AttachToNetwork(NetworkManager::GetInstance());
}

CaravanGameMode::~CaravanGameMode()
{
    // Detaching goes through m_variables, so it must come before the set is destroyed.
    AttachToNetwork(nullptr);
    m_variables.reset();
}

const String& CaravanGameMode::GetName() const
{
    static String name;
    return StaticName("Caravan", name);
}

// Moves the variable set and the network object to the given manager together. Null detaches both
// and returns before the id is claimed or a call is bound.
void CaravanGameMode::AttachToNetwork(NetworkManager* const network)
{
    m_network = network;
    m_variables->SetNetworkManager(network);
    m_networkObject.SetNetworkIDManager(network ? network->GetNetworkIDManager() : nullptr);
    if (!network)
        return;
    // A taken id is only logged; the calls are still bound below.
    if (!m_networkObject.SetNetworkID(NetworkId))
        std::fprintf(stderr, "Caravan: the caravan mode's network id %llu is taken\n",
                     static_cast<unsigned long long>(NetworkId));
    // The two calls are bound as a pair, so testing the first one covers both. Another mode object
    // attached to the same manager finds them bound already and leaves them alone.
    if (!network->IsRPCBound(static_cast<std::uint8_t>(RPCNames::CaravanGameMode_ClientCaravanCompleted))) {
        network->BindRPC<RPCNames::CaravanGameMode_ClientCaravanCompleted>(&CaravanGameMode::ReceiveCaravanCompleted);
        network->BindRPC<RPCNames::CaravanGameMode_ClientCaravanFailed>(&CaravanGameMode::ReceiveCaravanFailed);
    }
}

NetworkManager* CaravanGameMode::GetNetwork() const
{
    return m_network;
}

// Without a network this machine counts as the host, so an offline game runs the clock and decides
// the outcome itself.
bool CaravanGameMode::IsHost() const
{
    const NetworkManager* const network = GetNetwork();
    return !network || network->IsServer();
}

void CaravanGameMode::LoadTables(const IniSection* section)
{
    TraversalGameMode::LoadTables(section);
    ResetCaravan();
}

// Looked up through the handle each time and not cached, so callers must expect null once the
// object is gone or has no such component.
CaravanComponent* CaravanGameMode::GetCaravanComponent() const
{
    const Object* const object = m_caravanObject.GetPtr();
    return object ? CaravanComponent::FindOn(*object) : nullptr;
}

// Opens a new run but leaves the time limit as it is. Marking the panel idle makes the next
// UpdateHUD with a caravan show the panel anew instead of updating it.
void CaravanGameMode::ResetCaravan()
{
    m_progress = 0.0f;
    m_elapsedTime = 0.0f;
    m_replicatedProgress = 0.0f;
    m_goodElapsedTime = 0.0f;
    m_goodReplicatedProgress = 0.0f;
    m_hudPanelIdle = true;
    m_caravanRunning = true;
    if (CaravanComponent* const caravan = GetCaravanComponent())
        caravan->SetProgress(0.0f);
    else
        m_caravanObject = ObjectHandle();
}

// The old handle is dropped first, so null or an object without the component leaves the run with
// no caravan. A caravan registered in mid-run is placed at the progress already reached.
void CaravanGameMode::SetCaravan(Object* const caravan)
{
    m_caravanObject = ObjectHandle();
    CaravanComponent* const component = caravan ? CaravanComponent::FindOn(*caravan) : nullptr;
    if (!component)
        return;
    m_caravanObject = caravan->GetHandle();
    component->SetProgress(m_progress);
}

void CaravanGameMode::SetTimeLimit(const float seconds)
{
    // 0 stands for no usable limit. Update on the host treats it as already reached at time 0, so
    // the limit has to be set before the first Update that finds a caravan, while the client
    // checks skip the upper bound at 0.
    m_timeLimit = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    std::fprintf(stderr, "Caravan: the time limit is %g s\n", static_cast<double>(m_timeLimit));
}

// Stores the fraction and its percent for the clients, so 0.25 replicates as 25. Reaching 1 ends
// nothing here; the next Update acts on it.
void CaravanGameMode::SetProgress(const float progress)
{
    if (!IsHost() || !std::isfinite(progress))
        return;
    m_progress = std::clamp(progress, 0.0f, 1.0f);
    m_replicatedProgress = m_progress * 100.0f;
}

void CaravanGameMode::Update(const float frameSeconds)
{
    // Calls GameMode's update directly, past the traversal one. That one only adds the quick-match
    // timer, which this mode's wipe handler does not start.
    GameMode::Update(frameSeconds);
    if (!IsHost() || !m_caravanRunning || !m_caravanObject.IsValid())
        return;
    if (std::isfinite(frameSeconds) && frameSeconds > 0.0f)
        m_elapsedTime += frameSeconds;
    // Arrival is tested before the time, so a caravan that arrives in the very frame the time runs
    // out still wins.
    if (m_progress >= 1.0f)
        OnCaravanCompleted();
    else if (m_timeLimit <= m_elapsedTime)
        OnCaravanFailed();
    m_elapsedTime = std::clamp(m_elapsedTime, 0.0f, m_timeLimit);
}

void CaravanGameMode::Broadcast(const std::uint32_t call)
{
    NetworkManager* const network = GetNetwork();
    if (!network || !network->IsServer() || network->GetConnectionCount() == 0)
        return;
    const RPCName& name = GetRPCName(static_cast<RPCNames::Id>(call));
    if (!network->CallRPC(name, &m_networkObject, m_progress, m_elapsedTime, Net::UnassignedNetworkGuid))
        std::fprintf(stderr, "Caravan: \"%s\" could not be sent (network id %llu)\n", name.GetName().CStr(),
                     static_cast<unsigned long long>(m_networkObject.GetNetworkID()));
}

// Runs on the host from Update and on a client from ReceiveCaravanCompleted. Closing the run first
// keeps Update from completing it again next frame. The handle and values stay, since UpdateHUD
// needs them for the last figures and the outro.
void CaravanGameMode::OnCaravanCompleted()
{
    m_caravanRunning = false;
    std::fprintf(stderr, "Caravan: arrived after %.1f s\n", static_cast<double>(m_elapsedTime));
    if (CaravanComponent* const caravan = GetCaravanComponent())
        caravan->OnCompleted();
    if (IsHost())
        Broadcast(RPCNames::CaravanGameMode_ClientCaravanCompleted);
}

// Runs on the host from Update and on a client from ReceiveCaravanFailed. The component must be
// told while the handle still leads to it.
void CaravanGameMode::OnCaravanFailed()
{
    m_caravanRunning = false;
    std::fprintf(stderr, "Caravan: failed after %.1f s\n", static_cast<double>(m_elapsedTime));
    if (CaravanComponent* const caravan = GetCaravanComponent())
        caravan->OnFailed();
    // The values go out as they stood when the time ran out, before the run is reset.
    if (IsHost())
        Broadcast(RPCNames::CaravanGameMode_ClientCaravanFailed);
    // Emptied before the reset, so ResetCaravan finds no component and leaves the failed caravan
    // where it stands. The reset opens the run again, but Update does not count until SetCaravan
    // registers a caravan.
    m_caravanObject = ObjectHandle();
    ResetCaravan();
    if (IsHost())
        ResetAllPlayersAfterFailure();
}

// Requests no reload itself. Once the players count as down, GameMode::Update notices the wipe and
// starts the restart delay.
void CaravanGameMode::ResetAllPlayersAfterFailure()
{
    if (LevelService* const level = GameServices::Level()) {
        if (SpawnManager* const spawns = level->GetSpawnManager())
            spawns->Reset();
    }
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player)
        (*player)->SetHealth(-1.0f);
}

void CaravanGameMode::AdvanceToNextLevel()
{
    // As after a failure, the handle goes first so that the reset does not move the arrived
    // caravan back to the start.
    m_caravanObject = ObjectHandle();
    ResetCaravan();
    GameMode::AdvanceToNextLevel();
}

// Two flags drive the panel. m_hudPanelIdle means the next running update must show it rather than
// refresh it, and m_panelHidden means the hide call was already made.
void CaravanGameMode::UpdateHUD(PlayerHUD& hud)
{
    if (!m_caravanObject.IsValid()) {
        // Hidden once; the panel stays hidden until a run shows it again.
        if (!m_panelHidden)
            hud.HideCaravanMode();
        m_panelHidden = true;
        return;
    }
    // With 59.2 s left the clock says 60, so 0 appears only when no time is left.
    const float left = std::clamp(m_timeLimit - m_elapsedTime, 0.0f, m_timeLimit);
    // Whole seconds, rounded up, within what the panel's clock can say; the percent held in 0 to 100.
    const std::int32_t seconds =
        static_cast<std::int32_t>(std::min(std::ceil(std::isfinite(left) ? left : 0.0f), 5999.0f));
    const float progress = std::isfinite(m_progress) ? std::clamp(m_progress, 0.0f, 1.0f) : 0.0f;
    // Cut off rather than rounded: a progress of 0.999 shows 99, and 100 waits for arrival.
    const std::int32_t percent = static_cast<std::int32_t>(std::trunc(progress * 100.0f));
    if (m_caravanRunning) {
        if (m_hudPanelIdle)
            hud.ShowCaravanMode(seconds, percent);
        else
            hud.UpdateCaravanMode(seconds, percent);
        m_hudPanelIdle = false;
        m_panelHidden = false;
    } else if (!m_hudPanelIdle) {
        // The run has ended with the caravan still registered, which is the completed case, as a
        // failure empties the handle and reopens the run. The final figures and the outro go out
        // once, then the idle flag blocks this branch.
        hud.UpdateCaravanMode(seconds, percent);
        hud.ShowCaravanOutro();
        m_hudPanelIdle = true;
    }
}

// The arriving value already stands in the member when this runs, so a good one is copied to its
// m_good twin and a bad one is overwritten from that twin.
void CaravanGameMode::HandleEvent(const HString name)
{
    if (IsHost())
        return;
    float* value = nullptr;
    if (name == ElapsedTimeName()) {
        // Within the caravan's limit once this machine knows it.
        const bool good = std::isfinite(m_elapsedTime) && m_elapsedTime >= 0.0f &&
                          (m_timeLimit <= 0.0f || m_elapsedTime <= m_timeLimit);
        if (good) {
            m_goodElapsedTime = m_elapsedTime;
            return;
        }
        value = &m_elapsedTime;
        m_elapsedTime = m_goodElapsedTime;
    } else if (name == ReplicatedProgressName()) {
        if (std::isfinite(m_replicatedProgress) && m_replicatedProgress >= 0.0f && m_replicatedProgress <= 100.0f) {
            // Logs once per step of ten: going from 29 to 31 logs 30%, going on to 39 logs
            // nothing. The comparison needs the previous good value, so it comes before that value
            // is replaced.
            const auto tenth = static_cast<std::int32_t>(m_replicatedProgress / 10.0f);
            if (tenth != static_cast<std::int32_t>(m_goodReplicatedProgress / 10.0f))
                std::fprintf(stderr, "Caravan: the host's progress is %d%%\n", tenth * 10);
            m_goodReplicatedProgress = m_replicatedProgress;
            // The HUD and the getters read the fraction, so the client derives it here; the
            // elapsed time needs no such copy.
            m_progress = m_replicatedProgress / 100.0f;
            return;
        }
        value = &m_replicatedProgress;
        m_replicatedProgress = m_goodReplicatedProgress;
    } else {
        return;
    }
    // Reached only by a refused value. The pointer is read after the member was put back, so the
    // log shows the value kept, not the one refused.
    ++m_refusedValues;
    std::fprintf(stderr, "Caravan: the host's \"%s\" is out of range and ignored (kept %g)\n", name.CStr(),
                 static_cast<double>(*value));
}

// A refusal by the network check takes precedence, and the values are tested only without one. The
// finiteness tests are needed because every comparison with a NaN is false, so the range tests
// alone would let it pass.
bool CaravanGameMode::AcceptCall(const char* const call, const float progress, const float elapsed)
{
    const NetworkManager* const network = GetNetwork();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    const char* reason = NetworkManager::GetHostCallRefusal(network);
    if (!reason && (!std::isfinite(progress) || !std::isfinite(elapsed) || progress < 0.0f || progress > 1.0f ||
             elapsed < 0.0f || (m_timeLimit > 0.0f && elapsed > m_timeLimit)))
        reason = "values out of range";
    if (!reason)
        return true;
    ++m_refusedCalls;
    std::fprintf(stderr, "Caravan: \"CaravanGameMode::%s\" from %016llx refused: %s\n", call,
                 static_cast<unsigned long long>(sender.g), reason);
    return false;
}

// The last good values move along too, so a bad replicated value that arrives later is put back to
// the outcome and not to an older state.
void CaravanGameMode::StoreHostOutcome(const float progress, const float elapsed)
{
    m_progress = progress;
    m_elapsedTime = elapsed;
    m_replicatedProgress = progress * 100.0f;
    m_goodElapsedTime = m_elapsedTime;
    m_goodReplicatedProgress = m_replicatedProgress;
    // Only the host moves the cart; here it stands where the host's ended, which its own progress now says.
    if (CaravanComponent* const caravan = GetCaravanComponent())
        caravan->SetProgress(progress);
}

void CaravanGameMode::ReceiveCaravanCompleted(const float progress, const float elapsed)
{
    if (!AcceptCall("ClientCaravanCompleted", progress, elapsed))
        return;
    // Stored first, so that the shared handler logs the host's time. On a client IsHost is false,
    // so that handler does not broadcast again.
    StoreHostOutcome(progress, elapsed);
    OnCaravanCompleted();
}

void CaravanGameMode::ReceiveCaravanFailed(const float progress, const float elapsed)
{
    if (!AcceptCall("ClientCaravanFailed", progress, elapsed))
        return;
    // The stored values serve the log and the component's failure step; OnCaravanFailed then
    // clears them with its reset. The players are left alone here, because only the host resets
    // them.
    StoreHostOutcome(progress, elapsed);
    OnCaravanFailed();
}

} // namespace Kestrum
