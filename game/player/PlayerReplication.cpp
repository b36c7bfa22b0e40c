/*
 * Carries a player's state between host and clients, and checks what arrives before using it.
 * RegisterReplicatedVariables hands the addresses of members to the online component, and
 * HandleEvent reacts on a client when a named value has come in. Level stats, end-of-level results
 * and career progress travel as remote calls instead. Each of their receivers checks the sending
 * peer first and counts what it refuses in m_oNetMoveCounts. Progress goes from the owning client
 * to the host, which validates it, limits its totals, stores it and passes it on to the other
 * clients.
 */
#include "core/objects/Object.h"
#include "engine/GameApp.h"
#include "game/settings/GameSettings.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/settings/WeaponSettings.h"
#include "platform/net/BitStream.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Registration and HandleEvent both take their names from here, so a name cannot differ between
// the two.
struct ReplicatedNames {
    HString meleeEnergy{"MeleeEnergy"};
    HString aimAngle{"AimAngle"};
    HString netWeapon{"NetWeapon"};
    HString netMovementState{"NetMovementState"};
    HString currentMeleeState{"CurrentMeleeState"};
    HString netCampfireMomentFlags{"NetCampfireMomentFlags"};
    HString abilityFlags{"AbilityFlags"};
    HString animationFlags{"AnimationFlags"};
    HString healthPacks{"HealthPacks"};
    HString campfireTargetPosition{"CampfireTargetPosition"};
    HString netFXFlags{"NetFXFlags"};
    HString replicatedTouchingFloor{"ReplicatedTouchingFloor"};
    HString experience{"Experience"};
    HString numNutsCollected{"NumNutsCollected"};
    HString numRobotsKilled{"NumRobotsKilled"};
    HString numRevives{"NumRevives"};
    HString netVelocity{"NetVelocity"};
};

// Built on the first call, so these names are not made during static initialisation.
const ReplicatedNames& Names()
{
    static const ReplicatedNames names;
    return names;
}

// The player's values travel on their own ordering channel.
constexpr std::uint8_t PlayerOrderingChannel = 7;

OnlineComponent* GetOnline(const Player& player)
{
    const Object* const owner = player.GetOwner();
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

bool IsKnownProgressItem(const HString name)
{
    return RPGItemManager::Get().FindItem(name).HasValidSlot();
}

// Without a level service no weapon is known, and a progress message that lists any weapon is then
// refused.
bool IsKnownProgressWeapon(const HString name)
{
    const LevelService* const app = GameServices::Level();
    const WeaponSettings* const settings = app ? app->GetLevelSettings().GetWeaponSettings(name) : nullptr;
    return settings && settings->playerWeapon;
}

} // namespace

// A HUD set on the player comes before the view's. The result can be null, so callers must check
// it.
PlayerHUD* Player::GetHUD() const
{
    if (m_pHUD)
        return m_pHUD;
    const ViewService* const app = GameServices::View();
    return app ? app->GetGameHUD() : nullptr;
}

// Registers addresses, so the player must stay at the same place in memory while the component
// uses them.
void Player::RegisterReplicatedVariables()
{
    OnlineComponent* const online = GetOnline(*this);
    if (!online)
        return;
    const ReplicatedNames& names = Names();
    ReplicationExclusionList owner;
    // The exclusion is built from the owner known at this moment. The owner peer must therefore be
    // assigned before this call, or its machine is not left out.
    if (m_ownerPeer.IsAssigned())
        owner.PushBack(m_ownerPeer);
    const ReplicationExclusionList* const notToOwner = owner.IsEmpty() ? nullptr : &owner;

    online->RegisterVariableKind1(&m_fMeleeEnergy, this, names.meleeEnergy, false);
    online->RegisterVariableKind1(&m_fNetAimAngle, this, names.aimAngle, false, notToOwner);
    // Weapon, movement state, velocity and floor contact leave out the owner's machine.
    // HandleEvent matches this by applying them only to players that are not local.
    online->RegisterVariableKind2(&m_uNetWeapon, this, names.netWeapon, false, notToOwner);
    online->RegisterVariableKind2(&m_iNetMovementState, this, names.netMovementState, false, notToOwner);
    online->RegisterVariableKind4(&m_iCurrentMeleeState, this, names.currentMeleeState, false, notToOwner);
    online->RegisterVariableKind2(&m_uNetCampfireMomentFlags, this, names.netCampfireMomentFlags, false);
    online->RegisterVariableKind2(&m_uAbilityFlags, this, names.abilityFlags, false);
    online->RegisterVariableKind2(&m_uAnimationFlags, this, names.animationFlags, false, notToOwner);
    online->RegisterVariableKind4(&m_iHealthPacks, this, names.healthPacks, false);
    online->RegisterVariableKind6(&m_vCampfireTargetPosition, this, names.campfireTargetPosition, true);
    online->RegisterVariableKind2(&m_uNetFXFlags, this, names.netFXFlags, false);
    online->RegisterVariableKind0WithInterval(&m_bTouchingFloor, this, names.replicatedTouchingFloor, false,
                                              notToOwner);
    for (std::uint32_t buff = 0; buff < BuffTypeCount; ++buff) {
        // The name is formed from the buff's type string, so every type needs a distinct string or
        // two amounts would share one name.
        String name;
        name.Printf("BuffAmount_%s", BuffTypeToString(buff));
        online->RegisterVariableKind1(&m_aBuffAmounts[buff], this, HString(name.CStr()), false);
    }
    RegisterLevelStatsVariables();
    online->RegisterVariableKind6(&m_vNetVelocity, this, names.netVelocity, true, notToOwner);
    online->RegisterPosition(GetPosition(), true, notToOwner);
    Character::RegisterReplicatedVariables();
    if (ReplicatedVariables* const set = online->GetReplicatedVariables())
        set->SetOrderingChannel(PlayerOrderingChannel);
}

void Player::RegisterLevelStatsVariables()
{
    OnlineComponent* const online = GetOnline(*this);
    if (!online)
        return;
    const ReplicatedNames& names = Names();
    // The fields are registered in place inside m_oLevelStats, so an arriving value changes the
    // stats directly and needs no copying in HandleEvent.
    online->RegisterVariableKind2(&m_oLevelStats.m_uExperience, this, names.experience, false);
    online->RegisterVariableKind2(&m_oLevelStats.m_uNutsCollected, this, names.numNutsCollected, false);
    online->RegisterVariableKind2(&m_oLevelStats.m_uRobotsKilled, this, names.numRobotsKilled, false);
    online->RegisterVariableKind2(&m_oLevelStats.m_uRevives, this, names.numRevives, false);
}

void Player::HandleEvent(const HString name)
{
    // Values reach a client from its host only; the authority has nothing to take from anyone.
    if (IsNetworkAuthority())
        return;
    const ReplicatedNames& names = Names();
    // True for another machine's player shown here. The local player keeps its own weapon,
    // movement state, velocity and floor contact.
    const bool copy = !IsLocalPlayer();
    // The health-item count reaches the HUD through the application's per-frame feed.
    if (name == names.netWeapon) {
        if (copy)
            SetCurrentWeaponIndex(m_uNetWeapon);
    } else if (name == names.netMovementState) {
        // The index is checked before anything uses it, for local players too. A bad one is
        // counted and logged, then replaced by the current state so that the member does not keep
        // it.
        if (!PlayerNetMoves::IsMovementStateIndex(m_iNetMovementState)) {
            ++m_oNetMoveCounts.messagesRefused;
            std::fprintf(stderr, "Corvane: player %d: movement state %u refused\n", GetPlayerID(),
                         m_iNetMovementState);
            m_iNetMovementState = GetMovementStateIndex();
        } else if (copy && GetMovementStateIndex() != m_iNetMovementState) {
            // Reached only when the state differs, so a repeated value does not set the same state
            // again.
            SetMovementStateIndex(m_iNetMovementState);
        }
    } else if (name == names.netVelocity) {
        if (copy)
            SetVelocity(m_vNetVelocity);
    } else if (name == names.netCampfireMomentFlags) {
        // Each flag is compared with the present state and acts only on a difference, so receiving
        // the same flags twice changes nothing. Unlike the movement values, these apply to the
        // local player as well.
        const bool controlled = (m_uNetCampfireMomentFlags & CampfireControlled) != 0;
        if (controlled && !IsCampfireControlled())
            BeginCampfireControl();
        else if (!controlled && IsCampfireControlled())
            EndCampfireControl();
        const bool inputTaken = (m_uNetCampfireMomentFlags & CampfireInputTaken) != 0;
        if (inputTaken != IsInputTakenByCampfire()) {
            if (inputTaken)
                BeginInputTakeover();
            else
                EndInputTakeover();
        }
        const bool positionTaken = (m_uNetCampfireMomentFlags & CampfirePositionTaken) != 0;
        if (positionTaken != IsPositionTakenByCampfire()) {
            if (positionTaken)
                BeginPositionTakeover();
            else
                EndPositionTakeover();
        }
    } else if (name == names.replicatedTouchingFloor) {
        // Only a yes or no is sent, not the slope. A copy on the floor gets the normal (0, 0, 1)
        // whatever the ground is like, and a zero normal in the air.
        if (copy)
            SetGroundProbe(m_bTouchingFloor, m_bTouchingFloor ? Vector3D(0.0f, 0.0f, 1.0f) : Vector3D::Zero);
    } else if (name == names.numNutsCollected) {
        std::fprintf(stderr, "Loot: the host counts %u nuts for player %d (session slot %u)\n",
                     m_oLevelStats.m_uNutsCollected, GetPlayerID(), GetSessionSlot());
    } else if (name == names.meleeEnergy || name == names.aimAngle || name == names.currentMeleeState ||
               name == names.abilityFlags || name == names.animationFlags || name == names.campfireTargetPosition ||
               name == names.netFXFlags || name == names.experience ||
               name == names.numRobotsKilled || name == names.numRevives) {
        // Taken as they are; their reactions come with the operations that own them.
    } else {
        // Names without a branch above go to the base class, the BuffAmount ones included. A new
        // player variable needs its own branch here if it is to have an effect in this class.
        Character::HandleEvent(name);
    }
}

void Player::AddNuts(const std::uint32_t count)
{
    m_oLevelStats.m_uNutsCollected += count;
}

void Player::SetNutsCollected(const std::uint32_t count)
{
    m_oLevelStats.m_uNutsCollected = count;
}

void Player::SendLevelStats()
{
    NetworkManager* const network = GetNetworkManager();
    if (!network || !network->IsServer())
        return;
    LevelStats block;
    m_oLevelStats.Encode(block);
    network->CallRPC(GetRPCName(RPCNames::Player_ClientReceiveLevelStats), GetNetworkObject(), block,
                     Net::UnassignedNetworkGuid);
}

void Player::ClientReceiveLevelStats(const LevelStats& stats)
{
    // The sender is checked first, so stats from any other peer are never decoded into
    // m_oLevelStats. A block that fails to decode counts as refused too.
    if (!IsFromHostPeer() || !PlayerLevelStats::Decode(stats, m_oLevelStats))
        ++m_oNetMoveCounts.messagesRefused;
}

// Runs on both sides. The host records the result and sends the call; the client's receiver comes
// back through here, and since it has no authority it records without sending again.
void Player::NotifyLevelEndRank(const std::uint32_t rank)
{
    NetworkManager* const network = GetNetworkManager();
    const bool authority = IsNetworkAuthority();
    if (authority || IsLocalPlayer())
        m_oLevelStats.m_bWonFourPlayerGame = GetPlayerCount() == 4 && rank == 1;
    if (authority && network)
        network->CallRPC(GetRPCName(RPCNames::Player_NotifyLevelEndRank), GetNetworkObject(), rank,
                         Net::UnassignedNetworkGuid);
}

void Player::CompletedPunchManyBullets()
{
    NetworkManager* const network = GetNetworkManager();
    const bool authority = IsNetworkAuthority();
    // This mark is only ever set here. As with the rank, a client that arrives through its
    // receiver sets it without sending anything on.
    if (authority || IsLocalPlayer())
        m_oLevelStats.m_bPunchedBulletsFeat = true;
    if (authority && network)
        network->CallRPC(GetRPCName(RPCNames::Player_CompletedPunchManyBullets), GetNetworkObject(),
                         Net::UnassignedNetworkGuid);
}

void Player::ClientNotifyLevelEndRank(const std::uint32_t rank)
{
    // Ranks start at 1, so 0 is refused, as is anything above MaxPlayers.
    if (!IsFromHostPeer() || rank < 1 || rank > MaxPlayers) {
        ++m_oNetMoveCounts.messagesRefused;
        return;
    }
    NotifyLevelEndRank(rank);
}

void Player::ClientCompletedPunchManyBullets()
{
    if (!IsFromHostPeer()) {
        ++m_oNetMoveCounts.messagesRefused;
        return;
    }
    CompletedPunchManyBullets();
}

// Gathers the facts for the local player only and leaves the judging to the free function of the
// same name.
void Player::ComputeLevelEndFeats()
{
    if (!IsLocalPlayer())
        return;
    LevelEndFeatFacts facts;
    // The order matters: slot 4 fills outfit entry 0, slot 3 entry 1 and slot 2 entry 2. An empty
    // slot leaves its entry at the default name.
    const std::int32_t outfitSlots[] = {4, 3, 2};
    for (std::uint32_t index = 0; index < 3; ++index) {
        if (m_oEquippedItems.IsSlotFilled(outfitSlots[index]))
            facts.outfit[index] = m_oEquippedItems.GetItem(outfitSlots[index]).name;
    }
    if (const LevelService* const level = GameServices::Level()) {
        const LevelSettings& settings = level->GetLevelSettings();
        // The facts point into the level settings instead of copying the lists, so they are meant
        // for use within this call.
        facts.pinkTankOutfit = &settings.GetPinkTankOutfitItems();
        facts.fatherhoodOutfit = &settings.GetFatherhoodOutfitItems();
        facts.environmentalistMaps = &settings.GetEnvironmentalistMaps();
    }
    if (GameApp* const application = GameApp::GetInstance())
        facts.levelName = application->GetCurrentLevelName();
    const NetworkManager* const network = GetNetworkManager();
    // A client counts as playing with others even when the player count is 1, because the host is
    // another machine.
    facts.playedWithOthers = GetPlayerCount() > 1 || (network && !network->IsServer());
    facts.difficulty = GameSettings::GetCurrentDifficulty();
    // The qualifier is needed: inside the class the plain name would find the member function, not
    // the free one.
    Kestrum::ComputeLevelEndFeats(m_oLevelStats, facts);
}

void Player::RefuseProgress(const char* const why)
{
    // This count is for progress alone and paces the log: refusals 1, 257, 513 and so on are
    // printed. The shared message count rises every time.
    ++m_uRefusedProgress;
    ++m_oNetMoveCounts.messagesRefused;
    // The first refusal and then one in 256, so a flood cannot fill the log.
    if ((m_uRefusedProgress & 0xFFu) == 1)
        std::fprintf(stderr, "Progress: progress of player %d refused: %s\n", GetPlayerID(), why);
}

// Read twice: once into a scratch profile to check it, then, when it is sound, into the player's own, so a
// refused message leaves the profile as it was.
bool Player::IsReceivedAdventureProgressSound(Net::BitStream& stream) const
{
    // The reading position is kept and put back on success and failure alike, so AcceptProgress
    // can read the same data again from its start.
    const std::uint32_t start = stream.GetReadOffset();
    PlayerProfile scratch;
    // The check against the adventure list runs only on a scratch profile that was read
    // completely.
    const bool sound = scratch.ReadAdventureProgress(stream) &&
                       scratch.IsAdventureProgressKnown(AdventureList::GetInstance());
    stream.SetReadOffset(start);
    return sound;
}

// The stream must already have passed IsReceivedAdventureProgressSound, because the result of the
// second read is not looked at here.
void Player::AcceptProgress(const CareerStats& progress, Net::BitStream& adventures)
{
    CareerStats taken = progress;
    const std::uint32_t maxLevel = GetMaxPlayerLevel();
    // Experience is limited to what the highest level needs. If no maximum level is known the
    // limit is 0, and the experience taken becomes 0.
    const std::uint32_t most = maxLevel > 0 ? GetExperienceForPlayerLevel(maxLevel) : 0u;
    taken.careerExperience = taken.careerExperience > most ? most : taken.careerExperience;
    if (const AdventureList* const list = AdventureList::GetInstance()) {
        // The product is formed in 64 bits so that it cannot wrap. It is cast back only when it is
        // below the 32-bit star count, so it always fits. With no adventure list the stars are
        // left as received.
        const std::uint64_t stars = static_cast<std::uint64_t>(list->GetMissionCount()) * MissionDefinition::StarCount;
        taken.careerStars = taken.careerStars > stars ? static_cast<std::uint32_t>(stars) : taken.careerStars;
    }
    m_oProfile.ReadAdventureProgress(adventures);
    // Assigning through the base part replaces the career numbers only; picked-up names and
    // adventure progress in the profile stay.
    static_cast<CareerStats&>(m_oProfile) = taken;
    UpdateExperience(false);
}

// On the host this sends career and adventure progress, either to the given recipient or on to the
// other clients. On a client it sends the local player's progress to the host, adds the picked-up
// names and ignores the recipient.
void Player::SendPlayerProgress(const Net::NetworkGuid recipient)
{
    NetworkManager* const network = GetNetworkManager();
    if (!network)
        return;
    const Net::NetworkIDObject* const object = GetNetworkObject();
    const CareerStats career = m_oProfile;
    Net::BitStream adventures;
    m_oProfile.WriteAdventureProgress(adventures);
    if (network->IsServer()) {
        const RPCName& call = GetRPCName(RPCNames::Player_ClientReceivePlayerProgress);
        if (IsLocalPlayer() || recipient.IsAssigned()) {
            network->CallRPC(call, object, career, adventures, recipient);
            return;
        }
        for (const Net::NetworkGuid peer : network->GetConnections()) {
            // The owner is left out because it holds the original, and its
            // ClientReceivePlayerProgress would refuse progress for a local player.
            if (!(peer == m_ownerPeer))
                network->CallRPC(call, object, career, adventures, peer);
        }
        return;
    }
    if (!IsLocalPlayer())
        return;
    Net::BitStream items;
    Net::BitStream weapons;
    PlayerProfile::WriteNameList(m_oProfile.GetPickedUpItems(), items);
    PlayerProfile::WriteNameList(m_oProfile.GetPickedUpWeapons(), weapons);
    network->CallRPC(GetRPCName(RPCNames::Player_ServerReceivePlayerProgress), object, career, adventures, items,
                     weapons, Net::UnassignedNetworkGuid);
}

// The host takes a client's progress only from the machine that owns the player, and only whole: every adventure
// and mission known, every name an item or player weapon of this game. What the player has unlocked stays this
// player's: the names fill its own profile, nobody else's.
void Player::ServerReceivePlayerProgress(const CareerStats& progress, Net::BitStream& adventures,
                                         Net::BitStream& items, Net::BitStream& weapons)
{
    // All checks come before the first change to the profile, so one unknown weapon at the end of
    // the list also keeps out every item before it.
    if (!IsFromOwnerPeer()) {
        RefuseProgress("not from the machine that owns the player");
        return;
    }
    // The names are read into local lists first, so a malformed list can be dropped without
    // touching the profile.
    PlayerProfile::Names itemNames;
    PlayerProfile::Names weaponNames;
    if (!IsReceivedAdventureProgressSound(adventures)) {
        RefuseProgress("malformed or unknown adventure progress");
        return;
    }
    if (!PlayerProfile::ReadNameList(itemNames, items) || !PlayerProfile::ReadNameList(weaponNames, weapons)) {
        RefuseProgress("malformed item or weapon list");
        return;
    }
    for (const HString item : itemNames) {
        if (!IsKnownProgressItem(item)) {
            RefuseProgress("an unknown item");
            return;
        }
    }
    for (const HString weapon : weaponNames) {
        if (!IsKnownProgressWeapon(weapon)) {
            RefuseProgress("an unknown weapon");
            return;
        }
    }
    // Names are only added; one that the profile holds but the message lacks is not removed.
    for (const HString item : itemNames)
        m_oProfile.AddPickedUpItem(item);
    for (const HString weapon : weaponNames)
        m_oProfile.AddPickedUpWeapon(weapon);
    // Works because the earlier check put the stream back at its start.
    AcceptProgress(progress, adventures);
    std::fprintf(stderr, "Progress: progress of player %d taken: %u experience, %u items, %u weapons picked up\n",
                 GetPlayerID(), m_oProfile.careerExperience, itemNames.GetSize(), weaponNames.GetSize());
    // The player belongs to another machine here, so with no recipient given this reaches every
    // connection except the owner.
    SendPlayerProgress(Net::UnassignedNetworkGuid);
}

void Player::ClientReceivePlayerProgress(const CareerStats& progress, Net::BitStream& adventures)
{
    // A client's own player is the source of its progress, so nothing from outside may overwrite
    // it, not even from the host.
    if (IsLocalPlayer() || !IsFromHostPeer()) {
        RefuseProgress("not the host's, or for a player of this machine");
        return;
    }
    if (!IsReceivedAdventureProgressSound(adventures)) {
        RefuseProgress("malformed or unknown adventure progress");
        return;
    }
    AcceptProgress(progress, adventures);
}

} // namespace Kestrum
