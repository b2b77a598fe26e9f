/*
 * Loads an archive and owns its stream and slot tables. Init sizes the tables, Open reads the
 * header and walks the directory blocks, and Close empties the slots before it closes the stream.
 * The walk adds entries through InsertEntry, which works on the current directory, so
 * ReadDirectory has to move m_current down and up in step with its own recursion.
 */
#include "BigFileNames.h"
#include "bigfile/BigFileArchive.h"

#include "platwin/CrtTextMode.h"
#include "platwin/PathResolver.h"

#include <cstring>
#include <new>

namespace {

// Builds the number from bytes, low byte first, so the host's byte order does not matter: 01 02 00
// 00 gives 513. A short read leaves value untouched.
bool ReadU32(FILE* stream, uint32_t& value)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, stream) != 4) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

}  // namespace

BigFileArchive::BigFileArchive(uint32_t slotCount)
    : m_stream(nullptr),
      m_slotCount(slotCount),
      m_streamMode(BIGFILE_MODE_BINARY),
      m_archiveMode(1),
      m_diskFirst(0),
      m_progressCounter(0),
      m_progressInterval(0),
      m_progress(nullptr)
{
}

BigFileArchive::~BigFileArchive()
{
    if (IsOpen()) BigFileArchive::Close();
    BigFileArchive::FreeResources();
}

// Also closes any disk files still held. Afterwards the slot table is empty and no entry can be
// opened until Init runs again.
int BigFileArchive::FreeResources()
{
    // Disk files opened while no archive was open are still in their slots.
    for (size_t i = 0; i < m_handles.size(); ++i) ReleaseSlot(int(i));
    m_handles.clear();
    m_kinds.clear();
    return 1;
}

int BigFileArchive::Init(int headerVersion)
{
    if (!BigFileTree::Init(headerVersion)) return 0;
    // A repeated Init keeps the tables, and with them the slots that are in use.
    if (m_handles.size() == m_slotCount && m_kinds.size() == m_slotCount) return 1;
    try {
        m_handles.resize(m_slotCount);
    } catch (const std::bad_alloc&) {
        SetError(BIGFILE_ERR_MEMORY, 0);
        return 0;
    }
    try {
        m_kinds.assign(m_slotCount, 1);
    } catch (const std::bad_alloc&) {
        m_handles.clear();  // both tables or neither
        SetError(BIGFILE_ERR_MEMORY, 1);
        return 0;
    }
    return 1;
}

int BigFileArchive::Open(const char* path)
{
    if (!path) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    if (IsOpen()) {
        // Names are compared without letter case. Reopening the same archive keeps its slots and
        // tree; another name closes the current one first, which releases every slot.
        if (bigfile::CompareNames(path, GetName()) == 0) return 1;
        Close();
    }
    if (!BigFileTree::Open(path)) return 0;
    m_archiveMode = 1;
    m_diskFirst = 0;
    m_streamMode = BIGFILE_MODE_BINARY;

    // The tree is opened first, so a missing file has to close it again. The error is set after
    // that, to be the last one recorded.
    m_stream = plat::OpenFile(path, "rb");
    if (!m_stream) {
        BigFileTree::Close();
        SetError(BIGFILE_ERR_OPEN, 0);
        return 0;
    }
    // EntryWithinArchive checks entries against this length; when it is -1, no archive entry can
    // be opened.
    m_archiveLength = plat::FileLength(m_stream);
    if (!ReadHeader()) return 0;
    if (fseeko(m_stream, m_dirOffset, SEEK_SET) != 0) return 0;
    m_progressCounter = 0;
    // -1 marks the start of the directory load and -2 its end; percentages come in between.
    if (m_progress) m_progress(-1);
    if (!ReadDirectory(m_stream, &m_root, 0)) return 0;
    if (m_progress) m_progress(-2);
    return 1;
}

int BigFileArchive::Close()
{
    if (!IsOpen()) return 1;
    {
        auto lock = Lock();
        for (size_t i = 0; i < m_handles.size(); ++i) ReleaseSlot(int(i));
    }
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
    m_archiveLength = -1;
    return BigFileTree::Close();
}

int BigFileArchive::ReadHeader()
{
    SetFileMode(BIGFILE_MODE_BINARY);
    uint8_t magic[16];
    if (fseeko(m_stream, 0, SEEK_SET) != 0 || std::fread(magic, 1, sizeof magic, m_stream) != sizeof magic ||
        !CheckMagic(magic) || !ReadU32(m_stream, m_dirCount) || !ReadU32(m_stream, m_fileCount)) {
        SetError(BIGFILE_ERR_IO, 1);
        return 0;
    }
    // The directory offset is stored before the data offset. With the 16 magic bytes and the two
    // counts, these fill the 32 header bytes.
    for (uint32_t* offset : {&m_dirOffset, &m_dataOffset}) {
        if (ftello(m_stream) < 0) {
            SetError(BIGFILE_ERR_SEEK, 1);
            return 0;
        }
        if (!ReadU32(m_stream, *offset)) {
            SetError(BIGFILE_ERR_IO, 1);
            return 0;
        }
    }
    return 1;
}

// Reads one directory block into the current directory, `node`, and the blocks
// of its subdirectories that follow their entries.
int BigFileArchive::ReadDirectory(FILE* stream, BigFileDirNode* node, uint32_t depth)
{
    if (!stream) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    if (!node) {
        SetError(BIGFILE_ERR_PARAM, 2);
        return 0;
    }
    SetFileMode(BIGFILE_MODE_BINARY);
    uint32_t count;
    if (!ReadU32(stream, count)) {
        SetError(BIGFILE_ERR_IO, BIGFILE_IO_ENTRY_COUNT);
        return 0;
    }
    // One byte more than the longest name, so that a name of 255 still has room for its terminator
    // at index 255.
    char name[BIGFILE_MAX_NAME_LENGTH + 1];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length, flags;
        if (!ReadU32(stream, length)) {
            SetError(BIGFILE_ERR_IO, BIGFILE_IO_NAME_LENGTH);
            return 0;
        }
        // Lengths come from the file: refuse what no real name needs before reading it.
        if (length == 0 || length > BIGFILE_MAX_NAME_LENGTH || std::fread(name, 1, length, stream) != length) {
            SetError(BIGFILE_ERR_IO, BIGFILE_IO_NAME);
            return 0;
        }
        name[length] = '\0';
        if (!ReadU32(stream, flags)) {
            SetError(BIGFILE_ERR_IO, BIGFILE_IO_FLAGS);
            return 0;
        }
        if (flags & BIGFILE_FLAG_DIR) {
            // The root is depth 0, so directories down to depth 256 load and one at 257 is
            // refused. This bounds the recursion on a damaged archive.
            if (depth + 1 > BIGFILE_MAX_DIR_DEPTH) {
                SetError(BIGFILE_ERR_IO, BIGFILE_IO_TOO_DEEP);
                return 0;
            }
            BigFileDirNode* child = nullptr;
            if (!InsertEntry(name, flags, nullptr, &child)) return 0;
            m_current = child;
            // The child node has its own allocation, so this pointer stays good when the parent's
            // entry vector grows. The child's block starts right after its entry, so the stream
            // needs no seek.
            if (!ReadDirectory(stream, child, depth + 1)) return 0;
        } else {
            uint32_t size, reserved, offset;
            if (!ReadU32(stream, size) || !ReadU32(stream, reserved) || !ReadU32(stream, offset)) {
                SetError(BIGFILE_ERR_IO, BIGFILE_IO_RECORD);
                return 0;
            }
            const BigFileRecord record{size, reserved, offset};
            if (!InsertEntry(name, flags, &record, nullptr)) return 0;
            ReportProgress();
        }
    }
    // Go back up, so that the parent's remaining entries land in the parent. The root has no
    // parent and leaves m_current alone.
    if (node->parent) m_current = node->parent;
    return 1;
}

void BigFileArchive::ReportProgress()
{
    if (!m_progress) return;
    ++m_progressCounter;
    // An interval of 0 asks for the start and end calls only.
    if (m_progressInterval == 0 || m_progressCounter % m_progressInterval != 0) return;
    // The count grows with the entries read; it can only be 0 when the header's wrapped.
    const uint32_t files = GetFileCount();
    // Multiplied in 64 bits, since a counter of 42,949,673 times 100 no longer fits in 32.
    m_progress(files ? int32_t(uint64_t(m_progressCounter) * 100 / files) : 100);
}

void BigFileArchive::SetProgress(BigFileProgressFn callback, uint32_t interval)
{
    m_progress = callback;
    m_progressInterval = interval;
}

void BigFileArchive::SetFileMode(uint32_t mode)
{
    auto lock = Lock();
    // Text translation happens as entries are read (plat::ReadText), so the
    // stream itself needs no switching.
    m_streamMode = mode;
}
