/*
 * Creates, identifies and removes the players of an online level. The host builds a player for a
 * session player in a slot, gives it a free character id and tells the machines that have the
 * level; a client builds the same object from that call, or takes over the ids if it already has
 * the player. Both sides go through CreatePlayerObject first and RegisterPlayer after it, with the
 * ids set in between or during creation. Session changes are only collected as bits until
 * RemovePlayersWithoutSlots acts on them. The remaining code resends ids to repair mismatches and
 * fills the waiting screen from session records and players.
 */
#include "game/app/spine/CorvaneGameApp.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/app/online/LobbyCountdown.h"
#include "game/app/online/QuickMatch.h"
#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/modes/GameMode.h"
#include "game/progress/AdventureList.h"
#include "game/settings/PlayerSettings.h"
#include "game/ui/GUIHoldingScreens.h"
#include "online/GameInfo.h"
#include "online/AchievementManager.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/flash/MovieView.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"

#include <cstdio>

namespace Kestrum {

namespace {

// The sub-object of a player's online component that remote calls to the player address.
constexpr std::int32_t PlayerNetworkSubObject = 2;
// How far below its spawn a new player looks for the ground it stands on.
constexpr float SpawnGroundProbe = 1.0f;

// An offset from FirstPlayerCharacterId, not an id itself. It stays below PlayerCharacterIdCount
// and survives from one draw to the next, so ids are handed out in rotation.
std::uint16_t g_playerCharacterCursor = 0;

// Null both when the player has no object and when the object has no online component; the helpers
// below turn that into "no id" values.
OnlineComponent* GetPlayerOnline(const Player& player)
{
    const Object* const object = player.GetOwner();
    return object ? static_cast<OnlineComponent*>(object->GetOnlineComponent()) : nullptr;
}

std::uint16_t GetPlayerSetId(const Player& player)
{
    const OnlineComponent* const online = GetPlayerOnline(player);
    return online ? online->GetReplicationId() : NoNetworkObjectId;
}

// Folds three cases into 0: no online component, no sub-object, and a sub-object whose id is still
// unassigned. ClientReceiveUpdatedPlayerID relies on this, as it drops a call whose network id is
// 0.
std::uint64_t GetPlayerNetworkId(const Player& player)
{
    const OnlineComponent* const online = GetPlayerOnline(player);
    const Net::NetworkIDObject* const subObject = online ? online->GetNetworkObject(PlayerNetworkSubObject) : nullptr;
    return subObject && subObject->GetNetworkID() != Net::UnassignedNetworkID ? subObject->GetNetworkID() : 0;
}

// The ids of a weapon's own object: its online component's set and sub-object.
void GetPlayerWeaponIds(const Player& player, const std::uint32_t index, std::uint16_t& setId, std::uint64_t& networkId)
{
    // Both outputs are cleared before the first early return. ClientReceiveUpdatedPlayerID passes
    // the same variables for weapon 0 and weapon 1, so without this a player with one weapon would
    // show the first weapon's ids again as its second.
    setId = NoNetworkObjectId;
    networkId = 0;
    if (index >= player.GetWeaponCount())
        return;
    const Object* const weapon = player.GetWeapon(index).GetPtr();
    const auto* const online = weapon ? static_cast<const OnlineComponent*>(weapon->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    // From here the set can be real while the network id is still 0, if the weapon's sub-object is
    // absent or unassigned.
    setId = online->GetReplicationId();
    const Net::NetworkIDObject* const subObject = online->GetNetworkObject(PlayerNetworkSubObject);
    networkId = subObject && subObject->GetNetworkID() != Net::UnassignedNetworkID ? subObject->GetNetworkID() : 0;
}

// Gives the player the ids the host chose; the object stays where it is.
void RebindPlayerIds(Player& player, const std::uint16_t setId, const std::uint64_t networkId)
{
    OnlineComponent* const online = GetPlayerOnline(player);
    if (!online)
        return;
    // Each id is written only when it differs, so repeating the host's call with the same ids
    // changes nothing. The set and the sub-object's id are checked separately because either may
    // be out of step alone.
    if (online->GetReplicationId() != setId)
        online->SetReplicationId(setId);
    const Net::NetworkIDObject* const subObject = online->GetNetworkObject(PlayerNetworkSubObject);
    if (subObject && subObject->GetNetworkID() != networkId)
        online->SetNetworkObjectID(PlayerNetworkSubObject, networkId);
}

void LogPlayerObject(const Player& player, const char* const what)
{
    // The 64-bit id is cast because the type behind std::uint64_t varies between platforms, while
    // %llu needs exactly unsigned long long.
    std::fprintf(stderr, "Corvane: player of session player %d %s: slot %u, set %u, network id %llu, %s\n",
                 player.GetSessionPlayerIndex(), what, player.GetSessionSlot(),
                 static_cast<unsigned>(GetPlayerSetId(player)), static_cast<unsigned long long>(GetPlayerNetworkId(player)),
                 player.IsLocalPlayer() ? "local" : "remote");
}

bool IsLevelStartedForJoining(const SessionInterface* const session)
{
    // No step of this platform starts the session: a created session plays as well as a started one.
    return session && IsActiveSessionState(session->GetState()) && !CorvaneGameApp::IsSessionBusy(session->GetState());
}

} // namespace

// Searches round the id range from the cursor and gives the first id not in use, or
// NoNetworkObjectId after one full round. Were the count 4 and the cursor 2, it would try offsets
// 2, 3, 0 and 1, then stop as the cursor is back at 2. The id is not reserved here; it counts as
// taken only through what the caller does with it.
std::uint16_t CorvaneGameApp::DrawPlayerCharacterId()
{
    const std::uint16_t start = g_playerCharacterCursor;
    do {
        const auto candidate = static_cast<std::uint16_t>(FirstPlayerCharacterId + g_playerCharacterCursor);
        // The cursor moves on before the candidate is tested, so it also passes an id that is
        // returned. The next draw therefore starts behind it, and an id just given up is not the
        // first to be reused.
        g_playerCharacterCursor = static_cast<std::uint16_t>((g_playerCharacterCursor + 1) % PlayerCharacterIdCount);
        if (!IsNetworkObjectIdUsed(candidate))
            return candidate;
    } while (g_playerCharacterCursor != start);
    return NoNetworkObjectId;
}

// Makes the next draw start at FirstPlayerCharacterId again. Ids still in use stay protected,
// since the draw tests each candidate.
void CorvaneGameApp::ResetPlayerCharacterIdCursor()
{
    g_playerCharacterCursor = 0;
}

bool CorvaneGameApp::HasSessionPlayers() const
{
    return GetOccupiedPlayerSlotCount() > 0;
}

// The host's players of a level: every session player in a slot whose machine has the level.
void CorvaneGameApp::CreateSessionPlayers()
{
    if (IsHoldingPlayersForLobby())
        return;
    // Clients make no players here; theirs come from the host through
    // RPC_InternalClientReceivePlayer.
    if (!IsAuthority())
        return;
    for (std::int32_t slot = 0; slot < SessionInterface::PlayerSlotCount; ++slot) {
        const SessionPlayerHandle handle = GetSessionPlayerInSlot(slot);
        // The lookup makes repeated calls harmless: only session players without a player are
        // added. One whose machine has not loaded the level is refused by
        // AddPlayerForSessionPlayer and gets another chance at the next call.
        if (handle.IsValid() && !Player::FindBySessionPlayerIndex(handle.GetIndex()))
            AddPlayerForSessionPlayer(handle);
    }
}

void CorvaneGameApp::SendPlayerTo(const Player& player, const Net::NetworkGuid machine)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    const Object* const object = player.GetOwner();
    if (!network || !object)
        return;
    // The arguments up to the position must keep the order and types of
    // RPC_InternalClientReceivePlayer's parameters; the last one only picks the receiving machine.
    // The session index travels as unsigned and is cast back there.
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_RPC_InternalClientReceivePlayer), &m_networkObject,
                     static_cast<std::uint32_t>(player.GetSessionPlayerIndex()), GetPlayerSetId(player),
                     GetPlayerNetworkId(player), object->GetPosition(), machine);
}

// A machine has the level: it learns the quick match and, while a level runs, every player, then whether it
// waits, the player count and the start.
void CorvaneGameApp::OnClientLoadedLevel(const Net::NetworkGuid machine)
{
    if (!IsAuthority())
        return;
    if (QuickMatch* const quickMatch = GetQuickMatch())
        quickMatch->SendState();
    SendQuickmatchListName(machine);
    SendQuickmatchCountdown();
    NetworkManager* const network = NetworkManager::GetInstance();
    // The quick match data above goes out even when no level runs; everything from here on needs a
    // running level.
    if (!network || !IsLevelStartedForJoining(GetEngine().GetSession()) || !m_levelActive)
        return;
    std::fprintf(stderr, "Corvane: machine %016llx joins the running level\n",
                 static_cast<unsigned long long>(machine.g));
    // Covers the players that exist already. Players made further down by CreateSessionPlayers are
    // sent by AddPlayerForSessionPlayer instead, to the machines the game info lists as loaded.
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        // The player goes before its belongings, because this call is what makes the player object
        // on the receiving machine.
        SendPlayerTo(**player, machine);
        SendPlayerBelongingsTo(**player, machine);
    }
    // The robots already about, under their ids; where they are and how they fare follows by replication.
    if (m_spawnManager)
        m_spawnManager->SendSpawnedRobotsTo(machine);
    m_componentRefresh = true;
    // In the van a newcomer gets its player at once. Otherwise no player is made here: the machine
    // is told to wait, the game mode hears of the peer, and the player count follows.
    if (m_inVan) {
        CreateSessionPlayers();
    } else {
        network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientWaitInProgress), &m_networkObject, machine);
        if (m_gameMode)
            m_gameMode->OnPeerJoined(machine.g);
        network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceivePlayerCountForGameplayInitialization),
                         &m_networkObject, static_cast<std::int32_t>(m_gameplayPlayerCount), machine);
    }
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientLevelStarted), &m_networkObject, "", machine);
}

// Makes one player on the host, tells the loaded machines and registers it. False means nothing
// was added: the session player has no slot, its machine lacks the level, or the object could not
// be made.
bool CorvaneGameApp::AddPlayerForSessionPlayer(const SessionPlayerHandle& handle)
{
    if (!handle.HasPlayerSlot())
        return false;
    const GameInfo* const gameInfo = GetEngine().GetGameInfo();
    // A local player passes without any game info. For a remote one, missing game info counts as
    // "not loaded", so it is refused.
    if (!handle.IsLocal() && (!gameInfo || !gameInfo->HasPlayerLoadedLevel(handle)))
        return false;
    Object* const object = CreatePlayerObject(handle);
    auto* const player = object ? static_cast<Player*>(object->GetGameComponent()) : nullptr;
    if (!player)
        return false;
    // Every machine that has the level is told, also one whose users have no session records yet: it told the
    // host it had the level before this player was made, and is not told again.
    const NetworkManager* const network = NetworkManager::GetInstance();
    for (std::uint32_t index = 0; gameInfo && network && index < gameInfo->GetLoadedMachineCount(); ++index) {
        // This machine is skipped because it has just made the player itself.
        if (gameInfo->GetLoadedMachine(index) != network->GetLocalGUID())
            SendPlayerTo(*player, gameInfo->GetLoadedMachine(index));
    }
    // Comes after the sends, since registering a local player also sends its progress, which
    // should follow the news that the player exists.
    RegisterPlayer(*object);
    ShowHUDPlayerArrival(player->GetPlayerID(), player->IsLocalPlayer());
    return true;
}

// Builds a player's object for host and client alike, up to the point where it can be addressed by
// remote calls. On the host it returns with its ids set; on a client the ids are still open and
// RPC_InternalClientReceivePlayer must set them. Null means that no player was made or that it was
// destroyed again.
Object* CorvaneGameApp::CreatePlayerObject(const SessionPlayerHandle& handle)
{
    const std::int32_t slot = handle.GetPlayerSlot();
    // A level without any player spawn object puts its players at the origin.
    if (slot < 0 || !m_spawnManager)
        return nullptr;
    const bool authority = IsAuthority();
    // Drawn before anything is built, so running out of ids leaves nothing to undo. A client draws
    // none, as it must use the ids the host chose.
    const std::uint16_t id = authority ? DrawPlayerCharacterId() : NoNetworkObjectId;
    if (authority && id == NoNetworkObjectId) {
        std::fprintf(stderr, "Corvane: every player-character id is in use; no player for session player %d\n",
                     handle.GetIndex());
        return nullptr;
    }
    Player* const player = CreatePlayer(static_cast<std::uint32_t>(slot), handle.IsLocal());
    Object* const object = player ? player->GetOwner() : nullptr;
    if (!object) {
        // Nothing is returned through which a caller could reach a player without an object, so it
        // has to go here.
        Player::Destroy(player);
        return nullptr;
    }
    // FindBySessionPlayerIndex matches on this index, and both CreateSessionPlayers and the
    // receiving calls use that lookup to tell whether the player exists already.
    player->SetSessionPlayerIndex(handle.GetIndex());
    player->RefreshAppearance();
    // The index is tested before the cast, because a negative one would turn into a huge unsigned
    // value.
    if (handle.IsLocal() && handle.GetLocalUserIndex() >= 0)
        player->SetLocalUserIndex(static_cast<std::uint32_t>(handle.GetLocalUserIndex()));
    object->SetName(handle.GetName());
    OnlineComponent* const online = new (MemoryBudgets::Network) OnlineComponent();
    object->SetOnlineComponent(online);
    online->SetNetworkObject(PlayerNetworkSubObject, player);
    // Calls name the player by this sub-object: its owner is the player, of the player's class.
    if (Net::NetworkIDObject* const subObject = online->GetNetworkObject(PlayerNetworkSubObject))
        subObject->SetParent(player);
    // The host takes moves for another machine's player only from that machine.
    if (!handle.IsLocal())
        player->SetOwnerPeer(handle.GetMachineGUID());
    // A player learns the ground it starts on, as a local player does in its first step; a copy that replays
    // another machine's standing moves would not find it.
    if (auto* const movement = static_cast<MovementComponent*>(object->GetMovementComponent()))
        movement->Move(Vector3D(0.0f, 0.0f, -SpawnGroundProbe), ~0u, false);
    if (NetworkManager* const network = NetworkManager::GetInstance())
        Player::BindRemoteCalls(*network);
    // One drawn id serves as both the replication set and the sub-object's network id. If the draw
    // gives 105, both are 105, and SendPlayerTo passes the two on separately.
    if (authority) {
        online->SetReplicationId(id);
        online->SetNetworkObjectID(PlayerNetworkSubObject, id);
        online->RegisterOrientation(object->GetRotation());
        online->SetFlag(true);
    }
    return object;
}

// The last step for a new player on host and client. The caller must have set the online ids
// first, because the log line reads them and the progress is sent from here.
void CorvaneGameApp::RegisterPlayer(Object& object)
{
    auto* const player = static_cast<Player*>(object.GetGameComponent());
    if (!player)
        return;
    player->SetFacingDirection(true);
    // The settings' "DefaultLoadout" goes into the profile; a local player wears it, then its saved profile loads.
    player->GiveDefaultLoadoutItems();
    if (player->IsLocalPlayer()) {
        if (const PlayerSettings* const settings = player->GetSettings()) {
            for (const HString& item : settings->defaultLoadout)
                player->EquipRPGItem(item);
        }
        LoadOrSaveProfileOfUser(player->GetLocalUserIndex());
        // The platform's statistics go into the player's career.
        if (m_achievementManager)
            m_achievementManager->RefreshStats();
    }
    LogPlayerObject(*player, "joined");
    // Only the machine that owns the player sends its progress; the copies of it on other machines
    // skip this.
    if (player->IsLocalPlayer())
        player->SendPlayerProgress(Net::UnassignedNetworkGuid);
}

// The client's end of SendPlayerTo. The session record must already be valid here, otherwise the
// call is dropped and no player is made.
void CorvaneGameApp::RPC_InternalClientReceivePlayer(const std::uint32_t sessionIndex, const std::uint16_t setId,
                                                     const std::uint64_t networkId, const Vector3D& position)
{
    const SessionPlayerHandle handle(static_cast<std::int32_t>(sessionIndex));
    if (!handle.IsValid())
        return;
    // The same player can be announced twice, for instance when it is added and again when this
    // machine reports the level loaded. The second call only corrects the ids; position and
    // registration are left alone.
    if (Player* const existing = Player::FindBySessionPlayerIndex(handle.GetIndex()); existing && GetPlayerOnline(*existing)) {
        RebindPlayerIds(*existing, setId, networkId);
        return;
    }
    Object* const object = CreatePlayerObject(handle);
    if (!object)
        return;
    auto* const player = static_cast<Player*>(object->GetGameComponent());
    auto* const online = static_cast<OnlineComponent*>(object->GetOnlineComponent());
    // Replaces the position the object got at creation with the one it has on the host.
    object->SetPosition(position);
    // CreatePlayerObject sets no ids without authority, so the host's go in here, before
    // RegisterPlayer logs them and sends progress.
    online->SetReplicationId(setId);
    online->SetNetworkObjectID(PlayerNetworkSubObject, networkId);
    online->RegisterOrientation(object->GetRotation());
    // Unlike on the host, which sets this flag for the players it makes, a client sets it for
    // other machines' players and clears it for its own.
    online->SetFlag(!handle.IsLocal());
    RegisterPlayer(*object);
    ShowHUDPlayerArrival(player->GetPlayerID(), handle.IsLocal());
    if (handle.IsLocal()) {
        // Gameplay begins here only if the level is already active when this machine's own player
        // arrives.
        if (m_levelActive)
            BeginGameplay();
    } else {
        object->SetHidden(true);
    }
}

// Only marks the session player; RemovePlayersWithoutSlots does the work later. Several changes of
// one player before then collapse into one bit.
void CorvaneGameApp::OnSessionPlayerChanged(const std::int32_t sessionIndex)
{
    if (sessionIndex >= 0 && sessionIndex < SessionInterface::PlayerCount)
        m_changedSessionPlayers |= 1u << sessionIndex;
}

// Destroys the players whose session player has changed and no longer holds a slot. A changed
// session player that still has its slot keeps its player.
void CorvaneGameApp::RemovePlayersWithoutSlots()
{
    // The marks are copied and cleared before any work, so a change reported while this runs is
    // kept for the next call instead of being wiped at the end.
    const std::uint32_t changed = m_changedSessionPlayers;
    m_changedSessionPlayers = 0;
    // A client's users that have just taken their session records tell the host their career progress.
    if (changed != 0)
        SendPlayerProgressToHost();
    for (std::int32_t index = 0; changed != 0 && index < SessionInterface::PlayerCount; ++index) {
        // Unmarked indexes give null and are passed over. With bits 3 and 5 set, only session
        // players 3 and 5 are looked up.
        Player* const player = (changed & (1u << index)) ? Player::FindBySessionPlayerIndex(index) : nullptr;
        if (!player || SessionPlayerHandle(index).HasPlayerSlot())
            continue;
        std::fprintf(stderr, "Corvane: session player %d left the game; its player goes\n", index);
        // Both HUD calls read the player, so they must come before it is destroyed.
        ShowHUDPlayerRemoval(player->GetPlayerID());
        NotifyHUDOfPlayerLeaving(*player, SessionPlayerHandle(index));
        Player::Destroy(player);
    }
}

// A remote player's name, while its session record still tells it, goes to the HUD's messages.
void CorvaneGameApp::NotifyHUDOfPlayerLeaving(const Player& player, const SessionPlayerHandle& sessionPlayer)
{
    const String name = sessionPlayer.GetName();
    // An empty name means there is nothing to show, so the message is left out rather than printed
    // without a name.
    if (m_ownHUD && !player.IsLocalPlayer() && !name.IsEmpty())
        m_ownHUD->ShowPlayerLeft(name);
}

// Sets the countdown to 3.0 on the host while in the van. A further call starts it over rather
// than adding to it.
void CorvaneGameApp::StartPlayerIDBroadcastTimer()
{
    if (IsAuthority() && m_inVan)
        m_startCountdown = 3.0f;
}

// Sends each player's ids, those of its first two weapons and its position, so that clients can
// match players whose ids have drifted apart from the host's. Without a connection there is nobody
// to tell.
void CorvaneGameApp::SendUpdatedPlayerIDs()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!IsAuthority() || !network || GetConnectionCount() == 0)
        return;
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        const Player& player = **entry;
        const Object* const object = player.GetOwner();
        std::uint16_t firstSet = NoNetworkObjectId;
        std::uint64_t firstId = 0;
        std::uint16_t secondSet = NoNetworkObjectId;
        std::uint64_t secondId = 0;
        // A missing weapon goes out as NoNetworkObjectId and 0, which the receiver leaves out of
        // its matching.
        GetPlayerWeaponIds(player, 0, firstSet, firstId);
        GetPlayerWeaponIds(player, 1, secondSet, secondId);
        // The order must match the parameters of ClientReceiveUpdatedPlayerID; the final argument
        // is the addressee and not part of the data.
        network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceiveUpdatedPlayerID), &m_networkObject,
                         static_cast<std::uint32_t>(player.GetSessionPlayerIndex()), GetPlayerSetId(player),
                         GetPlayerNetworkId(player), firstSet, firstId, secondSet, secondId,
                         object ? object->GetPosition() : Vector3D::Zero, Net::UnassignedNetworkGuid);
    }
}

// Finds the local player the host means and gives it the host's ids. The session index is tried
// first; if that finds nothing, any one matching id of the player or of its weapons is enough.
void CorvaneGameApp::ClientReceiveUpdatedPlayerID(const std::uint32_t sessionIndex, const std::uint16_t setId,
                                                  const std::uint64_t networkId, const std::uint16_t firstWeaponSetId,
                                                  const std::uint64_t firstWeaponNetworkId,
                                                  const std::uint16_t secondWeaponSetId,
                                                  const std::uint64_t secondWeaponNetworkId, const Vector3D& position)
{
    const SessionPlayerHandle handle(static_cast<std::int32_t>(sessionIndex));
    // The host sends NoNetworkObjectId or 0 for a player that has no ids yet. Taking those over
    // would strip a player here of working ids.
    if (setId == NoNetworkObjectId || networkId == 0 || !handle.IsValid())
        return;
    Player* found = Player::FindBySessionPlayerIndex(handle.GetIndex());
    // Runs only if the session index found nobody, and ends at the first match because found is
    // part of the loop condition.
    for (Player* const* entry = Player::GetAllPlayersBegin(); !found && entry != Player::GetAllPlayersEnd(); ++entry) {
        Player& candidate = **entry;
        std::uint16_t weaponSet = NoNetworkObjectId;
        std::uint64_t weaponId = 0;
        bool matches = GetPlayerOnline(candidate) && (GetPlayerSetId(candidate) == setId || GetPlayerNetworkId(candidate) == networkId);
        GetPlayerWeaponIds(candidate, 0, weaponSet, weaponId);
        // Both sides must have a weapon set before they are compared. Otherwise two players
        // without a weapon would match, as NoNetworkObjectId equals itself.
        matches = matches || (firstWeaponSetId != NoNetworkObjectId && weaponSet != NoNetworkObjectId &&
                              (weaponSet == firstWeaponSetId || weaponId == firstWeaponNetworkId));
        // Overwrites the first weapon's ids, so that comparison has to be finished by now. Weapons
        // are compared place by place: second with second, never first with second.
        GetPlayerWeaponIds(candidate, 1, weaponSet, weaponId);
        matches = matches || (secondWeaponSetId != NoNetworkObjectId && weaponSet != NoNetworkObjectId &&
                              (weaponSet == secondWeaponSetId || weaponId == secondWeaponNetworkId));
        if (matches)
            found = &candidate;
    }
    if (!found)
        return;
    RebindPlayerIds(*found, setId, networkId);
    // This machine's own players move by its prediction; the host's word on them comes as move corrections.
    Object* const object = found->GetOwner();
    if (object && !found->IsLocalPlayer())
        object->SetPosition(position);
}

std::uint32_t CorvaneGameApp::GetHealthBarFrame(const float health, const float maxHealth)
{
    return HUDMovie::GetHealthBarFrame(health, maxHealth);
}

// Until this machine has a player of its own, the waiting screen shows the level and the players in it.
void CorvaneGameApp::UpdateWaitInProgressScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || !gui->FindScreen(String("WaitInProgress")))
        return;
    // A local player ends the waiting, so the screen is closed and not filled any more.
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        if ((*player)->IsLocalPlayer()) {
            CloseWaitInProgress();
            return;
        }
    }
    const GUIScreen* const screen = gui->FindGUIScreen(String("WaitInProgress"));
    Movie::MovieView* const movie = screen ? screen->GetMovie() : nullptr;
    if (!movie)
        return;
    Movie::Value field;
    if (movie->GetVariable(&field, "txtPercentage")) {
        const std::int32_t progress = m_gameMode ? m_gameMode->GetProgressPercent() : 0;
        char percent[16];
        // Held between 0 and 100: -5 shows as 0% and 130 as 100%.
        std::snprintf(percent, sizeof(percent), "%d%%", progress < 0 ? 0 : (progress > 100 ? 100 : progress));
        field.SetText(percent);
    }
    if (movie->GetVariable(&field, "txtLevelName")) {
        // Without an adventure list this binds to a temporary key, which the reference keeps alive
        // to the end of the block.
        const MissionKey& key = m_adventureList ? m_adventureList->GetCurrentMission() : MissionKey();
        if (m_adventureList && key.IsValid() && m_adventureList->IsMissionIndexValid(key))
            field.SetText(m_adventureList->GetMissionDisplayName(key).CStr());
        else
            movie->SetVariable("txtLevelName._visible", Movie::Value::MakeBool(false));
    }
    char path[64];
    // All rows are hidden first and shown again below only for occupied slots, so a player who has
    // left does not linger on screen. The clips count from 1 and the slots from 0: slot 0 is
    // player1.
    for (std::int32_t slot = 1; slot <= SessionInterface::PlayerSlotCount; ++slot) {
        std::snprintf(path, sizeof(path), "player%d._visible", slot);
        movie->SetVariable(path, Movie::Value::MakeBool(false));
    }
    // Walks session players rather than slots, since the name and voice level come from the
    // session record and are there before a player is.
    for (std::int32_t index = 0; index < SessionInterface::PlayerCount; ++index) {
        const SessionPlayerHandle handle(index);
        if (!handle.HasPlayerSlot())
            continue;
        const std::int32_t clip = handle.GetPlayerSlot() + 1;
        // Writes into the shared path buffer, so any path put together by hand must be used before
        // the next call to this helper.
        const auto set = [&](const char* const member, const Movie::Value& value) {
            std::snprintf(path, sizeof(path), "player%d.%s", clip, member);
            movie->SetVariable(path, value);
        };
        set("_visible", Movie::Value::MakeBool(true));
        std::snprintf(path, sizeof(path), "player%d.name", clip);
        if (movie->GetVariable(&field, path))
            field.SetText(handle.GetName().CStr());
        // Null while the session player has a slot but no player yet: the row then shows the name,
        // with health and dead mark hidden.
        const Player* const player = Player::FindBySessionPlayerIndex(index);
        set("health._visible", Movie::Value::MakeBool(player != nullptr));
        set("dead._visible", Movie::Value::MakeBool(player && player->IsDead()));
        std::snprintf(path, sizeof(path), "player%d.health.bars.barlight", clip);
        if (player && movie->GetVariable(&field, path))
            field.GotoAndStop(GetHealthBarFrame(player->GetHealth(), player->GetMaxHealth()));
        const float voice = handle.GetVoiceLevel();
        set("speaker._visible", Movie::Value::MakeBool(voice > 0.0f));
        // Turns the level into a whole percentage with the fraction cut off: 0.5 gives 50 and
        // 0.255 gives 25. At 0 the icon is hidden, so its alpha is left as it was.
        if (voice > 0.0f)
            set("speaker._alpha", Movie::Value::MakeNumber(static_cast<double>(static_cast<std::int32_t>(voice * 100.0f))));
    }
}

} // namespace Kestrum
