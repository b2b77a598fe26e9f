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
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    while (out.size() >= 2 && out[0] == '.' && out[1] == '/') out.erase(0, 2);
    return out;
}

std::string ResolvePath(std::string_view path)
{
    std::string p = ToUnixSeparators(path);
    // A drive letter names the root of the only file system there is.
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p.erase(0, 2);

    std::string out;
    size_t pos = 0;
    if (!p.empty() && p[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool searching = true;  // once an element is missing, nothing below it exists
    while (pos <= p.size()) {
        size_t end = p.find('/', pos);
        if (end == std::string::npos) end = p.size();
        std::string element = p.substr(pos, end - pos);
        pos = end + 1;
        if (element.empty() || element == ".") continue;

        std::string dir = out;
        if (!dir.empty() && dir.back() == '/') dir.pop_back();
        std::string candidate = out.empty() || out.back() == '/' ? out + element : out + "/" + element;
        if (searching && element != ".." && !Exists(candidate)) {
            std::string found;
            if (FindCaseless(out.empty() ? std::string() : (dir.empty() ? "/" : dir), element, found))
                candidate = out.empty() || out.back() == '/' ? out + found : out + "/" + found;
            else
                searching = false;
        }
        out = candidate;
    }
    if (!p.empty() && p.back() == '/' && !out.empty() && out.back() != '/') out += '/';
    return out;
}

FILE* OpenFile(std::string_view path, const char* mode)
{
    return std::fopen(ResolvePath(path).c_str(), mode);
}

}  // namespace plat
