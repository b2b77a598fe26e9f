// bfzpack [-s] ARCHIVE FOLDER
// Packs every file under FOLDER into ARCHIVE, each under its path relative to
// FOLDER with "\" separators (FOLDER/PODS/vul/vul.dff is the member
// "PODS\vul\vul.dff"). Members are zlib-compressed when that makes them
// smaller; -s stores them all plain.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bfzpack/BfzWriter.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    int arg = 1;
    bfz::Storage storage = bfz::Storage::Compressed;
    if (arg < argc && std::strcmp(argv[arg], "-s") == 0) {
        storage = bfz::Storage::Stored;
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: bfzpack [-s] ARCHIVE FOLDER\n");
        return 2;
    }
    const fs::path archive = argv[arg];
    const fs::path root = argv[arg + 1];

    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    if (ec) {
        std::fprintf(stderr, "bfzpack: cannot read %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());

    bfz::BfzWriter writer;
    for (const fs::path& file : files) {
        std::string member = file.lexically_relative(root).generic_string();
        std::replace(member.begin(), member.end(), '/', '\\');
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "bfzpack: cannot read %s\n", file.c_str());
            return 1;
        }
        writer.Add(member, std::move(data), storage);
    }
    if (!writer.WriteFile(archive.string())) {
        std::fprintf(stderr, "bfzpack: cannot write %s\n", archive.c_str());
        return 1;
    }
    std::printf("%s: %zu members\n", archive.c_str(), writer.MemberCount());
    return 0;
}
