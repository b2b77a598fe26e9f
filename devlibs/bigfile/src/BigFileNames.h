#pragma once
// Name handling shared by the tree and the archive.
#include <string>
#include <string_view>
#include <vector>

namespace bigfile {

// The C runtime's _stricmp: A-Z folded to lower case, then unsigned bytes.
int CompareNames(std::string_view a, std::string_view b);

struct NameLess {
    bool operator()(std::string_view a, std::string_view b) const { return CompareNames(a, b) < 0; }
};

// Components of a path split at '\\' and '/': a leading separator gives an empty
// first component, doubled separators an empty one between them, a trailing
// separator none.
std::vector<std::string> SplitComponents(std::string_view path);

// The directory part (up to and including the last separator, drive dropped)
// and the entry name of a path, as _splitpath would give them.
void SplitPath(std::string_view path, std::string& dir, std::string& name);

}  // namespace bigfile
