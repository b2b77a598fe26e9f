// Untrusted bytes as TEXTES\Textes.txt, loaded by the text object as the game
// loads it (through the pack file functions, from the disk) and then read
// back through its lookups, the race interface's labels among them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "presentation/interface/TText.h"

namespace {

bool MoveToScratch()
{
    static bool done = false;
    if (done) return true;
    char folder[] = "/tmp/kv_text_fuzz_XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) return false;
    std::filesystem::create_directory("TEXTES");
    done = true;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!MoveToScratch()) std::abort();
    FILE* f = std::fopen("TEXTES/Textes.txt", "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TText text;
    if (text.LoadTextTable() != 1) __builtin_trap();
    for (const TTextEntry* e = text.table.head; e; e = e->next) {
        const char* found = text.GetTextAtIndex(e->index);
        if (!found || std::strlen(found) > e->text.size()) __builtin_trap();
    }
    for (int32_t index : {125, 126, 127, 400, 401, 402, 403, 404}) text.GetTextAtIndex(index);
    text.LoadAlphabet(nullptr);
    if (text.alphabetSize != 27) __builtin_trap();
    return 0;
}
