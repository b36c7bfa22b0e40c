/*
 * Runs crash handling and process restart for real in forked children, so that a fault, a changed
 * signal action or a replaced program image does not touch the test process. A child reports
 * through its exit status: codes in the seventies name the step that failed, and the parent reaps
 * it with waitpid, then judges the status and what was left in a scratch folder. The restart tests
 * follow the same pattern with 0 for success. TracerPid parsing is checked directly, without a
 * child.
 */
#include "platform/os/OsCrashHandler.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsRestart.h"
#include "platform/os/OsThread.h"
#include "tests/platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Kestrum::OS {
namespace {

constexpr std::uint32_t CrashTestBuildNumber = 4711;

using Test::ScratchFolder;

// A folder that cannot be listed gives an empty list, the same result as an empty folder.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<DirectoryEntry> entries;
    std::vector<std::string> names;
    if (ListDirectory(folder.c_str(), entries)) {
        for (const DirectoryEntry& entry : entries)
            names.push_back(entry.name);
    }
    return names;
}

// A file that cannot be opened gives an empty string, so the failure shows in the caller's text
// comparison.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A child that crashes must not leave a core file behind.
void ForbidCoreFiles()
{
    // Soft and hard limits are both zero. The call belongs in the child, since a limit set in the
    // parent would pass to its later children.
    const rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// Writing to a page without access rights raises a genuine memory fault, unlike raise(); volatile
// keeps the compiler from dropping the store.
void FaultOnAProtectedPage()
{
    void* const page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        ::_exit(70);
    *static_cast<volatile int*>(page) = 1;
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime keeps a signal stack of its own for each thread.
// Recurses until the stack runs out (the limit is never reached: it only hides the endless recursion from the
// compiler).
int Exhaust(int depth, int limit)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == limit)
        return frame[0];
    // Each level takes at least 1024 bytes, and adding frame[0] after the call returns keeps the
    // recursion from being turned into a loop.
    return Exhaust(depth + 1, limit) + frame[0];
}

// A fault from a started thread's exhausted stack, which only a signal stack of the thread's own can handle.
void OverflowAStartedThreadsStack()
{
    // With 0x40000000 or'ed into the pid, the limit is at least 1073741824 levels, or 1 TiB of
    // frames at 1 KiB each, so the stack ends first. The thread returns the result, which gives
    // the recursion a use.
    ThreadHandle thread;
    if (!StartThread(
            thread, [](void*) -> void* { return reinterpret_cast<void*>(static_cast<std::intptr_t>(Exhaust(0, static_cast<int>(::getpid()) | 0x40000000))); },
            nullptr, 0))
        ::_exit(73);
    // Keeps the child from moving on before the fault; the handler is expected to end the whole
    // process during this wait.
    JoinThread(thread);
}
#endif

// One way to crash, together with the name and number that must appear in the report's Signal
// line.
struct CrashCase {
    const char* name;
    int signal;
    void (*crash)();
    // The folder as the caller names it, below the scratch folder.
    const char* folder;
};

TEST(OsCrashHandler, EachFaultLeavesAReportAndEndsWith255)
{
    // The folder spellings differ in slashes and backslashes, yet each report must land in the
    // same Crashes folder, which the test itself does not create.
    const CrashCase cases[] = {
        {"SIGSEGV", SIGSEGV, &FaultOnAProtectedPage, "/Crashes"},
        {"SIGBUS", SIGBUS, [] { ::raise(SIGBUS); }, "/Crashes"},
        {"SIGFPE", SIGFPE, [] { ::raise(SIGFPE); }, "\\Crashes\\"},
        {"SIGILL", SIGILL, [] { ::raise(SIGILL); }, "/Crashes/"},
        {"SIGABRT", SIGABRT, [] { std::abort(); }, "/Crashes"},
#if !defined(__SANITIZE_ADDRESS__)
        {"SIGSEGV", SIGSEGV, &OverflowAStartedThreadsStack, "/Crashes"},
#endif
    };
    for (const CrashCase& test : cases) {
        SCOPED_TRACE(test.name);
        const ScratchFolder scratch("kestrum-crash");
        ASSERT_FALSE(scratch.Path().empty());
        const std::string folder = scratch.Path() + test.folder;

        // The child's failure paths use _exit, which skips exit handlers and the stdio buffers
        // copied from the test process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ForbidCoreFiles();
            if (!InstallCrashHandler(folder.c_str(), CrashTestBuildNumber) || !IsCrashHandlerInstalled())
                ::_exit(71);
            test.crash();
            ::_exit(72);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A signal left to its default action would show up as WIFSIGNALED; the handler has to
        // turn the fault into a normal exit.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), CrashExitStatus);

        const std::string reportFolder = scratch.Path() + "/Crashes";
        const std::vector<std::string> files = FilesIn(reportFolder);
        ASSERT_EQ(files.size(), 1u);
        // For a child 1234 the name must look like crash-...-1234.txt. The rfind with position 0
        // below tests only the start of the name.
        const std::string suffix = "-" + std::to_string(child) + ".txt";
        EXPECT_EQ(files[0].rfind("crash-", 0), 0u) << files[0];
        EXPECT_TRUE(files[0].ends_with(suffix)) << files[0];
        const std::string report = ReadWholeFile(reportFolder + "/" + files[0]);
        EXPECT_NE(report.find("Build: 4711\n"), std::string::npos) << report;
        EXPECT_NE(report.find("Signal: " + std::to_string(test.signal) + " " + test.name + "\n"), std::string::npos)
            << report;
        EXPECT_NE(report.find("Process: " + std::to_string(child) + "\n"), std::string::npos) << report;
    }
}

TEST(OsCrashHandler, RefusedOrRemovedHandlerLeavesTheDefaultAction)
{
    const ScratchFolder scratch("kestrum-crash");
    ASSERT_FALSE(scratch.Path().empty());
    // One character over the limit, the shortest path the length rule must refuse.
    const std::string tooLong(MaxCrashFolderLength + 1, 'a');
    const std::string folder = scratch.Path();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ForbidCoreFiles();
        // One accepted bad path is enough for exit code 71, and the last term checks that the
        // refusals left no handler behind.
        if (InstallCrashHandler("", 1) || InstallCrashHandler(nullptr, 1) ||
            InstallCrashHandler(tooLong.c_str(), 1) || IsCrashHandlerInstalled())
            ::_exit(71);
        if (!InstallCrashHandler(folder.c_str(), 1))
            ::_exit(72);
        // From here SIGABRT has to kill the child, so the parent expects a signal instead of an
        // exit code.
        UninstallCrashHandler();
        if (IsCrashHandlerInstalled())
            ::_exit(73);
        ::raise(SIGABRT);
        ::_exit(74);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST(OsCrashHandler, TracerPidIsReadFromItsOwnLine)
{
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    // The name must begin a line and a number must follow it: XTracerPid and the bare name give 0,
    // and 99999999999 gives 0 because it exceeds 32 bits. A tab or a space may separate them, and
    // the last newline may be absent.
    const Case cases[] = {
        {"Name:\tgame\nState:\tR (running)\nTracerPid:\t0\nUid:\t1000\n", 0},
        {"Name:\tgame\nTracerPid:\t4321\nUid:\t1000\n", 4321},
        {"TracerPid: 17", 17},
        {"Name:\tgame\nUid:\t1000\n", 0},
        {"Name:\tXTracerPid:\t99\n", 0},
        {"TracerPid:", 0},
        {"TracerPid:\t99999999999\n", 0},
        {"", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(ParseTracerPid(test.text, std::strlen(test.text)), test.expected);
    }
    // The length bounds the read: a number cut by it ends there.
    const char cut[] = "TracerPid:\t123456";
    // sizeof is 18 with the terminator, so 14 characters are passed: name, colon and tab take 11,
    // which leaves 123.
    EXPECT_EQ(ParseTracerPid(cut, sizeof(cut) - 4), 123u);
    EXPECT_FALSE(IsDebuggerAttached()) << "the suite is not meant to run under a debugger";
}

// The parent plays the debugger: it sees each signal stop and passes the signal on, as a debugger told to
// continue does. Returns the child's final wait status and counts the stops seen.
int TraceUntilEnd(const pid_t child, int& abortStops)
{
    int status = 0;
    // The limit of 16 means that a child that keeps stopping is killed and reaped instead of
    // hanging the suite.
    for (int stops = 0; stops < 16; ++stops) {
        if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
            return status;
        // The signal is held back at the stop until PTRACE_CONT delivers it. Continuing with 0
        // would discard it, and the child would run on to _exit(74).
        const int signal = WSTOPSIG(status);
        if (signal == SIGABRT)
            ++abortStops;
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<std::intptr_t>(signal)));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return status;
}

TEST(OsCrashHandler, UnderADebuggerTheFaultReachesItAndNoReportIsWritten)
{
    // Installed after the debugger attached (refused), and installed before it attached (the handler gives
    // the fault back).
    for (const bool installFirst : {false, true}) {
        SCOPED_TRACE(installFirst ? "installed before the debugger" : "installed under the debugger");
        const ScratchFolder scratch("kestrum-crash");
        ASSERT_FALSE(scratch.Path().empty());
        const std::string folder = scratch.Path();

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ForbidCoreFiles();
            if (installFirst && !InstallCrashHandler(folder.c_str(), 1))
                ::_exit(71);
            // Makes the parent the tracer. Its place between the two install attempts is what
            // separates the two cases.
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                ::_exit(77);
            if (!IsDebuggerAttached())
                ::_exit(72);
            if (!installFirst && InstallCrashHandler(folder.c_str(), 1))
                ::_exit(73);
            ::raise(SIGABRT);
            ::_exit(74);
        }
        int abortStops = 0;
        const int status = TraceUntilEnd(child, abortStops);
        // 77 means the system refused ptrace, which says nothing about the handler, so the test is
        // skipped.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "tracing is not allowed here";
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGABRT);
        // A lower bound, because a handler that raises the signal again causes a second stop.
        EXPECT_GE(abortStops, 1);
        EXPECT_TRUE(FilesIn(folder).empty());
    }
}

TEST(OsRestart, DescriptorsAboveTheStandardStreamsAreMarkedCloseOnExec)
{
    // The marking changes descriptors of the whole process, so it is done in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(70);
        // Taken before the marking, so each standard stream is compared with its own earlier
        // state; a closed one gives -1 both times.
        const int standardFlags[] = {::fcntl(0, F_GETFD), ::fcntl(1, F_GETFD), ::fcntl(2, F_GETFD)};
        if (!MarkDescriptorsCloseOnExec())
            ::_exit(71);
        for (const int end : ends) {
            if (!(::fcntl(end, F_GETFD) & FD_CLOEXEC))
                ::_exit(72);
        }
        for (int descriptor = 0; descriptor < 3; ++descriptor) {
            if (::fcntl(descriptor, F_GETFD) != standardFlags[descriptor])
                ::_exit(73);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OsRestart, TheExecutableRunsAgainInTheSameProcessWithoutArgumentsOrDescriptors)
{
    const ScratchFolder scratch("kestrum-crash");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string reportPath = scratch.Path() + "/restart.txt";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The report path travels in the environment, which execl passes on, because the restarted
    // program is expected to have lost its arguments. execl returns only on failure, hence 70.
    if (child == 0) {
        ::setenv("KESTRUM_RESTART_PROBE_REPORT", reportPath.c_str(), 1);
        ::execl(KESTRUM_RESTART_PROBE, KESTRUM_RESTART_PROBE, "-first", "-second", static_cast<char*>(nullptr));
        ::_exit(70);
    }
    // exec keeps the process id, so this one wait covers the first run and the restarted one.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // One argument is the program name alone, so -first and -second are gone; the id is still the
    // child's, and no descriptor is listed.
    EXPECT_EQ(ReadWholeFile(reportPath),
              "arguments=1\nprocess=" + std::to_string(child) + "\ndescriptors=\n");
}

} // namespace
} // namespace Kestrum::OS
