#pragma once
// What the seed-corpus writers share: their command line, `<program> <corpus
// dir>`, its outcome, and writing a whole file of bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace seeds {

// The corpus folder named on the command line; empty, after printing the
// usage, when the command line is not one argument.
inline std::string CorpusDir(int argc, char** argv)
{
    if (argc == 2 && argv[1][0]) return argv[1];
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return {};
}

// The exit status once the writes are done, reporting a failed one.
inline int Finish(bool ok, const std::string& dir)
{
    if (!ok) std::fprintf(stderr, "cannot write the corpus in %s\n", dir.c_str());
    return ok ? 0 : 1;
}

// Writes `bytes` as the whole file at `path`; false when any step fails.
inline bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace seeds
