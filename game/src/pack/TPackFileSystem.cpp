/*
 * Looks a path up in the loaded archives first and on disk second, and gives out one kind of
 * handle for both. AddArchive fills two sets of slots, and Exists and Open both start from Lookup,
 * which searches them. Open unpacks a whole member into memory, so later reads of it leave the
 * archive alone. A handle owns either a C stream or a buffer, and Close releases the one it has.
 */
#include "game/pack/TPackFileSystem.h"

#include <cstring>
#include <new>

#include "game/core/Trace.h"
#include "game/pack/PackNameKey.h"
#include "platwin/FileAccess.h"
#include "platwin/PathResolver.h"

TPackFileSystem* gTPackFileSystem = nullptr;

namespace {

// Copies and upper-cases the path; false when it does not fit, so that a long
// path is never keyed by a cut-off copy that could name another member.
bool UpperPath(const char* path, char (&out)[kPackPathBytes])
{
    size_t n = std::strlen(path);
    // A path of exactly kPackPathBytes characters is refused too, since its terminator needs a
    // byte.
    if (n >= kPackPathBytes) return false;
    std::memcpy(out, path, n + 1);
    PackUpperCase(out);
    return true;
}

}  // namespace

TPackFileSystem::TPackFileSystem() : baseArchives{}, priorityArchives{} {}

int TPackFileSystem::AddArchive(const char* path, int priority)
{
    TPackArchive** slots = priority ? priorityArchives : baseArchives;
    std::printf("loading %s...\n", path);
    std::fflush(stdout);  // the progress shows as it happens, through a pipe too
    auto* archive = new (std::nothrow) TPackArchive;
    if (!archive) return 0;
    if (!archive->Open(path)) {
        delete archive;
        return 0;
    }
    // The first free slot is taken, and slot order is search order: of two archives in one set,
    // the one added earlier hides the other's members. With no slot free the archive is deleted,
    // which closes its file.
    for (int i = 0; i < kPackSlots; ++i) {
        if (!slots[i]) {
            std::printf("%s was loaded\n", path);
            slots[i] = archive;
            return 1;
        }
    }
    delete archive;
    return 0;
}

const TPackEntry* TPackFileSystem::Lookup(const char* path, TPackArchive** archive) const
{
    char upper[kPackPathBytes];
    if (!UpperPath(path, upper)) return nullptr;
    // The priority set comes first, so a member there replaces the base member of the same path.
    for (TPackArchive* const* slots : {priorityArchives, baseArchives}) {
        for (int i = 0; i < kPackSlots; ++i) {
            if (!slots[i]) continue;
            if (const TPackEntry* e = slots[i]->Find(upper)) {
                *archive = slots[i];
                return e;
            }
        }
    }
    return nullptr;
}

int TPackFileSystem::Exists(const char* path)
{
    TPackArchive* archive;
    if (Lookup(path, &archive)) return 1;
    return _access(path, 0) == 0 ? 1 : 0;
}

TPackFile* TPackFileSystem::Open(const char* path, const char* mode)
{
    TPackArchive* archive = nullptr;
    if (const TPackEntry* entry = Lookup(path, &archive)) {
        if (!archive->Fits(entry)) {
            TraceError("TPackFileSystem::Open(): the member '%s' of '%s' is damaged", path, archive->name);
            archive->ReportDamaged(entry, path);
            return nullptr;
        }
        // file is not set for a member: a null file is what sends later calls to the memory
        // functions and makes Close free the buffer.
        auto* handle = new (std::nothrow) TPackFile{};
        if (!handle) return nullptr;
        handle->size = entry->size;
        // Rounded up past the next 2048 bytes, so an empty member still gets 2048 and a buffer
        // that is not null.
        handle->data = new (std::nothrow) uint8_t[((entry->size >> 11) + 1) * size_t{2048}];
        if (!handle->data || !archive->ReadEntry(entry, handle->data)) {
            TraceError("TPackFileSystem::Open(): the member '%s' of '%s' is damaged", path, archive->name);
            // Without a buffer it was memory that ran out, which says nothing about the archive,
            // so the player is not told of damage.
            if (handle->data) archive->ReportDamaged(entry, path);
            delete[] handle->data;
            delete handle;
            return nullptr;
        }
        return handle;
    }
    FILE* f = plat::OpenFile(path, mode);
    if (!f) return nullptr;
    auto* handle = new (std::nothrow) TPackFile{};
    if (!handle) {
        std::fclose(f);
        return nullptr;
    }
    handle->file = f;
    // "r" gives a text handle and "rb" a binary one; reads and writes on a text handle convert
    // line ends.
    handle->text = std::strchr(mode, 'b') == nullptr;
    return handle;
}

int TPackFileSystem::Close(TPackFile* handle)
{
    int rc = 0;
    if (handle->file)
        rc = std::fclose(handle->file);
    else
        delete[] handle->data;
    delete handle;
    return rc;
}

void TPackFileSystem::CloseAll()
{
    for (TPackArchive* archive : baseArchives)
        if (archive) archive->Close();
}
