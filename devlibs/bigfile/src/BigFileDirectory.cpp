/*
 * Finds and inserts entries in the directory tree and moves the current directory through it.
 * Names are looked up by binary search, which relies on InsertEntry keeping each entry list sorted
 * by the same comparison. ChangeDir builds on the directory stack: it saves the current directory,
 * walks down one name at a time, and then either drops the saved place or returns to it.
 */
#include "BigFileNames.h"
#include "bigfile/BigFileTree.h"

#include <algorithm>
#include <new>

namespace {

// Returns a range, not one entry, because a file and a directory may share a name; callers pick by
// flags. The search compares in both directions, hence the two overloads.
auto EqualRange(BigFileDirNode& dir, std::string_view name)
{
    struct Less {
        bool operator()(const BigFileEntry& e, std::string_view n) const { return bigfile::CompareNames(e.name, n) < 0; }
        bool operator()(std::string_view n, const BigFileEntry& e) const { return bigfile::CompareNames(n, e.name) < 0; }
    };
    return std::equal_range(dir.entries.begin(), dir.entries.end(), name, Less{});
}

}  // namespace

// Saves the current directory without leaving it.
int BigFileTree::PushDir()
{
    if (m_dirDepth >= BIGFILE_DIR_STACK_SIZE) {
        SetError(BIGFILE_ERR_STACK_FULL, 0);
        return 0;
    }
    m_dirStack[m_dirDepth++] = m_current;
    return 1;
}

int BigFileTree::PopDir()
{
    if (m_dirDepth == 0) {
        SetError(BIGFILE_ERR_STACK_EMPTY, 0);
        return 0;
    }
    m_current = m_dirStack[--m_dirDepth];
    return 1;
}

// Forgets the saved directory but stays in the current one, where PopDir would go back.
int BigFileTree::DropDir()
{
    if (m_dirDepth == 0) {
        SetError(BIGFILE_ERR_STACK_EMPTY, 0);
        return 0;
    }
    --m_dirDepth;
    return 1;
}

int BigFileTree::SetCurrentDir(BigFileDirNode* node)
{
    if (!node) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    m_current = node;
    return 1;
}

int BigFileTree::EnterDir(const char* name)
{
    BigFileEntry* entry = FindEntry(name, BIGFILE_FLAG_DIR);
    if (!entry || !entry->dir) return 0;
    m_current = entry->dir.get();
    return 1;
}

// All or nothing: when a name on the way is not found, the current directory is what it was
// before. The walk needs one free stack place even for a path of one name.
int BigFileTree::ChangeDir(const char* path)
{
    if (!path) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    if (!PushDir()) return 0;
    std::vector<std::string> parts;
    try {
        parts = bigfile::SplitComponents(path);
    } catch (const std::bad_alloc&) {
        PopDir();
        SetError(BIGFILE_ERR_MEMORY, 0);
        return 0;
    }
    size_t i = 0;
    // An empty first part means the path starts at the root; otherwise the walk starts at the
    // current directory. With no parts at all, nothing changes.
    if (!parts.empty() && parts[0].empty()) {
        m_current = &m_root;
        i = 1;
    }
    for (; i < parts.size(); ++i) {
        if (!EnterDir(parts[i].c_str())) {
            PopDir();
            return 0;
        }
    }
    DropDir();
    return 1;
}

int BigFileTree::FindFirst(BigFileFindData* findData)
{
    if (!findData) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    // The directory is remembered in findData, so changing the current directory does not disturb
    // a running enumeration.
    findData->dir = m_current;
    findData->index = 0;
    return FindNext(findData);
}

int BigFileTree::FindNext(BigFileFindData* findData)
{
    if (!findData) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    if (!findData->dir || findData->index >= findData->dir->entries.size()) {
        SetError(BIGFILE_ERR_NO_MORE_ENTRIES, 0);
        return 0;
    }
    // The index moves on before the return, so the next call continues after this entry. The entry
    // pointer points into the vector: inserting into this directory can invalidate it and shift
    // what the index refers to.
    BigFileEntry& entry = findData->dir->entries[findData->index++];
    findData->entry = &entry;
    findData->record = (entry.flags & BIGFILE_FLAG_FILE) ? entry.record.get() : nullptr;
    return 1;
}

BigFileEntry* BigFileTree::FindEntry(const char* name, uint32_t flags)
{
    if (!name) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return nullptr;
    }
    auto [first, last] = EqualRange(*m_current, name);
    // An entry must have all the requested bits, so asking for a directory passes over a file of
    // the same name.
    for (auto it = first; it != last; ++it)
        if ((it->flags & flags) == flags) return &*it;
    return nullptr;
}

BigFileRecord* BigFileTree::FindFile(const char* name)
{
    if (!name) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return nullptr;
    }
    auto [first, last] = EqualRange(*m_current, name);
    for (auto it = first; it != last; ++it)
        if ((it->flags & BIGFILE_FLAG_FILE) && it->record) return it->record.get();
    return nullptr;
}

int BigFileTree::InsertEntry(const char* name, uint32_t flags, const BigFileRecord* record,
                             BigFileDirNode** node)
{
    if (!name) {
        SetError(BIGFILE_ERR_PARAM, 1);
        return 0;
    }
    BigFileDirNode& dir = *m_current;
    auto [first, last] = EqualRange(dir, name);
    for (auto it = first; it != last; ++it) {
        // Only an equal name with the same kind of flags is refused; a file may stand beside a
        // directory of its name.
        if ((it->flags & flags) == flags) {
            if (flags & BIGFILE_FLAG_DIR) SetError(BIGFILE_ERR_PARAM, 1);
            return 0;
        }
    }
    const bool isDir = flags & BIGFILE_FLAG_DIR;
    // The entry is complete before it goes into the vector, and the counts rise only after that,
    // so running out of memory leaves the tree and counts unchanged.
    try {
        BigFileEntry entry;
        if (isDir) {
            entry.dir = std::make_unique<BigFileDirNode>();
            entry.dir->parent = &dir;
        } else {
            entry.record = std::make_unique<BigFileRecord>(record ? *record : BigFileRecord{});
        }
        entry.name = name;
        entry.flags = flags;
        // After the last equal name, so that equal names keep the order they were read in.
        auto at = dir.entries.insert(last, std::move(entry));
        if (node) *node = at->dir.get();
    } catch (const std::bad_alloc&) {
        SetError(BIGFILE_ERR_MEMORY, isDir ? 0 : 1);
        return 0;
    }
    if (isDir)
        ++m_dirCount;
    else
        ++m_fileCount;
    return 1;
}

// Clearing the entries destroys the whole subtree through their owning pointers. The node itself
// remains, and the file and directory counts are not lowered.
int BigFileTree::FreeDir(BigFileDirNode* node)
{
    if (node) node->entries.clear();
    return 1;
}
