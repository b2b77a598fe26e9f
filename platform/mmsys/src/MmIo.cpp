// Files behind I/O procedures: the table of installed procedures, the disk
// procedure for plain names, and open, read, seek and close.
#include "mmsys/MmIo.h"

#include "platwin/PathResolver.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

// What a handle points to, from mmioOpenA until mmioClose deletes it. The same info goes to the
// procedure with each message, so its adwInfo and lDiskOffset carry the procedure's state from
// call to call.
struct MmioFile {
    MMIOINFO info;
};

namespace {

struct InstalledProc {
    FOURCC code;
    LPMMIOPROC proc;
};

// Installed procedures, latest first.
std::mutex gProcLock;
// Built on first use, so a procedure can be installed even while other files' globals are being
// initialized. Callers hold gProcLock.
std::vector<InstalledProc>& Procs()
{
    static std::vector<InstalledProc> procs;
    return procs;
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

FOURCC UpperCode(FOURCC code)
{
    FOURCC out = 0;
    // The cast to uint8_t keeps a negative char from spreading its sign bits over the higher
    // bytes.
    for (int i = 0; i < 4; ++i) out |= FOURCC(uint8_t(Upper(char(code >> (8 * i))))) << (8 * i);
    return out;
}

// The lock covers only the search. The procedure is called after it is released, so it may itself
// install procedures or open files.
LPMMIOPROC FindProc(FOURCC code)
{
    std::lock_guard lock(gProcLock);
    for (const InstalledProc& p : Procs())
        if (UpperCode(p.code) == UpperCode(code)) return p.proc;
    return nullptr;
}

// The procedure code of a compound name "name.XXXX+element": the extension
// (one to four characters, space padded) of the path before the first '+'
// that follows one. 0 for a plain name.
FOURCC CompoundCode(std::string_view name)
{
    for (size_t plus = name.find('+'); plus != std::string_view::npos; plus = name.find('+', plus + 1)) {
        const std::string_view head = name.substr(0, plus);
        const size_t dot = head.rfind('.');
        const size_t slash = head.find_last_of("\\/:");
        // A dot before the last separator belongs to a folder. In "/nonexistent/C++/a.wav" no dot
        // precedes either '+', so the name stays plain.
        if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) continue;
        const std::string_view ext = head.substr(dot + 1);
        if (ext.empty() || ext.size() > 4) continue;
        char c[4] = {' ', ' ', ' ', ' '};
        for (size_t i = 0; i < ext.size(); ++i) c[i] = ext[i];
        return mmioFOURCC(c[0], c[1], c[2], c[3]);
    }
    return 0;
}

FILE* DiskFile(const MMIOINFO* info) { return reinterpret_cast<FILE*>(info->adwInfo[0]); }

LONG Position(FILE* f)
{
    // A position that does not fit a LONG is reported as a failure instead of being cut.
    const off_t at = ftello(f);
    return at < 0 || at > INT32_MAX ? -1 : LONG(at);
}

// Plain names: a disk file, read only.
LRESULT DiskIOProc(MMIOINFO* info, UINT message, LPARAM param1, LPARAM param2)
{
    switch (message) {
    case MMIOM_OPEN: {
        FILE* f = plat::OpenFile(reinterpret_cast<const char*>(param1), "rb");
        if (!f) return MMIOERR_CANNOTOPEN;
        info->adwInfo[0] = reinterpret_cast<DWORD_PTR>(f);
        info->lDiskOffset = 0;
        return 0;
    }
    case MMIOM_READ: {
        FILE* f = DiskFile(info);
        const size_t n = std::fread(reinterpret_cast<void*>(param1), 1, size_t(param2), f);
        // Fewer bytes at the end of the file are a normal answer; only a stream error gives -1.
        if (std::ferror(f)) return -1;
        info->lDiskOffset = Position(f);
        return LRESULT(n);
    }
    case MMIOM_SEEK: {
        FILE* f = DiskFile(info);
        if (param2 != SEEK_SET && param2 != SEEK_CUR && param2 != SEEK_END) return -1;
        if (fseeko(f, off_t(param1), int(param2)) != 0) return -1;
        return info->lDiskOffset = Position(f);
    }
    case MMIOM_CLOSE:
        return std::fclose(DiskFile(info)) == 0 ? 0 : MMIOERR_CANNOTCLOSE;
    default:
        return -1;
    }
}

}  // namespace

LPMMIOPROC mmioInstallIOProcA(FOURCC code, LPMMIOPROC proc, DWORD flags)
{
    std::lock_guard lock(gProcLock);
    std::vector<InstalledProc>& procs = Procs();
    if (flags & MMIO_INSTALLPROC) {
        if (!proc) return nullptr;
        try {
            // Inserting at the front makes the latest installation hide earlier ones with the same
            // code.
            procs.insert(procs.begin(), InstalledProc{code, proc});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return proc;
    }
    for (auto it = procs.begin(); it != procs.end(); ++it) {
        // A null proc accepts whatever is installed under the code; otherwise both must match.
        // Only the first hit is taken, so removing it brings an earlier installation back.
        if (UpperCode(it->code) != UpperCode(code) || (proc && it->proc != proc)) continue;
        // Kept before the erase, which invalidates the iterator.
        const LPMMIOPROC found = it->proc;
        if (flags & MMIO_REMOVEPROC) procs.erase(it);
        return (flags & (MMIO_REMOVEPROC | MMIO_FINDPROC)) ? found : nullptr;
    }
    return nullptr;
}

HMMIO mmioOpenA(const char* name, MMIOINFO* info, DWORD flags)
{
    auto fail = [&](MMRESULT error) -> HMMIO {
        if (info) info->wErrorRet = error;
        return nullptr;
    };
    if (!name || (flags & (MMIO_WRITE | MMIO_READWRITE))) return fail(MMSYSERR_INVALPARAM);
    // The caller's procedure wins, then the caller's code, then the code in the name. The disk
    // procedure serves only when there is no code at all: a code without an installed procedure
    // fails rather than trying the disk.
    LPMMIOPROC proc = info ? info->pIOProc : nullptr;
    FOURCC code = info ? info->fccIOProc : 0;
    if (!proc && !code) code = CompoundCode(name);
    if (!proc) proc = code ? FindProc(code) : DiskIOProc;
    if (!proc) return fail(MMIOERR_INVALIDFILE);

    auto* file = new (std::nothrow) MmioFile{};
    if (!file) return fail(MMIOERR_OUTOFMEMORY);
    // The caller's adwInfo values reach the procedure through the handle's own copy; what the
    // procedure changes there is not copied back.
    if (info)
        for (int i = 0; i < 3; ++i) file->info.adwInfo[i] = info->adwInfo[i];
    file->info.dwFlags = flags;
    file->info.fccIOProc = code;
    file->info.pIOProc = proc;
    file->info.hmmio = file;
    const LRESULT result = proc(&file->info, MMIOM_OPEN, reinterpret_cast<LPARAM>(name), 0);
    // After a failed open the procedure gets no MMIOM_CLOSE, so it must itself release what it
    // took before it returns an error.
    if (result != 0) {
        delete file;
        return fail(MMRESULT(result));
    }
    if (info) info->wErrorRet = MMSYSERR_NOERROR;
    return file;
}

LONG mmioRead(HMMIO file, char* buffer, LONG bytes)
{
    if (!file || !buffer || bytes < 0) return -1;
    if (bytes == 0) return 0;
    const LRESULT n = file->info.pIOProc(&file->info, MMIOM_READ, reinterpret_cast<LPARAM>(buffer), bytes);
    // A procedure that claims more than was asked for counts as failed, so the caller can rely on
    // a count from 0 to `bytes`.
    return n < 0 || n > bytes ? -1 : LONG(n);
}

LONG mmioSeek(HMMIO file, LONG offset, int origin)
{
    if (!file) return -1;
    const LRESULT at = file->info.pIOProc(&file->info, MMIOM_SEEK, offset, origin);
    return at < 0 || at > INT32_MAX ? -1 : LONG(at);
}

MMRESULT mmioClose(HMMIO file, UINT flags)
{
    if (!file) return MMSYSERR_INVALPARAM;
    // The handle is gone even when the procedure reports an error, so it must not be used or
    // closed again.
    const LRESULT result = file->info.pIOProc(&file->info, MMIOM_CLOSE, LPARAM(flags), 0);
    delete file;
    return MMRESULT(result);
}
