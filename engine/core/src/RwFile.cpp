/*
 * Gives the engine its default file access on top of C stdio and installs it in the function table
 * kept in the engine globals. Once RwFileFunctionsInstall has filled the table, open hands out a
 * heap block holding the stream and a text flag, and the other functions take that block as their
 * handle until close frees it. On text handles read and gets turn CR LF into LF; the remaining
 * calls go straight to the C library.
 */
#include "RwFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "RwEngine.h"
#include "platwin/CrtTextMode.h"
#include "platwin/PathResolver.h"

namespace {

// The handle of the default file functions: the C stream and whether it was
// opened in text mode (no 'b' in the mode), where CR LF reads as LF.
struct DefaultFile {
    FILE *fp;
    bool text;
};

FILE *Fp(void *handle) { return ((DefaultFile *)handle)->fp; }

void *DefaultOpen(const RwChar *name, const RwChar *access)
{
    FILE *fp = std::fopen(plat::ResolvePath(name).c_str(), access);
    if (fp == nullptr) return nullptr;
    DefaultFile *file = (DefaultFile *)RwMalloc(sizeof(DefaultFile));
    if (file == nullptr) {
        std::fclose(fp);
        return nullptr;
    }
    file->fp = fp;
    file->text = std::strchr(access, 'b') == nullptr;
    return file;
}

int DefaultClose(void *handle)
{
    const int result = std::fclose(Fp(handle));
    RwFree(handle);
    return result;
}

// A CR that ended a read may start a CR LF pair: look at the next byte.
void FoldTrailingCR(FILE *fp, RwChar &last)
{
    // An LF is consumed and takes the CR's place, another byte is pushed back for the next read,
    // and at end of file the CR stays.
    const int next = std::getc(fp);
    if (next == '\n')
        last = '\n';
    else if (next != EOF)
        std::ungetc(next, fp);
}

size_t DefaultRead(void *buffer, size_t size, size_t count, void *handle)
{
    DefaultFile *file = (DefaultFile *)handle;
    if (!file->text) return std::fread(buffer, size, count, file->fp);
    // Guards the division below, which cuts the byte count to whole items: 10 bytes read with size
    // 4 return 2.
    if (size == 0) return 0;
    return plat::ReadText(buffer, size * count, file->fp) / size;
}

size_t DefaultWrite(const void *buffer, size_t size, size_t count, void *handle)
{
    return std::fwrite(buffer, size, count, Fp(handle));
}

RwChar *DefaultGets(RwChar *buffer, int size, void *handle)
{
    DefaultFile *file = (DefaultFile *)handle;
    if (std::fgets(buffer, size, file->fp) == nullptr) return nullptr;
    if (file->text) {
        // fgets stops after an LF, so a pair can only sit at the end. A final CR means the buffer
        // filled up before the LF was read, or that no LF follows.
        const size_t len = std::strlen(buffer);
        if (len >= 2 && buffer[len - 2] == '\r' && buffer[len - 1] == '\n') {
            buffer[len - 2] = '\n';
            buffer[len - 1] = 0;
        } else if (len >= 1 && buffer[len - 1] == '\r') {
            FoldTrailingCR(file->fp, buffer[len - 1]);
        }
    }
    return buffer;
}

int DefaultPuts(const RwChar *text, void *handle) { return std::fputs(text, Fp(handle)); }
int DefaultEof(void *handle) { return std::feof(Fp(handle)); }
int DefaultSeek(void *handle, long offset, int origin) { return std::fseek(Fp(handle), offset, origin); }
int DefaultFlush(void *handle) { return std::fflush(Fp(handle)); }
long DefaultTell(void *handle) { return std::ftell(Fp(handle)); }

}  // namespace

RwBool RwFileExistsDefault(const RwChar *name)
{
    RwFileFunctions &f = RWSRCGLOBAL(fileFuncs);
    // Goes through the table, so a replaced open and close are used here too. A file that cannot
    // be opened for reading counts as absent.
    void *handle = f.open(name, "rb");
    if (handle == nullptr) return FALSE;
    f.close(handle);
    return TRUE;
}

RwBool RwFileFunctionsInstall(void)
{
    RwFileFunctions &f = RWSRCGLOBAL(fileFuncs);
    f.exists = RwFileExistsDefault;
    f.open = DefaultOpen;
    f.close = DefaultClose;
    f.read = DefaultRead;
    f.write = DefaultWrite;
    f.gets = DefaultGets;
    f.puts = DefaultPuts;
    f.eof = DefaultEof;
    f.seek = DefaultSeek;
    f.flush = DefaultFlush;
    f.tell = DefaultTell;
    return TRUE;
}

RwBool RwFileFunctionsClose(void) { return TRUE; }
