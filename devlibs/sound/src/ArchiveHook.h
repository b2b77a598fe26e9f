#pragma once
// The archive hook shared by the WAV reader and the archive I/O procedure.
#include "sound/SoundManager.h"

namespace soundarchive {

BigFileArchive* Current();
// Sets the hook; returns the one it replaces.
BigFileArchive* Exchange(BigFileArchive* archive);

// Holds a manager's lock, when it has one, for the scope.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION* section);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION* m_section;
};

}  // namespace soundarchive
