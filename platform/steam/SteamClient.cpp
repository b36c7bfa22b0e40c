#include "platform/steam/SteamClient.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrum::Steam {

namespace {

constexpr std::uint64_t UniverseShift = 56;
constexpr std::uint64_t TypeShift = 52;
constexpr std::uint64_t InstanceShift = 32;
constexpr std::uint64_t AccountTypeIndividual = 1;
constexpr std::uint64_t AccountTypeGameServer = 3;
constexpr std::uint64_t AccountTypeAnonGameServer = 4;
constexpr std::uint64_t AccountTypeChat = 8;
constexpr std::uint64_t DesktopInstance = 1;
constexpr std::uint64_t LobbyInstanceFlag = 0x20000;
constexpr std::uint32_t LoopbackAddress = 0x7F000001;
constexpr std::size_t MaxKeptDownloads = 8;

enum InvitationKind : std::int32_t {
    GameInvitation = 0,
    LobbyInvitation = 1,
};

constexpr std::int64_t SchemaVersion = 1;

const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS users(user INTEGER PRIMARY KEY, persona TEXT NOT NULL, pid INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS lobbies(id INTEGER PRIMARY KEY AUTOINCREMENT, app INTEGER NOT NULL, owner INTEGER NOT NULL,
    type INTEGER NOT NULL, max_members INTEGER NOT NULL, server_ip INTEGER NOT NULL DEFAULT 0,
    server_port INTEGER NOT NULL DEFAULT 0, server_id INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS lobby_members(lobby INTEGER NOT NULL, user INTEGER NOT NULL, pid INTEGER NOT NULL,
    PRIMARY KEY(lobby, user));
CREATE TABLE IF NOT EXISTS lobby_data(lobby INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
    PRIMARY KEY(lobby, key));
CREATE TABLE IF NOT EXISTS invitations(id INTEGER PRIMARY KEY AUTOINCREMENT, recipient INTEGER NOT NULL,
    sender INTEGER NOT NULL, kind INTEGER NOT NULL, lobby INTEGER NOT NULL, connect TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS invitations_by_recipient ON invitations(recipient);
CREATE TABLE IF NOT EXISTS stats(app INTEGER NOT NULL, user INTEGER NOT NULL, name TEXT NOT NULL,
    is_float INTEGER NOT NULL, int_value INTEGER NOT NULL, float_value REAL NOT NULL, PRIMARY KEY(app, user, name));
CREATE TABLE IF NOT EXISTS achievements(app INTEGER NOT NULL, user INTEGER NOT NULL, name TEXT NOT NULL,
    PRIMARY KEY(app, user, name));
CREATE TABLE IF NOT EXISTS leaderboards(id INTEGER PRIMARY KEY AUTOINCREMENT, app INTEGER NOT NULL,
    name TEXT NOT NULL, sort INTEGER NOT NULL, display INTEGER NOT NULL, UNIQUE(app, name));
CREATE TABLE IF NOT EXISTS leaderboard_entries(board INTEGER NOT NULL, user INTEGER NOT NULL, score INTEGER NOT NULL,
    sort_key INTEGER NOT NULL, PRIMARY KEY(board, user));
CREATE INDEX IF NOT EXISTS leaderboard_entries_by_rank ON leaderboard_entries(board, sort_key, user);
)";

// One prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsValid() const { return m_statement != nullptr; }
    // Ends the statement's run, so that it holds no read of the database, and clears its bindings.
    void Reset()
    {
        if (!m_statement)
            return;
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    Statement& Bind(int index, std::int64_t value)
    {
        if (m_statement)
            sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Statement& BindId(int index, std::uint64_t value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, double value)
    {
        if (m_statement)
            sqlite3_bind_double(m_statement, index, value);
        return *this;
    }
    Statement& Bind(int index, const std::string& text)
    {
        if (m_statement)
            sqlite3_bind_text(m_statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::uint64_t Id(int column) const { return static_cast<std::uint64_t>(Int(column)); }
    double Real(int column) const { return sqlite3_column_double(m_statement, column); }
    std::string Text(int column) const
    {
        const unsigned char* const text = sqlite3_column_text(m_statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

bool IsProcessAlive(std::int64_t pid)
{
    if (pid <= 0)
        return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string CutToBytes(const std::string& text, std::size_t bytes)
{
    return text.size() > bytes ? text.substr(0, bytes) : text;
}

SteamId LobbyIdFromRow(std::int64_t row)
{
    return (std::uint64_t{1} << UniverseShift) | (AccountTypeChat << TypeShift) |
           (LobbyInstanceFlag << InstanceShift) | static_cast<std::uint32_t>(row);
}

bool LobbyRowFromId(SteamId lobby, std::int64_t& row)
{
    if ((lobby >> TypeShift & 0xF) != AccountTypeChat || ((lobby >> InstanceShift) & 0xFFFFF) != LobbyInstanceFlag)
        return false;
    row = static_cast<std::uint32_t>(lobby);
    return row != 0;
}

// Queued deliveries and registered handlers, process-wide so that registrations outlive the client.
struct Dispatch {
    struct Handler {
        CallbackHandle handle;
        std::int32_t callbackId;
        std::function<void(const void*)> function;
    };
    struct ResultHandler {
        CallbackHandle handle;
        ApiCall call;
        std::function<void(const void*, bool)> function;
    };
    struct Queued {
        bool isCallResult = false;
        std::int32_t callbackId = 0;
        ApiCall call = 0;
        std::shared_ptr<const void> data;
    };

    std::mutex mutex;
    std::vector<Handler> handlers;
    std::vector<ResultHandler> resultHandlers;
    std::vector<Queued> queue;
    CallbackHandle nextHandle = 1;
    ApiCall nextCall = 1;
};

Dispatch& GetDispatch()
{
    static Dispatch dispatch;
    return dispatch;
}

template <class T>
void PostCallback(const T& value)
{
    Dispatch& dispatch = GetDispatch();
    std::lock_guard<std::mutex> lock(dispatch.mutex);
    dispatch.queue.push_back({false, T::CallbackId, 0, std::make_shared<const T>(value)});
}

template <class T>
ApiCall PostCallResult(const T& value)
{
    Dispatch& dispatch = GetDispatch();
    std::lock_guard<std::mutex> lock(dispatch.mutex);
    const ApiCall call = dispatch.nextCall++;
    dispatch.queue.push_back({true, T::CallbackId, call, std::make_shared<const T>(value)});
    return call;
}

void DeliverQueued()
{
    Dispatch& dispatch = GetDispatch();
    std::vector<Dispatch::Queued> queue;
    {
        std::lock_guard<std::mutex> lock(dispatch.mutex);
        queue.swap(dispatch.queue);
    }
    for (const Dispatch::Queued& item : queue) {
        if (item.isCallResult) {
            std::function<void(const void*, bool)> function;
            {
                std::lock_guard<std::mutex> lock(dispatch.mutex);
                const auto found = std::find_if(dispatch.resultHandlers.begin(), dispatch.resultHandlers.end(),
                                                [&](const Dispatch::ResultHandler& h) { return h.call == item.call; });
                if (found == dispatch.resultHandlers.end())
                    continue;
                function = std::move(found->function);
                dispatch.resultHandlers.erase(found);
            }
            function(item.data.get(), false);
            continue;
        }
        std::vector<CallbackHandle> handles;
        {
            std::lock_guard<std::mutex> lock(dispatch.mutex);
            for (const Dispatch::Handler& handler : dispatch.handlers)
                if (handler.callbackId == item.callbackId)
                    handles.push_back(handler.handle);
        }
        // A handler may unregister itself or others; each is looked up again before it runs.
        for (const CallbackHandle handle : handles) {
            std::function<void(const void*)> function;
            {
                std::lock_guard<std::mutex> lock(dispatch.mutex);
                const auto found = std::find_if(dispatch.handlers.begin(), dispatch.handlers.end(),
                                                [&](const Dispatch::Handler& h) { return h.handle == handle; });
                if (found == dispatch.handlers.end())
                    continue;
                function = found->function;
            }
            function(item.data.get());
        }
    }
}

class Client;
Client* g_client = nullptr;

struct StatValue {
    bool isFloat = false;
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    bool dirty = false;
};

struct AchievementValue {
    bool achieved = false;
    bool dirty = false;
};

class GameServerState final : public GameServer {
public:
    void SetProduct(const char* product) override { m_product = product ? product : ""; }
    void SetModDir(const char* folder) override { m_folder = folder ? folder : ""; }
    void SetGameDescription(const char* description) override { m_description = description ? description : ""; }
    void LogOnAnonymous() override { m_loggedOn = true; }
    void EnableHeartbeats(bool enabled) override { m_heartbeats = enabled; }
    SteamId GetSteamID() override { return m_id; }
    std::uint32_t GetPublicIP() override { return m_loggedOn ? LoopbackAddress : 0; }

    SteamId m_id = 0;
    std::uint16_t m_gamePort = 0;
    std::string m_version;
    std::string m_product;
    std::string m_folder;
    std::string m_description;
    bool m_loggedOn = false;
    bool m_heartbeats = false;
};

std::unique_ptr<GameServerState> g_gameServer;

class Client final : public User, public Friends, public Matchmaking, public UserStats, public Utils {
public:
    ~Client()
    {
        m_invitationQuery.reset();
        m_invitationRemoval.reset();
        if (m_db)
            sqlite3_close(m_db);
    }

    bool Open(const ClientSettings& settings, std::string& error)
    {
        m_settings = settings;
        m_settings.personaName = CutToBytes(settings.personaName, MaxPersonaNameBytes);
        m_gameId = settings.appId & 0xFFFFFF;
        if (sqlite3_open_v2(settings.databasePath.c_str(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            return false;
        }
        sqlite3_busy_timeout(m_db, settings.busyTimeoutMilliseconds);
        if (!Execute("PRAGMA journal_mode=WAL;") || !Execute(Schema)) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
        Statement version(m_db, "PRAGMA user_version");
        const std::int64_t found = version.Step() == SQLITE_ROW ? version.Int(0) : -1;
        if (found != 0 && found != SchemaVersion) {
            error = "the database was written by another version";
            return false;
        }
        if (found == 0 && !Execute("PRAGMA user_version = 1")) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
        Statement signIn(m_db, "INSERT INTO users(user, persona, pid) VALUES(?1, ?2, ?3) "
                               "ON CONFLICT(user) DO UPDATE SET persona = excluded.persona, pid = excluded.pid");
        if (!signIn.BindId(1, m_settings.userId).Bind(2, m_settings.personaName).Bind(3, std::int64_t{getpid()}).Run()) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
        RemoveStaleLobbies();
        struct stat status = {};
        if (stat(settings.databasePath.c_str(), &status) == 0)
            m_inode = status.st_ino;
        m_pollInterval = std::chrono::milliseconds(std::max(settings.pollIntervalMilliseconds, 0));
        PrepareInvitationStatements();
        return true;
    }

    void Close()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement lobbies(m_db, "SELECT lobby FROM lobby_members WHERE user = ?1 AND pid = ?2");
        lobbies.BindId(1, m_settings.userId).Bind(2, std::int64_t{getpid()});
        std::vector<std::int64_t> rows;
        while (lobbies.Step() == SQLITE_ROW)
            rows.push_back(lobbies.Int(0));
        for (const std::int64_t row : rows)
            LeaveLobbyRow(row);
        Statement signOut(m_db, "UPDATE users SET pid = 0 WHERE user = ?1 AND pid = ?2");
        signOut.BindId(1, m_settings.userId).Bind(2, std::int64_t{getpid()}).Run();
    }

    // Looks for invitations and checks the database file when the poll interval has passed since the last look;
    // the first call after the start looks at once.
    void Poll()
    {
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (now < m_nextPoll)
            return;
        m_nextPoll = now + m_pollInterval;
        CheckDatabaseFile();
        TakeInvitations();
    }

    // User
    bool BLoggedOn() override { return true; }
    SteamId GetSteamID() override { return m_settings.userId; }

    // Friends
    std::string GetPersonaName() override { return m_settings.personaName; }
    std::int32_t GetFriendCount(std::int32_t) override { return static_cast<std::int32_t>(m_settings.friends.size()); }
    SteamId GetFriendByIndex(std::int32_t index, std::int32_t) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= m_settings.friends.size())
            return 0;
        return m_settings.friends[static_cast<std::size_t>(index)];
    }
    PersonaState GetFriendPersonaState(SteamId user) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement query(m_db, "SELECT pid FROM users WHERE user = ?1");
        query.BindId(1, user);
        return query.Step() == SQLITE_ROW && IsProcessAlive(query.Int(0)) ? PersonaState::Online : PersonaState::Offline;
    }
    std::string GetFriendPersonaName(SteamId user) override
    {
        if (user == m_settings.userId)
            return m_settings.personaName;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement query(m_db, "SELECT persona FROM users WHERE user = ?1");
        query.BindId(1, user);
        return query.Step() == SQLITE_ROW ? CutToBytes(query.Text(0), MaxPersonaNameBytes) : std::string();
    }
    void ActivateGameOverlay(const char*) override {}
    void ActivateGameOverlayToUser(const char* dialog, SteamId user) override
    {
        if (dialog && std::string_view(dialog) == "steamid")
            std::fprintf(stderr, "Steam: profile page of %llu shown\n", static_cast<unsigned long long>(user));
    }
    bool InviteUserToGame(SteamId friendId, const char* connect) override
    {
        if (!connect || std::char_traits<char>::length(connect) > MaxConnectBytes || !IsFriend(friendId))
            return false;
        return Invite(friendId, GameInvitation, 0, connect);
    }

    // Matchmaking
    ApiCall CreateLobby(LobbyType type, std::int32_t maxMembers) override
    {
        LobbyCreated created;
        created.result = ResultFail;
        if (maxMembers >= 1 && maxMembers <= static_cast<std::int32_t>(MaxLobbyMembersLimit)) {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            // Without its transaction the lobby row could stay behind a failed member row.
            if (Execute("BEGIN IMMEDIATE")) {
                Statement insert(m_db, "INSERT INTO lobbies(app, owner, type, max_members) VALUES(?1, ?2, ?3, ?4)");
                insert.Bind(1, std::int64_t{m_settings.appId}).BindId(2, m_settings.userId);
                insert.Bind(3, std::int64_t{static_cast<std::int32_t>(type)}).Bind(4, std::int64_t{maxMembers});
                if (insert.Run()) {
                    const std::int64_t row = sqlite3_last_insert_rowid(m_db);
                    Statement member(m_db, "INSERT INTO lobby_members(lobby, user, pid) VALUES(?1, ?2, ?3)");
                    member.Bind(1, row).BindId(2, m_settings.userId).Bind(3, std::int64_t{getpid()});
                    if (member.Run() && Execute("COMMIT")) {
                        created.result = ResultOK;
                        created.lobby = LobbyIdFromRow(row);
                    }
                }
                if (created.result != ResultOK)
                    Execute("ROLLBACK");
            }
        }
        return PostCallResult(created);
    }

    ApiCall JoinLobby(SteamId lobby) override
    {
        LobbyEnter entered;
        entered.lobby = lobby;
        entered.response = 2;
        std::int64_t row = 0;
        if (LobbyRowFromId(lobby, row)) {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            Statement query(m_db, "SELECT max_members, (SELECT COUNT(*) FROM lobby_members WHERE lobby = ?1), "
                                  "(SELECT COUNT(*) FROM lobby_members WHERE lobby = ?1 AND user = ?2) "
                                  "FROM lobbies WHERE id = ?1");
            query.Bind(1, row).BindId(2, m_settings.userId);
            if (query.Step() == SQLITE_ROW) {
                if (query.Int(2) != 0) {
                    entered.response = 1;
                } else if (query.Int(1) >= query.Int(0)) {
                    entered.response = 4;
                } else {
                    Statement member(m_db, "INSERT INTO lobby_members(lobby, user, pid) VALUES(?1, ?2, ?3)");
                    member.Bind(1, row).BindId(2, m_settings.userId).Bind(3, std::int64_t{getpid()});
                    entered.response = member.Run() ? 1 : 5;
                }
            }
        }
        return PostCallResult(entered);
    }

    void LeaveLobby(SteamId lobby) override
    {
        std::int64_t row = 0;
        if (!LobbyRowFromId(lobby, row))
            return;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        LeaveLobbyRow(row);
    }

    bool InviteUserToLobby(SteamId lobby, SteamId user) override
    {
        std::int64_t row = 0;
        if (!LobbyRowFromId(lobby, row) || !IsMember(row))
            return false;
        return Invite(user, LobbyInvitation, lobby, "");
    }

    ApiCall RequestLobbyList() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_lobbyList.clear();
        Statement query(m_db, "SELECT l.id, l.owner, l.type, m.pid FROM lobbies l JOIN lobby_members m "
                              "ON m.lobby = l.id AND m.user = l.owner WHERE l.app = ?1 AND l.type IN (1, 2) "
                              "ORDER BY l.id DESC");
        query.Bind(1, std::int64_t{m_settings.appId});
        while (query.Step() == SQLITE_ROW) {
            const bool friendsOnly = query.Int(2) == static_cast<std::int32_t>(LobbyType::FriendsOnly);
            if (!IsProcessAlive(query.Int(3)) || (friendsOnly && !IsFriend(query.Id(1)) && query.Id(1) != m_settings.userId))
                continue;
            m_lobbyList.push_back(LobbyIdFromRow(query.Int(0)));
        }
        return PostCallResult(LobbyMatchList{static_cast<std::uint32_t>(m_lobbyList.size())});
    }

    SteamId GetLobbyByIndex(std::int32_t index) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (index < 0 || static_cast<std::size_t>(index) >= m_lobbyList.size())
            return 0;
        return m_lobbyList[static_cast<std::size_t>(index)];
    }

    bool SetLobbyData(SteamId lobby, const char* key, const char* value) override
    {
        std::int64_t row = 0;
        if (!key || !value || !LobbyRowFromId(lobby, row))
            return false;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (GetLobbyOwner(lobby) != m_settings.userId)
            return false;
        Statement write(m_db, "INSERT INTO lobby_data(lobby, key, value) VALUES(?1, ?2, ?3) "
                              "ON CONFLICT(lobby, key) DO UPDATE SET value = excluded.value");
        return write.Bind(1, row).Bind(2, std::string(key)).Bind(3, std::string(value)).Run();
    }

    std::string GetLobbyData(SteamId lobby, const char* key) override
    {
        std::int64_t row = 0;
        if (!key || !LobbyRowFromId(lobby, row))
            return std::string();
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement query(m_db, "SELECT value FROM lobby_data WHERE lobby = ?1 AND key = ?2");
        query.Bind(1, row).Bind(2, std::string(key));
        return query.Step() == SQLITE_ROW ? query.Text(0) : std::string();
    }

    void SetLobbyGameServer(SteamId lobby, std::uint32_t ip, std::uint16_t port, SteamId server) override
    {
        std::int64_t row = 0;
        if (!LobbyRowFromId(lobby, row))
            return;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement write(m_db, "UPDATE lobbies SET server_ip = ?2, server_port = ?3, server_id = ?4 "
                              "WHERE id = ?1 AND owner = ?5");
        write.Bind(1, row).Bind(2, std::int64_t{ip}).Bind(3, std::int64_t{port}).BindId(4, server);
        if (write.BindId(5, m_settings.userId).Run() && sqlite3_changes(m_db) > 0)
            PostCallback(LobbyGameCreated{lobby, server, ip, port});
    }

    bool GetLobbyGameServer(SteamId lobby, std::uint32_t& ip, std::uint16_t& port, SteamId& server) override
    {
        std::int64_t row = 0;
        if (!LobbyRowFromId(lobby, row))
            return false;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement query(m_db, "SELECT server_ip, server_port, server_id FROM lobbies WHERE id = ?1");
        query.Bind(1, row);
        if (query.Step() != SQLITE_ROW || query.Int(1) == 0)
            return false;
        ip = static_cast<std::uint32_t>(query.Int(0));
        port = static_cast<std::uint16_t>(query.Int(1));
        server = query.Id(2);
        return true;
    }

    bool SetLobbyType(SteamId lobby, LobbyType type) override
    {
        std::int64_t row = 0;
        if (!LobbyRowFromId(lobby, row))
            return false;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement write(m_db, "UPDATE lobbies SET type = ?2 WHERE id = ?1 AND owner = ?3");
        return write.Bind(1, row).Bind(2, std::int64_t{static_cast<std::int32_t>(type)}).BindId(3, m_settings.userId).Run() &&
               sqlite3_changes(m_db) > 0;
    }

    SteamId GetLobbyOwner(SteamId lobby) override
    {
        std::int64_t row = 0;
        if (!LobbyRowFromId(lobby, row))
            return 0;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement query(m_db, "SELECT owner FROM lobbies WHERE id = ?1");
        query.Bind(1, row);
        return query.Step() == SQLITE_ROW ? query.Id(0) : 0;
    }

    std::int32_t GetNumLobbyMembers(SteamId lobby) override
    {
        std::int64_t row = 0;
        if (!LobbyRowFromId(lobby, row))
            return 0;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement query(m_db, "SELECT COUNT(*) FROM lobby_members WHERE lobby = ?1");
        query.Bind(1, row);
        return query.Step() == SQLITE_ROW ? static_cast<std::int32_t>(query.Int(0)) : 0;
    }

    // UserStats
    bool RequestCurrentStats() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        std::map<std::string, StatValue> stats;
        std::map<std::string, AchievementValue> achievements;
        Statement readStats(m_db, "SELECT name, is_float, int_value, float_value FROM stats WHERE app = ?1 AND user = ?2");
        readStats.Bind(1, std::int64_t{m_settings.appId}).BindId(2, m_settings.userId);
        int step = SQLITE_ROW;
        while ((step = readStats.Step()) == SQLITE_ROW) {
            StatValue& value = stats[readStats.Text(0)];
            value.isFloat = readStats.Int(1) != 0;
            value.intValue = static_cast<std::int32_t>(readStats.Int(2));
            value.floatValue = static_cast<float>(readStats.Real(3));
        }
        if (step != SQLITE_DONE)
            return false;
        Statement readAchievements(m_db, "SELECT name FROM achievements WHERE app = ?1 AND user = ?2");
        readAchievements.Bind(1, std::int64_t{m_settings.appId}).BindId(2, m_settings.userId);
        while ((step = readAchievements.Step()) == SQLITE_ROW)
            achievements[readAchievements.Text(0)].achieved = true;
        if (step != SQLITE_DONE)
            return false;
        // Values changed here and not stored yet win over the stored ones.
        for (const auto& [name, value] : m_stats)
            if (value.dirty)
                stats[name] = value;
        for (const auto& [name, value] : m_achievements)
            if (value.dirty)
                achievements[name] = value;
        m_stats.swap(stats);
        m_achievements.swap(achievements);
        m_statsReceived = true;
        PostCallback(UserStatsReceived{m_gameId, ResultOK, m_settings.userId});
        return true;
    }

    bool GetStat(const char* name, std::int32_t& value) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto found = name && m_statsReceived ? m_stats.find(name) : m_stats.end();
        if (found == m_stats.end() || found->second.isFloat)
            return false;
        value = found->second.intValue;
        return true;
    }

    bool GetStat(const char* name, float& value) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto found = name && m_statsReceived ? m_stats.find(name) : m_stats.end();
        if (found == m_stats.end() || !found->second.isFloat)
            return false;
        value = found->second.floatValue;
        return true;
    }

    bool SetStat(const char* name, std::int32_t value) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!name || !m_statsReceived)
            return false;
        StatValue& stat = m_stats[name];
        stat = {false, value, 0.0f, true};
        return true;
    }

    bool SetStat(const char* name, float value) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!name || !m_statsReceived)
            return false;
        StatValue& stat = m_stats[name];
        stat = {true, 0, value, true};
        return true;
    }

    bool SetAchievement(const char* name) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!name || !*name || !m_statsReceived)
            return false;
        m_achievements[name] = {true, true};
        return true;
    }

    bool GetAchievement(const char* name, bool& achieved) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!name || !m_statsReceived)
            return false;
        const auto found = m_achievements.find(name);
        achieved = found != m_achievements.end() && found->second.achieved;
        return true;
    }

    bool ClearAchievement(const char* name) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!name || !m_statsReceived)
            return false;
        m_achievements[name] = {false, true};
        return true;
    }

    bool StoreStats() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_statsReceived || !Execute("BEGIN IMMEDIATE"))
            return false;
        bool written = true;
        std::vector<std::string> stored;
        for (const auto& [name, value] : m_stats) {
            if (!value.dirty)
                continue;
            Statement write(m_db, "INSERT INTO stats(app, user, name, is_float, int_value, float_value) "
                                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(app, user, name) DO UPDATE SET "
                                  "is_float = excluded.is_float, int_value = excluded.int_value, "
                                  "float_value = excluded.float_value");
            write.Bind(1, std::int64_t{m_settings.appId}).BindId(2, m_settings.userId).Bind(3, name);
            write.Bind(4, std::int64_t{value.isFloat}).Bind(5, std::int64_t{value.intValue});
            written = write.Bind(6, static_cast<double>(value.floatValue)).Run() && written;
        }
        for (const auto& [name, value] : m_achievements) {
            if (!value.dirty)
                continue;
            Statement write(m_db, value.achieved ? "INSERT OR IGNORE INTO achievements(app, user, name) VALUES(?1, ?2, ?3)"
                                                 : "DELETE FROM achievements WHERE app = ?1 AND user = ?2 AND name = ?3");
            written = write.Bind(1, std::int64_t{m_settings.appId}).BindId(2, m_settings.userId).Bind(3, name).Run() &&
                      written;
            if (value.achieved)
                stored.push_back(name);
        }
        if (!written || !Execute("COMMIT")) {
            Execute("ROLLBACK");
            return false;
        }
        for (auto& [name, value] : m_stats)
            value.dirty = false;
        for (auto& [name, value] : m_achievements)
            value.dirty = false;
        PostCallback(UserStatsStored{m_gameId, ResultOK});
        for (const std::string& name : stored)
            PostCallback(UserAchievementStored{m_gameId, name});
        return true;
    }

    ApiCall FindOrCreateLeaderboard(const char* name, LeaderboardSortMethod sort, LeaderboardDisplayType display) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (name && *name) {
            Statement create(m_db, "INSERT OR IGNORE INTO leaderboards(app, name, sort, display) VALUES(?1, ?2, ?3, ?4)");
            create.Bind(1, std::int64_t{m_settings.appId}).Bind(2, std::string(name));
            create.Bind(3, std::int64_t{static_cast<std::int32_t>(sort)}).Bind(4, std::int64_t{static_cast<std::int32_t>(display)});
            create.Run();
        }
        return FindLeaderboard(name);
    }

    ApiCall FindLeaderboard(const char* name) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        LeaderboardFindResult result;
        if (name && *name) {
            Statement query(m_db, "SELECT id FROM leaderboards WHERE app = ?1 AND name = ?2");
            query.Bind(1, std::int64_t{m_settings.appId}).Bind(2, std::string(name));
            if (query.Step() == SQLITE_ROW) {
                result.leaderboard = query.Id(0);
                result.found = 1;
            }
        }
        return PostCallResult(result);
    }

    ApiCall UploadLeaderboardScore(LeaderboardHandle leaderboard, LeaderboardUploadScoreMethod method,
                                   std::int32_t score) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        LeaderboardScoreUploaded result;
        result.leaderboard = leaderboard;
        result.score = score;
        bool descending = true;
        if (!ReadSort(leaderboard, descending) || !Execute("BEGIN IMMEDIATE"))
            return PostCallResult(result);
        std::int32_t previous = 0;
        const bool hadScore = ReadScore(leaderboard, m_settings.userId, previous);
        result.globalRankPrevious = hadScore ? RankOf(leaderboard, descending, previous, m_settings.userId) : 0;
        const bool better = !hadScore || (descending ? score > previous : score < previous);
        bool written = true;
        if (method == LeaderboardUploadScoreMethod::ForceUpdate || better) {
            Statement write(m_db, "INSERT INTO leaderboard_entries(board, user, score, sort_key) VALUES(?1, ?2, ?3, ?4) "
                                  "ON CONFLICT(board, user) DO UPDATE SET score = excluded.score, "
                                  "sort_key = excluded.sort_key");
            write.BindId(1, leaderboard).BindId(2, m_settings.userId).Bind(3, std::int64_t{score});
            written = write.Bind(4, SortKey(descending, score)).Run();
            result.scoreChanged = written && (!hadScore || previous != score) ? 1 : 0;
        }
        if (!written || !Execute("COMMIT")) {
            Execute("ROLLBACK");
            result.scoreChanged = 0;
            return PostCallResult(result);
        }
        std::int32_t current = score;
        ReadScore(leaderboard, m_settings.userId, current);
        result.globalRankNew = RankOf(leaderboard, descending, current, m_settings.userId);
        result.success = 1;
        return PostCallResult(result);
    }

    ApiCall DownloadLeaderboardEntries(LeaderboardHandle leaderboard, LeaderboardDataRequest request, std::int32_t start,
                                       std::int32_t end) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        LeaderboardScoresDownloaded result;
        result.leaderboard = leaderboard;
        std::vector<LeaderboardEntry> entries;
        bool descending = true;
        if (ReadSort(leaderboard, descending)) {
            if (request == LeaderboardDataRequest::Friends) {
                ReadFriendEntries(leaderboard, descending, entries);
            } else {
                std::int32_t score = 0;
                if (request == LeaderboardDataRequest::Global) {
                    const std::int64_t first = std::max<std::int64_t>(start, 1);
                    if (end >= first)
                        ReadRankRange(leaderboard, first, end, entries);
                } else if (ReadScore(leaderboard, m_settings.userId, score)) {
                    const std::int64_t rank = RankOf(leaderboard, descending, score, m_settings.userId);
                    const std::int64_t first = std::max<std::int64_t>(rank + start, 1);
                    const std::int64_t last = rank + end;
                    if (first <= rank && rank <= last)
                        ReadAroundUser(leaderboard, descending, score, rank, first, last, entries);
                    else if (first <= last)
                        ReadRankRange(leaderboard, first, last, entries);
                }
            }
        }
        result.entries = ++m_lastEntries;
        result.count = static_cast<std::int32_t>(entries.size());
        m_downloads[result.entries] = std::move(entries);
        while (m_downloads.size() > MaxKeptDownloads)
            m_downloads.erase(m_downloads.begin());
        return PostCallResult(result);
    }

    bool GetDownloadedLeaderboardEntry(EntriesHandle entries, std::int32_t index, LeaderboardEntry& entry) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto found = m_downloads.find(entries);
        if (found == m_downloads.end() || index < 0 || static_cast<std::size_t>(index) >= found->second.size())
            return false;
        entry = found->second[static_cast<std::size_t>(index)];
        return true;
    }

    std::int32_t GetLeaderboardEntryCount(LeaderboardHandle leaderboard) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement query(m_db, "SELECT COUNT(*) FROM leaderboard_entries WHERE board = ?1");
        query.BindId(1, leaderboard);
        return query.Step() == SQLITE_ROW ? static_cast<std::int32_t>(query.Int(0)) : 0;
    }

    // Utils
    std::uint32_t GetAppID() override { return m_settings.appId; }
    void SetWarningMessageHook(WarningMessageHook hook) override { m_warningHook = hook; }

private:
    bool Execute(const char* sql)
    {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    void PrepareInvitationStatements()
    {
        m_invitationQuery = std::make_unique<Statement>(
            m_db, "SELECT id, sender, kind, lobby, connect FROM invitations WHERE recipient = ?1 ORDER BY id");
        m_invitationRemoval =
            std::make_unique<Statement>(m_db, "DELETE FROM invitations WHERE recipient = ?1 AND id <= ?2");
    }

    void CheckDatabaseFile()
    {
        if (m_shutdownRaised || m_inode == 0)
            return;
        struct stat status = {};
        if (stat(m_settings.databasePath.c_str(), &status) != 0 || status.st_ino != m_inode) {
            m_shutdownRaised = true;
            PostCallback(SteamShutdown{});
        }
    }

    // Posts the invitations to this user in the order they were sent, then removes them.
    void TakeInvitations()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_invitationQuery->IsValid() || !m_invitationRemoval->IsValid())
            PrepareInvitationStatements();
        Statement& invitations = *m_invitationQuery;
        invitations.BindId(1, m_settings.userId);
        std::int64_t last = 0;
        int step = SQLITE_ROW;
        while ((step = invitations.Step()) == SQLITE_ROW) {
            last = invitations.Int(0);
            if (invitations.Int(2) == LobbyInvitation) {
                PostCallback(GameLobbyJoinRequested{invitations.Id(3), invitations.Id(1)});
            } else {
                GameRichPresenceJoinRequested request;
                request.friendId = invitations.Id(1);
                request.connect = CutToBytes(invitations.Text(4), MaxConnectBytes);
                PostCallback(request);
            }
        }
        invitations.Reset();
        if (step != SQLITE_DONE && step != SQLITE_BUSY && step != SQLITE_LOCKED) {
            RaiseIPCFailure();
            return;
        }
        if (last != 0) {
            m_invitationRemoval->BindId(1, m_settings.userId).Bind(2, last).Run();
            m_invitationRemoval->Reset();
        }
    }

    void RaiseIPCFailure()
    {
        if (m_ipcFailureRaised)
            return;
        m_ipcFailureRaised = true;
        PostCallback(IPCFailure{});
    }

    bool IsFriend(SteamId user) const
    {
        return std::find(m_settings.friends.begin(), m_settings.friends.end(), user) != m_settings.friends.end();
    }

    bool IsMember(std::int64_t row)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement query(m_db, "SELECT 1 FROM lobby_members WHERE lobby = ?1 AND user = ?2");
        query.Bind(1, row).BindId(2, m_settings.userId);
        return query.Step() == SQLITE_ROW;
    }

    bool Invite(SteamId recipient, InvitationKind kind, SteamId lobby, const char* connect)
    {
        if (!IsValidSteamId(recipient) || recipient == m_settings.userId)
            return false;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Statement write(m_db, "INSERT INTO invitations(recipient, sender, kind, lobby, connect) VALUES(?1, ?2, ?3, ?4, ?5)");
        write.BindId(1, recipient).BindId(2, m_settings.userId).Bind(3, std::int64_t{kind}).BindId(4, lobby);
        return write.Bind(5, std::string(connect)).Run();
    }

    void LeaveLobbyRow(std::int64_t row)
    {
        // Another game signed in as the same user keeps its own membership.
        Statement leave(m_db, "DELETE FROM lobby_members WHERE lobby = ?1 AND user = ?2 AND pid = ?3");
        leave.Bind(1, row).BindId(2, m_settings.userId).Bind(3, std::int64_t{getpid()}).Run();
        // The next member owns the lobby; a lobby without members goes.
        Statement owner(m_db, "UPDATE lobbies SET owner = (SELECT user FROM lobby_members WHERE lobby = ?1 "
                              "ORDER BY rowid LIMIT 1) WHERE id = ?1 AND owner = ?2 AND "
                              "EXISTS(SELECT 1 FROM lobby_members WHERE lobby = ?1)");
        owner.Bind(1, row).BindId(2, m_settings.userId).Run();
        Statement empty(m_db, "DELETE FROM lobbies WHERE id = ?1 AND NOT EXISTS(SELECT 1 FROM lobby_members WHERE lobby = ?1)");
        empty.Bind(1, row).Run();
        Statement data(m_db, "DELETE FROM lobby_data WHERE lobby = ?1 AND NOT EXISTS(SELECT 1 FROM lobbies WHERE id = ?1)");
        data.Bind(1, row).Run();
    }

    // Members whose game ended without leaving are dropped, with the lobbies left empty; users whose game ended
    // are offline.
    void RemoveStaleLobbies()
    {
        std::vector<std::int64_t> gone;
        Statement pids(m_db, "SELECT DISTINCT pid FROM lobby_members UNION SELECT DISTINCT pid FROM users WHERE pid != 0");
        while (pids.Step() == SQLITE_ROW)
            if (!IsProcessAlive(pids.Int(0)))
                gone.push_back(pids.Int(0));
        for (const std::int64_t pid : gone) {
            Statement leave(m_db, "DELETE FROM lobby_members WHERE pid = ?1");
            leave.Bind(1, pid).Run();
            Statement signOut(m_db, "UPDATE users SET pid = 0 WHERE pid = ?1");
            signOut.Bind(1, pid).Run();
        }
        Execute("DELETE FROM lobbies WHERE NOT EXISTS(SELECT 1 FROM lobby_members WHERE lobby = lobbies.id);"
                "DELETE FROM lobby_data WHERE NOT EXISTS(SELECT 1 FROM lobbies WHERE id = lobby_data.lobby);");
    }

    bool ReadSort(LeaderboardHandle leaderboard, bool& descending)
    {
        Statement query(m_db, "SELECT sort FROM leaderboards WHERE id = ?1 AND app = ?2");
        query.BindId(1, leaderboard).Bind(2, std::int64_t{m_settings.appId});
        if (query.Step() != SQLITE_ROW)
            return false;
        descending = query.Int(0) != static_cast<std::int32_t>(LeaderboardSortMethod::Ascending);
        return true;
    }

    bool ReadScore(LeaderboardHandle leaderboard, SteamId user, std::int32_t& score)
    {
        Statement query(m_db, "SELECT score FROM leaderboard_entries WHERE board = ?1 AND user = ?2");
        query.BindId(1, leaderboard).BindId(2, user);
        if (query.Step() != SQLITE_ROW)
            return false;
        score = static_cast<std::int32_t>(query.Int(0));
        return true;
    }

    // Rows are ranked by their sort key (the score, negated on boards sorted best-first), ties by user id.
    static std::int64_t SortKey(bool descending, std::int32_t score)
    {
        return descending ? -std::int64_t{score} : std::int64_t{score};
    }

    std::int32_t RankOf(LeaderboardHandle leaderboard, bool descending, std::int32_t score, SteamId user)
    {
        Statement query(m_db, "SELECT COUNT(*) FROM leaderboard_entries WHERE board = ?1 AND (sort_key, user) < (?2, ?3)");
        query.BindId(1, leaderboard).Bind(2, SortKey(descending, score)).BindId(3, user);
        return query.Step() == SQLITE_ROW ? static_cast<std::int32_t>(query.Int(0) + 1) : 0;
    }

    static void ReadEntries(Statement& query, std::vector<LeaderboardEntry>& entries)
    {
        while (query.Step() == SQLITE_ROW) {
            LeaderboardEntry entry;
            entry.user = query.Id(0);
            entry.score = static_cast<std::int32_t>(query.Int(1));
            entries.push_back(entry);
        }
    }

    static void NumberFrom(std::int64_t rank, std::vector<LeaderboardEntry>& entries)
    {
        for (LeaderboardEntry& entry : entries)
            entry.globalRank = static_cast<std::int32_t>(rank++);
    }

    void ReadRankRange(LeaderboardHandle leaderboard, std::int64_t first, std::int64_t last,
                       std::vector<LeaderboardEntry>& entries)
    {
        Statement query(m_db, "SELECT user, score FROM leaderboard_entries WHERE board = ?1 "
                              "ORDER BY sort_key, user LIMIT ?2 OFFSET ?3");
        query.BindId(1, leaderboard).Bind(2, last - first + 1).Bind(3, first - 1);
        ReadEntries(query, entries);
        NumberFrom(first, entries);
    }

    // The rows ranked first to last, walked outwards from the user's row at rank.
    void ReadAroundUser(LeaderboardHandle leaderboard, bool descending, std::int32_t score, std::int64_t rank,
                        std::int64_t first, std::int64_t last, std::vector<LeaderboardEntry>& entries)
    {
        const std::int64_t key = SortKey(descending, score);
        Statement above(m_db, "SELECT user, score FROM leaderboard_entries WHERE board = ?1 AND (sort_key, user) < (?2, ?3) "
                              "ORDER BY sort_key DESC, user DESC LIMIT ?4");
        above.BindId(1, leaderboard).Bind(2, key).BindId(3, m_settings.userId).Bind(4, rank - first);
        ReadEntries(above, entries);
        std::reverse(entries.begin(), entries.end());
        Statement below(m_db, "SELECT user, score FROM leaderboard_entries WHERE board = ?1 AND (sort_key, user) >= (?2, ?3) "
                              "ORDER BY sort_key, user LIMIT ?4");
        below.BindId(1, leaderboard).Bind(2, key).BindId(3, m_settings.userId).Bind(4, last - rank + 1);
        ReadEntries(below, entries);
        NumberFrom(first, entries);
    }

    void ReadFriendEntries(LeaderboardHandle leaderboard, bool descending, std::vector<LeaderboardEntry>& entries)
    {
        std::vector<SteamId> users = m_settings.friends;
        users.push_back(m_settings.userId);
        for (const SteamId user : users) {
            LeaderboardEntry entry;
            if (!ReadScore(leaderboard, user, entry.score))
                continue;
            entry.user = user;
            entry.globalRank = RankOf(leaderboard, descending, entry.score, user);
            entries.push_back(entry);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.globalRank < b.globalRank; });
    }

    ClientSettings m_settings;
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::uint64_t m_gameId = 0;
    ino_t m_inode = 0;
    std::chrono::steady_clock::duration m_pollInterval{};
    std::chrono::steady_clock::time_point m_nextPoll{};
    // Prepared once; reset after every use.
    std::unique_ptr<Statement> m_invitationQuery;
    std::unique_ptr<Statement> m_invitationRemoval;
    bool m_ipcFailureRaised = false;
    bool m_shutdownRaised = false;
    bool m_statsReceived = false;
    std::map<std::string, StatValue> m_stats;
    std::map<std::string, AchievementValue> m_achievements;
    std::vector<SteamId> m_lobbyList;
    std::map<EntriesHandle, std::vector<LeaderboardEntry>> m_downloads;
    EntriesHandle m_lastEntries = 0;
    WarningMessageHook m_warningHook = nullptr;
};

} // namespace

SteamId MakeUserId(const std::uint32_t accountId)
{
    return (std::uint64_t{1} << UniverseShift) | (AccountTypeIndividual << TypeShift) |
           (DesktopInstance << InstanceShift) | accountId;
}

bool IsValidSteamId(const SteamId id)
{
    const std::uint64_t universe = id >> UniverseShift;
    const std::uint64_t type = (id >> TypeShift) & 0xF;
    const std::uint64_t instance = (id >> InstanceShift) & 0xFFFFF;
    const std::uint32_t account = static_cast<std::uint32_t>(id);
    if (universe < 1 || universe > 5 || type < 1 || type > 10)
        return false;
    switch (type) {
    case AccountTypeIndividual:
        return account != 0 && instance <= 4;
    case AccountTypeGameServer:
        return account != 0;
    case AccountTypeAnonGameServer:
        return account != 0 || instance != 0;
    case AccountTypeChat:
        return account != 0;
    default:
        return account != 0;
    }
}

bool Init(const ClientSettings& settings, std::string& error)
{
    if (g_client) {
        error = "the client is running already";
        return false;
    }
    if ((settings.userId >> TypeShift & 0xF) != AccountTypeIndividual || !IsValidSteamId(settings.userId)) {
        error = "no valid user id";
        return false;
    }
    auto client = std::make_unique<Client>();
    if (!client->Open(settings, error))
        return false;
    g_client = client.release();
    return true;
}

bool Init(const ClientSettings& settings)
{
    std::string error;
    return Init(settings, error);
}

void Shutdown()
{
    GameServerShutdown();
    if (!g_client)
        return;
    g_client->Close();
    delete g_client;
    g_client = nullptr;
    Dispatch& dispatch = GetDispatch();
    std::lock_guard<std::mutex> lock(dispatch.mutex);
    dispatch.queue.clear();
}

bool IsRunning()
{
    return g_client != nullptr;
}

void RunCallbacks()
{
    if (!g_client)
        return;
    g_client->Poll();
    DeliverQueued();
}

User* SteamUser()
{
    return g_client;
}

Friends* SteamFriends()
{
    return g_client;
}

Matchmaking* SteamMatchmaking()
{
    return g_client;
}

UserStats* SteamUserStats()
{
    return g_client;
}

Utils* SteamUtils()
{
    return g_client;
}

bool GameServerInit(std::uint32_t, std::uint16_t, const std::uint16_t gamePort, std::uint16_t, std::int32_t,
                    const char* const version)
{
    if (!g_client || g_gameServer)
        return false;
    g_gameServer = std::make_unique<GameServerState>();
    const std::uint32_t account = static_cast<std::uint32_t>(getpid()) << 16 | gamePort;
    g_gameServer->m_id = (std::uint64_t{1} << UniverseShift) | (AccountTypeAnonGameServer << TypeShift) |
                         (account != 0 ? account : 1);
    g_gameServer->m_gamePort = gamePort;
    g_gameServer->m_version = version ? version : "";
    return true;
}

void GameServerShutdown()
{
    g_gameServer.reset();
}

void GameServerRunCallbacks()
{
}

GameServer* SteamGameServer()
{
    return g_gameServer.get();
}

CallbackHandle RegisterCallbackHandler(const std::int32_t callbackId, std::function<void(const void*)> handler)
{
    Dispatch& dispatch = GetDispatch();
    std::lock_guard<std::mutex> lock(dispatch.mutex);
    const CallbackHandle handle = dispatch.nextHandle++;
    dispatch.handlers.push_back({handle, callbackId, std::move(handler)});
    return handle;
}

void UnregisterCallback(const CallbackHandle handle)
{
    Dispatch& dispatch = GetDispatch();
    std::lock_guard<std::mutex> lock(dispatch.mutex);
    std::erase_if(dispatch.handlers, [&](const Dispatch::Handler& h) { return h.handle == handle; });
}

CallbackHandle RegisterCallResultHandler(const ApiCall call, std::function<void(const void*, bool)> handler)
{
    Dispatch& dispatch = GetDispatch();
    std::lock_guard<std::mutex> lock(dispatch.mutex);
    const CallbackHandle handle = dispatch.nextHandle++;
    dispatch.resultHandlers.push_back({handle, call, std::move(handler)});
    return handle;
}

void UnregisterCallResult(const CallbackHandle handle)
{
    Dispatch& dispatch = GetDispatch();
    std::lock_guard<std::mutex> lock(dispatch.mutex);
    std::erase_if(dispatch.resultHandlers, [&](const Dispatch::ResultHandler& h) { return h.handle == handle; });
}

} // namespace Kestrum::Steam
