// Untrusted archives through the header and directory reader, then a walk of
// whatever tree came out: enumeration, directory changes, and entry reads.
#include "bigfile/BigFileArchive.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int gBudget;  // operations left for this input, so deep or wide trees stay quick

void ReadFile(BigFileArchive& bf, const std::string& name, uint32_t mode)
{
    int slot = -1;
    if (!bf.OpenEntry(name.c_str(), &slot, mode)) return;
    char buf[512];
    uint32_t got = 0;
    for (int i = 0; i < 8 && bf.ReadEntry(slot, buf, sizeof buf, &got) && got > 0; ++i) {
    }
    bf.SeekEntry(slot, -1, SEEK_END);
    bf.ReadEntry(slot, buf, 1, &got);
    bf.TellEntry(slot);
    bf.IsEntryEof(slot);
    bf.CloseEntry(slot);
}

void Walk(BigFileArchive& bf)
{
    BigFileFindData fd;
    for (int ok = bf.FindFirst(&fd); ok && gBudget-- > 0; ok = bf.FindNext(&fd)) {
        if (fd.entry->dir) {
            if (!bf.PushDir()) return;
            bf.SetCurrentDir(fd.entry->dir.get());
            Walk(bf);
            bf.PopDir();
        } else {
            ReadFile(bf, fd.entry->name, gBudget % 2 ? BIGFILE_MODE_TEXT : BIGFILE_MODE_BINARY);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/bigfile_fuzz_" + std::to_string(getpid()) + ".bfz";
    static const int cleanup = std::atexit([] { std::remove(path.c_str()); });
    (void)cleanup;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    BigFileArchive bf(8);
    bf.Init(BIGFILE_VERSION);
    bf.IsBigFile(path.c_str());
    if (bf.Open(path.c_str())) {
        gBudget = 200;
        Walk(bf);
        bf.ChangeDir("/a/b");
        ReadFile(bf, "\\a\\b\\c", BIGFILE_MODE_BINARY);
    }
    bf.GetLastErrorText();
    bf.Close();
    return 0;
}
