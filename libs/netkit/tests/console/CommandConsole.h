#pragma once
// The command loop of the station programs that the multi-station tests
// start: one command a line on standard input, named by its first word, and
// answer lines on standard output. The kit's threads print their events while
// a command runs, so every line goes out whole and at once.
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace console {

// Prints one answer line (thread-safe; flushed at once).
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A command reads its arguments from the rest of its line and answers with
// Say.
using Command = std::function<void(std::istringstream& arguments)>;

class Commands {
public:
    // A later command of the same name replaces the earlier one.
    void Add(const std::string& name, Command command);
    // A command after which the loop ends (leaving, quitting).
    void AddFinal(const std::string& name, Command command);

    // Obeys each line of the input until it ends or a final command has run.
    // Blank lines are passed over; a name no command has is answered
    // "UNKNOWN <name>".
    void Run(std::istream& input) const;

private:
    struct Entry {
        Command command;
        bool bFinal = false;
    };
    std::map<std::string, Entry> m_commands;
};

// The ids in rising order, comma-separated ("" for none).
std::string IdList(std::vector<uint32_t> ids);

}  // namespace console
