/*
 * Answers the game's profile questions from the running Steam client and falls back to the PC's
 * profiles or a plain failure when there is none. The methods keep no state of their own: each
 * fetches the Steam interface it needs anew and tests it for null, so a client that is missing is
 * noticed per call. Invitations take a longer path: MakeJoinText turns this machine's network
 * address into a connect text, Steam carries it to the friend, and the session notes who was
 * invited.
 */
#include "online/SteamProfiles.h"

#include "engine/SessionInterface.h"
#include "online/NetworkManager.h"
#include "platform/steam/SteamClient.h"

namespace Kestrum {

SteamProfiles::SteamProfiles(SessionInterface* const session, const String& windowName)
    : PCProfiles(session, windowName)
{
}

std::int32_t SteamProfiles::GetSignInState(std::uint32_t)
{
    Steam::User* const user = Steam::SteamUser();
    return user && user->BLoggedOn() ? SessionInterface::SignedInOnline : SessionInterface::SignedInLocally;
}

// An index at or past LocalUserCount goes to the PC's profiles even with a client running; the
// valid indices share the one persona name.
bool SteamProfiles::GetUserName(String& name, const std::uint32_t user)
{
    Steam::Friends* const friends = Steam::SteamFriends();
    if (!friends || user >= SessionInterface::LocalUserCount)
        return PCProfiles::GetUserName(name, user);
    name = String(friends->GetPersonaName().c_str());
    return true;
}

bool SteamProfiles::GetUserId(std::uint64_t& id, std::uint32_t)
{
    Steam::User* const user = Steam::SteamUser();
    id = user && user->BLoggedOn() ? user->GetSteamID() : 0;
    return true;
}

bool SteamProfiles::ShowPlayerProfile(std::uint32_t, const std::uint64_t playerId)
{
    Steam::Friends* const friends = Steam::SteamFriends();
    if (!friends)
        return false;
    friends->ActivateGameOverlayToUser("steamid", playerId);
    return true;
}

bool SteamProfiles::MakeJoinText(String& text)
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return false;
    // The local GUID asks the network manager for this machine's own address. The text is written
    // only after that address proves assigned, so a failed call leaves the caller's string alone.
    const Net::SystemAddress address = network->GetRecipientAddress(network->GetLocalGUID());
    if (!address.IsAssigned())
        return false;
    text = JoinPrefix;
    text += address.ToString(true, '|').c_str();
    return true;
}

bool SteamProfiles::InvitePlayer(std::uint32_t, const std::uint64_t playerId)
{
    Steam::Friends* const friends = Steam::SteamFriends();
    String joinText;
    // The order of the tests matters: the join text must be built before Steam is asked to send
    // it, and nothing is sent when it can't be built.
    if (!friends || !MakeJoinText(joinText) || !friends->InviteUserToGame(playerId, joinText.CStr()))
        return false;
    if (SessionInterface* const session = GetSession())
        session->NoteInvitedUser(playerId);
    return true;
}

bool SteamProfiles::ShowInviteOverlay(std::uint32_t)
{
    Steam::Friends* const friends = Steam::SteamFriends();
    if (!friends)
        return false;
    friends->ActivateGameOverlay("LobbyInvite");
    return true;
}

void SteamProfiles::GetFriends(const Vector<std::uint32_t>&, const bool onlineOnly, Vector<FriendRecord>& records)
{
    records.Clear();
    Steam::Friends* const friends = Steam::SteamFriends();
    if (!friends)
        return;
    // The count and GetFriendByIndex must use the same flags, since the index runs through the
    // list those flags select.
    const std::int32_t count = friends->GetFriendCount(Steam::AllFriendsFlags);
    for (std::int32_t i = 0; i < count; ++i) {
        const Steam::SteamId id = friends->GetFriendByIndex(i, Steam::AllFriendsFlags);
        // States such as away or busy count as online too; only Offline does not.
        const bool online = friends->GetFriendPersonaState(id) != Steam::PersonaState::Offline;
        if (onlineOnly && !online)
            continue;
        FriendRecord record;
        record.playerId = id;
        record.name = String(friends->GetFriendPersonaName(id).c_str());
        record.isOnline = online;
        records.PushBack(record);
    }
}

} // namespace Kestrum
