// The option scan every program reads its command line with, in this process:
// each argument in its order, names whole, values after '=' or a blank, "--",
// and a second scan that reads as the first (getopt's state reset).
#include "text/option_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum { STRICT = OPTION_OWN, TILES, TO, VIEW };
const option OPTIONS[] = {{"strict", no_argument, nullptr, STRICT},
                          {"tiles", required_argument, nullptr, TILES},
                          {"to", required_argument, nullptr, TO},
                          {"view", required_argument, nullptr, VIEW},
                          HELP_OPTION,
                          VERSION_OPTION,
                          {}};

// One result: what nextOption returned, scan.argument and scan.value ("" for
// null), and for OPTION_NO_VALUE the option's code in place of the value.
struct Step {
    int result;
    std::string argument, value;
    bool operator==(const Step& o) const {
        return result == o.result && argument == o.argument && value == o.value;
    }
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "{" << s.result << ", '" << s.argument << "', '" << s.value << "'}";
}

// Scans args to the end or to the first OPTION_UNKNOWN; VIEW takes one more
// argument, as level-render's --view X Y does.
std::vector<Step> scanAll(std::vector<std::string> args) {
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    OptionScan scan;
    startOptionScan(&scan, int(args.size()), argv.data(), OPTIONS);
    std::vector<Step> steps;
    for (;;) {
        const int result = nextOption(&scan);
        Step step = {result, scan.argument ? scan.argument : "", scan.value ? scan.value : ""};
        if (result == OPTION_NO_VALUE) step.value = std::to_string(scan.code);
        if (result == VIEW) {
            const char* y = takeArgument(&scan);
            step.value += std::string(" ") + (y ? y : "(none)");
        }
        steps.push_back(step);
        if (result == OPTIONS_DONE || result == OPTION_UNKNOWN) break;
    }
    // Nothing is reordered.
    for (size_t i = 0; i < args.size(); i++)
        EXPECT_EQ(argv[i], args[i].data()) << "argument " << i << " moved";
    return steps;
}

const int OPERAND = OPTION_OPERAND, END = OPTIONS_END, DONE = OPTIONS_DONE,
          UNKNOWN = OPTION_UNKNOWN, NO_VALUE = OPTION_NO_VALUE;

struct Case {
    std::vector<std::string> args;
    std::vector<Step> steps;
};

const std::vector<Case> CASES = {
    {{}, {{DONE, "", ""}}},
    {{"a.txt", "--strict", "-", "b.txt"},
     {{OPERAND, "a.txt", "a.txt"},
      {STRICT, "--strict", ""},
      {OPERAND, "-", "-"},
      {OPERAND, "b.txt", "b.txt"},
      {DONE, "", ""}}},
    // A value after a blank is the next argument whatever it looks like.
    {{"--tiles", "x.bmp", "--tiles=y.bmp", "--tiles=", "--tiles", "--", "--tiles", "--strict"},
     {{TILES, "--tiles", "x.bmp"},
      {TILES, "--tiles=y.bmp", "y.bmp"},
      {TILES, "--tiles=", ""},
      {TILES, "--tiles", "--"},
      {TILES, "--tiles", "--strict"},
      {DONE, "", ""}}},
    {{"--tiles=a=b", "--to", "-"},
     {{TILES, "--tiles=a=b", "a=b"}, {TO, "--to", "-"}, {DONE, "", ""}}},
    {{"a", "--tiles"},
     {{OPERAND, "a", "a"}, {NO_VALUE, "--tiles", std::to_string(TILES)}, {DONE, "", ""}}},
    {{"--view", "1", "2", "--view=3", "4", "--view", "5"},
     {{VIEW, "--view", "1 2"},
      {VIEW, "--view=3", "3 4"},
      {VIEW, "--view", "5 (none)"},
      {DONE, "", ""}}},
    // "--" once: after it every argument is an operand, "--" too.
    {{"--strict", "--", "--strict", "--", "-x", ""},
     {{STRICT, "--strict", ""},
      {END, "--", ""},
      {OPERAND, "--strict", "--strict"},
      {OPERAND, "--", "--"},
      {OPERAND, "-x", "-x"},
      {OPERAND, "", ""},
      {DONE, "", ""}}},
    {{"--help", "--version"},
     {{OPTION_HELP, "--help", ""}, {OPTION_VERSION, "--version", ""}, {DONE, "", ""}}},
    // Names are whole: no abbreviation, ambiguous or not, with or without a value.
    {{"--ti", "x.bmp"}, {{UNKNOWN, "--ti", ""}}},
    {{"--ti"}, {{UNKNOWN, "--ti", ""}}},
    {{"--ti=x.bmp"}, {{UNKNOWN, "--ti=x.bmp", ""}}},
    {{"--str"}, {{UNKNOWN, "--str", ""}}},
    {{"--t", "x"}, {{UNKNOWN, "--t", ""}}},
    {{"--he"}, {{UNKNOWN, "--he", ""}}},
    {{"--stricter"}, {{UNKNOWN, "--stricter", ""}}},
    {{"--help=all"}, {{UNKNOWN, "--help=all", ""}}},
    {{"--strict="}, {{UNKNOWN, "--strict=", ""}}},
    {{"--=x"}, {{UNKNOWN, "--=x", ""}}},
    {{"---"}, {{UNKNOWN, "---", ""}}},
    {{"a", "-h"}, {{OPERAND, "a", "a"}, {UNKNOWN, "-h", ""}}},
    {{"-hx"}, {{UNKNOWN, "-hx", ""}}},
    {{"-:"}, {{UNKNOWN, "-:", ""}}},
    {{"-W", "foo"}, {{UNKNOWN, "-W", ""}}},
};

TEST(OptionScan, ReadsEachArgumentInItsOrderWithWholeNames) {
    for (const Case& c : CASES) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += " [" + a + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(scanAll(c.args), c.steps);
    }
}

// Every scan starts afresh, after one left in the middle (an unknown short
// option's remaining letters, a value not yet read) too, and POSIXLY_CORRECT
// does not change the order.
TEST(OptionScan, ASecondScanReadsAsTheFirst) {
    const std::vector<Step> first = scanAll(CASES[2].args);
    scanAll({"-hx"});
    scanAll({"a", "--view", "1"});
    EXPECT_EQ(scanAll(CASES[2].args), first);
    ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
    for (const Case& c : CASES)
        EXPECT_EQ(scanAll(c.args), c.steps);
    ASSERT_EQ(unsetenv("POSIXLY_CORRECT"), 0);
}

} // namespace
