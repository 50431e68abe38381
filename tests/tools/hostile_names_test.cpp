// File names and options that try to forge a line or drive the terminal, given
// to every tool: each message shows them escaped and quoted, one line each.
#include "tests/support/planted_journal.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The tests build further names by adding to name, and get the shown form by cutting the last
// character of shown and adding the same tail and a new quote. So shown has to be the whole quoted
// form with its closing quote last, and name must hold no slash, since it is created as one file
// in a scratch directory.
struct HostileName {
    const char* what;
    std::string name;  // as given on the command line
    std::string shown; // as every message must show it
};

// A control byte or a byte that is not UTF-8 turns into four printable characters: the newline
// (0x0a) into a backslash, x, 0 and a. The name that already holds those four characters gets its
// backslash doubled, so the two stay apart in the output. The first name spells its newline \n
// because \x0ab would be read as one longer hex escape.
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
// A 1 x 1 level has three header values, two sizes and one number per layer, then 600 values in
// groups of three. The first group here is 0 0 7, so slot 1 has kind 7, and 597 zeros follow
// instead of 600 to keep the total.
const std::string NOTED = "VORNA 0 0 0 1 1 0 0 0 0 7 " + repeat("0 ", 597);

// Every line ends in a newline and every hostile byte is escaped.
void expectPlainLines(const std::string& text, const std::string& context) {
    // Empty output passes, and has to be tested first: back() on an empty string is undefined.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << context;
    // A newline cannot count as unprintable here, since the check above asks for one. A name's raw
    // newline is therefore caught by the callers' comparisons with the expected text, not by this
    // line.
    EXPECT_EQ(firstUnprintable(text), std::string::npos) << context << ": " << text;
}

TEST(HostileNames, LevelCheckShowsEachNameQuotedOnItsOwnLines) {
    for (const HostileName& n : NAMES) {
        ScratchDir dir;
        ASSERT_TRUE(writeFile(dir.file(n.name), NOTED));
        ASSERT_TRUE(writeFile(dir.file(n.name + ".bad"), "VORNA x"));
        const ToolRun run =
            runTool(LEVEL_CHECK, {n.name, n.name + ".bad", n.name + ".missing"}, dir.path);
        // Cuts the closing quote and puts it back after the tail: 'ok\x0d.txt' becomes
        // 'ok\x0d.txt.bad'.
        const std::string bad = n.shown.substr(0, n.shown.size() - 1) + ".bad'";
        const std::string missing = n.shown.substr(0, n.shown.size() - 1) + ".missing'";
        // The whole of stdout is compared, so a name that broke out into a line of its own would
        // fail here. The good file gives two lines, its verdict and its note.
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
        EXPECT_EQ(run.status, 1) << n.what;
        expectPlainLines(run.out + run.err, n.what);
    }
}

TEST(HostileNames, EveryToolQuotesTheNamesInItsMessages) {
    const std::string tiles = std::string(SOURCE_DIR) + "/Tiles.bmp";
    for (const HostileName& n : NAMES) {
        ScratchDir dir;
        ASSERT_TRUE(writeFile(dir.file("level.txt"), LEVEL));
        // This one file plays several parts: a level that does not parse, a tile sheet that is no
        // bitmap and, in the paths with more after it, a regular file where a directory is needed,
        // so that nothing can be written below it.
        ASSERT_TRUE(writeFile(dir.file(n.name), "VORNA x"));
        const std::string inMissing = n.shown.substr(0, n.shown.size() - 1) + "/out.png'";
        const std::string levelsIn = n.shown.substr(0, n.shown.size() - 1) + "/sample.txt'";
        // Status 2 goes with a command line that is refused as it stands, 1 with a file that
        // cannot be read or written. For the unknown option the dashes belong inside the quotes,
        // so the opening quote is cut from shown and written again before them: 'ok\x0d.txt'
        // becomes '--ok\x0d.txt'.
        const struct {
            const char* program;
            std::vector<std::string> args;
            int status;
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
            // A prefix test: the rest of the message is left open, such as the reason after a last
            // colon. Output shorter than the prefix compares as unequal and fails.
            EXPECT_EQ(run.err.compare(0, r.err.size(), r.err), 0) << context << ": " << run.err;
            expectPlainLines(run.out + run.err, context);
        }
    }
}

// ---- Every message that carries a name -----------------------------------------
//
// One name with a newline that forges a verdict line, a colour escape and a
// byte that is not UTF-8, given to each message of the programs that shows a
// name and that a program reaches without a window (those of the editor's
// window are the rows of tests/editor/hostile_names_window_test.cpp, and the
// tile sheet's places one of tests/editor/sheet_place_window_test.cpp). Each
// row is a real run on real files, with its own HOME and XDG_STATE_HOME, named
// after the name too, so that the journals' places are shown quoted; the raw
// bytes never reach the output, and the quoted form does.

const std::string FORGER = "x.txt: ok\nforged\x1b[31m\xff.txt";
const std::string FORGER_SHOWN = "'x.txt: ok\\x0aforged\\x1b[31m\\xff.txt'";

// FORGER_SHOWN with more before its closing quote: the shown form of FORGER + tail.
std::string shownWith(const std::string& tail) {
    // tail goes in unescaped, so it must be text that the tools show unchanged. With .png the
    // result ends in \xff.txt.png and the closing quote.
    return FORGER_SHOWN.substr(0, FORGER_SHOWN.size() - 1) + tail + "'";
}

// The shown form of FORGER + tail inside a longer quoted name.
std::string shownWithin(const std::string& tail) {
    // Leaves out both quotes, hence size() - 2: the name is then one part of a longer path whose
    // own quotes stand elsewhere.
    return FORGER_SHOWN.substr(1, FORGER_SHOWN.size() - 2) + tail;
}

// The set-up steps plant journals under this name and runIn passes it to the program; if the two
// places differed, the program would not find the journal.
const std::string STATE = FORGER + "-state"; // XDG_STATE_HOME, in the run's directory

// Runs program in dir with HOME and XDG_STATE_HOME inside it, no display (the
// editor ends at start-up) and nothing on standard input.
ToolRun runIn(const ScratchDir& dir, const std::string& program,
              const std::vector<std::string>& args) {
    // env drops DISPLAY and sets the two variables, then sh starts the program. With sh -c the
    // first word after the script is $0 and the others are $@, so program has to be last here,
    // with its arguments after it. The quotes around $@ keep a name with a newline as one
    // argument, and exec replaces the shell, so the status is the program's own.
    std::vector<std::string> all = {"-u",
                                    "DISPLAY",
                                    "HOME=" + dir.file(FORGER + "-home"),
                                    "XDG_STATE_HOME=" + dir.file(STATE),
                                    "/bin/sh",
                                    "-c",
                                    "exec \"$0\" \"$@\" </dev/null",
                                    program};
    all.insert(all.end(), args.begin(), args.end());
    return runTool("/usr/bin/env", all, dir.path);
}

struct NamedMessage {
    const char* message;
    std::function<void(const ScratchDir&)> setUp; // files in dir, named after FORGER
    std::string program;
    std::vector<std::string> args;
    std::string shown; // a part of stdout and stderr together that holds the quoted name
};

TEST(HostileNames, EveryMessageThatCarriesANameQuotesIt) {
    const std::string tiles = std::string(SOURCE_DIR) + "/Tiles.bmp";
    // A failed ASSERT returns from the lambda alone: the failure is recorded and the row still
    // runs.
    const auto level = [](const ScratchDir& dir) {
        ASSERT_TRUE(writeFile(dir.file(FORGER), NOTED));
    };
    const auto broken = [](const ScratchDir& dir) {
        ASSERT_TRUE(writeFile(dir.file(FORGER), "VORNA x"));
    };
    // FORGER itself is not created, so paths below it lie in a missing directory. The .png file
    // holds a level, so it can be read as the input and also be named as the output.
    const auto levelAndPng = [](const ScratchDir& dir) {
        ASSERT_TRUE(writeFile(dir.file("level.txt"), LEVEL));
        ASSERT_TRUE(writeFile(dir.file(FORGER + ".png"), LEVEL));
    };
    const auto journal = [](const ScratchDir& dir) {
        ASSERT_TRUE(writeFile(dir.file(FORGER), NOTED));
        plantJournal(dir.file(STATE), dir.file(FORGER), LEVEL);
    };
    const auto changedSince = [](const ScratchDir& dir) {
        ASSERT_TRUE(writeFile(dir.file(FORGER), NOTED));
        plantJournal(dir.file(STATE), dir.file(FORGER), LEVEL);
        // Written after the journal is planted: the file now has 200 more bytes than it had then,
        // so the row expects the editor to keep the journal, not to complete the save.
        ASSERT_TRUE(writeFile(dir.file(FORGER), NOTED + repeat("0 ", 100)));
    };
    const auto fifo = [](const ScratchDir& dir) {
        ASSERT_TRUE(writeFile(dir.file("level.txt"), LEVEL));
        // The test opens no reader, and the .txt ending gives the output a form that can be
        // written, so the run gets as far as the FIFO.
        ASSERT_EQ(mkfifo(dir.file(FORGER + ".txt").c_str(), 0600), 0);
    };
    const auto levelAndSheet = [](const ScratchDir& dir) {
        ASSERT_TRUE(writeFile(dir.file("level.txt"), LEVEL));
        ASSERT_TRUE(writeFile(dir.file(FORGER), "BM not a bitmap"));
    };
    const auto map = [](const ScratchDir& dir) {
        ASSERT_TRUE(writeFile(dir.file(FORGER + ".tmx"), "<map"));
    };
    // Needed even though it does nothing: an empty std::function would throw
    // std::bad_function_call when the loop calls it.
    const auto none = [](const ScratchDir&) {};
    // The table is built before the scratch directories exist, so a row for a journal's place can
    // expect just the part of the path from FORGER on, led by a slash and without an opening
    // quote. Rows that repeat a set-up and its arguments look for different parts of the same
    // output.
    const NamedMessage messages[] = {
        {"level-check's verdict", level, LEVEL_CHECK, {FORGER}, FORGER_SHOWN + ": ok, 1 x 1, "},
        {"level-check's note", level, LEVEL_CHECK, {FORGER}, FORGER_SHOWN + ": note: 1 thrower"},
        {"level-check's not loaded",
         broken,
         LEVEL_CHECK,
         {FORGER},
         FORGER_SHOWN + ": not loaded: expected a number"},
        {"level-check's note of a pending journal",
         journal,
         LEVEL_CHECK,
         {FORGER},
         FORGER_SHOWN + ": note: an interrupted save of this file is kept in "},
        {"level-check's note names the journal's place",
         journal,
         LEVEL_CHECK,
         {FORGER},
         "/" + shownWithin("-state/level-editor/")},
        {"level-render's refusal of a pending journal",
         journal,
         LEVEL_RENDER,
         {"--tiles", tiles, FORGER, "out.png"},
         "level-render: " + FORGER_SHOWN + ": an interrupted save of this file is kept in '/"},
        {"level-convert's refusal names the journal's place",
         journal,
         LEVEL_CONVERT,
         {FORGER, "out.tmx"},
         "/" + shownWithin("-state/level-editor/")},
        {"level-check's tile sheet",
         broken,
         LEVEL_CHECK,
         {"--tiles", FORGER, "level.txt"},
         "level-check: the tile sheet " + FORGER_SHOWN + " "},
        {"an unknown option",
         none,
         LEVEL_CHECK,
         {"--" + FORGER},
         "unknown option '--" + FORGER_SHOWN.substr(1)},
        {"level-render's not loaded",
         broken,
         LEVEL_RENDER,
         {"--tiles", tiles, FORGER, "out.png"},
         "level-render: " + FORGER_SHOWN + ": not loaded: "},
        {"level-render's output in a missing directory",
         levelAndPng,
         LEVEL_RENDER,
         {"--tiles", tiles, "level.txt", FORGER + "/out.png"},
         "level-render: cannot write " + shownWith("/out.png") + ": cannot create a file in " +
             FORGER_SHOWN + ": "},
        {"level-render's output that is not .png",
         levelAndPng,
         LEVEL_RENDER,
         {"level.txt", FORGER},
         "so its name ends in .png: " + FORGER_SHOWN + " does not"},
        {"level-render's output that is its input",
         levelAndPng,
         LEVEL_RENDER,
         {"--tiles", tiles, FORGER + ".png", FORGER + ".png"},
         shownWith(".png") + " is the same file as " + shownWith(".png")},
        {"level-convert's not loaded",
         broken,
         LEVEL_CONVERT,
         {FORGER, "out.tmx"},
         "level-convert: " + FORGER_SHOWN + ": not loaded: "},
        {"level-convert's map not loaded",
         map,
         LEVEL_CONVERT,
         {FORGER + ".tmx", "out.txt"},
         "level-convert: " + shownWith(".tmx") + ": line 1: not well-formed XML"},
        {"level-convert's tile sheet",
         levelAndSheet,
         LEVEL_CONVERT,
         {"--tiles", FORGER, "level.txt", "out.tmx"},
         "level-convert: the tile sheet's path " + FORGER_SHOWN + " is not UTF-8 text"},
        {"level-convert --new over a file",
         level,
         LEVEL_CONVERT,
         {"--new", "2", "2", FORGER},
         "level-convert: " + FORGER_SHOWN + " exists; --new never writes over a file"},
        {"level-convert's output in a missing directory",
         levelAndPng,
         LEVEL_CONVERT,
         {"level.txt", FORGER + "/out.tmx"},
         "level-convert: cannot write " + shownWith("/out.tmx") + ": cannot create a file in " +
             FORGER_SHOWN + ": "},
        {"level-convert's output of no form",
         levelAndPng,
         LEVEL_CONVERT,
         {"level.txt", FORGER + ".tsx"},
         "level-convert: " + shownWith(".tsx") + ": no form of that name is written"},
        {"level-convert's output that is its input",
         level,
         LEVEL_CONVERT,
         {"--to", "level", FORGER, FORGER},
         FORGER_SHOWN + " is the input file"},
        {"a FIFO no one reads",
         fifo,
         LEVEL_CONVERT,
         {"level.txt", FORGER + ".txt"},
         "no process is reading the FIFO " + shownWith(".txt")},
        {"make-levels' output",
         none,
         MAKE_LEVELS,
         {FORGER},
         "make-levels: cannot write " + shownWith("/sample.txt") + ": "},
        {"make-tiles' output",
         none,
         MAKE_TILES,
         {FORGER + "/out.png"},
         "make-tiles: cannot write " + shownWith("/out.png")},
        {"the editor's completion of a pending journal",
         journal,
         LEVEL_EDITOR,
         {FORGER},
         "Completed an interrupted save of " + FORGER_SHOWN + " from "},
        {"the editor's completion names the journal's place",
         journal,
         LEVEL_EDITOR,
         {FORGER},
         "/" + shownWithin("-state/level-editor/")},
        {"the editor's journal of a file changed since",
         changedSince,
         LEVEL_EDITOR,
         {FORGER},
         "An interrupted save of " + FORGER_SHOWN + " is kept in "},
    };
    for (const NamedMessage& m : messages) {
        SCOPED_TRACE(m.message);
        // A fresh directory per row matters because the editor completes a journal it finds, which
        // would change what a later row sees.
        ScratchDir dir;
        m.setUp(dir);
        const ToolRun run = runIn(dir, m.program, m.args);
        const std::string all = run.out + run.err;
        EXPECT_NE(all.find(m.shown), std::string::npos)
            << "expected within: " << m.shown << "\n  got: " << all;
        EXPECT_EQ(firstUnprintable(all), std::string::npos) << all;
        // firstUnprintable lets newlines through, so the forged line is looked for by itself, as a
        // raw newline right before the word. In the quoted form the characters before it are \x0a,
        // which do not match.
        EXPECT_EQ(all.find("\nforged"), std::string::npos) << all;
    }
}

} // namespace
