// Calls the script functions, every registered one, inside a race of the demo
// data set that the game runs in this process: each input is a few calls, a
// function by number with its arguments drawn from a small table of awkward
// values (nil, other types, huge, negative, NaN, long strings, the race's pod
// names, which some calls delete and create again), each call now and then
// followed by a game tick so that what holds the race's entities uses them.
// A call that ends the race is followed by a new one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "DemoRace.h"
#include "script/host/ScriptPackage.h"

namespace {

constexpr int kCallsPerInput = 8;
constexpr int kRaceTicks = 3000;

// The arguments a call can take; a table or a function from the chunk.
const std::vector<std::string> kArguments = {
    "nil", "true", "{}", "print", "0", "1", "-1", "2", "3", "7", "255", "65536", "1e9", "-1e9", "2147483648",
    "-2147483649", "4294967296", "1e30", "-1e30", "3e38", "-3e38", "1/0", "-1/0", "0/0", "0.5", "-0.5", "''",
    "'Player1'", "'kra'", "'zil'",
    "'PlayerLocal2'", "'CURRENT'", "'SELECTED'", "'circuit_entier'", "'check_1'", "'check_2'", "'ev'",
    "'vul'", "'vul.dff'", "'kra.dff'", "'Module01'", "'Module02'", "'PodEngine'", "'Player1spawn'", "'DEMO1'",
    "'menu_main'", "'AB16'", "string.rep('x', 5000)", "'..\\\\..\\\\x'", "'%s%s%n'", "'1e9'", "'-7'",
};

// Each function's declared number of arguments, read from the package file.
std::map<std::string, int> gArity;

void ReadArity()
{
    std::ifstream pkg(KV_SCRIPT_PKG);
    const std::regex declaration(R"(^\s*[A-Za-z_][\w\s\*]*?\b([A-Za-z_]\w*)\s*\(([^)]*)\)\s*;)");
    for (std::string line; std::getline(pkg, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, declaration)) continue;
        const std::string params = m[2];
        int count = 0;
        if (params.find_first_not_of(" \t") != std::string::npos && params != "void")
            count = 1 + int(std::count(params.begin(), params.end(), ','));
        gArity[m[1]] = count;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ReadArity();
    std::string error;
    if (!demorace::LayDemoSet(DEMODATA_PROGRAM, &error) || !demorace::StartGame() || !demorace::EnsureRace(kRaceTicks)) {
        std::fprintf(stderr, "script race fuzzer: no race on the demo set: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    for (int call = 0; call < kCallsPerInput && at + 3 <= size; ++call) {
        const int number = (next() | next() << 8) % kScriptFunctionCount;
        const char* name = kScriptFunctionNames[number];
        const uint8_t shape = next();
        int count = gArity.count(name) ? gArity[name] : 0;
        // Now and then one argument too few or too many.
        if ((shape & 3) == 1 && count > 0) --count;
        if ((shape & 3) == 2) ++count;
        std::string chunk = std::string("return ") + name + "(";
        for (int i = 0; i < count; ++i) chunk += (i ? ", " : "") + kArguments[next() % kArguments.size()];
        chunk += ")";
        demorace::Lua(chunk);
        if (shape & 4) demorace::Tick();
        if (!demorace::EnsureRace(kRaceTicks)) {
            std::fprintf(stderr, "script race fuzzer: no race after %s\n", chunk.c_str());
            std::abort();
        }
    }
    demorace::Tick();
    if (!demorace::EnsureRace(kRaceTicks)) {
        std::fprintf(stderr, "script race fuzzer: the race did not come back\n");
        std::abort();
    }
    return 0;
}
