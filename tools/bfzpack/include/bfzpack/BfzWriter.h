#pragma once
// Writes .BFZ pack archives: a 32-bit count, count 20-byte entries {offset,
// stored size, size, 64-bit key}, then the members in the order added. A
// member's key is made as the game looks it up: the CRC-32 of its path
// upper-cased ("TEXTES\\Textes.txt" is found under "TEXTES\\TEXTES.TXT").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bfz {

enum class Storage {
    Stored,      // plain bytes
    Compressed,  // one zlib stream, unless that would not be smaller
};

// The directory key of a member path.
uint64_t MemberKey(std::string_view path);

class BfzWriter {
public:
    // Adds a member under the path the game spells ("PODS\\vul\\vul.dff").
    void Add(std::string_view path, std::vector<uint8_t> data, Storage storage = Storage::Compressed);
    void Add(std::string_view path, std::string_view text, Storage storage = Storage::Compressed);
    // Adds a member under a raw key: lets tests build what the tool never makes.
    void AddWithKey(uint64_t key, std::vector<uint8_t> data, Storage storage);

    std::vector<uint8_t> Build() const;
    // False when the file cannot be written whole.
    bool WriteFile(const std::string& path) const;

    size_t MemberCount() const { return members_.size(); }

private:
    struct Member {
        uint64_t key;
        uint32_t size;
        std::vector<uint8_t> stored;
    };
    std::vector<Member> members_;
};

}  // namespace bfz
