#pragma once
// Up to sixteen .BFZ archives searched before the disk. Priority archives hide
// base archives; within each list the lower slot wins.
#include "game/pack/TPackArchive.h"
#include "game/pack/TPackFile.h"

constexpr int kPackSlots = 8;
// Paths are copied into a buffer of this size before they are keyed.
constexpr size_t kPackPathBytes = 256;

class TPackFileSystem {
public:
    TPackFileSystem();
    TPackFileSystem(const TPackFileSystem&) = delete;
    TPackFileSystem& operator=(const TPackFileSystem&) = delete;

    // 1 when the archive opened and took a free slot, else 0.
    int AddArchive(const char* path, int priority);
    // 1 when an archive holds the path or the disk has it, else 0.
    int Exists(const char* path);
    // A member read whole into memory, else the disk file opened with `mode`;
    // null when neither opens.
    TPackFile* Open(const char* path, const char* mode);
    // 0, or the C run time's result of closing a disk file.
    int Close(TPackFile* handle);
    // Archives stay open: the engine wrapper calls this after a video-mode change.
    void CloseAll();

    TPackArchive* baseArchives[kPackSlots];
    TPackArchive* priorityArchives[kPackSlots];

private:
    // The archive and entry that hold the path, searched priority slots first.
    const TPackEntry* Lookup(const char* path, TPackArchive** archive) const;
};

// The one manager; created at game initialisation, never freed.
extern TPackFileSystem* gTPackFileSystem;
