#pragma once
// Scenarios of node programs on machines of their own (machines.sh): network
// namespaces joined by bridges, where probes are broadcast and each machine
// has its own address.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace clustertest {

// The output lines of a scenario, or nothing when namespaces are refused here.
inline std::vector<std::string> RunScenario(const std::string& scenario)
{
    const std::string command = std::string("unshare -rnm sh ") + CLUSTER_MACHINES_SCRIPT + " " +
                                CLUSTER_NODE_PROGRAM + " " + scenario + " 2>&1";
    std::vector<std::string> lines;
    FILE* pOut = popen(command.c_str(), "r");
    if (!pOut) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pOut)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    pclose(pOut);
    return lines;
}

// The whole output, for a failure's message.
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

inline bool NamespacesAllowed()
{
    return std::system("unshare -rnm sh -c 'ip link add kvtest0 type bridge' >/dev/null 2>&1") == 0;
}

// The rest of every line that begins with `prefix`.
inline std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

}  // namespace clustertest
