/*
 * Runs a shared combo meter: points enter through AddComboPoints, and Tick waits, drains them and
 * then drops the level. The host broadcasts a change before applying it; on a client the same
 * methods are the call handlers, and IsHost keeps them from writing points or sending again.
 * Thresholds and rates are looked up on each use through GetRow (player count) and GetColumn
 * (level), so a changed player count takes effect at once. LoadSettings has to run before
 * LoadSoundEvents, which binds from the sound references read there and switches Tick on.
 */
#include "game/player/ComboInfo.h"

#include "core/content/ContentLoadManager.h"
#include "core/math/MathFunctions.h"
#include "core/memory/MemoryManager.h"
#include "core/settings/IniSection.h"
#include "core/text/FromString.h"
#include "core/text/StringUtils.h"
#include "engine/sound/SoundManager.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/player/GameMusicCue.h"
#include "game/player/Player.h"
#include "online/NetworkManager.h"
#include "online/ReplicatedVariableSet.h"
#include "world/components/RPCName.h"

#include <cstdio>

namespace Kestrum {

namespace {

std::uint32_t CountListedPlayers()
{
    return Player::GetPlayerCount();
}

// One value per level 1 to 5, space- or comma-separated. A shorter list is padded with its last value (0 when
// it has none); both a short and a long list are reported.
bool ReadLevelList(const IniSection& section, const char* key, Vector<float, MemoryBudgets::Game>& row)
{
    String text;
    if (!section.GetValue(String(key), text))
        return false;
    float values[ComboInfo::MaxLevel] = {};
    std::uint32_t count = 0;
    bool extra = false;
    Vector<String, MemoryBudgets::Game> pieces;
    SplitString(text, pieces);
    for (const String& piece : pieces) {
        // Has one slot more than a row holds, so that a sixth number inside a single
        // space-separated piece is still noticed and sets extra.
        float read[ComboInfo::MaxLevel + 1] = {};
        const std::uint32_t found = ReadLeadingNumbers(piece, read, ComboInfo::MaxLevel + 1);
        for (std::uint32_t index = 0; index < found; ++index) {
            if (count < ComboInfo::MaxLevel)
                values[count++] = read[index];
            else
                extra = true;
        }
    }
    if (count < ComboInfo::MaxLevel) {
        std::fprintf(stderr,
                     "Corvane: combos \"%s\" has %u of %u values; the rest take the last value (%g)\n", key,
                     count, ComboInfo::MaxLevel, count > 0 ? static_cast<double>(values[count - 1]) : 0.0);
        const float last = count > 0 ? values[count - 1] : 0.0f;
        for (std::uint32_t index = count; index < ComboInfo::MaxLevel; ++index)
            values[index] = last;
    } else if (extra) {
        std::fprintf(stderr, "Corvane: combos \"%s\" has more than %u values; the extra ones are ignored\n", key,
                     ComboInfo::MaxLevel);
    }
    row.Clear();
    for (const float value : values)
        row.PushBack(value);
    return true;
}

} // namespace

ComboInfo::ComboInfo()
{
    // Filling every row and column with zeros keeps the lookups in range even if no settings are
    // ever loaded.
    for (std::uint32_t row = 0; row < PlayerCountRows; ++row) {
        Row zeros;
        for (std::uint32_t column = 0; column < MaxLevel; ++column)
            zeros.PushBack(0.0f);
        m_aRequiredPoints.PushBack(zeros);
        m_aDecayRates.PushBack(zeros);
        m_aDecayDelays.PushBack(0.0f);
    }
    m_pLevelUpSoundRefs = new (MemoryBudgets::Game) SoundEventRef[SoundCount];
    m_pLevelDownSoundRefs = new (MemoryBudgets::Game) SoundEventRef[SoundCount];
    m_pLevelUpSounds = new (MemoryBudgets::Game) SoundEvent[SoundCount];
    m_pLevelDownSounds = new (MemoryBudgets::Game) SoundEvent[SoundCount];

    m_pVariables.reset(new (MemoryBudgets::Network) ReplicatedVariableSet(
        0, static_cast<std::uint16_t>(NetworkId), &ReplicatedVariableSet::NotifyOwner<ComboInfo>));
    // The points are registered by address, so m_fPoints must stay where it is for as long as the
    // set lives.
    m_pVariables->AddKind1(&m_fPoints, this, HString("ComboPoints"), PointsSendInterval, 0.0f, false);
    m_networkObject.SetParent(this);
    m_networkObject.SetNetworkID(NetworkId);
    m_playerCount = &CountListedPlayers;
}

ComboInfo::~ComboInfo()
{
    // Detaching comes first because AttachToNetwork still uses m_pVariables, which is freed next.
    AttachToNetwork(nullptr);
    m_pVariables.reset();
    delete[] m_pLevelUpSounds;
    delete[] m_pLevelDownSounds;
    delete[] m_pLevelUpSoundRefs;
    delete[] m_pLevelDownSoundRefs;
}

void ComboInfo::AttachToNetwork(NetworkManager* const network)
{
    m_pNetwork = network;
    m_pVariables->SetNetworkManager(network);
    m_networkObject.SetNetworkIDManager(network ? network->GetNetworkIDManager() : nullptr);
    if (!network)
        return;
    // A taken id is reported but does not stop the attach; the handlers below are still bound.
    if (!m_networkObject.SetNetworkID(NetworkId))
        std::fprintf(stderr, "Corvane: the combo meter's network id %llu is taken\n",
                     static_cast<unsigned long long>(NetworkId));
    // The three handlers are bound together, so testing one of them is enough to avoid binding
    // twice on the same manager.
    if (!network->IsRPCBound(static_cast<std::uint8_t>(RPCNames::ComboInfo_AddComboPoints))) {
        network->BindRPC<RPCNames::ComboInfo_AddComboPoints>(&ComboInfo::AddComboPoints);
        network->BindRPC<RPCNames::ComboInfo_IncrementComboLevel>(&ComboInfo::IncrementComboLevel);
        network->BindRPC<RPCNames::ComboInfo_DecrementComboLevel>(&ComboInfo::DecrementComboLevel);
    }
}

void ComboInfo::LoadSettings(const IniSection& section)
{
    std::int32_t cap = 0;
    // A cap of -1 becomes 0, at which IncrementComboLevel refuses any rise, and a cap of 9 becomes
    // 5. Without the key the cap keeps its value.
    if (section.GetValue(String("ComboLevelCap"), cap))
        SetLevelCap(cap < 0 ? 0u : static_cast<std::uint32_t>(cap));
    char key[64];
    for (std::uint32_t row = 0; row < PlayerCountRows; ++row) {
        std::snprintf(key, sizeof(key), "ComboDelayBeforePointDecay_%uPlayer", row + 1);
        section.GetValue(String(key), m_aDecayDelays[row]);
        std::snprintf(key, sizeof(key), "ComboRequiredPoints_%uPlayer", row + 1);
        ReadLevelList(section, key, m_aRequiredPoints[row]);
        std::snprintf(key, sizeof(key), "ComboPointDecayRates_%uPlayer", row + 1);
        ReadLevelList(section, key, m_aDecayRates[row]);
    }
    section.GetValue(String("ComboDelayBetweenPointsDepletedAndLevelDrop"), m_fLevelDropDelay);
    // Both arrays are indexed by the higher level of the change minus 2: index 0 holds the sound
    // up to level 2 and the sound down to level 1, index 3 those for 4 to 5 and 5 to 4.
    for (std::uint32_t index = 0; index < SoundCount; ++index) {
        std::snprintf(key, sizeof(key), "ComboLevelUpTo%u_SoundEvent", index + 2);
        GetValue(section, String(key), m_pLevelUpSoundRefs[index]);
        std::snprintf(key, sizeof(key), "ComboLevelDownTo%u_SoundEvent", index + 1);
        GetValue(section, String(key), m_pLevelDownSoundRefs[index]);
    }
    section.GetValue(String("GlobalMusicCue"), m_globalMusicCue);
    section.GetValue(String("MusicParameter"), m_musicParameter);
    section.GetValue(String("AdjustParamUpComboLevel"), m_uAdjustUpLevel);
    section.GetValue(String("AdjustParamUpTarget"), m_fAdjustUpTarget);
    section.GetValue(String("AdjustParamDownComboLevel"), m_uAdjustDownLevel);
    section.GetValue(String("AdjustParamDownTarget"), m_fAdjustDownTarget);
}

void ComboInfo::LoadSoundEvents(SoundManager* const sound, ContentLoadManager* const content)
{
    // The active flag doubles as the "already bound" mark, so calling SetActive(true) beforehand
    // leaves the sounds unbound.
    if (m_bActive)
        return;
    // An event whose reference is invalid or gives no content id is skipped and stays unbound; the
    // meter becomes active regardless.
    const auto bind = [&](SoundEvent& event, const SoundEventRef& reference) {
        ContentId id;
        if (!sound || !reference.IsValid() || !MakeContentId(reference, id))
            return;
        if (content)
            content->LoadSync(HString("Sound"), id);
        sound->PrepareSoundEvent(id, event);
    };
    for (std::uint32_t index = 0; index < SoundCount; ++index) {
        bind(m_pLevelUpSounds[index], m_pLevelUpSoundRefs[index]);
        bind(m_pLevelDownSounds[index], m_pLevelDownSoundRefs[index]);
    }
    m_bActive = true;
}

// Also deactivates the meter, which stops Tick and lets LoadSoundEvents bind again.
void ComboInfo::ResetSoundEvents()
{
    for (std::uint32_t index = 0; index < SoundCount; ++index) {
        m_pLevelUpSounds[index].Reset();
        m_pLevelDownSounds[index].Reset();
    }
    m_bActive = false;
}

std::uint32_t ComboInfo::CountBoundSounds() const
{
    std::uint32_t bound = 0;
    for (std::uint32_t index = 0; index < SoundCount; ++index)
        bound += (m_pLevelUpSounds[index].HasEvent() ? 1u : 0u) + (m_pLevelDownSounds[index].HasEvent() ? 1u : 0u);
    return bound;
}

// Sends no remote call: level and timers change on this machine alone, and on a client the points
// stay as replicated.
void ComboInfo::Reset()
{
    m_uLevel = 1;
    SetPoints(0.0f);
    m_fDecayDelayTimer = 0.0f;
    m_fLevelDropTimer = 0.0f;
}

// Maps the player count to a tuning row: 0 or 1 players use row 0, 3 use row 2, and 6 stay on the
// last row, 3. Without a count function one player is assumed.
std::uint32_t ComboInfo::GetRow() const
{
    const std::uint32_t players = m_playerCount ? m_playerCount() : 1u;
    const std::uint32_t row = players == 0 ? 0u : players - 1u;
    const std::uint32_t rows = m_aRequiredPoints.GetSize();
    return row < rows ? row : rows - 1u;
}

std::uint32_t ComboInfo::GetColumn() const
{
    const std::uint32_t column = m_uLevel == 0 ? 0u : m_uLevel - 1u;
    return column < MaxLevel ? column : MaxLevel - 1u;
}

float ComboInfo::GetRequiredPoints() const
{
    return m_aRequiredPoints[GetRow()][GetColumn()];
}

float ComboInfo::GetDecayRate() const
{
    return m_aDecayRates[GetRow()][GetColumn()];
}

float ComboInfo::GetDecayDelay() const
{
    return m_aDecayDelays[GetRow()];
}

float ComboInfo::GetProgress() const
{
    const float required = GetRequiredPoints();
    // A level that needs no points (no settings) shows full once it holds any.
    if (required <= 0.0f)
        return m_fPoints > 0.0f ? 1.0f : 0.0f;
    // The clamp covers points beyond the requirement, for example after a player leaves and a row
    // with a lower threshold applies: 120 of 100 shows as 1.
    return Clamp(m_fPoints / required, 0.0f, 1.0f);
}

// Falls back to the global instance, so a meter that was never attached, or was detached, still
// takes its host or client role from there.
NetworkManager* ComboInfo::GetNetwork() const
{
    return m_pNetwork ? m_pNetwork : NetworkManager::GetInstance();
}

// With no network at all the game counts as host, so the meter works offline.
bool ComboInfo::IsHost() const
{
    const NetworkManager* const network = GetNetwork();
    return !network || network->IsServer();
}

// Does nothing on a client or with no connections. The withPoints flag has to match the handler's
// signature, as only AddComboPoints takes an argument.
void ComboInfo::Broadcast(const std::uint32_t call, const std::int32_t points, const bool withPoints) const
{
    NetworkManager* const network = GetNetwork();
    if (!network || !network->IsServer() || network->GetConnectionCount() == 0)
        return;
    const RPCName& name = GetRPCName(static_cast<RPCNames::Id>(call));
    if (withPoints)
        network->CallRPC(name, &m_networkObject, points, Net::UnassignedNetworkGuid);
    else
        network->CallRPC(name, &m_networkObject, Net::UnassignedNetworkGuid);
}

void ComboInfo::SetPoints(const float points)
{
    if (IsHost())
        m_fPoints = points;
}

void ComboInfo::SetLevelCap(const std::uint32_t cap)
{
    m_uLevelCap = cap < MaxLevel ? cap : MaxLevel;
}

// On a client this just restarts the decay delay, since SetPoints ignores the write and the host
// decides on the level. With 100 required, 90 points plus 20 give 110 and raise the level; the
// surplus is lost because IncrementComboLevel sets the points anew, so one call raises at most one
// level.
void ComboInfo::AddComboPoints(const std::int32_t points)
{
    const bool host = IsHost();
    if (host)
        Broadcast(RPCNames::ComboInfo_AddComboPoints, points, true);
    SetPoints(m_fPoints + static_cast<float>(points));
    // At the cap there is no next level to reach, so the points stop at the requirement: 95 plus
    // 20 with 100 required stays at 100.
    if (m_uLevel == m_uLevelCap)
        SetPoints(Min(GetRequiredPoints(), m_fPoints));
    m_fDecayDelayTimer = 0.0f;
    if (GetRequiredPoints() <= m_fPoints && m_uLevel < m_uLevelCap && host)
        IncrementComboLevel();
}

void ComboInfo::IncrementComboLevel()
{
    // Checked before the broadcast, so a refused rise is not sent to the clients.
    if (m_uLevel >= m_uLevelCap)
        return;
    if (IsHost())
        Broadcast(RPCNames::ComboInfo_IncrementComboLevel, 0, false);
    if (m_pHUD)
        m_pHUD->ShowComboLevelChange(m_uLevel, m_uLevel + 1);
    // Starting just above zero sends Tick through its draining branch, which restarts the level
    // drop timer when the points run out. At exactly 0 that branch would be skipped and an old
    // timer value would count towards the next drop.
    SetPoints(0.1f);
    ++m_uLevel;
    m_fDecayDelayTimer = 0.0f;
    if (m_uLevel > 1 && m_uLevel - 2 < SoundCount)
        m_pLevelUpSounds[m_uLevel - 2].Start(Vector3D(), Vector3D(), false);
    std::fprintf(stderr, "Corvane: combo level %u\n", m_uLevel);
    // Compared with the new level. The default of 0 matches no level, which leaves the music
    // alone.
    if (m_uLevel == m_uAdjustUpLevel)
        SetMusicIntensity(m_fAdjustUpTarget);
}

void ComboInfo::DecrementComboLevel()
{
    if (IsHost())
        Broadcast(RPCNames::ComboInfo_DecrementComboLevel, 0, false);
    if (m_uLevel > 1) {
        // Uses the level before the drop: falling from 3 to 2 plays index 1, the sound down to
        // level 2.
        if (m_uLevel - 2 < SoundCount)
            m_pLevelDownSounds[m_uLevel - 2].Start(Vector3D(), Vector3D(), false);
        if (m_pHUD)
            m_pHUD->ShowComboLevelChange(m_uLevel, m_uLevel - 1);
        --m_uLevel;
        m_bLevelDropped = true;
        std::fprintf(stderr, "Corvane: combo level %u\n", m_uLevel);
    }
    // Stands outside the level check, so a call at level 1 can also set the music.
    if (m_uLevel == m_uAdjustDownLevel)
        SetMusicIntensity(m_fAdjustDownTarget);
    // The lower level starts with a full meter, so it has to drain again before the next drop.
    // This comes after the decrement because the requirement is looked up by the current level.
    SetPoints(GetRequiredPoints());
}

void ComboInfo::ResetDecayDelay()
{
    if (IsHost())
        m_fDecayDelayTimer = 0.0f;
}

// A tick does one stage of the decay on the host: wait, drain, or count towards a drop. With a
// delay of 2, 20 points, a rate of 10 and one-second ticks, two ticks wait, two drain, and the
// drop delay starts counting on the fifth.
void ComboInfo::Tick(const float seconds)
{
    if (!m_bActive)
        return;
    if (GameStateService* const state = GameServices::State(); state && state->IsPaused())
        return;
    // Cleared before the host check, so on a client too a drop is visible from the remote call
    // until the next unpaused tick.
    m_bLevelDropped = false;
    if (!IsHost())
        return;
    if (GetDecayDelay() > m_fDecayDelayTimer) {
        m_fDecayDelayTimer += seconds;
    } else if (m_fPoints > 0.0f) {
        SetPoints(m_fPoints - GetDecayRate() * seconds);
        // Restarting the timer when the meter empties gives each emptying its full drop delay.
        if (m_fPoints <= 0.0f)
            m_fLevelDropTimer = 0.0f;
    } else {
        // Draining can overshoot below zero; this brings the total back to 0 on the following
        // tick.
        SetPoints(0.0f);
        if (m_uLevel > 1) {
            if (m_fLevelDropTimer < m_fLevelDropDelay)
                m_fLevelDropTimer += seconds;
            else
                DecrementComboLevel();
        }
    }
}

void ComboInfo::SetMusicIntensity(const float value)
{
    const MusicCueService* const cues = GameServices::MusicCues();
    GameMusicCue* const cue = cues ? cues->FindMusicCue(m_globalMusicCue) : nullptr;
    if (!cue || m_musicParameter.IsEmpty())
        return;
    std::fprintf(stderr, "Corvane: combo music \"%s\" %s %g\n", m_globalMusicCue.CStr(), m_musicParameter.CStr(),
                 static_cast<double>(value));
    // The "intensity" parameter goes through the cue's combo request and is then applied; other
    // names are set on the cue directly.
    if (m_musicParameter == HString("intensity")) {
        cue->SetComboRequest(value);
        cue->ApplyIntensity();
    } else {
        cue->SetParameter(m_musicParameter, value);
    }
}

} // namespace Kestrum
