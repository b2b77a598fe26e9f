/*
 * Turns command lines into calls on a GameServer or GameClient and their listener calls back into
 * lines. Commands go in through PeerDriver::Command, and lines leave through the output function,
 * possibly on another thread. ThreadPeer collects them in a LineQueue; ProcessPeer exchanges the
 * same text with a child process over two pipes, so a test can use either through Peer.
 */
#include "PeerDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "platsock/WinSockAddress.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace quro_ipd::test {

// Member order alone would destroy the client first. Here the server goes first, and both go while
// m_output can still take a late listener call.
PeerDriver::~PeerDriver()
{
    m_server.reset();
    m_client.reset();
}

bool PeerDriver::Command(const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "server") {
        unsigned maxPlayers = 0;
        unsigned port = 0;
        unsigned metaPort = 0;
        std::string password;
        std::string meta;
        in >> maxPlayers >> password >> port >> meta >> metaPort;
        // If the line ends after the port, the last two reads fail and leave meta empty and
        // metaPort 0. The command's result is that of Start.
        m_server = std::make_unique<GameServer>();
        return m_server->Start(static_cast<uint16_t>(maxPlayers), "Test game", password, static_cast<uint16_t>(port),
                               this, PEER_HOST_VALUES, meta, static_cast<uint16_t>(metaPort));
    }
    if (verb == "client") {
        std::string address;
        unsigned port = 0;
        in >> address >> port;
        m_client = std::make_unique<GameClient>();
        return m_client->Start(address, static_cast<uint16_t>(port), this);
    }
    if (verb == "stop") {
        if (m_server) {
            m_server->Stop();
            // A thread still running after 5 seconds gives no line, so the test notices by the
            // missing \"ended\".
            if (m_server->WaitForEnd(5000)) m_output("ended");
        }
        if (m_client) {
            m_client->Stop();
            if (m_client->WaitForEnd(5000)) m_output("ended");
        }
        return true;
    }
    // The commands below need a client; without one even a known command returns false.
    if (!m_client) return false;
    if (verb == "join") {
        std::string password;
        std::string name;
        in >> password >> name;
        m_client->Send(password, name);
    } else if (verb == "text") {
        std::string text;
        // Takes the rest of the line, inner spaces included, after skipping the blanks behind the
        // verb.
        std::getline(in >> std::ws, text);
        m_client->SendText(text);
    } else if (verb == "list") {
        m_client->RequestPlayerList();
    } else if (verb == "start") {
        m_client->RequestStart();
    } else {
        return false;
    }
    return true;
}

void PeerDriver::OnServerLaunched(GameServer*, platsock::SOCKADDR_IN address)
{
    // The port arrives in network order and is printed in host order, ready for a client command.
    m_output("launched " + std::string(platsock::inet_ntoa(address.sin_addr)) + " " +
             std::to_string(platsock::ntohs(address.sin_port)));
}

void PeerDriver::OnServerFailed(GameServer*, std::string message) { m_output("server-failed " + message); }
void PeerDriver::OnConnected(void*) { m_output("connected"); }
void PeerDriver::OnClientFailed(void*, std::string message) { m_output("failed " + message); }

void PeerDriver::OnJoinAnswer(void*, uint8_t result, HostValues values)
{
    std::string line = "answer " + std::to_string(result);
    if (result == JOIN_ACCEPTED)
        for (uint32_t value : values) line += " " + std::to_string(value);
    m_output(line);
}

void PeerDriver::OnText(void*, std::string name, std::string text) { m_output("text " + name + " " + text); }
void PeerDriver::OnPlayerJoined(void*, std::string name) { m_output("joined " + name); }
void PeerDriver::OnPlayerLeft(void*, std::string name) { m_output("left " + name); }

void PeerDriver::OnPlayerList(void*, std::vector<std::string> names)
{
    // Two names give \"list 2 a,bc\". An empty list gives \"list 0 \" with the space still at its
    // end.
    std::string line = "list " + std::to_string(names.size()) + " ";
    for (size_t i = 0; i < names.size(); ++i) line += (i ? "," : "") + names[i];
    m_output(line);
}

void PeerDriver::OnMasterGranted(void*) { m_output("master"); }
void PeerDriver::OnGameStarted(void*) { m_output("started"); }

void LineQueue::Push(const std::string& line)
{
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    // Notifies after unlocking, so a woken reader does not run straight into a held mutex.
    m_changed.notify_all();
}

std::optional<std::string> LineQueue::Next(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    // The condition is checked before waiting, so a line pushed earlier is returned at once, and a
    // wakeup without a line goes on waiting.
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_lines.empty(); }))
        return std::nullopt;
    std::string line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

namespace {

class ThreadPeer : public Peer {
public:
    ThreadPeer() : m_driver([this](const std::string& line) { m_lines.Push(line); }) {}
    void Command(const std::string& line) override { m_driver.Command(line); }
    std::optional<std::string> Next(int milliseconds) override { return m_lines.Next(milliseconds); }

private:
    LineQueue m_lines;  // outlives the driver, whose threads push into it
    PeerDriver m_driver;
};

class ProcessPeer : public Peer {
public:
    ProcessPeer(pid_t pid, int in, int out) : m_pid(pid), m_in(in), m_out(out) {}
    ~ProcessPeer() override
    {
        // The peer stops what it runs and exits when its input ends.
        close(m_in);
        // waitpid returns 0 while the child still runs; 500 rounds of 10 ms allow it about 5
        // seconds.
        for (int i = 0; i < 500 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Signal 0 only tests that the process exists. A child collected above is gone; one that
        // is still there is killed and then collected, so that no zombie remains.
        if (kill(m_pid, 0) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        // Closed last, because a peer still writing its final lines to a pipe without a reader
        // would get SIGPIPE.
        close(m_out);
    }
    void Command(const std::string& line) override
    {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t written = write(m_in, text.data(), text.size());
    }
    std::optional<std::string> Next(int milliseconds) override
    {
        // A fixed deadline keeps output that arrives in pieces from extending the limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            // One read can bring several lines or part of one. From \"connected\\njoined A\" the
            // first line is returned and \"joined A\" waits for its end.
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                   std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd entry{m_out, POLLIN, 0};
            // After a timeout or an interrupted poll, the loop start works out the time left
            // again.
            if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
            char bytes[512];
            const ssize_t got = read(m_out, bytes, sizeof bytes);
            if (got <= 0) return std::nullopt;
            m_pending.append(bytes, static_cast<size_t>(got));
        }
    }

private:
    pid_t m_pid;
    int m_in;
    int m_out;
    std::string m_pending;
};

}  // namespace

std::unique_ptr<Peer> MakeThreadPeer() { return std::make_unique<ThreadPeer>(); }

std::unique_ptr<Peer> MakeProcessPeer(const std::string& program)
{
    int toPeer[2];
    int fromPeer[2];
    // Close-on-exec keeps the child from inheriting the test's pipe ends. With its own copy of the
    // write end it would never see its input end. The dup2 actions below leave standard input and
    // output open.
    if (pipe2(toPeer, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(fromPeer, O_CLOEXEC) != 0) {
        close(toPeer[0]);
        close(toPeer[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // Under ThreadSanitizer a process lingers a second at exit unless told not to.
    std::vector<std::string> variables;
    bool tsanOptions = false;
    for (char** variable = environ; *variable; ++variable) {
        variables.emplace_back(*variable);
        if (variables.back().rfind("TSAN_OPTIONS=", 0) == 0) {
            variables.back() += " atexit_sleep_ms=0";
            tsanOptions = true;
        }
    }
    if (!tsanOptions) variables.emplace_back("TSAN_OPTIONS=atexit_sleep_ms=0");
    std::vector<char*> environment;
    // Pointers are taken only once all strings are in place, since a growing vector moves them.
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here; while this process held fromPeer[1], reading would never
    // report the end of the output.
    close(toPeer[0]);
    close(fromPeer[1]);
    if (spawned != 0) {
        close(toPeer[1]);
        close(fromPeer[0]);
        return nullptr;
    }
    return std::make_unique<ProcessPeer>(pid, toPeer[1], fromPeer[0]);
}

}  // namespace quro_ipd::test
