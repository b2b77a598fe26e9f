#pragma once
// Scratch directories, hand-made archive bytes for broken archives, and a
// switch that makes the next allocations fail.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

namespace bftest {

// Allocations (operator new, plain and nothrow) fail once this many more have succeeded.
void FailAllocationsAfter(long count);
void StopFailingAllocations();

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/bigfile_testXXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    std::string m_path;
};

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Little-endian builder for archives the writer would never make.
struct Raw {
    std::vector<uint8_t> b;
    Raw& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Raw& Str(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Raw& Header(uint32_t dirs, uint32_t files, uint32_t dataOffset = 32, const char* magic = "QuroBF - 2.01.0")
    {
        Str(std::string(magic, 15)).b.push_back(0x1A);
        return U32(dirs).U32(files).U32(32).U32(dataOffset);
    }
    Raw& File(const std::string& name, uint32_t size, uint32_t offset, uint32_t flags = 2)
    {
        return U32(uint32_t(name.size())).Str(name).U32(flags).U32(size).U32(0).U32(offset);
    }
    Raw& Dir(const std::string& name, uint32_t flags = 1) { return U32(uint32_t(name.size())).Str(name).U32(flags); }
};

}  // namespace bftest
