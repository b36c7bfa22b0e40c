/*
 * Supplies the platform-independent part of the user profiles: the login event, defaults for
 * optional features and the privilege answers for a whole session. The session queries share one
 * loop, which asks the session who takes part and the platform's own class what each of those
 * users may do.
 */
#include "engine/ProfilesInterface.h"

#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"

namespace Kestrum {

ProfilesInterface::ProfilesInterface(SessionInterface* const session)
    : m_session(session)
{
    if (GameEventManager* const events = GameEventManager::GetInstance())
        m_networkLoginFinishedEvent = events->RegisterTypedEvent<LocalUserIndex>(String(NetworkLoginFinishedEventName));
}

ProfilesInterface::~ProfilesInterface()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    // The id is still -1 when no event manager existed at construction, and then there is nothing
    // to unregister.
    if (events && m_networkLoginFinishedEvent >= 0)
        events->UnregisterEvent(m_networkLoginFinishedEvent);
}

bool ProfilesInterface::IsSignedInOnline(const std::uint32_t user)
{
    return GetSignInState(user) == SessionInterface::SignedInOnline;
}

std::int32_t ProfilesInterface::GetOnlineState(const std::uint32_t user)
{
    return GetSignInState(user) == SessionInterface::SignedInOnline ? 1 : 2;
}

std::int32_t ProfilesInterface::GetSessionMultiplayerPrivilege()
{
    return CombineUserPrivileges(&ProfilesInterface::GetMultiplayerPrivilege, true);
}

std::int32_t ProfilesInterface::GetSessionDownloadContentPrivilege()
{
    return CombineUserPrivileges(&ProfilesInterface::GetDownloadContentPrivilege, true);
}

std::int32_t ProfilesInterface::GetSessionSocialPrivilege()
{
    // Social and friends answers count local players alone, so a user the session merely knows
    // cannot lower them.
    return CombineUserPrivileges(&ProfilesInterface::GetSocialPrivilege, false);
}

std::int32_t ProfilesInterface::GetSessionFriendsPrivilege()
{
    return CombineUserPrivileges(&ProfilesInterface::GetFriendsPrivilege, false);
}

std::int32_t ProfilesInterface::CombineUserPrivileges(const UserPrivilegeQuery query, const bool includeKnownUsers)
{
    // Starts at the highest ordinary answer, which is also the result when nobody takes part or
    // there is no session.
    std::int32_t answer = 2;
    for (std::uint32_t user = 0; user < SessionInterface::LocalUserCount; ++user) {
        if (!TakesPartInSession(user, includeKnownUsers))
            continue;
        // The member pointer names a virtual method, so the call reaches the platform's override.
        const std::int32_t userAnswer = (this->*query)(user);
        // 3 is the strictest answer but the largest number, so the minimum below would lose it.
        // Answers 2, 0, 2 combine to 0, while 2, 3 returns 3 without asking the remaining users.
        if (userAnswer == 3)
            return userAnswer;
        if (userAnswer < answer)
            answer = userAnswer;
    }
    return answer;
}

bool ProfilesInterface::TakesPartInSession(const std::uint32_t user, const bool includeKnownUsers) const
{
    if (!m_session)
        return false;
    return m_session->IsLocalPlayerUser(user) || (includeKnownUsers && m_session->IsKnownUser(user));
}

bool ProfilesInterface::GetDisplayName(String& name, const std::uint32_t user)
{
    return GetUserName(name, user);
}

bool ProfilesInterface::IsSignInInProgress(std::uint32_t)
{
    return false;
}

void ProfilesInterface::ReleaseUser(std::uint32_t) {}

bool ProfilesInterface::ShowReceivedInvites()
{
    return false;
}

bool IsUserSignInInProgress(const std::uint32_t user)
{
    const GameApp* const application = GameApp::GetInstance();
    // The engine is reached only through a running application, and missing profiles read as no
    // sign-in in progress.
    ProfilesInterface* const profiles = application ? application->GetEngine().GetProfiles() : nullptr;
    return profiles && profiles->IsSignInInProgress(user);
}

} // namespace Kestrum
