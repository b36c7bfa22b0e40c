// A program for the restart test. Run with an argument, it opens a pipe that would be inherited and restarts
// itself; run without one (the restart), it writes its argument count, its process id and the descriptors
// above 2 it holds into the file named by KESTRUM_RESTART_PROBE_REPORT.
#include "platform/os/OsRestart.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ListInheritedDescriptors()
{
    std::string list;
    DIR* const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return "unlisted";
    while (const dirent* const entry = ::readdir(folder)) {
        const int descriptor = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || descriptor <= 2 || descriptor == ::dirfd(folder))
            continue;
        list += entry->d_name;
        list += ' ';
    }
    ::closedir(folder);
    return list;
}

} // namespace

int main(const int argumentCount, char**)
{
    const char* const reportPath = std::getenv("KESTRUM_RESTART_PROBE_REPORT");
    if (!reportPath)
        return 2;
    if (argumentCount > 1) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return 4;
        std::string error;
        Kestrum::OS::RestartExecutable(error);
        std::fprintf(stderr, "restart probe: %s\n", error.c_str());
        return 3;
    }
    const std::string descriptors = ListInheritedDescriptors();
    std::FILE* const report = std::fopen(reportPath, "w");
    if (!report)
        return 5;
    std::fprintf(report, "arguments=%d\nprocess=%d\ndescriptors=%s\n", argumentCount, static_cast<int>(::getpid()),
                 descriptors.c_str());
    std::fclose(report);
    return 0;
}
