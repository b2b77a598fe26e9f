#pragma once
// The directory tree of an archive: lookup, the current directory and its
// stack, enumeration, the error state and the version check.
#include "bigfile/BigFileTypes.h"

#include <memory>
#include <mutex>

class BigFileTree {
public:
    BigFileTree();
    virtual ~BigFileTree();
    BigFileTree(const BigFileTree&) = delete;
    BigFileTree& operator=(const BigFileTree&) = delete;

    virtual int FreeResources();
    virtual int Reset();
    virtual int Init(int headerVersion);
    virtual int Open(const char* path);
    virtual int Close();

    int IsOpen() const { return m_open; }
    int IsBigFile(const char* path);

    int PushDir();
    int PopDir();
    int DropDir();
    int EnterDir(const char* name);
    int ChangeDir(const char* path);
    int SetCurrentDir(BigFileDirNode* node);
    int FindFirst(BigFileFindData* findData);
    int FindNext(BigFileFindData* findData);
    BigFileRecord* FindFile(const char* name);
    // The entry of that name in the current directory whose flags include `flags`.
    BigFileEntry* FindEntry(const char* name, uint32_t flags);
    int InsertEntry(const char* name, uint32_t flags, const BigFileRecord* record, BigFileDirNode** node);
    int FreeDir(BigFileDirNode* node);

    int32_t GetErrorCode() const { return m_errorCode; }
    uint32_t GetErrorDetail() const { return m_errorDetail; }
    // The text lives in a buffer shared by all archives (one per thread).
    static const char* GetErrorText(int32_t code, uint32_t detail);
    const char* GetLastErrorText() const { return GetErrorText(m_errorCode, m_errorDetail); }
    const char* GetVersionText() const { return m_versionText; }
    const char* GetName() const { return m_name.c_str(); }
    void SetError(int32_t code, uint32_t detail);

    BigFileDirNode* GetRootDir() { return &m_root; }
    BigFileDirNode* GetCurrentDir() { return m_current; }
    uint32_t GetFileCount() const { return m_fileCount; }
    uint32_t GetDirCount() const { return m_dirCount; }

protected:
    static bool CheckMagic(const uint8_t header[16]);
    // Holds the archive lock, or nothing before Init made one.
    std::unique_lock<std::recursive_mutex> Lock();

    static constexpr uint64_t kStreamPosUnknown = UINT64_MAX;

    std::string m_name;
    BigFileDirNode m_root;
    BigFileDirNode* m_current;
    uint32_t m_fileCount;
    uint32_t m_dirCount;
    uint32_t m_dataOffset;
    uint32_t m_dirOffset;
    uint64_t m_streamPos;  // where the last entry read or seek left the stream
    BigFileDirNode* m_dirStack[BIGFILE_DIR_STACK_SIZE];
    uint32_t m_dirDepth;
    const char* m_versionText;
    int m_open;
    int32_t m_errorCode;
    uint32_t m_errorDetail;
    std::unique_ptr<std::recursive_mutex> m_lock;
};
