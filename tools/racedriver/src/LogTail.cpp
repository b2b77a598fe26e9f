#include "racedriver/LogTail.h"

namespace racedriver {

LogTail::~LogTail()
{
    if (file_) std::fclose(file_);
}

bool LogTail::Next(std::string* line)
{
    // The file may not exist before the game's first race frame.
    if (!file_ && !(file_ = std::fopen(path_.c_str(), "r"))) return false;
    for (int c; (c = std::fgetc(file_)) != EOF;) {
        if (c != '\n') {
            partial_.push_back(char(c));
            continue;
        }
        *line = std::move(partial_);
        partial_.clear();
        return true;
    }
    // At the end for now: what the writer adds later is read on a later call.
    std::clearerr(file_);
    return false;
}

}  // namespace racedriver
