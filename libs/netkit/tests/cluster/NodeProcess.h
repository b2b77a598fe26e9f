/*
 * Runs a program behind three pipes and turns its printed lines into answers that a test can wait
 * for. The reader thread appends lines under m_mutex and signals m_changed; Take and WaitCount
 * sleep on that signal, while Lines copies what is there. Take uses a line up, whereas WaitCount
 * and Lines ignore whether it was taken. Field, Number and Hex then pick values out of a line. The
 * process id, exit code and input stream have no lock, so one thread should drive an object.
 */
#pragma once
// One cluster node program run by a test: its standard input takes commands,
// its standard output lines are gathered by a thread of the test, and a
// sanitizer report on its standard error fails the test.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SanitizerWatch.h"

extern char** environ;

namespace clustertest {

using namespace std::chrono_literals;

// The value of `key=` in a line, "" when absent.
inline std::string Field(const std::string& line, const std::string& key)
{
    const std::string tag = key + "=";
    size_t at = 0;
    while ((at = line.find(tag, at)) != std::string::npos) {
        // The key must start the line or follow a space. For "id" in "grid=4 id=7", the match at 2
        // follows an 'r' and is skipped, and the one at 7 yields "7".
        if (at == 0 || line[at - 1] == ' ') break;
        at += tag.size();
    }
    if (at == std::string::npos) return "";
    const size_t start = at + tag.size();
    // The value ends at the next space, so "title=Cluster Test" gives "Cluster". For the last
    // field find returns npos, and substr stops at the end of the line.
    return line.substr(start, line.find(' ', start) - start);
}

// Base 0 reads decimal as well as 0x values. An absent key gives 0, the same as a real zero.
inline unsigned long long Number(const std::string& line, const std::string& key)
{
    return std::strtoull(Field(line, key).c_str(), nullptr, 0);
}

// Always base 16, with or without 0x: "10" gives 16.
inline unsigned Hex(const std::string& line, const std::string& key)
{
    return static_cast<unsigned>(std::strtoul(Field(line, key).c_str(), nullptr, 16));
}

class NodeProcess {
public:
    // `prefix` runs the program through another one (`ip netns exec NAME`, say).
    explicit NodeProcess(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {},
                         const char* szProgram = CLUSTER_NODE_PROGRAM)
    {
        int in[2], out[2], err[2];
        // Close-on-exec, so that no other node program holds this one's input open.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<std::string> all = prefix;
        all.push_back(szProgram);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of `all`, which must stay unchanged until the spawn
        // has returned.
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates made by dup2 do not inherit close-on-exec, so just these three ends stay
        // open in the program.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        // Searches PATH, so a prefix can be a bare command name. On failure the id stays -1, and
        // Kill and WaitExit have nothing to wait for.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends must be closed here: while this process held out[1] open, Read would
        // never see the end of the output and the destructor's join would hang.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        m_in = fdopen(in[1], "w");
        m_reader = std::thread([this, fd = out[0]] { Read(fd); });
        std::string command;
        for (const std::string& arg : all) command += (command.empty() ? "" : " ") + arg;
        m_errors.Start(err[0], command);
    }

    // The order matters: closing the input lets a program that reads to its end finish, and Kill
    // follows after 20 s. Only then are the readers joined, since they run until the output pipes
    // close.
    ~NodeProcess()
    {
        CloseInput();
        if (m_pid > 0 && !WaitExit(20s)) Kill();
        m_reader.join();
        m_errors.Finish();
    }

    // The reader thread holds `this`, so the object must stay where it was built; deleting the
    // copies also rules out moves.
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    void Command(const std::string& command)
    {
        if (!m_in) return;
        std::fprintf(m_in, "%s\n", command.c_str());
        // A stream on a pipe is buffered, so without the flush the command could stay here while
        // the test waits for its answer.
        std::fflush(m_in);
    }

    void CloseInput()
    {
        if (m_in) std::fclose(m_in);
        m_in = nullptr;
    }

    void Kill()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Once reaped, the id may be reused by the system, so it is forgotten and never signalled
        // again. The exit code is left as it was.
        m_pid = -1;
        CloseInput();
    }

    // Polls every 20 ms and checks the child before the clock, so even a zero limit looks once.
    // True at once if the child was already reaped or never started.
    bool WaitExit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (m_pid > 0) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // A program ended by a signal reports -1, like one that has not ended yet.
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_pid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    int ExitCode() const { return m_exitCode; }
    pid_t Pid() const { return m_pid; }

    // The next line not yet taken that begins with `prefix`; "" after the limit.
    std::string Take(const std::string& prefix, std::chrono::milliseconds limit = 30s)
    {
        std::unique_lock lock(m_mutex);
        std::string found;
        // The condition is tested before the first wait, so a line that is already there returns
        // at once. Lines passed over stay available to a later Take with another prefix.
        m_changed.wait_for(lock, limit, [&] {
            for (size_t i = 0; i < m_lines.size(); ++i)
                if (!m_taken[i] && m_lines[i].rfind(prefix, 0) == 0) {
                    m_taken[i] = true;
                    found = m_lines[i];
                    return true;
                }
            // Reached only when no line matches: closed output ends the wait early with "", yet
            // lines left from before can still be taken.
            return m_closed;
        });
        return found;
    }

    // Runs a command and takes its answer.
    std::string Ask(const std::string& command, const std::string& answer, std::chrono::milliseconds limit = 30s)
    {
        // An older untaken line with the same prefix would be returned first, so take each answer
        // before asking again.
        Command(command);
        return Take(answer, limit);
    }

    // Every line so far that begins with `prefix`, taken or not.
    std::vector<std::string> Lines(const std::string& prefix)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> result;
        for (const std::string& line : m_lines)
            if (line.rfind(prefix, 0) == 0) result.push_back(line);
        return result;
    }

    // Waits until `count` lines begin with `prefix`.
    bool WaitCount(const std::string& prefix, size_t count, std::chrono::milliseconds limit = 30s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            // Counts from the program's start, taken lines included: with two such lines already
            // printed, a count of 3 waits for one more.
            size_t n = 0;
            for (const std::string& line : m_lines) n += line.rfind(prefix, 0) == 0;
            return n >= count;
        });
    }

private:
    void Read(int fd)
    {
        FILE* pOut = fdopen(fd, "r");
        char line[4096];
        while (pOut && std::fgets(line, sizeof line, pOut)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // Both vectors grow under one lock, so a waiting test never sees a line without its
            // mark.
            std::lock_guard lock(m_mutex);
            m_lines.push_back(text);
            m_taken.push_back(false);
            m_changed.notify_all();
        }
        if (pOut) std::fclose(pOut);
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    pid_t m_pid = -1;
    int m_exitCode = -1;
    FILE* m_in = nullptr;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    // Entry i belongs to m_lines[i]; lines are never removed, so the indexes stay valid.
    std::vector<bool> m_taken;
    bool m_closed = false;
    SanitizerWatch m_errors;
};

// Ports of one test run, apart from those of other runs on the machine.
inline uint16_t NextPort()
{
    // Set once per process, then counted up. Process id 1234 gives 34 * 50 + 21000 = 22700; the
    // highest start is 40950, which fits 16 bits.
    static uint16_t usNext = static_cast<uint16_t>(21000 + (getpid() % 400) * 50);
    return usNext++;
}

}  // namespace clustertest
