#pragma once
// Reads a child program's standard error for the test that started it. A
// sanitizer that finds a fault in the child says so there, and the child may
// still end with status 0 (ThreadSanitizer without halt_on_error, a child the
// test kills, one whose status nobody asks for): its lines pass on to the
// test's own standard error, and a report fails the test that ran the child.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace clustertest {

// The line that ends each sanitizer's report ("SUMMARY: ThreadSanitizer: data race ...").
inline bool IsSanitizerSummary(const std::string& line)
{
    return line.rfind("SUMMARY: ", 0) == 0 && line.find("Sanitizer") != std::string::npos;
}

class SanitizerWatch {
public:
    SanitizerWatch() = default;
    SanitizerWatch(const SanitizerWatch&) = delete;
    SanitizerWatch& operator=(const SanitizerWatch&) = delete;
    ~SanitizerWatch() { Finish(); }

    // Reads `fd`, the read end of the child's standard error, until the child
    // and everything it started have closed it.
    void Start(int fd, std::string program)
    {
        m_program = std::move(program);
        m_reader = std::thread([this, fd] { Read(fd); });
    }

    // Waits for the end of the child's standard error; a report there fails
    // the running test. Called once the child has ended.
    void Finish()
    {
        if (!m_reader.joinable()) return;
        m_reader.join();
        if (!m_report.empty()) ADD_FAILURE() << m_program << " ended with a sanitizer report: " << m_report;
    }

private:
    void Read(int fd)
    {
        std::string pending;
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
            // Passed on whole, so that the child's lines keep their order.
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, chunk, static_cast<size_t>(n));
            pending.append(chunk, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                if (m_report.empty() && IsSanitizerSummary(pending.substr(0, end))) m_report = pending.substr(0, end);
                pending.erase(0, end + 1);
            }
        }
        if (m_report.empty() && IsSanitizerSummary(pending)) m_report = pending;
        ::close(fd);
    }

    std::string m_program;
    std::string m_report;  // written by the reader, read after joining it
    std::thread m_reader;
};

}  // namespace clustertest
