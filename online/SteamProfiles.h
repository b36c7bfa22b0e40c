#pragma once

#include "engine/PCProfiles.h"

namespace Kestrum {

// The PC's profiles with the platform's signed-in user: every local user is that user (its persona name and
// id) and signed in online; without a client, signed in locally with the PC's names and no id. Invitations
// carry "-Join=" and this machine's own address.
class SteamProfiles : public PCProfiles {
public:
    static constexpr const char* JoinPrefix = "-Join=";

    explicit SteamProfiles(SessionInterface* session = nullptr, const String& windowName = String());

    // 3 with a signed-in platform user, else 2.
    std::int32_t GetSignInState(std::uint32_t user) override;
    // The persona name with a platform user, else the PC's name.
    bool GetUserName(String& name, std::uint32_t user) override;
    // The platform user's id; 0 without one. True.
    bool GetUserId(std::uint64_t& id, std::uint32_t user) override;
    bool ShowPlayerProfile(std::uint32_t user, std::uint64_t playerId) override;
    // False without a client, without a network address of this machine, or when the invitation is refused.
    bool InvitePlayer(std::uint32_t user, std::uint64_t playerId) override;
    bool ShowInviteOverlay(std::uint32_t user) override;
    // Every friend, or only those online; empty without a client.
    void GetFriends(const Vector<std::uint32_t>& users, bool onlineOnly, Vector<FriendRecord>& friends) override;

    // "-Join=" and this machine's address with its port ("host|port"); false while the network has none.
    static bool MakeJoinText(String& text);
};

} // namespace Kestrum
