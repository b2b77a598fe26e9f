/*
 * Reads the whole folder on the first call and keeps the sorted matches in a heap object whose
 * address is the handle; later calls step through that list, so files made or removed meanwhile go
 * unnoticed. Closing frees the object, so a handle must be closed once and not used afterwards.
 */
#include "platwin/FindFile.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platwin/PathResolver.h"

namespace {

struct Search {
    std::vector<_finddata_t> found;
    size_t next = 0;
};

int Deliver(Search* s, _finddata_t* data)
{
    // next stays at the end, so further calls keep answering -1.
    if (s->next >= s->found.size()) return -1;
    *data = s->found[s->next++];
    return 0;
}

}  // namespace

intptr_t _findfirst(const char* spec, _finddata_t* data)
{
    std::string path = plat::ToUnixSeparators(spec);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string dir = folder.empty() ? std::string("/") : plat::ResolvePath(folder);
    if (dir.empty()) dir = ".";  // the resolver names the current directory ""

    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1;
    auto* s = new Search;
    while (dirent* e = ::readdir(d)) {
        if (::fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        _finddata_t f{};
        std::snprintf(f.name, sizeof f.name, "%s", e->d_name);
        struct stat st;
        // An entry that cannot be examined, such as a dangling link, is still listed, with
        // attributes and size 0.
        if (::stat((dir + "/" + e->d_name).c_str(), &st) == 0) {
            f.attrib = S_ISDIR(st.st_mode) ? _A_SUBDIR : 0;
            f.size = static_cast<uint32_t>(st.st_size);
        }
        s->found.push_back(f);
    }
    ::closedir(d);
    std::sort(s->found.begin(), s->found.end(),
              [](const _finddata_t& a, const _finddata_t& b) { return ::strcasecmp(a.name, b.name) < 0; });
    // With no match the search is freed here, so the caller has no handle to close.
    if (Deliver(s, data) != 0) {
        delete s;
        return -1;
    }
    return reinterpret_cast<intptr_t>(s);
}

int _findnext(intptr_t handle, _finddata_t* data)
{
    if (handle == -1 || handle == 0) return -1;
    return Deliver(reinterpret_cast<Search*>(handle), data);
}

int _findclose(intptr_t handle)
{
    if (handle == -1 || handle == 0) return -1;
    delete reinterpret_cast<Search*>(handle);
    return 0;
}
