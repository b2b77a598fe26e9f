// The station programs' command loop: commands get the rest of their line,
// blank lines are passed over, unknown names are answered, and a final command
// ends the loop before the lines after it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CommandConsole.h"

namespace {

TEST(CommandConsole, DispatchesByFirstWordUntilAFinalCommand)
{
    std::vector<std::string> ran;
    console::Commands commands;
    commands.Add("add", [&](std::istringstream& in) {
        int a = 0, b = 0;
        in >> a >> b;
        ran.push_back("add " + std::to_string(a + b));
    });
    commands.AddFinal("quit", [&](std::istringstream&) { ran.push_back("quit"); });
    std::istringstream input("add 1 2\n\n   \nnope x\n  add 3 4\nquit\nadd 5 6\n");
    testing::internal::CaptureStdout();
    commands.Run(input);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNKNOWN nope\n");
    EXPECT_EQ(ran, (std::vector<std::string>{"add 3", "add 7", "quit"}));
    // Reading stops at the final command.
    std::string rest;
    std::getline(input, rest);
    EXPECT_EQ(rest, "add 5 6");
}

TEST(CommandConsole, IdListIsSortedAndCommaSeparated)
{
    EXPECT_EQ(console::IdList({}), "");
    EXPECT_EQ(console::IdList({7}), "7");
    EXPECT_EQ(console::IdList({30, 4, 12}), "4,12,30");
}

}  // namespace
