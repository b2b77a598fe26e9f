#pragma once
// For readers that open files by path: each input goes through one scratch
// file of the process, removed when the fuzzer exits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzfile {

class ScratchFile {
public:
    explicit ScratchFile(const char* name)
        : path_("/tmp/kv_" + std::to_string(::getpid()) + "_" + name)
    {
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The file's path once it holds the input; empty when it cannot be written.
    std::string Hold(const uint8_t* data, size_t size) const
    {
        FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f) return {};
        const bool whole = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && whole ? path_ : std::string();
    }

private:
    std::string path_;
};

}  // namespace fuzzfile
