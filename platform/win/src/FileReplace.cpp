/*
 * Puts one file in another's place so that the target name never shows a half-written one: the
 * source's data is flushed to disk before the rename gives it the name.
 */
#include "platwin/FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platwin/PathResolver.h"

namespace plat {

bool ReplaceFile(std::string_view from, std::string_view to)
{
    std::string source = ResolvePath(from);
    int fd = ::open(source.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) return false;
    if (std::rename(source.c_str(), ResolvePath(to).c_str()) != 0) return false;

    // The rename itself is durable once the folder is.
    std::string target = ResolvePath(to);
    size_t slash = target.rfind('/');
    // The slash stays, so "/a" gives "/" and not an empty name.
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The rename is already done, so a failure here does not change the answer.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace plat
