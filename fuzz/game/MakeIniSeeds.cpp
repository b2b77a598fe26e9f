// Writes the seed corpus of the parameter-file fuzz target: every .ini file
// of the demo data set as its builders make it, and those the unattended set
// makes otherwise, one file each: game_ini_fuzz_seeds <corpus dir>.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "SeedFiles.h"
#include "demodata/DemoData.h"

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    bool ok = true;
    std::map<std::string, std::vector<uint8_t>> written;
    for (const bool autoplay : {false, true}) {
        demo::Options options;
        options.autoplay = autoplay;
        demo::DataSet data;
        std::string error;
        if (!demo::BuildDataSet(options, &data, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (const demo::DataFile& file : data.Files()) {
            std::string name = file.path;
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
                return c == '\\' ? '_' : char(std::tolower(c));
            });
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0) continue;
            auto [at, added] = written.try_emplace(name, file.bytes);
            if (!added && at->second == file.bytes) continue;
            ok &= seeds::SaveBytes(dir + "/" + (added ? "" : "autoplay_") + name, file.bytes);
        }
    }
    return seeds::Finish(ok, dir);
}
