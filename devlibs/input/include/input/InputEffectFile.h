#pragma once
// Reads force-feedback effect files: RIFF files of form "FORC" holding one
// "LIST" per effect, an "efct" record and the "data" chunks its content words
// announce. Tags are found by searching forward, not by walking chunk sizes.
#include "input/InputEffects.h"

#include <cstdio>
#include <vector>

class CInputEffectFile {
public:
    CInputEffectFile();
    ~CInputEffectFile();
    CInputEffectFile(const CInputEffectFile&) = delete;
    CInputEffectFile& operator=(const CInputEffectFile&) = delete;

    // The number of effects read; 0 on any failure, with nothing kept.
    int Load(const char* path);
    const CInputEffectEntry* GetEntry(int i) const;
    // Finds the next occurrence of a 4-byte tag from the current position:
    // with consume the file is left after it, else at its first byte; when
    // it is not found the position does not move.
    bool FindTag(const char* tag, bool consume);
    // The entries' description blocks now belong to whoever copied the entries.
    void DisownEntries();

private:
    bool ReadEffect(int i);
    // The data chunk that content word `chunk` (0-3) of effect i announces.
    bool ReadChunk(int i, int chunk);
    bool ReadExactly(void* buffer, size_t size);
    // The bytes left after the current position.
    uint64_t Remaining();
    void FreeEntries();

    std::vector<CInputEffectEntry> m_entries;
    FILE* m_file;
    char m_path[260];
    int m_count;
    bool m_ownsBlocks;
    // Sizes of the blocks read for the current effect, to check them against its record.
    DWORD m_axisValues;
    DWORD m_directionValues;
    DWORD m_typeSpecificSize;
    BYTE m_fileHeader[12];
    BYTE m_listHeader[8];
    BYTE m_record[140];
    BYTE m_chunkHeaders[4][8];
    BYTE m_envelope[16];
};
