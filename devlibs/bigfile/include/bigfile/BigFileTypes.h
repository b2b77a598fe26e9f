#pragma once
// Records and constants of the BigFile archive library.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int BIGFILE_VERSION = 2050;
constexpr uint32_t BIGFILE_HEADER_SIZE = 32;
constexpr uint32_t BIGFILE_DIR_STACK_SIZE = 256;
// Limits on what an archive may hold; a directory beyond them does not load.
constexpr uint32_t BIGFILE_MAX_NAME_LENGTH = 255;
constexpr uint32_t BIGFILE_MAX_DIR_DEPTH = BIGFILE_DIR_STACK_SIZE;

enum : uint32_t {
    BIGFILE_FLAG_DIR = 1,
    BIGFILE_FLAG_FILE = 2,
};

// Entry and stream modes: the C runtime's _O_TEXT and _O_BINARY.
enum : uint32_t {
    BIGFILE_MODE_TEXT = 16384,
    BIGFILE_MODE_BINARY = 32768,
};

enum BigFileErrorCode : int32_t {
    BIGFILE_ERR_BUFFER = -5000,
    BIGFILE_ERR_UNDEFINED = -5050,
    BIGFILE_ERR_OPEN = -5100,
    BIGFILE_ERR_IO = -5110,
    BIGFILE_ERR_MEMORY = -5120,
    BIGFILE_ERR_FATAL = -5130,
    BIGFILE_ERR_PARAM = -5360,
    BIGFILE_ERR_STACK_FULL = -5500,
    BIGFILE_ERR_STACK_EMPTY = -5510,
    BIGFILE_ERR_NO_MORE_ENTRIES = -5520,
    BIGFILE_ERR_MAGIC = -5530,
    BIGFILE_ERR_SEEK = -5540,
    BIGFILE_ERR_HANDLE = -5550,
    BIGFILE_ERR_LOCK = -5560,
};

// Details of BIGFILE_ERR_IO for a damaged archive: while a directory block is
// read, and when an entry is opened.
enum : uint32_t {
    BIGFILE_IO_ENTRY_COUNT = 1,
    BIGFILE_IO_NAME_LENGTH = 2,
    BIGFILE_IO_NAME = 3,  // also a name of length 0 or over BIGFILE_MAX_NAME_LENGTH
    BIGFILE_IO_FLAGS = 4,
    BIGFILE_IO_RECORD = 5,
    BIGFILE_IO_TOO_DEEP = 6,         // directories nested beyond BIGFILE_MAX_DIR_DEPTH
    BIGFILE_IO_BEYOND_ARCHIVE = 7,   // an entry's data passes the archive's end or 32 bits
};

// A file's place in the archive, as stored.
struct BigFileRecord {
    uint32_t size;
    uint32_t reserved;  // kept, never interpreted
    uint32_t offset;    // from the archive's data offset
};

struct BigFileEntry;

struct BigFileDirNode {
    std::vector<BigFileEntry> entries;  // ascending, compared without letter case
    BigFileDirNode* parent = nullptr;
};

struct BigFileEntry {
    std::string name;
    uint32_t flags = 0;
    std::unique_ptr<BigFileDirNode> dir;    // when flags has BIGFILE_FLAG_DIR
    std::unique_ptr<BigFileRecord> record;  // otherwise
};

// An archive entry open in a slot.
struct BigFileHandle {
    BigFileRecord record;
    uint64_t position;  // absolute in the archive file
    uint64_t end;       // record offset + size, from the data offset
    uint32_t eof;
    uint32_t mode;
};

struct BigFileFindData {
    uint32_t index;  // of the next entry
    BigFileDirNode* dir;
    BigFileEntry* entry;
    BigFileRecord* record;  // null when the entry is not a file
};

using BigFileProgressFn = void (*)(int32_t value);
