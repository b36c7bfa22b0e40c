/*
 * Replaces the running program with a fresh start of the same executable. RestartExecutable marks
 * descriptors close-on-exec, empties the signal mask and calls execv, in that order. Marking
 * closes nothing by itself, so after a failed execv the descriptors are still open.
 */
#include "platform/os/OsRestart.h"

#include "platform/os/OsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Kestrum::OS {

namespace {

constexpr const char* SelfExecutable = "/proc/self/exe";
constexpr int FirstInheritedDescriptor = 3;

void MarkCloseOnExec(const int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
        ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
}

// Without close_range (kernels before 5.11): the descriptors procfs lists.
bool MarkListedDescriptors()
{
    DIR* const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return false;
    const int folderDescriptor = ::dirfd(folder);
    while (const dirent* const entry = ::readdir(folder)) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", where strtol finds no number, the standard streams, and the
        // descriptor of this listing, which closedir releases below.
        if (end == entry->d_name || *end != '\0' || descriptor < FirstInheritedDescriptor ||
            descriptor == folderDescriptor || descriptor > INT32_MAX)
            continue;
        MarkCloseOnExec(static_cast<int>(descriptor));
    }
    ::closedir(folder);
    return true;
}

} // namespace

bool MarkDescriptorsCloseOnExec()
{
    // One kernel call covers every number from 3 up. If it fails, the procfs listing is tried,
    // then each number below the descriptor limit.
    if (::close_range(FirstInheritedDescriptor, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return true;
    if (MarkListedDescriptors())
        return true;
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT32_MAX)
        return false;
    // Numbers that are not open do no harm: F_GETFD fails on them and MarkCloseOnExec leaves them
    // alone.
    for (int descriptor = FirstInheritedDescriptor; descriptor < static_cast<int>(limit.rlim_cur); ++descriptor)
        MarkCloseOnExec(descriptor);
    return true;
}

bool RestartExecutable(std::string& error)
{
    std::string path;
    if (!GetExecutablePath(path))
        path = SelfExecutable;
    if (!MarkDescriptorsCloseOnExec()) {
        error = "the open descriptors could not be listed";
        return false;
    }
    // The signal mask survives execv, so a signal blocked here would stay blocked in the new
    // program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    char* const arguments[] = {path.data(), nullptr};
    ::execv(SelfExecutable, arguments);
    // Reached only when execv fails, as a successful call does not return.
    error = std::string("the executable could not be run again: ") + std::strerror(errno);
    return false;
}

} // namespace Kestrum::OS
