/*
 * Keeps the basic state of an archive's directory tree: its name, counts, current directory, last
 * error and lock. Init makes the lock and sets the version text, Open resets everything but the
 * lock and takes the name, and Close frees the nodes and marks the tree closed. Failing calls
 * return 0 and leave a code and detail through SetError, which GetErrorText turns into a message.
 */
#include "bigfile/BigFileTree.h"

#include "platwin/PathResolver.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
const char kVersionText[] = "Quro BigFile Library Version 2.05.0";
}

BigFileTree::BigFileTree()
{
    Reset();
}

BigFileTree::~BigFileTree()
{
    // The qualified name runs this class's own version, whatever a derived class defines.
    BigFileTree::FreeResources();
}

int BigFileTree::FreeResources()
{
    // After this Lock() hands out empty guards. No thread may still hold the mutex, since
    // destroying a locked one is undefined.
    m_lock.reset();
    return 1;
}

int BigFileTree::Reset()
{
    m_name.clear();
    m_fileCount = m_dirCount = 0;
    FreeDir(&m_root);
    m_root.parent = nullptr;
    // The root is a member, so its address outlives the nodes FreeDir has released; any other
    // directory would dangle.
    m_current = &m_root;
    m_dirDepth = 0;
    m_open = 0;
    m_dataOffset = m_dirOffset = 0;
    m_streamPos = kStreamPosUnknown;
    // Open passes through here, so the text that Init sets lasts only until the next Open.
    m_versionText = nullptr;
    m_errorCode = 0;
    m_errorDetail = 0;
    return 1;
}

int BigFileTree::Init(int headerVersion)
{
    if (headerVersion != BIGFILE_VERSION) {
        // There is no message box to show; the warning goes to the error stream.
        std::fprintf(stderr,
                     "WARNING...\nQUROBF.H reports to be at version %d\nand LIBRARY indicates version %d.\n"
                     "Check out for updated library\nat technical direction offices.\n",
                     BIGFILE_VERSION, headerVersion);
    }
    m_versionText = kVersionText;
    // A repeated Init keeps the existing mutex, which other threads may be using. The nothrow form
    // turns a failed allocation into a null pointer, reported as a code instead of an exception.
    if (!m_lock) {
        m_lock.reset(new (std::nothrow) std::recursive_mutex);
        if (!m_lock) {
            SetError(BIGFILE_ERR_LOCK, 0);
            return 0;
        }
    }
    return 1;
}

int BigFileTree::Open(const char* path)
{
    // This also clears the error fields, so it has to come before the SetError below.
    Reset();
    try {
        m_name = path;
    } catch (const std::bad_alloc&) {
        SetError(BIGFILE_ERR_MEMORY, 0);
        return 0;
    }
    m_open = 1;
    return 1;
}

int BigFileTree::Close()
{
    FreeDir(&m_root);
    m_name.clear();
    m_open = 0;
    // Nothing may keep pointing into the freed tree.
    m_current = &m_root;
    m_dirDepth = 0;
    return 1;
}

// Only bytes 0 to 5 and byte 15 count: "qUrObF#########" followed by 0x1A passes.
bool BigFileTree::CheckMagic(const uint8_t header[16])
{
    static const char kMagic[] = "qurobf";  // compared without letter case
    for (int i = 0; i < 6; ++i) {
        unsigned char c = header[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(kMagic[i])) return false;
    }
    return header[15] == 0x1A;
}

// Uses a stream of its own and leaves the tree alone apart from the error fields. A file too short
// for a whole header fails with the i/o code, before its magic is looked at.
int BigFileTree::IsBigFile(const char* path)
{
    if (!path) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    FILE* f = plat::OpenFile(path, "rb");
    if (!f) {
        SetError(BIGFILE_ERR_OPEN, 0);
        return 0;
    }
    uint8_t header[BIGFILE_HEADER_SIZE];
    const bool read = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    if (!read) {
        SetError(BIGFILE_ERR_IO, 0);
        return 0;
    }
    if (!CheckMagic(header)) {
        SetError(BIGFILE_ERR_MAGIC, 0);
        return 0;
    }
    return 1;
}

void BigFileTree::SetError(int32_t code, uint32_t detail)
{
    m_errorCode = code;
    m_errorDetail = detail;
}

// The pointer stays good until the same thread asks for another text, which overwrites the buffer.
const char* BigFileTree::GetErrorText(int32_t code, uint32_t detail)
{
    // One buffer per thread, so that readers on several threads never share it.
    thread_local char text[256];
    // This code formats nothing and returns the thread's previous message once more.
    if (code == BIGFILE_ERR_BUFFER) return text;

    const char* format = nullptr;
    switch (code) {
    case BIGFILE_ERR_UNDEFINED: format = "%sUndefined error (%x)."; break;
    case BIGFILE_ERR_OPEN: format = "%sFile cannot be opened.(%x)."; break;
    case BIGFILE_ERR_IO: format = "%sFile i/o error (%x)."; break;
    case BIGFILE_ERR_MEMORY: format = "%sMemory allocation error (%x)."; break;
    case BIGFILE_ERR_FATAL: format = "%sFatal error (%x)."; break;
    case BIGFILE_ERR_PARAM: format = "%sBad parameter (%x)."; break;
    case BIGFILE_ERR_STACK_FULL: format = "%sDirectory stack is full (%x)."; break;
    case BIGFILE_ERR_STACK_EMPTY: format = "%sDirectory stack is empty (%x)."; break;
    case BIGFILE_ERR_NO_MORE_ENTRIES: format = "%sNo more entries in directory (%x)."; break;
    case BIGFILE_ERR_MAGIC: format = "%sSpecified big file error is invalid (%x)."; break;
    case BIGFILE_ERR_SEEK: format = "%sSeek file error (%x)."; break;
    case BIGFILE_ERR_HANDLE: format = "%sbad big file handle (%x)."; break;
    case BIGFILE_ERR_LOCK: format = "%scannot initialize critical section handle (%x)."; break;
    default: break;
    }
    char prefix[32];
    // The width of 4 pads short codes: -1 is printed as "  -1", while -5100 takes its five
    // characters.
    std::snprintf(prefix, sizeof prefix, "BigFile Error %4d\t", code);
    if (format)
        std::snprintf(text, sizeof text, format, prefix, detail);
    else
        std::snprintf(text, sizeof text, "%sUndefined error.", prefix);
    return text;
}

// The mutex is recursive, so a method holding the guard can call another that locks again. Before
// Init the guard is empty and locks nothing.
std::unique_lock<std::recursive_mutex> BigFileTree::Lock()
{
    return m_lock ? std::unique_lock<std::recursive_mutex>(*m_lock) : std::unique_lock<std::recursive_mutex>();
}
