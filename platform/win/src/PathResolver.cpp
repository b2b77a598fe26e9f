#include "platwin/PathResolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <strings.h>

#include <cctype>

namespace plat {

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

// Finds `name` in `dir` ignoring ASCII case; returns false when nothing matches.
bool FindCaseless(const std::string& dir, const std::string& name, std::string& found)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

}  // namespace

std::string ToUnixSeparators(std::string_view path)
{
    size_t skip = 0;
    while (skip + 1 < path.size() && path[skip] == '.' && (path[skip + 1] == '\\' || path[skip + 1] == '/'))
        skip += 2;
    std::string out(path.substr(skip));
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string ResolvePath(std::string_view path)
{
    std::string p = ToUnixSeparators(path);
    // A drive letter names the root of the only file system there is.
    std::string_view rest(p);
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':')
        rest.remove_prefix(2);

    const bool absolute = !rest.empty() && rest.front() == '/';
    const bool trailingSlash = !rest.empty() && rest.back() == '/';
    std::string out = absolute ? "/" : "";
    bool searching = true;  // once an element is missing, nothing below it exists
    while (!rest.empty()) {
        size_t end = rest.find('/');
        std::string element(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (element.empty() || element == ".") continue;

        const std::string dir = out;  // "" for the current directory, else ends in '/' or is "/"
        if (searching && element != ".." && !Exists(dir + element)) {
            std::string found;
            if (FindCaseless(dir, element, found))
                element = found;
            else
                searching = false;
        }
        out = dir + element + "/";
    }
    if (!trailingSlash && out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

FILE* OpenFile(std::string_view path, const char* mode)
{
    return std::fopen(ResolvePath(path).c_str(), mode);
}

}  // namespace plat
