#include "platwin/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platwin/PathResolver.h"

namespace plat {

InstanceLock::InstanceLock(const char* path)
{
    const int fd = ::open(ResolvePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // An open file description of its own: a second lock in this process fails too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        takenElsewhere_ = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace plat
