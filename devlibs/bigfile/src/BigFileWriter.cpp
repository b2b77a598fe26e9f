/*
 * Builds an archive in memory from added files and directories and writes it to disk. AddFile and
 * AddDir use Walk to find or make the parent directory, and file contents go into m_data, with
 * each file node keeping the index of its bytes. Build lays out the header, then the data in the
 * order added, then the directory blocks, because those blocks need the data offsets. Entries stay
 * in the order they were added; nothing is sorted here.
 */
#include "bigfile/BigFileWriter.h"

#include "BigFileNames.h"
#include "bigfile/BigFileTypes.h"

#include "platwin/PathResolver.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends the low byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool ValidName(std::string_view name) { return !name.empty() && name.size() <= BIGFILE_MAX_NAME_LENGTH; }

}  // namespace

BigFileWriter::BigFileWriter() : m_root{"", true, 0, {}} {}

// The directory that will hold the last component of `path` (made as needed).
BigFileWriter::Node* BigFileWriter::Walk(std::string_view path, std::string& leaf)
{
    std::vector<std::string> parts = bigfile::SplitComponents(path);
    // One leading separator is dropped, so "/SONS/x" and "SONS/x" mean the same. An empty
    // component from a doubled separator stays and fails ValidName.
    if (!parts.empty() && parts[0].empty()) parts.erase(parts.begin());
    if (parts.empty()) return nullptr;
    leaf = parts.back();
    parts.pop_back();
    Node* dir = &m_root;
    for (const std::string& part : parts) {
        if (!ValidName(part)) return nullptr;
        Node* next = nullptr;
        for (Node& child : dir->children)
            if (child.isDir && bigfile::CompareNames(child.name, part) == 0) next = &child;
        if (!next) {
            dir->children.push_back(Node{part, true, 0, {}});
            ++m_dirCount;
            // Taken after push_back, so that it points at the node in its final place.
            next = &dir->children.back();
        }
        dir = next;
    }
    return ValidName(leaf) ? dir : nullptr;
}

bool BigFileWriter::AddFile(std::string_view path, std::vector<uint8_t> data)
{
    std::string leaf;
    Node* dir = Walk(path, leaf);
    if (!dir) return false;
    // Only files are compared, so a file may share its name with a directory but not with another
    // file in any letter case.
    for (const Node& child : dir->children)
        if (!child.isDir && bigfile::CompareNames(child.name, leaf) == 0) return false;
    // The size before the push is the index the data is about to get, so the node has to be added
    // first.
    dir->children.push_back(Node{leaf, false, m_data.size(), {}});
    m_data.push_back(std::move(data));
    return true;
}

bool BigFileWriter::AddDir(std::string_view path)
{
    std::string leaf;
    Node* dir = Walk(path, leaf);
    if (!dir) return false;
    for (const Node& child : dir->children)
        if (child.isDir && bigfile::CompareNames(child.name, leaf) == 0) return false;
    dir->children.push_back(Node{leaf, true, 0, {}});
    ++m_dirCount;
    return true;
}

// Writes the entry count, then for each entry its name length, name and flags. A directory is
// followed at once by its own block, a file by three words, so a file named with one letter takes
// 4 + 1 + 4 + 12 = 21 bytes.
void BigFileWriter::WriteBlock(const Node& dir, const std::vector<uint32_t>& offsets, std::vector<uint8_t>& out) const
{
    PutU32(out, uint32_t(dir.children.size()));
    for (const Node& child : dir.children) {
        PutU32(out, uint32_t(child.name.size()));
        out.insert(out.end(), child.name.begin(), child.name.end());
        PutU32(out, child.isDir ? BIGFILE_FLAG_DIR : BIGFILE_FLAG_FILE);
        if (child.isDir) {
            WriteBlock(child, offsets, out);
        } else {
            PutU32(out, uint32_t(m_data[child.data].size()));
            PutU32(out, 0);
            PutU32(out, offsets[child.data]);
        }
    }
}

std::vector<uint8_t> BigFileWriter::Build() const
{
    static const uint8_t kMagic[16] = {'Q', 'u', 'r', 'o', 'B', 'F', ' ', '-', ' ', '2', '.', '0', '1', '.', '0', 0x1A};
    std::vector<uint8_t> out(kMagic, kMagic + 16);
    PutU32(out, m_dirCount);
    PutU32(out, uint32_t(m_data.size()));
    PutU32(out, 0);  // directory offset, known once the data is laid out
    PutU32(out, BIGFILE_HEADER_SIZE);

    std::vector<uint32_t> offsets;
    for (const std::vector<uint8_t>& data : m_data) {
        // Offsets count from the end of the header: the first file gets 0, and after 16 bytes of
        // data the second gets 16.
        offsets.push_back(uint32_t(out.size() - BIGFILE_HEADER_SIZE));
        out.insert(out.end(), data.begin(), data.end());
    }
    const uint32_t dirOffset = uint32_t(out.size());
    // The directory offset sits at byte 24, behind 16 bytes of magic and two counts of 4 bytes.
    for (int i = 0; i < 4; ++i) out[24 + i] = uint8_t(dirOffset >> (8 * i));
    WriteBlock(m_root, offsets, out);
    return out;
}

bool BigFileWriter::Write(std::string_view path) const
{
    const std::vector<uint8_t> bytes = Build();
    FILE* f = plat::OpenFile(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the stream is closed even after a short write.
    // It also flushes buffered bytes, so its own failure counts as well.
    return std::fclose(f) == 0 && ok;
}
