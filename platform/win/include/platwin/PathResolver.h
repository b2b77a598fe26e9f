#pragma once
// Every data path of the game goes through here. Paths arrive in Windows form,
// relative to the current directory ("CIRCUITS\\Track1\\track.bsp", ".\\config.ini");
// folders on disk may be spelt in any case.
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

// Turns '\\' into '/' and drops a leading ".\\" or "./" run; nothing else.
std::string ToUnixSeparators(std::string_view path);

// The file system path that names `path`: each element is taken as spelt when it
// exists, otherwise matched case-insensitively (ASCII) against its directory.
// Elements that match nothing are kept as spelt, so the result can name a file
// to be created. Absolute paths and drive letters ("C:\\") are resolved the same
// way from the root.
std::string ResolvePath(std::string_view path);

// fopen on the resolved path.
FILE* OpenFile(std::string_view path, const char* mode);

}  // namespace plat
