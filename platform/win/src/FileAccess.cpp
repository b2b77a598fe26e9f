/*
 * Both calls go through the path resolver first and answer 0 or -1.
 */
#include "platwin/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platwin/PathResolver.h"

int _access(const char* path, int mode)
{
    int how = F_OK;
    // The bits combine: 6 asks for both, 0 for existence alone.
    if (mode & 2) how |= W_OK;
    if (mode & 4) how |= R_OK;
    return ::access(plat::ResolvePath(path).c_str(), how) == 0 ? 0 : -1;
}

int _mkdir(const char* path) { return ::mkdir(plat::ResolvePath(path).c_str(), 0777) == 0 ? 0 : -1; }
