// Career stats to the host, the average player level and rating, inviters and the clients' resend requests.
#include "game/app/spine/CorvaneGameApp.h"

#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/SessionPlayer.h"
#include "game/robots/RobotBehavior.h"
#include "game/characters/Character.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/progress/CorvaneAchievementSet.h"
#include "game/progress/SaveGameSlot.h"
#include "game/robots/Robot.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/weapons/Weapon.h"
#include "online/CareerStats.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDManager.h"
#include "world/components/OnlineComponent.h"

#include <cstdio>
#include <algorithm>

namespace Kestrum {

namespace {

constexpr std::int32_t ResendCharacterSubObject = 2;

SessionInterface* GetStatsSession()
{
    CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    return application ? application->GetEngine().GetSession() : nullptr;
}

// Whether the machine may have the resend of that id now: once a WeaponResendInterval of the clock per machine
// and id; the answers older than that are forgotten.
template <typename Resends>
bool MayResendTo(Resends& resends, const double now, const Net::NetworkGuid machine, const std::uint64_t networkId)
{
    for (auto it = resends.Begin(); it != resends.End();) {
        if (now - it->time >= CorvaneGameApp::WeaponResendInterval || now < it->time)
            it = resends.Erase(it);
        else
            ++it;
    }
    for (const auto& resend : resends) {
        if (resend.machine == machine && resend.networkId == networkId)
            return false;
    }
    resends.PushBack({machine, networkId, now});
    return true;
}

Net::NetworkIDObject* FindResendTarget(const std::uint64_t networkId)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    Net::NetworkIDManager* const ids = network ? network->GetNetworkIDManager() : nullptr;
    return ids ? ids->FindObject(networkId) : nullptr;
}

// The running game as the achievements see it; every answer is "none" without a game application.
class CorvaneGameAppAchievementFacts final : public CorvaneAchievementFacts {
public:
    bool IsGameRunning() const override { return CorvaneGameApp::GetInstance() != nullptr; }
    std::uint64_t GetPlatformUserId(const std::uint32_t user) const override
    {
        const SessionInterface* const session = GetStatsSession();
        return session && user < CorvaneGameApp::NoUser
                   ? session->GetPlatformUserIdOrZero(static_cast<std::int32_t>(user))
                   : 0u;
    }
    PlayerProfile* FindPlayerProfile(const std::uint32_t user) override
    {
        Player* const player = CorvaneGameApp::FindLocalPlayerOfUser(user);
        return player ? &player->GetProfile() : nullptr;
    }
    bool GetLevelStatistic(const std::uint32_t user, const HString name, double& value) const override
    {
        const Player* const player = CorvaneGameApp::FindLocalPlayerOfUser(user);
        return player && player->GetLevelStatistic(name, value);
    }
    bool AreLevelStatisticsCounted(const std::uint32_t user) const override
    {
        const Player* const player = CorvaneGameApp::FindLocalPlayerOfUser(user);
        return player && player->AreLevelResultsRecorded();
    }
    bool IsSuccessfulInviter(const std::uint64_t platformUserId) const override
    {
        const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
        return application && application->IsInviteSource(platformUserId);
    }
    GameSaveFile* FindSaveSlot(const std::uint32_t user) override
    {
        const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
        return application ? application->GetSaveGameSlot(user) : nullptr;
    }
};

} // namespace

// Only the career experience is read; the local profile is that of the first user signed in.
const CareerStats* CorvaneGameApp::GetStoredCareerStats(const std::uint32_t sessionIndex) const
{
    return sessionIndex < SessionPlayerCount ? m_storedCareerStats[sessionIndex] : nullptr;
}

void CorvaneGameApp::SendPlayerProgressToHost()
{
    const SessionInterface* const session = GetStatsSession();
    NetworkManager* const network = NetworkManager::GetInstance();
    if (IsAuthority() || !session || !network)
        return;
    for (std::uint32_t user = 0; user < NoUser; ++user) {
        if (m_progressSent[user] || !session->IsLocalUserPlaying(static_cast<std::int32_t>(user)))
            continue;
        const SessionPlayerHandle player = FindSessionPlayerByLocalUser(static_cast<std::int32_t>(user));
        // The user's player's profile once it has one; before that, what the first user's files held.
        const Player* const own = Player::FindBySessionPlayerIndex(player.GetIndex());
        CareerStats stats = user == 0 && m_localCareerStats ? *m_localCareerStats : CareerStats();
        if (own)
            stats = own->GetProfile();
        network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerReceivePlayerProgress), &m_networkObject,
                         static_cast<std::uint32_t>(player.GetIndex()), stats, Net::UnassignedNetworkGuid);
        m_progressSent[user] = true;
    }
}

// A client's report is stored only for an index 0-15 whose session player is on the sender's machine: no peer
// writes the stats of another's players.
void CorvaneGameApp::ServerReceivePlayerProgress(const std::uint32_t sessionIndex, const CareerStats stats)
{
    if (sessionIndex >= SessionPlayerCount) {
        std::fprintf(stderr, "Progress: career progress for session player %u refused: no such index\n",
                     static_cast<unsigned>(sessionIndex));
        return;
    }
    if (const NetworkManager* const network = NetworkManager::GetInstance();
        network && network->GetRPCSender() != Net::UnassignedNetworkGuid) {
        const SessionPlayerHandle player(static_cast<std::int32_t>(sessionIndex), GetStatsSession());
        if (!player.IsValid() || player.GetMachineGUID() != network->GetRPCSender()) {
            std::fprintf(stderr,
                         "Progress: career progress for session player %u refused: not from its machine\n",
                         static_cast<unsigned>(sessionIndex));
            return;
        }
    }
    CareerStats* const copy = new (MemoryBudgets::Game) CareerStats(stats);
    delete m_storedCareerStats[sessionIndex];
    m_storedCareerStats[sessionIndex] = copy;
    std::fprintf(stderr, "Corvane: career progress of session player %u received (experience %u)\n",
                 static_cast<unsigned>(sessionIndex), stats.careerExperience);
}

float CorvaneGameApp::GetAveragePlayerLevel() const
{
    std::uint32_t sum = 0;
    std::uint32_t count = 0;
    for (const CareerStats* const stats : m_storedCareerStats) {
        if (!stats)
            continue;
        sum += GetPlayerLevelForExperience(stats->careerExperience);
        ++count;
    }
    if (const SessionInterface* const session = GetEngine().GetSession()) {
        for (std::uint32_t user = 0; user < NoUser; ++user) {
            if (!session->IsLocalUserPlaying(static_cast<std::int32_t>(user)))
                continue;
            const std::uint32_t experience = user == 0 && m_localCareerStats ? m_localCareerStats->careerExperience : 0u;
            sum += GetPlayerLevelForExperience(experience);
            ++count;
        }
    }
    return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

void CorvaneGameApp::ResetProgressSentFlags()
{
    std::fill(std::begin(m_progressSent), std::end(m_progressSent), false);
}

// The ratings come from every machine's records: summed wide, so that no report overflows the sum. The mean of
// 32-bit values is one itself.
std::int32_t GetAverageSessionPlayerRating()
{
    std::int64_t sum = 0;
    std::int32_t count = 0;
    for (SessionPlayerHandle player = SessionPlayerHandle::Begin(); !(player == SessionPlayerHandle::End());
         ++player) {
        if (!player.IsValid())
            continue;
        sum += player.GetLevel();
        ++count;
    }
    return count == 0 ? 0 : static_cast<std::int32_t>(sum / count);
}

namespace {

// Whether a session player on the machine (any machine but this one, for the unassigned guid) is a user whom this
// machine's users invited; and whether one with that platform id plays there.
bool CorvaneInviterHasInviteeOn(const SessionInterface& session, const Net::NetworkGuid machine,
                                const Net::NetworkGuid self)
{
    for (SessionPlayerHandle player = SessionPlayerHandle::Begin(); !(player == SessionPlayerHandle::End()); ++player) {
        if (!player.IsValid())
            continue;
        const Net::NetworkGuid owner = player.GetMachineGUID();
        const bool there = machine.IsAssigned() ? owner == machine : owner != self;
        if (there && session.HasInvitedUser(player.GetPlatformUserId().value))
            return true;
    }
    return false;
}

bool CorvaneInviterHasPlayerOn(const Net::NetworkGuid machine, const std::uint64_t platformUserId)
{
    for (SessionPlayerHandle player = SessionPlayerHandle::Begin(); !(player == SessionPlayerHandle::End()); ++player) {
        if (player.IsValid() && player.GetMachineGUID() == machine &&
            (platformUserId == 0 || player.GetPlatformUserId().value == platformUserId))
            return true;
    }
    return false;
}

void CorvaneInviterLogRefusal(const PlatformUserId id, const Net::NetworkGuid sender, const char* reason)
{
    std::fprintf(stderr, "Achievements: inviter %llu from machine %llu refused: %s\n",
                 static_cast<unsigned long long>(id.value), static_cast<unsigned long long>(sender.g), reason);
}

} // namespace

// A report comes from this machine, from the host (on a client) or, on the host, from the machine of the user who
// was invited. A machine credits its own user only when that user's invitation is seen to have been taken: on the
// host, the sending machine plays a user whom this machine invited; on a client, such a user plays on another
// machine. The host passes on what a client's machine reports of a user not its own, for that user's machine to
// judge by its own invitations.
void CorvaneGameApp::AddSuccessfulInviter(const PlatformUserId id)
{
    const SessionInterface* const session = GetStatsSession();
    NetworkManager* const network = NetworkManager::GetInstance();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    const Net::NetworkGuid self = network ? network->GetLocalGUID() : Net::UnassignedNetworkGuid;
    const bool authority = IsAuthority();
    if (!id.IsValid() || !session)
        return;
    bool invitationSeen = !sender.IsAssigned();
    if (sender.IsAssigned() && authority) {
        if (!CorvaneInviterHasPlayerOn(sender, 0) || CorvaneInviterHasPlayerOn(sender, id.value)) {
            CorvaneInviterLogRefusal(id, sender, "not from the machine of a user it invited");
            return;
        }
        invitationSeen = CorvaneInviterHasInviteeOn(*session, sender, self);
    } else if (sender.IsAssigned()) {
        const bool fromHost = network->GetConnectionCount() > 0 && network->GetConnections()[0] == sender;
        if (!fromHost) {
            CorvaneInviterLogRefusal(id, sender, "a client's report reaches the host only");
            return;
        }
        invitationSeen = CorvaneInviterHasInviteeOn(*session, Net::UnassignedNetworkGuid, self);
    }
    if (!IsInviteSource(id.value)) {
        for (std::int32_t user = 0; user < static_cast<std::int32_t>(NoUser); ++user) {
            if (session->GetPlatformUserIdOrZero(user) != id.value)
                continue;
            if (!invitationSeen) {
                CorvaneInviterLogRefusal(id, sender, "no user this machine invited is in the game");
                break;
            }
            m_successfulInviters.PushBack(id.value);
            std::fprintf(stderr, "Achievements: user %d invited a friend into the game\n", user);
            break;
        }
    }
    if (network && authority && sender.IsAssigned())
        network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_AddSuccessfulInviter), &m_networkObject, id,
                         Net::UnassignedNetworkGuid);
}

// A client that came through an invitation tells the host who invited it, once its player is in the session.
void CorvaneGameApp::ReportAcceptedInviter()
{
    SessionInterface* const session = GetEngine().GetSession();
    NetworkManager* const network = NetworkManager::GetInstance();
    if (IsAuthority() || !session || !network || session->GetAcceptedInviter() == 0 ||
        network->GetConnectionCount() == 0 || !FindSessionPlayerByLocalUser(0).IsValid())
        return;
    PlatformUserId inviter;
    inviter.value = session->GetAcceptedInviter();
    session->SetAcceptedInviter(0);
    network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_AddSuccessfulInviter), &m_networkObject, inviter,
                     Net::UnassignedNetworkGuid);
    std::fprintf(stderr, "Achievements: invited by %llu, told the host\n",
                 static_cast<unsigned long long>(inviter.value));
}

bool CorvaneGameApp::IsInviteSource(const std::uint64_t id) const
{
    return std::find(m_successfulInviters.begin(), m_successfulInviters.end(), id) != m_successfulInviters.end();
}

CorvaneAchievementFacts& CorvaneGameApp::GetAchievementFacts()
{
    static CorvaneGameAppAchievementFacts facts;
    return facts;
}

Player* CorvaneGameApp::FindLocalPlayerOfUser(const std::uint32_t user)
{
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        Player* const player = Player::GetPlayer(index);
        if (player && player->IsLocalPlayer() && player->GetLocalUserIndex() == user)
            return player;
    }
    return nullptr;
}

void CorvaneGameApp::QueueWeaponInformationRequest(const std::uint64_t networkId)
{
    if (std::find(m_weaponRequests.begin(), m_weaponRequests.end(), networkId) == m_weaponRequests.end())
        m_weaponRequests.PushBack(networkId);
}

void CorvaneGameApp::SendWeaponInformationRequests(const float frameSeconds)
{
    if (frameSeconds > 0.0f)
        m_weaponResendClock += frameSeconds;
    if (IsAuthority() || m_weaponRequests.IsEmpty()) {
        m_weaponRequestTime = 0.0f;
        return;
    }
    m_weaponRequestTime += frameSeconds;
    if (m_weaponRequestTime < WeaponRequestDelay)
        return;
    if (NetworkManager* const network = NetworkManager::GetInstance()) {
        for (const std::uint64_t id : m_weaponRequests)
            network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerResendWeaponInformation), &m_networkObject, id,
                             Net::UnassignedNetworkGuid);
    }
    m_weaponRequests.Clear();
    m_weaponRequestTime = 0.0f;
}

// One look-up in the network-id manager's index instead of a walk over every scene object: the sub-object's
// owner is the character, and the character's own online component must hold that sub-object as its second.
Character* CorvaneGameApp::FindCharacterByNetworkId(const std::uint64_t networkId)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    const Net::NetworkIDManager* const ids = network ? network->GetNetworkIDManager() : nullptr;
    return ids ? FindCharacterByNetworkId(*ids, networkId) : nullptr;
}

Character* CorvaneGameApp::FindCharacterByNetworkId(const Net::NetworkIDManager& ids, const std::uint64_t networkId)
{
    const Net::NetworkIDObject* const found = ids.FindObject(networkId);
    if (!found || !found->GetParent())
        return nullptr;
    Character* character = nullptr;
    if (found->GetParentType() == Net::NetworkTypeTag<Player>())
        character = static_cast<Player*>(found->GetParent());
    else if (found->GetParentType() == Net::NetworkTypeTag<Character>())
        character = static_cast<Character*>(found->GetParent());
    else if (found->GetParentType() == Net::NetworkTypeTag<Robot>())
        character = static_cast<Robot*>(found->GetParent());
    const Object* const owner = character ? character->GetOwner() : nullptr;
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online || online->GetNetworkObject(ResendCharacterSubObject) != found)
        return nullptr;
    return character;
}

// The weapons go to the machine that asked only, and to each machine at most once a WeaponResendInterval for one
// character: otherwise one client could have the host send every weapon to everyone as often as it liked. A
// client asks for several characters in one burst, so the limit is per character.
void CorvaneGameApp::ServerResendWeaponInformation(const std::uint64_t networkId)
{
    m_lastWeaponResendCount = 0;
    const NetworkManager* const network = NetworkManager::GetInstance();
    const Net::NetworkGuid requester = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    Character* const character = FindCharacterByNetworkId(networkId);
    if (!character || character->IsDead())
        return;
    if (requester.IsAssigned() && !MayResendWeaponsTo(requester, networkId))
        return;
    SendWeaponResend(*character, requester);
}

bool CorvaneGameApp::MayResendWeaponsTo(const Net::NetworkGuid machine, const std::uint64_t networkId)
{
    return MayResendTo(m_weaponResends, m_weaponResendClock, machine, networkId);
}

bool CorvaneGameApp::MayResendRobotSpawnTo(const Net::NetworkGuid machine, const std::uint64_t networkId)
{
    return MayResendTo(m_robotSpawnResends, m_weaponResendClock, machine, networkId);
}

void CorvaneGameApp::SendWeaponResend(Character& character, const Net::NetworkGuid recipient)
{
    const Object* const owner = character.GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(ResendCharacterSubObject) : nullptr;
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!target)
        return;
    for (std::uint32_t index = 0; index < character.GetWeaponCount(); ++index) {
        const Object* const weapon = character.GetWeapon(index).GetPtr();
        const auto* const weaponOnline =
            weapon ? static_cast<const OnlineComponent*>(weapon->GetOnlineComponent()) : nullptr;
        if (!weaponOnline)
            continue;
        const std::uint16_t setId = weaponOnline->GetReplicationId();
        const Net::NetworkIDObject* const weaponObject = weaponOnline->GetNetworkObject(Weapon::NetworkObjectIndex);
        const std::uint64_t weaponId = weaponObject ? weaponObject->GetNetworkID() : setId;
        if (network)
            network->CallRPC(GetRPCName(RPCNames::Character_ClientReceiveWeapon), target, weapon->GetName().CStr(),
                             setId, weaponId, recipient);
        ++m_lastWeaponResendCount;
    }
}

// The joining machine's own players are left out: it knows their progress, and makes their weapons and items
// itself.
void CorvaneGameApp::SendPlayerBelongingsTo(Player& player, const Net::NetworkGuid machine)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || !machine.IsAssigned() || player.GetOwnerPeer() == machine)
        return;
    player.SendPlayerProgress(machine);
    SendWeaponResend(player, machine);
    const Net::NetworkIDObject* const target = player.GetNetworkObject();
    const EquippedItems& items = player.GetEquippedItems();
    for (std::int32_t slot = 0; target && slot < RPGItemSlotCount; ++slot) {
        if (items.IsSlotFilled(slot))
            network->CallRPC(GetRPCName(RPCNames::Player_RemoteEquipRPGItem), target,
                             items.GetItem(slot).name.CStr(), machine);
    }
}

void CorvaneGameApp::RequestRobotSpawnInformation(const std::uint64_t networkId)
{
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerResendDynamicRobotSpawnInformation),
                         &m_networkObject, networkId, Net::UnassignedNetworkGuid);
}

// The robot whose spawn sub-object has the id, found through the network-id manager's index. Like the weapons,
// the answer goes to the machine that asked only, and to each machine at most once a WeaponResendInterval per id.
void CorvaneGameApp::ServerResendDynamicRobotSpawnInformation(const std::uint64_t networkId)
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    const Net::NetworkGuid requester = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    const Net::NetworkIDObject* const found = FindResendTarget(networkId);
    if (!found)
        return;
    // The id of the robot itself, or of the spawner on its object (its sub-object 16).
    Robot* robot = nullptr;
    if (found->GetParentType() == Net::NetworkTypeTag<Robot>()) {
        robot = static_cast<Robot*>(found->GetParent());
    } else if (found->GetParentType() == Net::NetworkTypeTag<SpawnComponent>()) {
        const Object* const owner = static_cast<SpawnComponent*>(found->GetParent())->GetOwner();
        robot = owner ? dynamic_cast<Robot*>(owner->GetGameComponent()) : nullptr;
    }
    RobotBehavior* const behavior = robot ? robot->GetBehavior() : nullptr;
    if (!behavior)
        return;
    if (requester.IsAssigned() && !MayResendRobotSpawnTo(requester, networkId)) {
        ++m_refusedRobotSpawnResends;
        return;
    }
    ++m_robotSpawnResendCount;
    behavior->ResendSpawnInformation(networkId, requester);
}

} // namespace Kestrum
