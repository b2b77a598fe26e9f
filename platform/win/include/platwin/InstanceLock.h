#pragma once
// One running copy of a program per folder: a lock file that the system frees
// when the process ends, however it ends, and that the program removes when it
// lets go of it.
#include <string>

namespace plat {

class InstanceLock {
public:
    // Creates the file when needed and tries to take its lock.
    explicit InstanceLock(const char* path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another process (or another lock of this one) holds the lock. A file that
    // cannot be created proves nothing and counts as free.
    bool TakenElsewhere() const { return takenElsewhere_; }

private:
    std::string path_;
    int fd_ = -1;
    bool takenElsewhere_ = false;
};

}  // namespace plat
