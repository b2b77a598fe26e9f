/*
 * Keeps commands in a map under their first word and runs each one on the thread that reads the
 * input, passing it the stream with the rest of its line. One mutex covers the text, the newline
 * and the flush, so answers from other threads cannot mix within a line.
 */
#include "CommandConsole.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace console {

namespace {

std::mutex gOutput;

}  // namespace

void Say(const char* format, ...)
{
    std::lock_guard lock(gOutput);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Commands::Add(const std::string& name, Command command) { m_commands[name] = {std::move(command), false}; }

void Commands::AddFinal(const std::string& name, Command command) { m_commands[name] = {std::move(command), true}; }

void Commands::Run(std::istream& input) const
{
    std::string line;
    while (std::getline(input, line)) {
        std::istringstream arguments(line);
        std::string name;
        arguments >> name;
        if (name.empty()) continue;
        const auto found = m_commands.find(name);
        if (found == m_commands.end()) {
            Say("UNKNOWN %s", name.c_str());
            continue;
        }
        found->second.command(arguments);
        // Read only after the command has returned, so a final command still gives its answer.
        if (found->second.bFinal) return;
    }
}

std::string IdList(std::vector<uint32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    std::string list;
    for (uint32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

}  // namespace console
