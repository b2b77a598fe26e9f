#pragma once
// Runs a program as a child process in the current folder and keeps what it
// writes: after `termAfter` (when set), and once its output or errors hold
// `readyText` (when given), it is asked to close as a session end asks it
// (SIGTERM); past `limit` it is killed and the test fails, so a hang ends the
// test instead of the suite. The limit only guards against a hang: what takes
// a few seconds alone (laying out the demo set) takes a minute or more on a
// crowded machine. `extras` change its environment, may cap its address
// space and may watch it run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pt {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not exit by itself
    std::string output;
    std::string errors;
};

struct RunExtras {
    // Variables set in the program's environment, or taken out of it when
    // the value is null.
    std::vector<std::pair<std::string, const char*>> env;
    // Called with what the program has written so far about every 20 ms
    // while it runs; its first answer other than 0 is a signal sent to it.
    std::function<int(const ProgramRun& sofar)> watch;
    // When set, the program's address space in bytes (RLIMIT_AS).
    rlim_t addressSpace = 0;
};

// The test's environment with the changes.
inline std::vector<std::string> Environment(const std::vector<std::pair<std::string, const char*>>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool changed = false;
        for (const auto& [name, value] : changes)
            changed = changed || (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
        if (!changed) env.push_back(*e);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + value);
    return env;
}

inline ProgramRun RunProgram(const std::vector<std::string>& argv,
                             std::chrono::milliseconds termAfter = std::chrono::milliseconds(0),
                             const std::string& readyText = "",
                             std::chrono::seconds limit = std::chrono::seconds(180), const RunExtras& extras = {})
{
    ProgramRun run;
    int out[2], err[2];
    if (argv.empty() || pipe(out) != 0) {
        ADD_FAILURE() << "no program or no pipe";
        return run;
    }
    if (pipe(err) != 0) {
        close(out[0]), close(out[1]);
        ADD_FAILURE() << "no pipe";
        return run;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> env = Environment(extras.env);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]), close(err[0]), close(out[1]), close(err[1]);
        const rlimit cap{extras.addressSpace, extras.addressSpace};
        if (extras.addressSpace && setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out[1]), close(err[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(n));
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) run.errors.append(buffer, size_t(n));
    };
    const auto start = std::chrono::steady_clock::now();
    bool termSent = false;
    int status = 0;
    for (;;) {
        drain();
        if (pid < 0 || waitpid(pid, &status, WNOHANG) == pid) break;
        const auto spent = std::chrono::steady_clock::now() - start;
        const bool ready = readyText.empty() || run.output.find(readyText) != std::string::npos ||
                           run.errors.find(readyText) != std::string::npos;
        if (termAfter.count() && !termSent && spent >= termAfter && ready) {
            kill(pid, SIGTERM);
            termSent = true;
        }
        if (extras.watch && !termSent)
            if (const int signal = extras.watch(run)) {
                kill(pid, signal);
                termSent = true;
            }
        if (spent > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << argv[0] << " did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    drain();
    close(out[0]), close(err[0]);
    if (pid < 0) ADD_FAILURE() << "fork failed";
    run.exitCode = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace pt
