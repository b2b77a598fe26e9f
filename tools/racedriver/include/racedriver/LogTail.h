#pragma once
// The lines a growing file gains: each call hands out the whole lines written
// since the last one (a line still being written waits for its end).
#include <cstdio>
#include <string>

namespace racedriver {

class LogTail {
public:
    explicit LogTail(std::string path) : path_(std::move(path)) {}
    ~LogTail();
    LogTail(const LogTail&) = delete;
    LogTail& operator=(const LogTail&) = delete;

    // The next whole line, without its end; false when there is none yet.
    bool Next(std::string* line);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::string partial_;
};

}  // namespace racedriver
