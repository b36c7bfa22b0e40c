/*
 * Finds a login name by trying sources in order, where the first non-empty one wins and a failure
 * leaves the string unchanged.
 */
#include "platform/os/OsUser.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Kestrum::OS {

namespace {

bool ReadPasswordEntryName(std::string& name)
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggested size; 4096 bytes are used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096u);
    passwd entry{};
    passwd* found = nullptr;
    // A missing entry gives result 0 with found null, so both are checked.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name ||
        !found->pw_name[0])
        return false;
    name = found->pw_name;
    return true;
}

bool ReadEnvironmentName(const char* const variable, std::string& name)
{
    const char* const value = std::getenv(variable);
    if (!value || !value[0])
        return false;
    name = value;
    return true;
}

} // namespace

bool GetLoginName(std::string& name)
{
    return ReadPasswordEntryName(name) || ReadEnvironmentName("USER", name) || ReadEnvironmentName("LOGNAME", name);
}

} // namespace Kestrum::OS
