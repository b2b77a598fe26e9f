// The archive hook and the "QBFM" I/O procedure: with an archive set, file
// names become mmio's compound names "name.QBFM+ext", and mmio hands every
// open, read, seek and close of such a file to the procedure, which serves it
// from the archive as the entry "name.ext".
#include "ArchiveHook.h"

#include "bigfile/BigFile.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr FOURCC kArchiveProc = mmioFOURCC('Q', 'B', 'F', 'M');
constexpr std::string_view kCompoundTag = ".QBFM+";

// The archive of every manager; null while files come from the disk.
std::atomic<BigFileArchive*> gArchive{nullptr};

// A name split as the C run time's _splitpath splits it; `extension` keeps its dot.
struct PathParts {
    std::string_view drive, directory, base, extension;
};

PathParts SplitPath(std::string_view path)
{
    PathParts p;
    if (path.size() >= 2 && path[1] == ':') {
        p.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const size_t slash = path.find_last_of("\\/");
    const size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
    p.directory = path.substr(0, fileStart);
    const std::string_view file = path.substr(fileStart);
    const size_t dot = file.rfind('.');
    p.base = file.substr(0, dot);
    if (dot != std::string_view::npos) p.extension = file.substr(dot);
    return p;
}

// The archive entry a compound name stands for: the extension loses the tag
// (its first six characters) and gets a dot back, as _makepath gives it one.
std::string EntryName(std::string_view compound)
{
    const PathParts p = SplitPath(compound);
    std::string name;
    name.append(p.drive).append(p.directory).append(p.base);
    if (p.extension.size() > kCompoundTag.size()) {
        const std::string_view extension = p.extension.substr(kCompoundTag.size());
        if (extension.front() != '.') name += '.';
        name.append(extension);
    }
    return name;
}

}  // namespace

namespace soundarchive {

BigFileArchive* Current() { return gArchive.load(); }
BigFileArchive* Exchange(BigFileArchive* archive) { return gArchive.exchange(archive); }

Lock::Lock(CRITICAL_SECTION* section) : m_section(section)
{
    if (m_section) EnterCriticalSection(m_section);
}

Lock::~Lock()
{
    if (m_section) LeaveCriticalSection(m_section);
}

}  // namespace soundarchive

int SoundManager::SetArchive(BigFileArchive* archive)
{
    ClearError();
    soundarchive::Lock lock(m_lockCreated ? &m_lock : nullptr);
    soundarchive::Exchange(archive);
    return 1;
}

int SoundManager::ResolveArchiveName(const char* name, char* out)
{
    ClearError();
    if (!name) return Fail(SOUND_ERR_PARAM, 1);
    if (!out) return Fail(SOUND_ERR_PARAM, 2);
    std::string resolved;
    {
        soundarchive::Lock lock(m_lockCreated ? &m_lock : nullptr);
        if (soundarchive::Current()) {
            const PathParts p = SplitPath(name);
            resolved.append(p.drive).append(p.directory).append(p.base).append(kCompoundTag);
            if (!p.extension.empty()) resolved.append(p.extension.substr(1));
        } else {
            resolved = name;
        }
    }
    // Longer names, plain or compound, are refused rather than cut.
    if (resolved.size() > SOUND_MAX_PATH) return Fail(SOUND_ERR_PARAM, 1);
    std::memcpy(out, resolved.c_str(), resolved.size() + 1);
    return 1;
}

int SoundManager::InstallArchiveIOProc()
{
    ClearError();
    if (!mmioInstallIOProcA(kArchiveProc, ArchiveIOProc, MMIO_INSTALLPROC)) return Fail(SOUND_ERR_IOPROC, 1);
    return 1;
}

int SoundManager::RemoveArchiveIOProc()
{
    ClearError();
    if (!mmioInstallIOProcA(kArchiveProc, nullptr, MMIO_REMOVEPROC)) return Fail(SOUND_ERR_IOPROC, 0);
    return 1;
}

LRESULT ArchiveIOProc(MMIOINFO* info, UINT message, LPARAM param1, LPARAM param2)
{
    auto* archive = reinterpret_cast<BigFileArchive*>(info->adwInfo[1]);
    const int slot = static_cast<int>(info->adwInfo[0]);
    // The disk offset follows the entry's position after every operation.
    auto track = [&](BigFileArchive* a, int s) { return info->lDiskOffset = static_cast<LONG>(BigFile_Tell(a, s)); };
    switch (message) {
    case MMIOM_OPEN: {
        BigFileArchive* hooked = soundarchive::Current();
        int opened = -1;
        if (!hooked || !param1 ||
            !BigFile_OpenEntry(hooked, EntryName(reinterpret_cast<const char*>(param1)).c_str(), &opened))
            return MMIOERR_CANNOTOPEN;
        info->adwInfo[0] = static_cast<DWORD_PTR>(opened);
        info->adwInfo[1] = reinterpret_cast<DWORD_PTR>(hooked);
        track(hooked, opened);
        return 0;
    }
    case MMIOM_READ: {
        uint32_t read = 0;
        if (!BigFile_Read(archive, slot, reinterpret_cast<void*>(param1), static_cast<uint32_t>(param2), &read))
            return -1;
        track(archive, slot);
        // What was read, also when the read reached the entry's end.
        return static_cast<LRESULT>(read);
    }
    case MMIOM_SEEK:
        if (param2 < SEEK_SET || param2 > SEEK_END) return -1;
        if (!BigFile_Seek(archive, slot, static_cast<int32_t>(param1), static_cast<int>(param2))) return -1;
        return track(archive, slot);
    case MMIOM_CLOSE:
        return BigFile_CloseEntry(archive, slot) ? 0 : 1;
    default:  // writing, and messages above MMIOM_WRITEFLUSH
        return -1;
    }
}
