#pragma once

// One game process for tests that play two machines against each other on 127.0.0.1: the built game binary,
// headless, with the test's arguments; its standard output and error are read line by line on a thread of
// their own, so a process never stalls on a full pipe while the test waits on another. Every wait is bounded;
// a process still running when the object goes is stopped.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Kestrum::Testing {

// The per-user data folder of the games a test binary starts when the test names none (no XDG_DATA_HOME): a
// folder of its own, removed at exit, whose saved display settings give the games a small window, so the software
// OpenGL driver spends little of the machine on drawing two games at once.
class GameProcessDataHome {
public:
    static const std::string& Get()
    {
        static const GameProcessDataHome home;
        return home.m_path;
    }

private:
    GameProcessDataHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrum-game-process-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        std::filesystem::create_directories(std::filesystem::path(m_path) / "GFL");
        std::ofstream(std::filesystem::path(m_path) / "GFL" / "gflconfig.ini", std::ios::binary)
            << "WindowWidth=320\r\nWindowHeight=180\r\n";
    }
    ~GameProcessDataHome()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }

    std::string m_path;
};

class GameProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds DefaultWait{60000};

    GameProcess() = default;
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    ~GameProcess() { Stop(); }

    // The game binary of this build.
    static std::string Binary()
    {
#ifdef KESTRUM_GAME_BINARY
        return KESTRUM_GAME_BINARY;
#else
        return "game";
#endif
    }

    // Starts the game with the arguments (the binary's name is added); false when it cannot be started.
    bool Start(const std::vector<std::string>& arguments)
    {
        if (m_pid > 0)
            return false;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

        std::vector<std::string> words;
        words.push_back(Binary());
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
        const char* const dataHome = std::getenv("XDG_DATA_HOME");
        if ((!dataHome || !*dataHome) && !GameProcessDataHome::Get().empty())
            environment.push_back("XDG_DATA_HOME=" + GameProcessDataHome::Get());
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("SDL_VIDEODRIVER=", 0) != 0 && text.rfind("SDL_AUDIODRIVER=", 0) != 0)
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        pid_t pid = 0;
        const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (result != 0) {
            close(fds[0]);
            return false;
        }
        m_pid = pid;
        m_exitCode = -1;
        m_reader = std::thread([this, fd = fds[0]] { ReadUntilEnd(fd); });
        return true;
    }

    // Waits for a line that matches the pattern (ECMAScript, whole line), looking from the line numbered
    // `from`; the line's index, or -1 when none came in time or the process ended without it.
    int WaitForLine(const std::string& pattern, std::chrono::milliseconds wait = DefaultWait, std::size_t from = 0)
    {
        const std::regex expression(pattern);
        const Clock::time_point end = Clock::now() + wait;
        std::size_t next = from;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            for (; next < m_lines.size(); ++next)
                if (std::regex_match(m_lines[next], expression))
                    return static_cast<int>(next);
            if (m_ended || m_changed.wait_until(lock, end) == std::cv_status::timeout) {
                for (; next < m_lines.size(); ++next)
                    if (std::regex_match(m_lines[next], expression))
                        return static_cast<int>(next);
                return -1;
            }
        }
    }

    // The first group of the first line matching the pattern, after waiting for it; empty when none came.
    // The line at which this game logged that it loaded the level (a plain name); -1 when it did not in time.
    int WaitForLevelLoaded(const std::string& level, std::chrono::milliseconds wait = DefaultWait)
    {
        return WaitForLine("Corvane: level \"" + level + "\" loaded .*", wait);
    }

    std::string WaitForCapture(const std::string& pattern, std::chrono::milliseconds wait = DefaultWait)
    {
        const int index = WaitForLine(pattern, wait);
        if (index < 0)
            return {};
        std::smatch match;
        const std::regex expression(pattern);
        const std::string line = Line(static_cast<std::size_t>(index));
        std::regex_match(line, match, expression);
        return match.size() > 1 ? match[1].str() : match[0].str();
    }

    // The port a host chose: its "hosting on port" line; 0 when it did not come in time.
    std::uint16_t WaitForHostPort(std::chrono::milliseconds wait = DefaultWait)
    {
        const std::string port = WaitForCapture("Kestrum: hosting on port ([0-9]+)", wait);
        return port.empty() ? 0 : static_cast<std::uint16_t>(std::strtoul(port.c_str(), nullptr, 10));
    }

    // Lines read so far that match the pattern.
    std::vector<std::string> Matching(const std::string& pattern)
    {
        const std::regex expression(pattern);
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (std::regex_match(line, expression))
                found.push_back(line);
        return found;
    }

    // The first group of every line from `from` on that matches one of the patterns, in the order read.
    std::vector<std::string> Captures(const std::vector<std::regex>& patterns, const std::size_t from = 0) const
    {
        std::vector<std::string> found;
        const std::vector<std::string> lines = Lines();
        std::smatch match;
        for (std::size_t index = from; index < lines.size(); ++index) {
            for (const std::regex& pattern : patterns) {
                if (std::regex_match(lines[index], match, pattern)) {
                    found.push_back(match[1].str());
                    break;
                }
            }
        }
        return found;
    }
    // A copy of the lines read so far.
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::string Line(std::size_t index) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return index < m_lines.size() ? m_lines[index] : std::string();
    }
    // Everything read so far, for a failure message.
    // The log for a failure message: the lines that repeat every second of play or list start-up tables are
    // left out (counted at the end), so that what happened stays readable.
    std::string Log(const char* name = "game") const
    {
        static const std::regex routine("Movement: player [0-9]+ frame .*|Corvane: move (host|client) player .*|"
                                        "Robots: \\w+ health .*|Kestrum: session player [0-9]+: free|"
                                        "HUD: player [0-9]+ holds .*");
        std::string text = std::string("--- ") + name + "\n";
        std::size_t omitted = 0;
        for (const std::string& line : Lines()) {
            if (std::regex_match(line, routine))
                ++omitted;
            else
                text += line + "\n";
        }
        return text + "(" + std::to_string(omitted) + " routine lines of movement, health tables and free slots left out)\n";
    }

    bool IsRunning()
    {
        Reap(false);
        return m_pid > 0;
    }

    // Waits for the process to end by itself (after -frames=N); its exit code, or -1 when it did not end in
    // time (it is then stopped).
    int WaitForExit(std::chrono::milliseconds wait = DefaultWait)
    {
        const Clock::time_point end = Clock::now() + wait;
        while (m_pid > 0 && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Reap(false);
        }
        if (m_pid > 0) {
            Stop();
            return -1;
        }
        JoinReader();
        return m_exitCode;
    }

    // Asks the process to end (SIGTERM), kills it when it has not ended within ten seconds; its exit code.
    int Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
            while (m_pid > 0 && Clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                Reap(false);
            }
            if (m_pid > 0) {
                kill(m_pid, SIGKILL);
                Reap(true);
            }
        }
        JoinReader();
        return m_exitCode;
    }

private:
    // The reader thread: lines as they come, until the process's output ends.
    void ReadUntilEnd(const int fd)
    {
        std::string partial;
        char buffer[4096];
        for (;;) {
            const ssize_t count = read(fd, buffer, sizeof(buffer));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            std::lock_guard<std::mutex> lock(m_mutex);
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[i] == '\n') {
                    m_lines.push_back(partial);
                    partial.clear();
                } else if (buffer[i] != '\r') {
                    partial.push_back(buffer[i]);
                }
            }
            m_changed.notify_all();
        }
        close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!partial.empty())
            m_lines.push_back(partial);
        m_ended = true;
        m_changed.notify_all();
    }

    void JoinReader()
    {
        if (m_reader.joinable())
            m_reader.join();
    }

    void Reap(bool block)
    {
        if (m_pid <= 0)
            return;
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (done == m_pid) {
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    int m_exitCode = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    std::vector<std::string> m_lines;
};

// Games of several processes on one machine take turns: each holds this lock from its start to its end, so two
// of them never share the processor (their scripts run on game time, their waits on wall-clock time).
class MachineTurn {
public:
    MachineTurn() = default;
    MachineTurn(const MachineTurn&) = delete;
    MachineTurn& operator=(const MachineTurn&) = delete;
    ~MachineTurn()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    void Take()
    {
        if (m_fd >= 0)
            return;
        m_fd = open("/tmp/kestrum-game-process-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    int m_fd = -1;
};

// A host on a port the system chooses and a client that joins it, both headless. The pair waits for its turn
// on the machine before it starts and keeps it until both processes are gone.
struct GamePair {
    MachineTurn turn;
    GameProcess host;
    GameProcess client;
    std::uint16_t port = 0;

    // Starts the host, waits for its port, then starts the client; false (with the logs in `why`) otherwise.
    bool Start(const std::vector<std::string>& hostArguments, const std::vector<std::string>& clientArguments,
               std::string& why)
    {
        turn.Take();
        std::vector<std::string> hostArgs = {"-Host", "-Port=0"};
        hostArgs.insert(hostArgs.end(), hostArguments.begin(), hostArguments.end());
        if (!host.Start(hostArgs)) {
            why = "the host did not start";
            return false;
        }
        port = host.WaitForHostPort();
        if (port == 0) {
            why = "the host did not start hosting\n" + host.Log("host");
            return false;
        }
        std::vector<std::string> clientArgs = {"-Join=127.0.0.1:" + std::to_string(port)};
        clientArgs.insert(clientArgs.end(), clientArguments.begin(), clientArguments.end());
        if (!client.Start(clientArgs)) {
            why = "the client did not start";
            return false;
        }
        return true;
    }

    // Starts both, then waits for the host and then the client to log the level loaded, at the lines given back;
    // false (with the logs in `why`) otherwise.
    bool StartOnLevel(const std::vector<std::string>& hostArguments, const std::vector<std::string>& clientArguments,
                      const std::string& level, int& hostLevel, int& clientLevel, std::string& why)
    {
        hostLevel = -1;
        clientLevel = -1;
        if (!Start(hostArguments, clientArguments, why))
            return false;
        hostLevel = host.WaitForLevelLoaded(level);
        if (hostLevel >= 0)
            clientLevel = client.WaitForLevelLoaded(level);
        if (clientLevel < 0) {
            why = "level \"" + level + "\" did not load on " + (hostLevel < 0 ? "the host" : "the client") + "\n" + Logs();
            return false;
        }
        return true;
    }

    // A two-player mission from input scripts: the host runs its script and starts the mission once the client
    // ("Bob") has joined with its own script (none when the path is empty); then StartOnLevel's wait for the
    // adventure's level. The host's "-Mission=" starts any mission; a client's would ask for it like the world map,
    // which the host refuses for a mission the players have not unlocked.
    bool StartMission(const std::string& hostScript, const std::string& clientScript, const std::string& adventure,
                      const int mission, int& hostLevel, int& clientLevel, std::string& why)
    {
        std::vector<std::string> clientArguments = {"-SteamId=2", "-SteamName=Bob"};
        if (!clientScript.empty())
            clientArguments.push_back("-inputscript=" + clientScript);
        return StartOnLevel({"-inputscript=" + hostScript, "-Mission=" + adventure + ":" + std::to_string(mission)},
                            clientArguments, adventure, hostLevel, clientLevel, why);
    }

    std::string Logs() const { return host.Log("host") + client.Log("client"); }
};

} // namespace Kestrum::Testing
