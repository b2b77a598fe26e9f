#include "platwin/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platwin/PathResolver.h"

namespace plat {

namespace {

// True when the path still names the file the descriptor is open on.
bool StillNamed(int fd, const std::string& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

InstanceLock::InstanceLock(const char* path) : path_(ResolvePath(path))
{
    // The copy that held the lock removes the file as it lets go; a file
    // opened just before that is no longer the lock, and is opened again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        // An open file description of its own: a second lock in this process fails too.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            takenElsewhere_ = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        if (StillNamed(fd, path_)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

InstanceLock::~InstanceLock()
{
    if (fd_ < 0) return;
    // Removed while still held, so that no other copy takes the file between.
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace plat
