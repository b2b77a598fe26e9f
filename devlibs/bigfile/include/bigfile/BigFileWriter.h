#pragma once
// Builds BigFile archives: files and directories are added by path, then the
// archive is written as header, file data, and the directory tree at the end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BigFileWriter {
public:
    BigFileWriter();

    // Paths use '\\' or '/'; missing directories are made. False for an empty or
    // over-long name, or a name already used by an entry of the same kind.
    bool AddFile(std::string_view path, std::vector<uint8_t> data);
    bool AddDir(std::string_view path);

    std::vector<uint8_t> Build() const;
    // Writes the archive at a game path (resolved like every data path).
    bool Write(std::string_view path) const;

private:
    struct Node {
        std::string name;
        bool isDir;
        size_t data;  // index into m_data for a file
        std::vector<Node> children;
    };

    Node* Walk(std::string_view path, std::string& leaf);
    void WriteBlock(const Node& dir, const std::vector<uint32_t>& offsets, std::vector<uint8_t>& out) const;

    Node m_root;
    std::vector<std::vector<uint8_t>> m_data;
    uint32_t m_dirCount = 0;
};
