/*
 * Reads a stream as text, folding CR LF to LF, and measures a file through its descriptor without
 * moving the stream's position.
 */
#include "platwin/CrtTextMode.h"

#include <sys/stat.h>

namespace plat {

size_t ReadText(void* buffer, size_t count, FILE* stream, uint64_t rawLimit)
{
    auto* out = static_cast<unsigned char*>(buffer);
    size_t stored = 0;
    uint64_t used = 0;
    flockfile(stream);
    // count bounds the bytes stored, rawLimit those taken: "a\r\nb" with rawLimit 3 takes three
    // and stores "a\n"; with 2 the CR stays.
    while (stored < count && used < rawLimit) {
        int c = getc_unlocked(stream);
        if (c == EOF) break;
        ++used;
        // A CR is folded only when its LF is within reach; a lone CR stays.
        if (c == '\r' && used < rawLimit) {
            const int next = getc_unlocked(stream);
            if (next == '\n') {
                ++used;
                c = '\n';
            } else if (next != EOF) {
                // Not yet counted in used; the next turn reads it again.
                ungetc(next, stream);
            }
        }
        out[stored++] = static_cast<unsigned char>(c);
    }
    funlockfile(stream);
    return stored;
}

int64_t FileLength(FILE* stream)
{
    struct stat st;
    if (!stream || ::fstat(fileno(stream), &st) != 0) return -1;
    return st.st_size;
}

}  // namespace plat
