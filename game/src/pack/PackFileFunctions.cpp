#include "game/pack/PackFileFunctions.h"

#include <cstring>
#include <mutex>

#include "game/pack/TPackFileSystem.h"
#include "platwin/CrtTextMode.h"

RwFileFunctions* gFileInterface = nullptr;

namespace {

TPackFileSystem& Manager()
{
    // Before the archives are loaded every path is a disk path.
    static TPackFileSystem noArchives;
    return gTPackFileSystem ? *gTPackFileSystem : noArchives;
}

TPackFile* Handle(void* handle) { return static_cast<TPackFile*>(handle); }

// Musics are read on the sound library's timer thread while the main thread
// reads other files: every call runs alone, so that no two threads share the
// archives' file or the run time's streams halfway through a call.
std::mutex& FileLock()
{
    static std::mutex lock;
    return lock;
}
using FileGuard = std::lock_guard<std::mutex>;

// Writes as the Windows run time does in text mode: each LF becomes CR LF.
size_t WriteText(const uint8_t* in, size_t n, FILE* f)
{
    size_t done = 0;
    for (; done < n; ++done) {
        if (in[done] == '\n' && std::fputc('\r', f) == EOF) break;
        if (std::fputc(in[done], f) == EOF) break;
    }
    return done;
}

char* GetsText(char* buffer, int size, FILE* f)
{
    if (!std::fgets(buffer, size, f)) return nullptr;
    size_t n = std::strlen(buffer);
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[n - 1] = '\0';
    } else if (n >= 1 && buffer[n - 1] == '\r') {
        int c = std::fgetc(f);
        if (c == '\n')
            buffer[n - 1] = '\n';
        else if (c != EOF)
            std::ungetc(c, f);
    }
    return buffer;
}

}  // namespace

int PackFileExists(const char* path)
{
    FileGuard guard(FileLock());
    return Manager().Exists(path);
}

void* PackFileOpen(const char* path, const char* mode)
{
    FileGuard guard(FileLock());
    return Manager().Open(path, mode);
}

int PackFileClose(void* handle)
{
    FileGuard guard(FileLock());
    return Manager().Close(Handle(handle));
}

size_t PackFileRead(void* buffer, size_t size, size_t count, void* handle)
{
    FileGuard guard(FileLock());
    TPackFile* h = Handle(handle);
    if (!h->file) {
        // A member holds at most 4 GiB, so larger requests are cut to that.
        size_t bytes = size != 0 && count > UINT32_MAX / size ? UINT32_MAX : size * count;
        return PackMemRead(buffer, static_cast<uint32_t>(bytes), h);
    }
    if (!h->text) return std::fread(buffer, size, count, h->file);
    if (size == 0) return 0;
    return plat::ReadText(buffer, size * count, h->file) / size;
}

namespace {

size_t Write(const void* buffer, size_t size, size_t count, TPackFile* h)
{
    if (!h->file) return 0;
    if (!h->text) return std::fwrite(buffer, size, count, h->file);
    if (size == 0) return 0;
    return WriteText(static_cast<const uint8_t*>(buffer), size * count, h->file) / size;
}

}  // namespace

size_t PackFileWrite(const void* buffer, size_t size, size_t count, void* handle)
{
    FileGuard guard(FileLock());
    return Write(buffer, size, count, Handle(handle));
}

char* PackFileGets(char* buffer, int size, void* handle)
{
    FileGuard guard(FileLock());
    TPackFile* h = Handle(handle);
    if (!h->file) return PackMemGets(buffer, size, h);
    return h->text ? GetsText(buffer, size, h->file) : std::fgets(buffer, size, h->file);
}

int PackFilePuts(const char* text, void* handle)
{
    FileGuard guard(FileLock());
    TPackFile* h = Handle(handle);
    if (!h->file) return EOF;
    size_t n = std::strlen(text);
    return Write(text, 1, n, h) == n ? 0 : EOF;
}

int PackFileEof(void* handle)
{
    FileGuard guard(FileLock());
    TPackFile* h = Handle(handle);
    return h->file ? std::feof(h->file) : PackMemEof(h);
}

int PackFileSeek(void* handle, long offset, int origin)
{
    FileGuard guard(FileLock());
    TPackFile* h = Handle(handle);
    return h->file ? std::fseek(h->file, offset, origin) : PackMemSeek(h, offset, origin);
}

int PackFileFlush(void* handle)
{
    FileGuard guard(FileLock());
    TPackFile* h = Handle(handle);
    return h->file ? std::fflush(h->file) : 0;
}

long PackFileTell(void* handle)
{
    FileGuard guard(FileLock());
    TPackFile* h = Handle(handle);
    return h->file ? std::ftell(h->file) : static_cast<long>(PackMemTell(h));
}

uint32_t PackFileGetSize(void* handle)
{
    FileGuard guard(FileLock());
    TPackFile* h = Handle(handle);
    if (!h->file) return h->size;
    if (std::fseek(h->file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(h->file);
    std::fseek(h->file, 0, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint32_t>(end);
}

void PackInstallFileFunctions(RwFileFunctions* table)
{
    table->exists = PackFileExists;
    table->open = PackFileOpen;
    table->close = PackFileClose;
    table->read = PackFileRead;
    table->write = PackFileWrite;
    table->gets = PackFileGets;
    // The run time's fputs would take a member handle for a C stream.
    table->puts = PackFilePuts;
    table->eof = PackFileEof;
    table->seek = PackFileSeek;
    table->flush = PackFileFlush;
    table->tell = PackFileTell;
}
