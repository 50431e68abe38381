// File names and options that try to forge a line or drive the terminal, given
// to every tool: each message shows them escaped and quoted, one line each.
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A name is paired with its expected display by hand, so the test does not lean on the tools' own
// escaping. Both tests build longer expectations by cutting the last character of shown and adding
// a suffix, so shown has to end in its closing quote.
struct HostileName {
    const char* what;
    std::string name;  // as given on the command line
    std::string shown; // as every message must show it
};

// Each name becomes a file in the scratch directory, so none may hold a slash. In shown a doubled
// backslash stands for one printed backslash: the newline comes out as the four characters \x0a. A
// real backslash is printed twice, which keeps the fourth name distinct from a name with a newline
// in it.
const HostileName NAMES[] = {
    {"a newline that forges a verdict", "a\nb.txt: ok, 20 x 15, 3 throwers, 3 garbage markers\nx",
     "'a\\x0ab.txt: ok, 20 x 15, 3 throwers, 3 garbage markers\\x0ax'"},
    {"ESC that clears the screen", "\x1b[2J\x1b]0;PWNED\x07.txt",
     "'\\x1b[2J\\x1b]0;PWNED\\x07.txt'"},
    {"bytes that are not UTF-8", "\xff\xfe.txt", "'\\xff\\xfe.txt'"},
    {"a backslash that looks like an escape", "a\\x0ab.txt", "'a\\\\x0ab.txt'"},
    {"a carriage return", "ok\r.txt", "'ok\\x0d.txt'"},
};

// The same level with and without a thrower of kind 7 (which earns a note).
const std::string LEVEL = "VORNA 0 0 0 1 1 0 0 " + repeat("0 ", 600);
// After the 1 x 1 size come one foreground and one background number, then the first thrower slot
// "0 0 7". Those three values and the 597 zeros make up the 600 numbers of the two marker tables.
const std::string NOTED = "VORNA 0 0 0 1 1 0 0 0 0 7 " + repeat("0 ", 597);

// Every line ends in a newline and every hostile byte is escaped.
void expectPlainLines(const std::string& text, const std::string& context) {
    // Empty text passes, and it is tested first because back() needs at least one character.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << context;
    EXPECT_EQ(firstUnprintable(text), std::string::npos) << context << ": " << text;
}

TEST(HostileNames, LevelCheckShowsEachNameQuotedOnItsOwnLines) {
    for (const HostileName& n : NAMES) {
        ScratchDir dir;
        // This file loads and earns a note, so its name has to come out right in two lines: the
        // verdict and the note.
        ASSERT_TRUE(writeFile(dir.file(n.name), NOTED));
        ASSERT_TRUE(writeFile(dir.file(n.name + ".bad"), "VORNA x"));
        const ToolRun run =
            runTool(LEVEL_CHECK, {n.name, n.name + ".bad", n.name + ".missing"}, dir.path);
        // The suffix belongs inside the quotes: 'ok\x0d.txt' becomes 'ok\x0d.txt.bad'.
        const std::string bad = n.shown.substr(0, n.shown.size() - 1) + ".bad'";
        const std::string missing = n.shown.substr(0, n.shown.size() - 1) + ".missing'";
        EXPECT_EQ(run.out, n.shown + ": ok, 1 x 1, 1 thrower, 0 garbage markers\n" + n.shown +
                               ": note: 1 thrower of a kind other than 1 and 2, the first: slot "
                               "1 of 100, kind 7\n" +
                               bad +
                               ": not loaded: expected a number in the header (value 1 of 3), "
                               "found 'x' at line 1, column 7\n" +
                               missing +
                               ": not loaded: cannot open for reading: No such file "
                               "or directory\n")
            << n.what;
        // One file that loads does not make up for the two that fail.
        EXPECT_EQ(run.status, 1) << n.what;
        expectPlainLines(run.out + run.err, n.what);
    }
}

TEST(HostileNames, EveryToolQuotesTheNamesInItsMessages) {
    const std::string tiles = std::string(SOURCE_DIR) + "/Tiles.bmp";
    for (const HostileName& n : NAMES) {
        ScratchDir dir;
        ASSERT_TRUE(writeFile(dir.file("level.txt"), LEVEL));
        // One file serves several failures: as a level it stops at x, as a tile sheet it is no
        // bitmap, and as a directory in an output path it cannot be entered because it is a
        // regular file.
        ASSERT_TRUE(writeFile(dir.file(n.name), "VORNA x"));
        const std::string inMissing = n.shown.substr(0, n.shown.size() - 1) + "/out.png'";
        const std::string levelsIn = n.shown.substr(0, n.shown.size() - 1) + "/sample.txt'";
        const struct {
            const char* program;
            std::vector<std::string> args;
            int status;
            // Only the start is fixed, because several messages go on with a reason that these
            // cases leave open. For the unknown option the opening quote is written before the
            // dashes, so substr(1) drops the one that shown already has.
            std::string err; // its start
        } runs[] = {
            {LEVEL_RENDER,
             {"--tiles", tiles, n.name, "out.png"},
             1,
             "level-render: " + n.shown + ": not loaded: expected a number"},
            {LEVEL_RENDER,
             {"--tiles", tiles, "level.txt", n.name + "/out.png"},
             1,
             "level-render: cannot write " + inMissing + ": "},
            {LEVEL_RENDER,
             {"--tiles", n.name, "level.txt", "out.png"},
             1,
             "level-render: the tile sheet " + n.shown + " "},
            {LEVEL_RENDER,
             {"level.txt", n.name},
             2,
             "level-render: the output is written as a PNG, so its name ends in .png: " + n.shown +
                 " does not\n"},
            {MAKE_LEVELS, {n.name}, 1, "make-levels: cannot write " + levelsIn + ": "},
            {MAKE_TILES, {n.name + "/out.png"}, 1, "make-tiles: cannot write " + inMissing},
            {LEVEL_CHECK,
             {"--" + n.name},
             2,
             "level-check: unknown option '--" + n.shown.substr(1) + "\n"},
        };
        for (const auto& r : runs) {
            const std::string context = std::string(n.what) + ", " + r.program + " " + r.args[0];
            const ToolRun run = runTool(r.program, r.args, dir.path);
            EXPECT_EQ(run.status, r.status) << context;
            EXPECT_EQ(run.err.compare(0, r.err.size(), r.err), 0) << context << ": " << run.err;
            expectPlainLines(run.out + run.err, context);
        }
    }
}

} // namespace
