// The lobby's display: player rows, party label, buttons, the friends list and the description.
#include "core/loc/LocManager.h"
#include "engine/ProfilesInterface.h"
#include "engine/SessionInterface.h"
#include "game/hud/HUDMovie.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/services/GUIFormatKeys.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIScreen_Lobby.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// When the platform's friends were last asked to refresh, for every lobby of the process; -1 before the first.
double g_friendRefreshTime = -1.0;

// A changed online flag alone makes two records differ, which is enough for the whole lobby list
// to be built again.
bool SameFriend(const FriendRecord& a, const FriendRecord& b)
{
    return a.playerId == b.playerId && a.isOnline == b.isOnline && a.name == b.name;
}

// Compares position by position, so the same friends in another order count as a change. The size
// check also keeps b[i] in range.
bool SameFriends(const Vector<FriendRecord>& a, const Vector<FriendRecord>& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (std::uint32_t i = 0; i < a.GetSize(); ++i)
        if (!SameFriend(a[i], b[i]))
            return false;
    return true;
}

void SetLobbyText(const FlashValue& field, const String& text)
{
    HUDMovie::SetText(field, std::string_view(text.CStr(), text.GetSize()));
}

void SetLabel(const FlashValue& component, const String& text)
{
    component.SetMember("label", FlashValue::MakeString(std::string_view(text.CStr(), text.GetSize())));
}

void SetDisabled(const FlashValue& component, const bool disabled)
{
    component.SetMember("disabled", FlashValue::MakeBool(disabled));
}

// A missing member or one of another type reads as false, so a component that never set the flag
// is treated as not having it.
bool IsTrue(const FlashValue& component, const char* member)
{
    FlashValue value;
    return component.GetMember(member, &value) && value.IsBool() && value.GetBool();
}

// Whole seconds left, rounded up.
std::int32_t CeilSeconds(const double seconds)
{
    // The clamp keeps a countdown that has passed at 0. For example 3.2 seconds left shows 4, and
    // the text reaches 0 only when no time remains.
    return static_cast<std::int32_t>(std::ceil(std::max(seconds, 0.0)));
}

} // namespace

// BuildLobbyFriendsList drops only neighbouring duplicates and so depends on this order. Take
// "Bob" with id 1, "bob" with id 2 and "Bob" with id 3: folded they are equal, and going straight
// to the ids would leave "bob" between the two others. The byte step puts both "Bob" entries
// first.
bool LobbyFriend::operator<(const LobbyFriend& other) const
{
    const std::int32_t folded = name.CompareASCIICaseInsensitive(other.name);
    if (folded != 0)
        return folded < 0;
    const std::int32_t exact = std::strcmp(name.CStr(), other.name.CStr());
    if (exact != 0)
        return exact < 0;
    return platformUserId < other.platformUserId;
}

void BuildLobbyFriendsList(const Vector<FriendRecord>& fetched, const LobbyPlayerKey* players,
                           const std::uint32_t playerCount, Vector<LobbyFriend>& out)
{
    out.Clear();
    // The cap comes before the players are removed and is not topped up: of 120 fetched friends
    // 100 are taken, and with two of them in the lobby 98 remain, before equal names are merged.
    const std::uint32_t count = std::min(fetched.GetSize(), MaxLobbyFriends);
    out.Reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        LobbyFriend entry;
        entry.platformUserId = fetched[i].playerId;
        entry.name = fetched[i].name;
        entry.online = fetched[i].isOnline;
        out.PushBack(entry);
    }
    // Each player already in the lobby takes one entry off the list.
    for (std::uint32_t p = 0; p < playerCount; ++p) {
        const LobbyPlayerKey& player = players[p];
        for (LobbyFriend* entry = out.begin(); entry != out.end(); ++entry) {
            // A player with a platform id is matched by that id alone, so a friend who merely has
            // the same name stays listed. The name decides only when the id is 0.
            const bool same = player.platformUserId != 0 ? entry->platformUserId == player.platformUserId
                                                         : entry->name == player.name;
            if (same) {
                out.Erase(entry);
                // Erasing moves the entries behind this one, so the loop must not go on with the
                // old end or pointer. It also means that a player known only by name removes just
                // the first friend of that name.
                break;
            }
        }
    }
    std::sort(out.begin(), out.end());
    // Compacts in place: kept is the last entry to stay, and each new name is copied right behind
    // it. A, A, B becomes A, B and the tail is erased. Of equal names the lowest id survives, as
    // the sort put it first. The size check is needed because begin() + 1 would lie past the end
    // of an empty list.
    if (out.GetSize() > 1) {
        LobbyFriend* kept = out.begin();
        for (LobbyFriend* entry = out.begin() + 1; entry != out.end(); ++entry)
            if (!(entry->name == kept->name))
                *++kept = *entry;
        out.Erase(kept + 1, out.end());
    }
}

void GUIScreen_Lobby::Refresh()
{
    const SessionInterface* const session = LobbyPlatform::Get().GetSession();
    std::uint32_t top = 0;
    std::uint32_t bottom = PlayerRowCount;
    // Players fill the rows from the top and empty places from the bottom, so no gap shows between
    // players. Slots A, empty, B, empty give A row 0, the first empty place row 3, B row 1 and the
    // last one row 2. Each place uses up one row, so there must not be more slots than
    // PlayerRowCount.
    for (std::int32_t place = 0; place < SessionInterface::PlayerSlotCount; ++place) {
        const SessionPlayerHandle player = session ? session->GetPlayerInSlot(place) : SessionPlayerHandle();
        const std::uint32_t row = player.IsValid() ? top++ : --bottom;
        m_rowPlayers[row] = player;
        UpdatePlayerSlot(player, row);
    }
    const FlashValue root = GetFlash().GetRoot();
    root.Invoke("setImageSubstitutions", nullptr, nullptr, 0);
    if (HUDMovie::Has(root, "lobby_party_label")) {
        const std::int32_t players = session ? session->CountOccupiedPlayerSlots() : 0;
        // The label counts the players beyond the first, out of 3: three players give 2. The lower
        // bound of 1 keeps an empty or absent session at 0 instead of -1.
        SetLobbyText(HUDMovie::Child(root, "lobby_party_label"),
                     FormatGUIText(HString("lobby_party_label"), std::max(players, 1) - 1, 3));
    }
    // Comes before the buttons and friends because both read m_state: a state change made here
    // reaches them in the same refresh. The rows above were still drawn with the earlier state.
    CheckQuickmatchProgress();
    UpdateButtonStates();
    if (m_state == LobbyState::Idle)
        RefreshFriendsList();
}

void GUIScreen_Lobby::UpdatePlayerSlot(const SessionPlayerHandle& player, const std::uint32_t row)
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    const FlashValue slot = Row("player%u", row);
    const FlashValue icon = HUDMovie::Child(slot, "icon");
    const FlashValue level = HUDMovie::Child(slot, "player_level");
    const FlashValue kick = HUDMovie::Child(slot, "kick_button");
    if (player.IsValid()) {
        SetLabel(slot, player.GetName());
        SetDisabled(slot, false);
        const String colour = platform.GetPlayerColor(static_cast<std::int32_t>(row));
        HUDMovie::Play(icon, std::string_view(colour.CStr(), colour.GetSize()));
        const std::int32_t playerLevel = platform.GetPlayerLevel(player);
        if (playerLevel >= 0) {
            // Sixteen bytes hold any 32-bit level: the longest, -2147483648, takes 11 characters
            // and the terminator.
            char text[16];
            std::snprintf(text, sizeof(text), "%d", playerLevel);
            HUDMovie::SetText(HUDMovie::Child(level, "value"), text);
            HUDMovie::SetAlpha(level, 100.0);
        }
    } else {
        HUDMovie::StopAt(icon, "empty");
        HUDMovie::SetAlpha(kick, 0.0);
        HUDMovie::SetAlpha(level, 0.0);
        if (m_state == LobbyState::Searching) {
            // One to four dots, one more each second.
            const auto whole = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::ceil(platform.GetTime())));
            // At 6.3 seconds whole is 7, and 7 % 4 + 1 gives four dots; a second later it is 8 and
            // the label starts over with one.
            String label = Localize(HString("lobby_looking_for_player"));
            for (std::uint32_t dot = 0; dot < whole % 4 + 1; ++dot)
                label += ".";
            SetLabel(slot, label);
        } else {
            SetLabel(slot, String(" "));
        }
        SetDisabled(slot, true);
    }
    // Runs for filled and empty rows alike and only ever hides. Showing the button is left to
    // UpdateKickButton, so a row that loses the focus has its button hidden at the next refresh.
    if (!IsTrue(slot, "focused"))
        HUDMovie::SetAlpha(kick, 0.0);
    // The level becomes a whole alpha from 0 to 100, so 0.456 gives 45. The finite check is needed
    // because clamping does not remove a NaN; NaN and infinity both show as silent.
    const float voice = player.IsValid() ? player.GetVoiceLevel() : 0.0f;
    HUDMovie::SetAlpha(HUDMovie::Child(slot, "speaker"),
                       std::isfinite(voice) ? std::floor(std::clamp(voice, 0.0f, 1.0f) * 100.0f) : 0.0);
}

void GUIScreen_Lobby::UpdateButtonStates()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    const bool friendsAvailable = !IsOnlinePlayUnavailable() && AnyLocalUserOnline() && m_state == LobbyState::Idle;
    HUDMovie::SetVisible(At("friends_disabled"), !friendsAvailable);
    // Only a client that is connected to a host loses these buttons. A machine without connections
    // keeps them even when it is not the server.
    const bool clientConnected = !platform.IsServer() && platform.GetConnectionCount() > 0;
    for (const char* const button :
         {"$lobby_start_game", "$lobby_mode_open", "$lobby_mode_invite", "$lobby_quick_match"})
        SetDisabled(At(button), clientConnected);
}

void GUIScreen_Lobby::RefreshFriendsList()
{
    // Returns before anything is fetched or drawn, so m_friends and the rows stay as they were.
    if (!HasSocialPrivilege())
        return;
    const LobbyPlatform& platform = LobbyPlatform::Get();
    ProfilesInterface* const profiles = platform.GetProfiles();
    const SessionInterface* const session = platform.GetSession();
    if (!profiles)
        return;
    Vector<std::uint32_t> devices;
    for (std::uint32_t device = 0; device < SessionInterface::LocalUserCount; ++device)
        if (IsLocalUserInSession(device))
            devices.PushBack(device);
    const double now = platform.GetTime();
    // A clock that went back (a new engine) counts as due.
    if (now >= g_friendRefreshTime || now < g_friendRefreshTime - FriendRefreshInterval) {
        // The time of the next request is shared by the process, so reopening the lobby does not
        // ask the platform again early. After a request at 20 the next is due at 25; a clock
        // reading 22 waits, while one reading 12 lies below 25 - 5 and asks at once.
        profiles->RequestFriendsRefresh(devices);
        g_friendRefreshTime = now + FriendRefreshInterval;
    }
    // Read on every call, not only after a request, so that a change in the platform's list is
    // picked up by the comparison below whenever it appears.
    profiles->GetFriends(devices, true, m_fetchedFriends);
    // Cut before comparing, so that changes beyond the entries the lobby uses do not cause a
    // rebuild.
    if (m_fetchedFriends.GetSize() > MaxLobbyFriends)
        m_fetchedFriends.Erase(m_fetchedFriends.begin() + MaxLobbyFriends, m_fetchedFriends.end());

    // One key per slot, so keyCount cannot run past the array however many places are taken.
    LobbyPlayerKey keys[SessionInterface::PlayerSlotCount];
    std::uint32_t keyCount = 0;
    for (std::int32_t place = 0; session && place < SessionInterface::PlayerSlotCount; ++place) {
        const SessionPlayerHandle player = session->GetPlayerInSlot(place);
        if (!player.IsValid())
            continue;
        keys[keyCount].platformUserId = player.GetPlatformUserId().value;
        keys[keyCount].name = player.GetName();
        ++keyCount;
    }
    // The sizes are compared first, and the loop stops once playersSame is false, which keeps the
    // index into m_lastPlayerKeys in range. Players who swap slots count as a change.
    bool playersSame = keyCount == m_lastPlayerKeys.GetSize();
    for (std::uint32_t i = 0; playersSame && i < keyCount; ++i)
        playersSame =
            keys[i].platformUserId == m_lastPlayerKeys[i].platformUserId && keys[i].name == m_lastPlayerKeys[i].name;
    // The list is built again only when the platform's list or the players changed.
    if (!m_friendsValid || !playersSame || !SameFriends(m_fetchedFriends, m_lastFetchedFriends)) {
        BuildLobbyFriendsList(m_fetchedFriends, keys, keyCount, m_friends);
        // The inputs are remembered together with the list built from them; the next call compares
        // against these copies, so a rebuild that left one out would repeat or be missed.
        m_lastFetchedFriends = m_fetchedFriends;
        m_lastPlayerKeys.Clear();
        for (std::uint32_t i = 0; i < keyCount; ++i)
            m_lastPlayerKeys.PushBack(keys[i]);
        m_friendsValid = true;
        m_friendRowsDirty = true;
    }
    // Called even when nothing was rebuilt, because scrolling marks the rows dirty without
    // changing the list.
    DrawFriendRows();
}

void GUIScreen_Lobby::DrawFriendRows()
{
    const auto count = static_cast<std::int32_t>(m_friends.GetSize());
    const auto rows = static_cast<std::int32_t>(FriendRowCount);
    // Pulls the offset back when the list has shrunk, so the last page stays full. With 20 friends
    // and 13 rows the largest offset is 7, so 9 becomes 7; with 13 friends or fewer it is 0.
    if (m_friendsOffset + rows >= count)
        m_friendsOffset = count > rows ? count - rows : 0;
    if (!m_friendRowsDirty)
        return;
    m_friendRowsDirty = false;
    for (std::int32_t row = 0; row < rows; ++row) {
        const FlashValue friendRow = Row("friend%u", static_cast<std::uint32_t>(row));
        const FlashValue user = HUDMovie::Child(friendRow, "user");
        const FlashValue join = HUDMovie::Child(friendRow, "$lobby_join");
        const std::int32_t index = m_friendsOffset + row;
        if (index < count) {
            const LobbyFriend& entry = m_friends[static_cast<std::uint32_t>(index)];
            // The largest 64-bit id has 20 digits, which fits with the terminator. It goes to the
            // movie as text because a double, the script's number type, is exact only up to 2^53.
            char id[24];
            std::snprintf(id, sizeof(id), "%llu", static_cast<unsigned long long>(entry.platformUserId));
            SetLabel(user, entry.name);
            user.SetMember("friend_platform_dependent_id", FlashValue::MakeString(id));
            SetDisabled(user, false);
            SetDisabled(join, false);
            HUDMovie::SetVisible(friendRow, true);
        } else {
            // Rows past the end of the list are reset as well as hidden, so none keeps the name or
            // id of a friend it showed before.
            SetLabel(user, String(" "));
            user.SetMember("friend_platform_dependent_id", FlashValue::MakeString("0"));
            SetDisabled(user, true);
            SetDisabled(join, true);
            HUDMovie::SetVisible(friendRow, false);
        }
    }
}

// Moves one row at a time and stops at both ends: with 20 friends and offset 7, 7 + 13 is no
// longer below 20, so scrolling down does nothing.
void GUIScreen_Lobby::ScrollFriendsList(const bool up)
{
    const auto count = static_cast<std::int32_t>(m_friends.GetSize());
    if (up && m_friendsOffset > 0)
        --m_friendsOffset;
    else if (!up && m_friendsOffset + static_cast<std::int32_t>(FriendRowCount) < count)
        ++m_friendsOffset;
    else
        return;
    // Needed because the list itself is unchanged and DrawFriendRows would otherwise skip the
    // redraw. If the refresh returns early, the mark stays set for the next draw.
    m_friendRowsDirty = true;
    RefreshFriendsList();
}

// The caller must have made sure that the name starts with "friend": the first six characters are
// skipped unchecked, and a shorter name would be read past its end.
void GUIScreen_Lobby::SelectFriendRow(const std::uint32_t device, const String& rowName)
{
    // "friend" and one or two digits, naming one of the rows.
    const char* const digits = rowName.CStr() + 6;
    std::uint32_t row = 0;
    std::uint32_t length = 0;
    // Stopping after three digits keeps row at 999 or less, so it cannot overflow. "friend12"
    // gives row 12, "friend13" fails the row check, and a fourth digit fails the terminator check.
    for (; digits[length] >= '0' && digits[length] <= '9' && length < 3; ++length)
        row = row * 10 + static_cast<std::uint32_t>(digits[length] - '0');
    if (length == 0 || digits[length] != '\0' || row >= FriendRowCount)
        return;
    // Row 4 at offset 7 is entry 11. The check against the list is separate from the row check
    // because a short list leaves rows without a friend.
    const std::uint32_t index = row + static_cast<std::uint32_t>(m_friendsOffset);
    if (index >= m_friends.GetSize())
        return;
    const LobbyPlatform& platform = LobbyPlatform::Get();
    ProfilesInterface* const profiles = platform.GetProfiles();
    const SessionInterface* const session = platform.GetSession();
    if (!profiles)
        return;
    const LobbyFriend& entry = m_friends[index];
    if (session && session->UsesFriendPlayerCards(1))
        profiles->ShowPlayerProfile(device, entry.platformUserId);
    else
        profiles->InvitePlayer(device, entry.platformUserId);
}

void GUIScreen_Lobby::ShowInviteUI(const std::uint32_t device)
{
    if (m_state != LobbyState::Idle)
        return;
    const LobbyPlatform& platform = LobbyPlatform::Get();
    const SessionInterface* const session = platform.GetSession();
    // The notice appears only when this device is not online while another local user is. With
    // nobody online the call goes on to the overlay.
    if (session && session->GetUserSignInState(device) != SessionInterface::SignedInOnline && AnyLocalUserOnline()) {
        ShowModalDialogBox(HString("not_signed_in_to_live_message"), false);
        return;
    }
    if (ProfilesInterface* const profiles = platform.GetProfiles())
        profiles->ShowInviteOverlay(device < SessionInterface::LocalUserCount ? device : 0);
}

void GUIScreen_Lobby::JoinFocusedFriendGame(std::uint32_t)
{
    // The first focused row ends the search, even when it has no friend behind it.
    for (std::uint32_t row = 0; row < FriendRowCount; ++row) {
        if (!IsTrue(HUDMovie::Child(Row("friend%u", row), "user"), "_focused"))
            continue;
        const std::uint32_t index = row + static_cast<std::uint32_t>(m_friendsOffset);
        SessionInterface* const session = LobbyPlatform::Get().GetSession();
        if (session && index < m_friends.GetSize())
            session->JoinFriendSession(m_searchingDevice, m_friends[index].platformUserId);
        return;
    }
}

// The platforms here have no party games and no list of received invitations.
void GUIScreen_Lobby::ShowPartyGamesUI(std::uint32_t)
{
}

void GUIScreen_Lobby::ShowReceivedInvites()
{
    if (ProfilesInterface* const profiles = LobbyPlatform::Get().GetProfiles())
        profiles->ShowReceivedInvites();
}

// Only the host kicks, only remote players and only while idle. The row's own player is the target: a name chosen by a
// peer may be another player's too.
void GUIScreen_Lobby::UpdateKickButton()
{
    // Cleared first, so that every early return leaves the kick unavailable. The target fields
    // keep their old values then and mean something only while this flag is true.
    m_kickAvailable = false;
    const String& name = m_focusedItem;
    // The length is tested first, which makes reading name[6] valid; "player2" passes and picks
    // row 2.
    if (name.GetSize() != 7 || !name.StartsWith(String("player")) || name[6] < '0' || name[6] > '3' ||
        !LobbyPlatform::Get().IsServer())
        return;
    const SessionPlayerHandle player = m_rowPlayers[name[6] - '0'];
    const FlashValue kick = HUDMovie::Child(HUDMovie::Child(GetFlash().GetRoot(), name.CStr()), "kick_button");
    if (!player.IsValid() || player.IsLocal() || m_state != LobbyState::Idle) {
        HUDMovie::SetAlpha(kick, 0.0);
        return;
    }
    HUDMovie::SetAlpha(kick, 100.0);
    SetLobbyText(HUDMovie::Child(kick, "Select"), Localize(HString("lobby_helpbar_kick")));
    HUDMovie::StopAt(HUDMovie::Child(kick, "rt_button"), "XBox");
    m_kickAvailable = true;
    m_kickTarget = player;
    m_kickTargetPlatformId = player.GetPlatformUserId().value;
    m_kickTargetMachine = player.GetMachineGUID();
}

void GUIScreen_Lobby::UpdateDescription()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    const FlashValue description = At("description");
    // With no countdown m_countdownEnd is -1, and the clamp turns that into 0 instead of a
    // negative time.
    const double remaining = std::max(m_countdownEnd - platform.GetTime(), 0.0);
    if (IsOnlinePlayUnavailable()) {
        SetLobbyText(description, String());
        return;
    }
    const char* key = nullptr;
    // Every state but Idle writes its text and returns, so the help for the focused item below
    // shows only while idle.
    switch (m_state) {
    case LobbyState::CountdownFull:
        SetLobbyText(description, FormatGUIText(HString("lobby_description_starting_match"), CeilSeconds(remaining)));
        return;
    case LobbyState::CountdownNotFull:
    case LobbyState::WaitingForHost:
        // A client without a countdown end has no time to show yet, so it keeps the searching
        // text. The host gets the countdown text in any case.
        if (!platform.IsServer() && m_countdownEnd < 0.0)
            SetLobbyText(description, Localize(HString("lobby_description_searching")));
        else
            SetLobbyText(description, FormatGUIText(HString("lobby_description_waiting_and_starting_match"),
                                                    CeilSeconds(remaining)));
        return;
    case LobbyState::Searching: {
        SetLobbyText(description, Localize(HString("lobby_description_searching")));
        const CorvaneMatchmaker* const matchmaker = platform.GetMatchmaker();
        const HString status = matchmaker ? matchmaker->GetStatusKey() : HString("lobby_quickmatch_searching");
        const FlashValue searching = At("searching");
        // An empty status key leaves the last status text standing.
        if (!status.IsEmpty() && HUDMovie::Has(searching, "searching_status"))
            SetLobbyText(HUDMovie::Child(searching, "searching_status"), Localize(status));
        return;
    }
    case LobbyState::Idle: break;
    }
    const String& focused = m_focusedItem;
    if (focused == "$lobby_start_game") {
        if (m_mode == LobbyMode::Quickmatch)
            key = "lobby_intro_quick";
        else if (m_mode == LobbyMode::InviteOnly)
            key = HasSocialPrivilege() && AnyLocalUserOnline() ? "lobby_intro_private"
                                                               : "tutorial_join_description_header";
        else
            key = "lobby_intro_public";
    } else if (focused == "network") {
        key = "lobby_description_network";
    } else if (focused.StartsWith(String("player"))) {
        key = "lobby_description_player";
    } else if (focused.StartsWith(String("friend"))) {
        key = "lobby_description_friend";
    }
    // A focused item without a text of its own clears the description, so the help of the item
    // before does not linger.
    SetLobbyText(description, key ? Localize(HString(key)) : String());
}

} // namespace Kestrum
