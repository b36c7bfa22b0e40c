/*
 * Turns a fatal signal into a small text file and a line on stderr, then ends the process.
 * Installing copies the folder and build number into globals, since the handler cannot allocate,
 * and saves the earlier signal actions for uninstalling. When a signal arrives, the handler claims
 * the reporting slot, looks for a tracer, and then either hands the signal to the default action
 * or writes the report and exits. Apart from that slot the shared state is plain globals without a
 * lock, so installing and uninstalling must not run at the same time.
 */
#include "platform/os/OsCrashHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Kestrum::OS {

namespace {

// Everything below the handler runs after a fault: no allocation, no locks, no stdio; only calls that are
// safe in a signal handler, on fixed buffers.

constexpr int HandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t HandledSignalCount = sizeof(HandledSignals) / sizeof(HandledSignals[0]);
constexpr std::size_t AlternateStackSize = 128 * 1024;
constexpr std::size_t StatusBufferSize = 4096;
constexpr std::size_t ReportBufferSize = 1024;
// The 64 extra bytes cover "/crash-" (7), the seconds (up to 20), "-" (1), the process id (up to
// 20), ".txt" (4) and the terminator, 53 in all.
constexpr std::size_t ReportPathSize = MaxCrashFolderLength + 64;

char g_folder[MaxCrashFolderLength + 1] = {};
std::uint32_t g_buildNumber = 0;
bool g_installed = false;
struct sigaction g_previousActions[HandledSignalCount];
stack_t g_previousStack;
// Static, so that it exists before any fault; it has to hold the handler's frames, including the
// 4096-byte status buffer and the path, report and note buffers.
alignas(16) std::uint8_t g_alternateStack[AlternateStackSize];
// The thread id of the thread writing a report; 0 while none is.
std::atomic<pid_t> g_reportingThread{0};

const char* SignalName(const int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    }
    return "signal";
}

// Appends to a fixed buffer, always leaving it terminated; text beyond the capacity is dropped.
struct FixedText {
    char* buffer;
    std::size_t capacity;
    std::size_t length = 0;

    void Append(const char* text)
    {
        // One byte stays reserved for the terminator: a capacity of 4 takes "abc" out of "abcdef".
        // The capacity must be at least 1.
        for (; *text && length + 1 < capacity; ++text)
            buffer[length++] = *text;
        buffer[length] = '\0';
    }

    // Digits come out lowest first and are then copied backwards: 26 in base 16 yields 'a', then
    // '1', and is appended as "1a". The loop runs once even for 0, which gives "0". The 24 digits
    // suffice for 64 bits in base 10 (20 digits) and base 16 (16 digits), but not in a very small
    // base.
    void AppendNumber(std::uint64_t value, const unsigned base)
    {
        char digits[24];
        std::size_t count = 0;
        do {
            const unsigned digit = static_cast<unsigned>(value % base);
            digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= base;
        } while (value != 0);
        while (count > 0 && length + 1 < capacity)
            buffer[length++] = digits[--count];
        buffer[length] = '\0';
    }

    void AppendDecimal(const std::uint64_t value) { AppendNumber(value, 10); }
    void AppendSigned(const std::int64_t value)
    {
        if (value < 0) {
            Append("-");
            // Negating the lowest 64-bit value directly would overflow, so 1 is added before and
            // after: -5 becomes -4, then 4, then 5.
            AppendDecimal(static_cast<std::uint64_t>(-(value + 1)) + 1);
        } else {
            AppendDecimal(static_cast<std::uint64_t>(value));
        }
    }
};

// A write may take only part of the bytes, so the rest is offered again; any error but an
// interruption gives up silently.
void WriteAll(const int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

// A status file that cannot be opened counts as no tracer, so a crash is then still reported.
std::uint32_t ReadTracerPid()
{
    const int descriptor = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    char text[StatusBufferSize];
    std::size_t length = 0;
    // Reads until the end of the file or a full buffer, as one read may return less than asked; a
    // line beyond the first 4096 bytes is not seen.
    while (length < sizeof(text)) {
        const ssize_t count = ::read(descriptor, text + length, sizeof(text) - length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        length += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    return ParseTracerPid(text, length);
}

// The result of creating the folder is ignored: it usually exists already, and a real failure
// shows when the report file is opened.
void WriteReport(const int signal, const siginfo_t* const info)
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const pid_t process = ::getpid();

    ::mkdir(g_folder, 0700);
    char path[ReportPathSize];
    FixedText pathText{path, sizeof(path)};
    pathText.Append(g_folder);
    pathText.Append("/crash-");
    pathText.AppendSigned(now.tv_sec);
    pathText.Append("-");
    pathText.AppendDecimal(static_cast<std::uint64_t>(process));
    pathText.Append(".txt");

    char report[ReportBufferSize];
    FixedText reportText{report, sizeof(report)};
    reportText.Append("Crash report\nBuild: ");
    reportText.AppendDecimal(g_buildNumber);
    reportText.Append("\nSignal: ");
    reportText.AppendDecimal(static_cast<std::uint64_t>(signal));
    reportText.Append(" ");
    reportText.Append(SignalName(signal));
    if (info) {
        reportText.Append("\nCode: ");
        reportText.AppendSigned(info->si_code);
        reportText.Append("\nAddress: 0x");
        reportText.AppendNumber(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
    }
    reportText.Append("\nProcess: ");
    reportText.AppendDecimal(static_cast<std::uint64_t>(process));
    reportText.Append("\nThread: ");
    reportText.AppendDecimal(static_cast<std::uint64_t>(::gettid()));
    reportText.Append("\nTime: ");
    reportText.AppendSigned(now.tv_sec);
    reportText.Append("\n");

    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        WriteAll(descriptor, report, reportText.length);
        ::close(descriptor);
    }

    // The fixed words, the signal name and the newline need at most 52 bytes around the path, so
    // the 96 extra are enough.
    char note[ReportPathSize + 96];
    FixedText noteText{note, sizeof(note)};
    noteText.Append("Crash: ");
    noteText.Append(SignalName(signal));
    noteText.Append(descriptor >= 0 ? "; report written to " : "; the report could not be written to ");
    noteText.Append(path);
    noteText.Append("\n");
    WriteAll(STDERR_FILENO, note, noteText.length);
}

// The default action is set for the whole process but for this signal only; the other handled
// signals keep the handler.
void GiveBackToDefaultAction(const int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // The signal stays blocked until the handler returns, then ends the process under the debugger's eyes;
    // a fault raised by an instruction would also come again when that instruction runs once more.
    ::raise(signal);
}

void HandleCrash(const int signal, siginfo_t* const info, void*)
{
    // Kept for the path that returns, where the interrupted code continues and may still look at
    // its own errno.
    const int savedErrno = errno;
    const pid_t thread = ::gettid();
    pid_t expected = 0;
    // When the exchange fails, expected receives the id of the thread holding the slot, which
    // tells a second fault of this thread from one in another thread.
    if (!g_reportingThread.compare_exchange_strong(expected, thread)) {
        // A fault while this thread writes the report ends the process at once; another thread's fault
        // waits for the report under way to end the process.
        if (expected == thread)
            ::_exit(CrashExitStatus);
        // pause returns after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }

    if (ReadTracerPid() != 0) {
        // This path returns, so the slot must be free again; left taken, it would make a later
        // crash signal in another thread wait forever instead of being handled.
        g_reportingThread.store(0);
        GiveBackToDefaultAction(signal);
        errno = savedErrno;
        return;
    }

    WriteReport(signal, info);
    ::_exit(CrashExitStatus);
}

} // namespace

// The text need not be terminated; every access is bounded by length. The key counts only at the
// start of a line. For "TracerPid:\t812" the tab is skipped and the value grows 8, 81, 812.
std::uint32_t ParseTracerPid(const char* const statusText, const std::size_t length)
{
    static constexpr char Key[] = "TracerPid:";
    constexpr std::size_t KeyLength = sizeof(Key) - 1;
    std::size_t lineStart = 0;
    while (lineStart < length) {
        if (length - lineStart > KeyLength && std::memcmp(statusText + lineStart, Key, KeyLength) == 0) {
            std::size_t at = lineStart + KeyLength;
            while (at < length && (statusText[at] == ' ' || statusText[at] == '\t'))
                ++at;
            std::uint64_t value = 0;
            for (; at < length && statusText[at] >= '0' && statusText[at] <= '9'; ++at) {
                value = value * 10 + static_cast<std::uint64_t>(statusText[at] - '0');
                // Tested after each digit, so the 64-bit value cannot overflow however long the
                // number is.
                if (value > 0xFFFFFFFFu)
                    return 0;
            }
            return static_cast<std::uint32_t>(value);
        }
        const void* const lineEnd = std::memchr(statusText + lineStart, '\n', length - lineStart);
        if (!lineEnd)
            break;
        lineStart = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - statusText) + 1;
    }
    return 0;
}

bool IsDebuggerAttached()
{
    return ReadTracerPid() != 0;
}

bool InstallCrashHandler(const char* const folder, const std::uint32_t buildNumber)
{
    if (!folder || !*folder || IsDebuggerAttached())
        return false;
    std::size_t length = std::strlen(folder);
    // Drops trailing separators, so "logs//" becomes "logs", but keeps a lone "/".
    while (length > 1 && (folder[length - 1] == '/' || folder[length - 1] == '\\'))
        --length;
    if (length > MaxCrashFolderLength)
        return false;

    for (std::size_t i = 0; i < length; ++i)
        g_folder[i] = folder[i] == '\\' ? '/' : folder[i];
    g_folder[length] = '\0';
    g_buildNumber = buildNumber;
    // A repeated call changes only the folder and build number. Registering again would save
    // HandleCrash itself as the previous action, and uninstalling would then restore it.
    if (g_installed)
        return true;

    // Handled on a stack of its own, so that a fault from an exhausted stack is still reported.
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof(g_alternateStack);
    ::sigaltstack(&stack, &g_previousStack);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &HandleCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Blocks all the handled signals in the thread while it runs the handler, not just the one
    // that arrived.
    for (const int signal : HandledSignals)
        sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < HandledSignalCount; ++i)
        ::sigaction(HandledSignals[i], &action, &g_previousActions[i]);
    g_installed = true;
    return true;
}

// The actions go back before the stack, since the handler may need the alternate stack as long as
// it is registered. sigaltstack affects the calling thread, so call this from the thread that
// installed the handler.
void UninstallCrashHandler()
{
    if (!g_installed)
        return;
    for (std::size_t i = 0; i < HandledSignalCount; ++i)
        ::sigaction(HandledSignals[i], &g_previousActions[i], nullptr);
    ::sigaltstack(&g_previousStack, nullptr);
    g_installed = false;
}

bool IsCrashHandlerInstalled()
{
    return g_installed;
}

} // namespace Kestrum::OS
