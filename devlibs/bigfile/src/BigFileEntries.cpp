/*
 * Opens, reads, seeks and closes the numbered slots. An open fills a slot with either a disk file,
 * which has its own stream, or an archive entry, which has only a position in the stream that all
 * entries share. Reads therefore compare m_streamPos with the entry's own position and seek when
 * another slot has moved the stream. The slot tables, m_streamPos and the stream mode are shared
 * state, used under the lock.
 */
#include "BigFileNames.h"
#include "bigfile/BigFileArchive.h"

#include "platwin/CrtTextMode.h"
#include "platwin/PathResolver.h"

#include <new>

int BigFileArchive::FindFreeSlot() const
{
    for (size_t i = 0; i < m_handles.size(); ++i)
        if (!m_handles[i].entry && !m_handles[i].file) return int(i);
    return -1;
}

// Callers use the returned pointer under the lock. A negative slot shows up in the error detail as
// a large number: -1 becomes 4294967295.
BigFileArchive::Slot* BigFileArchive::UsedSlot(int slot)
{
    if (slot < 0 || size_t(slot) >= m_handles.size() || (!m_handles[slot].entry && !m_handles[slot].file)) {
        SetError(BIGFILE_ERR_HANDLE, uint32_t(slot));
        return nullptr;
    }
    return &m_handles[slot];
}

// Takes no lock itself, so callers see to that. It works on a free slot too, and sets the kind
// back to 1, the value Init gives free slots.
void BigFileArchive::ReleaseSlot(int slot)
{
    Slot& s = m_handles[slot];
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.entry.reset();
    m_kinds[slot] = 1;
}

// An entry's data must lie inside the archive file and within the 32-bit
// positions the format can name; reads of one that does not would come up
// short and pass for a shorter file.
bool BigFileArchive::EntryWithinArchive(const BigFileRecord& record) const
{
    // Summed in 64 bits so that it cannot wrap. With a data offset of 32, an offset of 100 and a
    // size of 50, end is 182: an archive of 182 bytes passes, one of 181 does not.
    const uint64_t end = uint64_t(m_dataOffset) + record.offset + record.size;
    return end <= UINT32_MAX && m_archiveLength >= 0 && end <= uint64_t(m_archiveLength);
}

// Takes ownership of the file: it ends up in a slot or, when none is free, is closed here.
int BigFileArchive::StoreDiskFile(FILE* file, uint32_t mode, int* slot)
{
    // Disk opens take the lock too: they share the slot table with archive opens.
    auto lock = Lock();
    const int free = FindFreeSlot();
    if (free < 0) {
        std::fclose(file);
        return 0;
    }
    m_handles[free].file = file;
    m_handles[free].fileMode = mode;
    m_kinds[free] = 0;
    *slot = free;
    return 1;
}

int BigFileArchive::OpenEntry(const char* path, int* slot, uint32_t mode)
{
    if (!path) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    if (!slot) {
        SetError(BIGFILE_ERR_PARAM, 2);
        return 0;
    }
    // Streams are always binary underneath; text mode is applied while reading.
    if (!m_archiveMode) {
        FILE* file = plat::OpenFile(path, "rb");
        if (!file) {
            SetError(BIGFILE_ERR_OPEN, 0);
            return 0;
        }
        return StoreDiskFile(file, mode, slot);
    }
    if (m_diskFirst) {
        // A file that is missing on disk, or finds no free slot, falls through to the archive
        // lookup.
        if (FILE* file = plat::OpenFile(path, "rb"); file && StoreDiskFile(file, mode, slot)) return 1;
    }

    auto lock = Lock();
    std::string dir, name;
    try {
        bigfile::SplitPath(path, dir, name);
    } catch (const std::bad_alloc&) {
        SetError(BIGFILE_ERR_MEMORY, 0);
        return 0;
    }
    // The lookup moves the current directory, so the caller's is saved here and each way out below
    // must pop it. ChangeDir pushes once more, so two stack places are needed.
    if (!PushDir()) return 0;
    if (!ChangeDir(dir.c_str())) {
        PopDir();
        return 0;
    }
    const BigFileRecord* record = FindFile(name.c_str());
    if (record && !EntryWithinArchive(*record)) {
        PopDir();
        SetError(BIGFILE_ERR_IO, BIGFILE_IO_BEYOND_ARCHIVE);
        return 0;
    }
    const int free = record ? FindFreeSlot() : -1;
    if (free < 0) {
        PopDir();
        return 0;
    }
    BigFileHandle* handle = new (std::nothrow) BigFileHandle;
    if (!handle) {
        PopDir();
        SetError(BIGFILE_ERR_MEMORY, 0);
        return 0;
    }
    handle->record = *record;
    // position counts from the start of the archive file, but end counts from the data offset.
    // With a data offset of 32, an offset of 100 and a size of 50 they are 132 and 150.
    handle->position = uint64_t(record->offset) + m_dataOffset;
    handle->end = uint64_t(record->offset) + record->size;
    handle->eof = 0;
    handle->mode = mode;
    m_handles[free].entry.reset(handle);
    m_kinds[free] = 1;
    m_streamPos = kStreamPosUnknown;
    *slot = free;
    PopDir();
    return 1;
}

int BigFileArchive::ReadEntry(int slot, void* buffer, uint32_t count, uint32_t* read)
{
    if (!buffer) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    if (!read) {
        SetError(BIGFILE_ERR_PARAM, 2);
        return 0;
    }
    auto lock = Lock();
    Slot* s = UsedSlot(slot);
    if (!s) return 0;

    if (m_kinds[slot] == 0) {
        // A disk file has its own stream, so other slots need not wait for this read.
        lock.unlock();
        *read = uint32_t(s->fileMode == BIGFILE_MODE_BINARY ? std::fread(buffer, 1, count, s->file)
                                                            : plat::ReadText(buffer, count, s->file));
        if (std::ferror(s->file)) {
            SetError(BIGFILE_ERR_IO, 1);
            return 0;
        }
        return 1;
    }

    // The mode switch and the read stay under one hold of the lock, so that no
    // other reader can switch the shared stream in between.
    BigFileHandle& h = *s->entry;
    SetFileMode(h.mode);
    // Reading on in the same slot finds the stream already in place and skips the seek.
    if (m_streamPos != h.position && fseeko(m_stream, off_t(h.position), SEEK_SET) != 0) {
        SetError(BIGFILE_ERR_SEEK, 0);
        return 0;
    }
    // In 64 bits: offsets near 4 GiB must not wrap past the entry's end.
    const uint64_t limit = uint64_t(m_dataOffset) + h.end;
    const uint64_t left = limit > h.position ? limit - h.position : 0;
    uint64_t want = count;
    // Only asking for more than is left sets eof. With 50 bytes left, a read of 50 leaves it
    // clear; the next one stores 0 bytes, sets it and still returns 1.
    if (want > left) {
        h.eof = 1;
        want = left;
    }
    const off_t before = ftello(m_stream);
    if (before < 0) {
        SetError(BIGFILE_ERR_IO, 1);
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    if (m_streamMode != BIGFILE_MODE_BINARY) {
        *read = uint32_t(plat::ReadText(bytes, size_t(want), m_stream, left));
    } else if (want == 1) {
        const int c = std::fgetc(m_stream);
        *read = c == EOF ? 0 : 1;
        if (c != EOF) bytes[0] = static_cast<unsigned char>(c);
    } else {
        *read = uint32_t(std::fread(bytes, 1, size_t(want), m_stream));
    }
    const off_t after = ftello(m_stream);
    if (after < 0) {
        SetError(BIGFILE_ERR_IO, 1);
        return 0;
    }
    // Text mode folds line ends, so the stream moved by more than was stored.
    if (after > before) h.position += uint64_t(after - before);
    m_streamPos = uint64_t(after);
    if (std::ferror(m_stream)) {
        SetError(BIGFILE_ERR_IO, 0);
        return 0;
    }
    return 1;
}

int BigFileArchive::SeekEntry(int slot, int32_t offset, int origin)
{
    auto lock = Lock();
    Slot* s = UsedSlot(slot);
    if (!s) return 0;
    if (m_kinds[slot] == 0) {
        lock.unlock();
        if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return 0;
        return fseeko(s->file, offset, origin) == 0 ? 1 : 0;
    }
    BigFileHandle& h = *s->entry;
    const int64_t start = int64_t(h.record.offset) + m_dataOffset;
    const int64_t end = int64_t(m_dataOffset) + int64_t(h.end);
    int64_t target;
    switch (origin) {
    case SEEK_SET: target = start + offset; break;
    case SEEK_CUR: target = int64_t(h.position) + offset; break;
    case SEEK_END: target = end + offset; break;
    default: return 0;
    }
    // Both ends are allowed. For an entry spanning 132 to 182, SEEK_END with -10 goes to 172,
    // while +1 is refused and leaves the position as it was.
    if (target > end || target < start) return 0;
    if (fseeko(m_stream, off_t(target), SEEK_SET) != 0) return 0;
    h.position = uint64_t(target);
    // Seeking clears eof, even when the target is the entry's end; the next read sets it again.
    h.eof = 0;
    m_streamPos = uint64_t(target);
    return 1;
}

int64_t BigFileArchive::TellEntry(int slot)
{
    auto lock = Lock();
    Slot* s = UsedSlot(slot);
    if (!s) return -1;
    if (m_kinds[slot] == 0) return ftello(s->file);
    // Position 172 with a record offset of 100 and a data offset of 32 gives 40. In text mode this
    // counts stored bytes, not the characters delivered.
    return int64_t(s->entry->position) - s->entry->record.offset - m_dataOffset;
}

int64_t BigFileArchive::GetEntryLength(int slot)
{
    auto lock = Lock();
    Slot* s = UsedSlot(slot);
    if (!s) return -1;
    if (m_kinds[slot] == 0) return plat::FileLength(s->file);
    return s->entry->record.size;
}

int BigFileArchive::IsEntryEof(int slot)
{
    auto lock = Lock();
    Slot* s = UsedSlot(slot);
    if (!s) return 1;
    if (m_kinds[slot] == 0) return std::feof(s->file) ? 1 : 0;
    return s->entry->eof ? 1 : 0;
}

int BigFileArchive::CloseEntry(int slot)
{
    auto lock = Lock();
    // Closing a slot twice fails here, unless an open has reused its number in between:
    // FindFreeSlot hands out the lowest free one.
    if (!UsedSlot(slot)) return 0;
    ReleaseSlot(slot);
    return 1;
}
