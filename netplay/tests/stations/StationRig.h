#pragma once
// Station programs for the multi-station tests. LAN listing needs broadcast,
// so the stations run in network namespaces: either all on one "machine" (one
// namespace whose interface has a broadcast address) or each on a machine of
// its own, the machines joined by a bridge. Each station has a directory of
// its own for network.ini.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "NodeProcess.h"

namespace netplaytest {

using clustertest::Field;
using clustertest::NodeProcess;
using clustertest::Number;

constexpr const char* kKitPort = "9303";

inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class StationRig {
public:
    // machines = 0: every station on one machine; above: that many machines on
    // a bridge; below: the test's own machine (loopback, no broadcast).
    explicit StationRig(int machines = 0) : m_prefix("kvnp" + std::to_string(getpid()) + "x" + std::to_string(++s_count))
    {
        m_directory = std::filesystem::temp_directory_path() / m_prefix;
        std::filesystem::create_directories(m_directory);
        if (machines < 0) {
            m_ok = true;
        } else if (machines == 0) {
            const std::string ns = m_prefix + "m0";
            m_ok = AddNamespace(ns) && Run("ip -n " + ns + " link add v0 type veth peer name v1") &&
                   Run("ip -n " + ns + " addr add 10.78.0.1/24 broadcast + dev v0") &&
                   Run("ip -n " + ns + " link set v0 up") && Run("ip -n " + ns + " link set v1 up");
            m_machines.push_back(ns);
        } else {
            const std::string hub = m_prefix + "hub";
            m_ok = AddNamespace(hub) && Run("ip -n " + hub + " link add br0 type bridge") &&
                   Run("ip -n " + hub + " link set br0 up");
            for (int i = 0; i < machines && m_ok; ++i) {
                const std::string ns = m_prefix + "m" + std::to_string(i);
                const std::string veth = "v" + std::to_string(i);
                m_ok = AddNamespace(ns) && Run("ip -n " + hub + " link add " + veth + " type veth peer name eth0 netns " + ns) &&
                       Run("ip -n " + hub + " link set " + veth + " master br0 up") &&
                       Run("ip -n " + ns + " addr add 10.79.0." + std::to_string(i + 1) + "/24 broadcast + dev eth0") &&
                       Run("ip -n " + ns + " link set eth0 up");
                m_machines.push_back(ns);
            }
        }
    }
    ~StationRig()
    {
        m_stations.clear();
        for (const std::string& ns : m_namespaces) Run("ip netns del " + ns);
        std::filesystem::remove_all(m_directory);
    }
    StationRig(const StationRig&) = delete;
    StationRig& operator=(const StationRig&) = delete;

    bool Ok() const { return m_ok; }

    // A station on a machine, with network.ini holding `ini` (none when empty)
    // and the program's options after the kit's port.
    NodeProcess& Start(const std::string& name, int machine = 0, const std::string& ini = "",
                       const std::vector<std::string>& options = {})
    {
        const std::filesystem::path directory = m_directory / name;
        std::filesystem::create_directories(directory);
        if (!ini.empty()) std::ofstream(directory / "network.ini") << ini;
        std::vector<std::string> args{"--port", kKitPort, "--dir", directory.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<std::string> prefix;
        if (!m_machines.empty()) prefix = {"ip", "netns", "exec", m_machines.at(static_cast<size_t>(machine))};
        m_stations.push_back(std::make_unique<NodeProcess>(args, prefix));
        return *m_stations.back();
    }

private:
    bool AddNamespace(const std::string& ns)
    {
        if (!Run("ip netns add " + ns)) return false;
        m_namespaces.push_back(ns);
        return Run("ip -n " + ns + " link set lo up");
    }

    static inline int s_count = 0;
    std::string m_prefix;
    std::filesystem::path m_directory;
    std::vector<std::string> m_namespaces;
    std::vector<std::string> m_machines;
    std::vector<std::unique_ptr<NodeProcess>> m_stations;
    bool m_ok = false;
};

#define NETPLAY_RIG(rig, ...)                                                            \
    StationRig rig{__VA_ARGS__};                                                          \
    if (!rig.Ok()) GTEST_SKIP() << "network namespaces are refused here (ip netns needs root)";

}  // namespace netplaytest
