#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The game-platform client as local services: the signed-in user and friends come from settings; lobbies,
// invitations, statistics, achievements and leaderboards live in one SQLite database that every process of the
// machine opens (WAL, with a busy timeout). Callbacks and call results are queued and delivered by RunCallbacks
// on the thread that calls it. The user-statistics service may also be called from a worker thread.
namespace Kestrum::Steam {

using SteamId = std::uint64_t;
// 0 is no call.
using ApiCall = std::uint64_t;
using LeaderboardHandle = std::uint64_t;
using EntriesHandle = std::uint64_t;
using CallbackHandle = std::uint32_t;

// An individual user's id from a 32-bit account number (universe 1, type 1, desktop instance).
SteamId MakeUserId(std::uint32_t accountId);
// Universe 1 to 5, account type 1 to 10, with a non-zero account number for users and an instance of at most 4
// for users, 0 for game servers and a chat instance for lobbies.
bool IsValidSteamId(SteamId id);

enum class LobbyType : std::int32_t {
    Private = 0,
    FriendsOnly = 1,
    Public = 2,
};

enum class PersonaState : std::int32_t {
    Offline = 0,
    Online = 1,
};

enum class LeaderboardSortMethod : std::int32_t {
    Ascending = 1,
    Descending = 2,
};

enum class LeaderboardDisplayType : std::int32_t {
    Numeric = 1,
};

enum class LeaderboardDataRequest : std::int32_t {
    Global = 0,
    GlobalAroundUser = 1,
    Friends = 2,
};

enum class LeaderboardUploadScoreMethod : std::int32_t {
    KeepBest = 1,
    ForceUpdate = 2,
};

// Result codes the callbacks carry.
enum : std::int32_t {
    ResultOK = 1,
    ResultFail = 2,
    ResultInvalidParam = 8,
};

constexpr std::int32_t AllFriendsFlags = 0xFFFF;
constexpr std::uint32_t MaxPersonaNameBytes = 63;
constexpr std::uint32_t MaxConnectBytes = 255;
constexpr std::uint32_t MaxLobbyMembersLimit = 250;

// The callbacks, each with the id it is registered under.
struct IPCFailure {
    static constexpr std::int32_t CallbackId = 117;
    std::uint8_t failureType = 0;
};
struct SteamShutdown {
    static constexpr std::int32_t CallbackId = 704;
};
struct GameOverlayActivated {
    static constexpr std::int32_t CallbackId = 331;
    std::uint8_t active = 0;
};
struct GameLobbyJoinRequested {
    static constexpr std::int32_t CallbackId = 333;
    SteamId lobby = 0;
    SteamId friendId = 0;
};
struct GameRichPresenceJoinRequested {
    static constexpr std::int32_t CallbackId = 337;
    SteamId friendId = 0;
    // At most MaxConnectBytes.
    std::string connect;
};
struct LobbyGameCreated {
    static constexpr std::int32_t CallbackId = 509;
    SteamId lobby = 0;
    SteamId server = 0;
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
};
struct LobbyEnter {
    static constexpr std::int32_t CallbackId = 504;
    SteamId lobby = 0;
    // 1 entered, 2 the lobby does not exist, 4 it is full, 5 not allowed.
    std::uint32_t response = 0;
};
struct LobbyMatchList {
    static constexpr std::int32_t CallbackId = 510;
    std::uint32_t count = 0;
};
struct LobbyCreated {
    static constexpr std::int32_t CallbackId = 513;
    std::int32_t result = 0;
    SteamId lobby = 0;
};
struct UserStatsReceived {
    static constexpr std::int32_t CallbackId = 1101;
    std::uint64_t gameId = 0;
    std::int32_t result = 0;
    SteamId user = 0;
};
struct UserStatsStored {
    static constexpr std::int32_t CallbackId = 1102;
    std::uint64_t gameId = 0;
    std::int32_t result = 0;
};
struct UserAchievementStored {
    static constexpr std::int32_t CallbackId = 1103;
    std::uint64_t gameId = 0;
    std::string achievement;
};
struct LeaderboardFindResult {
    static constexpr std::int32_t CallbackId = 1104;
    LeaderboardHandle leaderboard = 0;
    std::uint8_t found = 0;
};
struct LeaderboardScoresDownloaded {
    static constexpr std::int32_t CallbackId = 1105;
    LeaderboardHandle leaderboard = 0;
    EntriesHandle entries = 0;
    std::int32_t count = 0;
};
struct LeaderboardScoreUploaded {
    static constexpr std::int32_t CallbackId = 1106;
    std::uint8_t success = 0;
    LeaderboardHandle leaderboard = 0;
    std::int32_t score = 0;
    std::uint8_t scoreChanged = 0;
    std::int32_t globalRankNew = 0;
    std::int32_t globalRankPrevious = 0;
};

struct LeaderboardEntry {
    SteamId user = 0;
    std::int32_t globalRank = 0;
    std::int32_t score = 0;
    std::int32_t details = 0;
    std::uint64_t content = 0;
};

// Who is signed in, and where the shared database lives.
struct ClientSettings {
    std::string databasePath;
    SteamId userId = 0;
    std::string personaName;
    std::vector<SteamId> friends;
    std::uint32_t appId = 0;
    // How long a statement waits for another process's write before it fails.
    std::int32_t busyTimeoutMilliseconds = 2000;
    // How often RunCallbacks looks for invitations and checks the database file; the calls between only deliver.
    std::int32_t pollIntervalMilliseconds = 250;
};

class User {
public:
    virtual bool BLoggedOn() = 0;
    virtual SteamId GetSteamID() = 0;

protected:
    ~User() = default;
};

class Friends {
public:
    virtual std::string GetPersonaName() = 0;
    virtual std::int32_t GetFriendCount(std::int32_t flags) = 0;
    // 0 past the count.
    virtual SteamId GetFriendByIndex(std::int32_t index, std::int32_t flags) = 0;
    // Online while the friend's process has the client open.
    virtual PersonaState GetFriendPersonaState(SteamId user) = 0;
    // The last name the user was seen signed in with; "" for a user never seen.
    virtual std::string GetFriendPersonaName(SteamId user) = 0;
    // There is no overlay: these note the request and open nothing.
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, SteamId user) = 0;
    // The friend's client raises GameRichPresenceJoinRequested with the connect text. False for a user who is
    // not a friend, a text longer than MaxConnectBytes or a failed write.
    virtual bool InviteUserToGame(SteamId friendId, const char* connect) = 0;

protected:
    ~Friends() = default;
};

class Matchmaking {
public:
    // LobbyCreated; this user is the owner and first member.
    virtual ApiCall CreateLobby(LobbyType type, std::int32_t maxMembers) = 0;
    // LobbyEnter.
    virtual ApiCall JoinLobby(SteamId lobby) = 0;
    virtual void LeaveLobby(SteamId lobby) = 0;
    // The user's client raises GameLobbyJoinRequested. False unless this user is in the lobby.
    virtual bool InviteUserToLobby(SteamId lobby, SteamId user) = 0;
    // LobbyMatchList: the public lobbies and the friends-only lobbies of friends and of this user, whose owner's
    // client is open, newest first.
    virtual ApiCall RequestLobbyList() = 0;
    virtual SteamId GetLobbyByIndex(std::int32_t index) = 0;
    // Only the owner writes data, the game server and the type.
    virtual bool SetLobbyData(SteamId lobby, const char* key, const char* value) = 0;
    virtual std::string GetLobbyData(SteamId lobby, const char* key) = 0;
    virtual void SetLobbyGameServer(SteamId lobby, std::uint32_t ip, std::uint16_t port, SteamId server) = 0;
    virtual bool GetLobbyGameServer(SteamId lobby, std::uint32_t& ip, std::uint16_t& port, SteamId& server) = 0;
    virtual bool SetLobbyType(SteamId lobby, LobbyType type) = 0;
    virtual SteamId GetLobbyOwner(SteamId lobby) = 0;
    virtual std::int32_t GetNumLobbyMembers(SteamId lobby) = 0;

protected:
    ~Matchmaking() = default;
};

// Statistics and achievements are this user's for the client's application. Safe to call from any thread.
class UserStats {
public:
    // UserStatsReceived after loading the user's values.
    virtual bool RequestCurrentStats() = 0;
    // False for a statistic that has no value yet, or before the values were received.
    virtual bool GetStat(const char* name, std::int32_t& value) = 0;
    virtual bool GetStat(const char* name, float& value) = 0;
    virtual bool SetStat(const char* name, std::int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    // Unlocked locally; kept by StoreStats.
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool GetAchievement(const char* name, bool& achieved) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    // Writes the changed values: UserStatsStored, and UserAchievementStored for each newly kept achievement.
    // False (and nothing queued) when the values were not received or the write failed.
    virtual bool StoreStats() = 0;

    // LeaderboardFindResult.
    virtual ApiCall FindOrCreateLeaderboard(const char* name, LeaderboardSortMethod sort,
                                            LeaderboardDisplayType display) = 0;
    virtual ApiCall FindLeaderboard(const char* name) = 0;
    // LeaderboardScoreUploaded; success 0 when the write was refused.
    virtual ApiCall UploadLeaderboardScore(LeaderboardHandle leaderboard, LeaderboardUploadScoreMethod method,
                                           std::int32_t score) = 0;
    // LeaderboardScoresDownloaded. Global: ranks start to end (from 1); around the user: ranks relative to the
    // user's (none when the user has no score); friends: the user and the friends, start and end unused.
    virtual ApiCall DownloadLeaderboardEntries(LeaderboardHandle leaderboard, LeaderboardDataRequest request,
                                               std::int32_t start, std::int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(EntriesHandle entries, std::int32_t index,
                                               LeaderboardEntry& entry) = 0;
    virtual std::int32_t GetLeaderboardEntryCount(LeaderboardHandle leaderboard) = 0;

protected:
    ~UserStats() = default;
};

class Utils {
public:
    using WarningMessageHook = void (*)(std::int32_t severity, const char* text);

    virtual std::uint32_t GetAppID() = 0;
    virtual void SetWarningMessageHook(WarningMessageHook hook) = 0;

protected:
    ~Utils() = default;
};

class GameServer {
public:
    virtual void SetProduct(const char* product) = 0;
    virtual void SetModDir(const char* folder) = 0;
    virtual void SetGameDescription(const char* description) = 0;
    virtual void LogOnAnonymous() = 0;
    virtual void EnableHeartbeats(bool enabled) = 0;
    virtual SteamId GetSteamID() = 0;
    // Loopback once logged on, else 0.
    virtual std::uint32_t GetPublicIP() = 0;

protected:
    ~GameServer() = default;
};

// Opens (creating) the database and signs the user in. False, with no client, when the user id is not a valid
// individual id or the database cannot be opened; error then says why.
bool Init(const ClientSettings& settings, std::string& error);
bool Init(const ClientSettings& settings);
void Shutdown();
bool IsRunning();
// Delivers the queued callbacks and call results, after looking for invitations to this user and checking
// the database (at the first call and then once every poll interval): a database that fails raises IPCFailure
// once, one that was removed raises SteamShutdown once.
void RunCallbacks();

// Null while no client runs.
User* SteamUser();
Friends* SteamFriends();
Matchmaking* SteamMatchmaking();
UserStats* SteamUserStats();
Utils* SteamUtils();

// Needs a running client. Mode and ports are kept for the lobby's game server; nothing listens on them.
bool GameServerInit(std::uint32_t ip, std::uint16_t authenticationPort, std::uint16_t gamePort,
                    std::uint16_t queryPort, std::int32_t serverMode, const char* version);
void GameServerShutdown();
void GameServerRunCallbacks();
GameServer* SteamGameServer();

// Handlers stay registered across Init and Shutdown. Unregistering an unknown handle does nothing.
CallbackHandle RegisterCallbackHandler(std::int32_t callbackId, std::function<void(const void*)> handler);
void UnregisterCallback(CallbackHandle handle);
CallbackHandle RegisterCallResultHandler(ApiCall call, std::function<void(const void*, bool ioFailure)> handler);
void UnregisterCallResult(CallbackHandle handle);

template <class T>
CallbackHandle RegisterCallback(std::function<void(const T&)> handler)
{
    return RegisterCallbackHandler(T::CallbackId, [handler = std::move(handler)](const void* data) {
        handler(*static_cast<const T*>(data));
    });
}

template <class T>
CallbackHandle RegisterCallResult(ApiCall call, std::function<void(const T&, bool ioFailure)> handler)
{
    return RegisterCallResultHandler(call, [handler = std::move(handler)](const void* data, bool ioFailure) {
        handler(*static_cast<const T*>(data), ioFailure);
    });
}

} // namespace Kestrum::Steam
