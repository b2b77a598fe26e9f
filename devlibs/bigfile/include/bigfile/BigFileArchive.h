#pragma once
// One open archive and N numbered slots, each holding an archive entry or a
// plain disk file, so that callers read alike wherever a file came from.
// Entry reads share the one archive stream under the archive's lock, so
// several threads may read their own slots at once.
#include "bigfile/BigFileTree.h"

#include <cstdio>

class BigFileArchive : public BigFileTree {
public:
    explicit BigFileArchive(uint32_t slotCount);
    ~BigFileArchive() override;

    int FreeResources() override;
    int Init(int headerVersion) override;
    int Open(const char* path) override;
    int Close() override;

    int OpenEntry(const char* path, int* slot, uint32_t mode);
    int ReadEntry(int slot, void* buffer, uint32_t count, uint32_t* read);
    int SeekEntry(int slot, int32_t offset, int origin);
    // -1 (and BIGFILE_ERR_HANDLE) for a slot that holds nothing.
    int64_t TellEntry(int slot);
    int64_t GetEntryLength(int slot);
    // 1 for a slot that holds nothing: there is nothing more to read from it.
    int IsEntryEof(int slot);
    int CloseEntry(int slot);
    int FindFreeSlot() const;
    void SetFileMode(uint32_t mode);

    void SetProgress(BigFileProgressFn callback, uint32_t interval);
    void SetDiskFirst(int diskFirst) { m_diskFirst = diskFirst; }
    int SetArchiveMode(int archiveMode) { return m_archiveMode = archiveMode; }
    FILE* GetStream() const { return m_stream; }

private:
    struct Slot {
        std::unique_ptr<BigFileHandle> entry;  // kind 1
        FILE* file = nullptr;                  // kind 0
        uint32_t fileMode = 0;
    };

    int ReadHeader();
    int ReadDirectory(FILE* stream, BigFileDirNode* node, uint32_t depth);
    void ReportProgress();
    // The slot's record when it holds something; else BIGFILE_ERR_HANDLE.
    Slot* UsedSlot(int slot);
    bool EntryWithinArchive(const BigFileRecord& record) const;
    int StoreDiskFile(FILE* file, uint32_t mode, int* slot);
    void ReleaseSlot(int slot);

    FILE* m_stream;
    int64_t m_archiveLength = -1;  // bytes, measured at Open; -1 when unknown
    const uint32_t m_slotCount;
    std::vector<Slot> m_handles;
    std::vector<uint32_t> m_kinds;  // 0 disk file, 1 archive entry or free
    uint32_t m_streamMode;
    int m_archiveMode;
    int m_diskFirst;
    uint32_t m_progressCounter;
    uint32_t m_progressInterval;
    BigFileProgressFn m_progress;
};
