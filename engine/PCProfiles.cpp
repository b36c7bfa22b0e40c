/*
 * Answers profile questions on the PC, taking user names from the operating system login and
 * privileges from the session's sign-in state. A storage request only records its user, and Tick
 * later turns that record into an event, so listeners do not run inside the request itself.
 */
#include "engine/PCProfiles.h"

#include "engine/SessionInterface.h"
#include "engine/input/InputManager.h"
#include "platform/os/OsUser.h"

#include <string>

namespace Kestrum {

PCProfiles::PCProfiles(SessionInterface* const session, const String& windowName)
    : ProfilesInterface(session)
    , m_windowName(windowName)
{
    // Without an event manager the id stays -1, which Tick checks before it triggers.
    if (GameEventManager* const events = GameEventManager::GetInstance())
        m_deviceStateChangedEvent =
            events->RegisterTypedEvent<LocalUserIndex, bool>(String(DeviceStateChangedEventName));
}

void PCProfiles::Tick()
{
    if (!m_deviceChangePending)
        return;
    const LocalUserIndex user = static_cast<LocalUserIndex>(m_pendingUser);
    // The request is cleared before the event goes out, so a listener that asks again during the
    // event is announced at the next tick.
    m_deviceChangePending = false;
    m_pendingUser = NoUser;
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && m_deviceStateChangedEvent >= 0)
        events->TriggerEvent(m_deviceStateChangedEvent, user, true);
}

bool PCProfiles::GetUserName(String& name, const std::uint32_t user)
{
    if (user >= SessionInterface::LocalUserCount)
        return false;
    std::string loginName;
    OS::GetLoginName(loginName);
    // The limit covers the login name alone; the number and window name are added after it. Login
    // "player", user 0 and window "B" give "player1_B".
    if (loginName.size() > MaxLoginNameLength)
        loginName.resize(MaxLoginNameLength);
    name.Printf("%s%i", loginName.c_str(), static_cast<int>(user + 1));
    if (!m_windowName.IsEmpty()) {
        name += "_";
        name += m_windowName;
    }
    return true;
}

bool PCProfiles::GetUserId(std::uint64_t& id, std::uint32_t)
{
    id = 0;
    return true;
}

std::int32_t PCProfiles::GetConnectedPadCount()
{
    const InputManager* const input = InputManager::GetInstance();
    return input ? std::int32_t(input->GetConnectedDeviceCount(XInputPadDeviceType)) : 0;
}

std::uint32_t PCProfiles::GetMappedUser(std::uint32_t& mappedUser, std::uint32_t)
{
    mappedUser = NoUser;
    return mappedUser;
}

bool PCProfiles::RequestStorageDevice(const std::uint32_t user, std::uint64_t)
{
    // There is room for one request: a second one before the next tick replaces the user, and only
    // the later user is announced.
    m_deviceChangePending = true;
    m_pendingUser = user;
    return true;
}

void PCProfiles::GetFriends(const Vector<std::uint32_t>&, bool, Vector<FriendRecord>& friends)
{
    friends.Clear();
}

std::int32_t PCProfiles::GetSignedInOnlinePrivilege(const std::uint32_t user) const
{
    const SessionInterface* const session = GetSession();
    // The answers are those of the privilege queries, 2 for allowed and 0 for none; having no
    // session also gives 0.
    return session && session->GetUserSignInState(user) == SessionInterface::SignedInOnline ? 2 : 0;
}

} // namespace Kestrum
