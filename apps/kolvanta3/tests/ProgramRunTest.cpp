// The program itself, run in a folder of the test's making: without its data
// it says so and ends; with it, it runs until the session asks it to close and
// then shuts down cleanly (an instrumented build also reports no leak).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "ProgramFixture.h"

namespace {

using namespace pt;

struct ProgramRun {
    int exitCode = -1;
    std::string errors;
};

// Runs the program in the current folder; when `termAfter` is set, sends it
// SIGTERM once that time has passed and the program has loaded its archives
// (its window, which turns the signal into a close request, exists by then).
// Its standard output and error are kept.
ProgramRun RunProgram(std::chrono::milliseconds termAfter = std::chrono::milliseconds(0))
{
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        execl(KV_PROGRAM, KV_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    bool termSent = false;
    int status = 0;
    for (;;) {
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.errors.append(buffer, size_t(n));
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        const auto spent = std::chrono::steady_clock::now() - start;
        if (termAfter.count() && !termSent && spent >= termAfter &&
            run.errors.find("LOC.BFZ") != std::string::npos) {
            kill(pid, SIGTERM);
            termSent = true;
        }
        if (spent > std::chrono::seconds(60)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.errors.append(buffer, size_t(n));
    close(pipeFds[0]);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(Program, WithoutItsDataTheProgramSaysWhatToDoAndEnds)
{
    ProgramRun plain = RunProgram();
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_NE(plain.errors.find("Please insert the kolvanta3 CD in your drive"), std::string::npos) << plain.errors;

    // The text file's first 1,000 bytes take the prompt's place, ended there.
    TestDir::Write("ERROR_CD.TXT", std::string(1000, 'x') + std::string(200, 'y'));
    ProgramRun fromFile = RunProgram();
    EXPECT_EQ(fromFile.exitCode, 0);
    EXPECT_NE(fromFile.errors.find(std::string(1000, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(fromFile.errors.find('y'), std::string::npos);
}

TEST_F(Program, WithItsDataTheProgramRunsUntilAskedToCloseAndEndsCleanly)
{
    WriteData("StartInterface 1\r\nDisplayInfo 1\r\n");
    TestDir::Write("config.ini", "DeviceSelected 0\r\nVideoModeSelected 0\r\n");
    ProgramRun run = RunProgram(std::chrono::milliseconds(1500));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("ERROR"), std::string::npos) << run.errors;
}

}  // namespace
