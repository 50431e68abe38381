// level-check on real files: the exact line each file gets, and exit statuses.
#include "tests/support/test_files.h"
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

namespace {

// A 6 x 4 level laid out one group to a line, so that a place in it has an
// obvious line and column:
//   line 1      the magic and the three header values
//   line 2      width and height
//   lines 3-6   foreground rows 0-3, six numbers each ("0 0 0 0 0 0")
//   lines 7-10  background rows 0-3
//   line 11     the 300 thrower values, line 12 the 300 garbage values
// Three thrower slots are used (kinds 1, 2 and 7) and one garbage slot; a free
// slot with a stale position counts for nothing.
std::string layeredLines(int lastLine = 12) {
    std::string lines[12];
    lines[0] = "VORNA 7 -1 12";
    lines[1] = "6 4";
    for (int row = 0; row < 8; row++)
        lines[2 + row] = "0 0 0 0 0 0";
    // Three groups, 96 free ones and a last one make 100 slots, 300 values. The third group, 96 96
    // 0, is the free slot with a stale position. The last slot is in use, so a count that stopped
    // early would give fewer than 3 throwers.
    lines[10] = "32 64 1 0 0 2 96 96 0 " + repeat("0 0 0 ", 96) + "-32 0 7";
    lines[11] = "0 32 2 " + repeat("0 0 0 ", 99);
    std::string text;
    for (int i = 0; i < lastLine; i++)
        text += lines[i] + "\n";
    return text;
}

std::string withLine(int line, const std::string& replacement) {
    std::string text = layeredLines();
    size_t start = 0;
    for (int i = 1; i < line; i++)
        start = text.find('\n', start) + 1;
    const size_t end = text.find('\n', start);
    return text.substr(0, start) + replacement + text.substr(end);
}

struct Verdict {
    const char* name;
    std::string text;
    std::string line; // what follows "FILE: "
};

const std::string LEVEL_CHECK_PATH = LEVEL_CHECK;

TEST(LevelCheck, GivesEachFileItsExactLine) {
    // The 600 thrower and garbage values that follow the layers. Their 1200 bytes after a start of
    // 26 make the file of 1226 bytes in the last case.
    const std::string zeros = repeat("0 ", 600);
    const Verdict cases[] = {
        {"a good level", layeredLines(), "ok, 6 x 4, 3 throwers, 1 garbage markers"},
        {"a good level with CR LF line ends", "VORNA 0 0 0\r\n0 0\r\n" + zeros + "\r\n",
         "ok, 0 x 0, 0 throwers, 0 garbage markers"},
        {"an empty file", "",
         "not loaded: file holds no word, expected the magic word VORNA "
         "at line 1, column 1"},
        {"the magic in small letters", "vorna" + layeredLines().substr(5),
         "not loaded: first word is 'vorna', not the magic word at line 1, column 1"},
        {"the magic after blank lines", "\n\n  VORNAS 0 0 0 0 0 " + zeros,
         "not loaded: first word is 'VORNAS', not the magic word at line 3, column 3"},
        {"a letter in the background", withLine(9, "0 0 0 0 x 0"),
         "not loaded: expected a number in the background layer (element 17 of 24), found 'x' "
         "at line 9, column 9"},
        {"a comma in the foreground", withLine(3, "0 0,0 0 0 0"),
         "not loaded: expected a number in the foreground layer (element 3 of 24), found ',0' "
         "at line 3, column 4"},
        {"a file that ends in the background", layeredLines(9),
         "not loaded: file ends after 47 of 653 numbers at line 10, column 1"},
        {"a file that ends in the header", "VORNA 7 -1 12\n6",
         "not loaded: file ends after 4 of the 5 header and size numbers at line 2, column 2"},
        {"a negative height", withLine(2, "6 -4"),
         "not loaded: height -4 is negative at line 2, column 3"},
        {"a width past 32 bits", withLine(2, "99999999999 4"),
         "not loaded: number '99999999999' in the width is outside the signed 32-bit range "
         "at line 2, column 1"},
        {"a size the file cannot hold", "VORNA 0 0 0 100000 100000 " + zeros,
         "not loaded: width x height 100000 x 100000 needs more numbers than a file of 1226 "
         "bytes can hold at line 1, column 13"},
    };
    ScratchDir dir;
    for (const Verdict& c : cases) {
        ASSERT_TRUE(writeFile(dir.file("level.txt"), c.text));
        const ToolRun run = runTool(LEVEL_CHECK_PATH, {"level.txt"}, dir.path);
        EXPECT_EQ(run.out, "level.txt: " + c.line + "\n") << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        // rfind with position 0 matches at the start alone, so an "ok" later in a message does not
        // count as a pass.
        EXPECT_EQ(run.status, c.line.rfind("ok", 0) == 0 ? 0 : 1) << c.name;
    }
}

TEST(LevelCheck, FilesThatCannotBeOpenedHaveNoPlace) {
    ScratchDir dir;
    const std::string missing = dir.file("missing.txt");
    // No line and column are expected, since nothing was read; the message ends with the system's
    // reason.
    ToolRun run = runTool(LEVEL_CHECK_PATH, {missing});
    EXPECT_EQ(run.out, missing +
                           ": not loaded: cannot open for reading and writing: No such file or "
                           "directory\n");
    EXPECT_EQ(run.status, 1);

    run = runTool(LEVEL_CHECK_PATH, {dir.path});
    EXPECT_EQ(run.out, dir.path + ": not loaded: cannot open for reading and writing: Is a "
                                  "directory\n");
    EXPECT_EQ(run.status, 1);
}

TEST(LevelCheck, OneLinePerFileInTheOrderGiven) {
    ScratchDir dir;
    ASSERT_TRUE(writeFile(dir.file("good.txt"), layeredLines()));
    ASSERT_TRUE(writeFile(dir.file("empty.txt"), "VORNA 0 0 0 0 0 " + repeat("0 ", 600)));
    ASSERT_TRUE(writeFile(dir.file("bad.txt"), withLine(4, "0 0 0 0 0 -")));

    // The bad and missing files stand between good ones, so a run that stopped at a failure would
    // lose the last line.
    ToolRun run =
        runTool(LEVEL_CHECK_PATH, {"good.txt", "bad.txt", "missing.txt", "empty.txt"}, dir.path);
    EXPECT_EQ(run.out,
              "good.txt: ok, 6 x 4, 3 throwers, 1 garbage markers\n"
              "bad.txt: not loaded: expected a number in the foreground layer (element 12 of 24), "
              "found '-' at line 4, column 11\n"
              "missing.txt: not loaded: cannot open for reading and writing: No such file or "
              "directory\n"
              "empty.txt: ok, 0 x 0, 0 throwers, 0 garbage markers\n");
    EXPECT_EQ(run.status, 1);

    // good.txt is given twice and has to be reported twice.
    run = runTool(LEVEL_CHECK_PATH, {"good.txt", "empty.txt", "good.txt"}, dir.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "good.txt: ok, 6 x 4, 3 throwers, 1 garbage markers\n"
                       "empty.txt: ok, 0 x 0, 0 throwers, 0 garbage markers\n"
                       "good.txt: ok, 6 x 4, 3 throwers, 1 garbage markers\n");
}

TEST(LevelCheck, NoFileIsAUsageError) {
    const ToolRun run = runTool(LEVEL_CHECK_PATH, {});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "usage: level-check FILE...\n");
}

TEST(LevelCheck, CommittedLevelsLoad) {
    const std::string levels = std::string(SOURCE_DIR) + "/levels/";
    const ToolRun run = runTool(LEVEL_CHECK_PATH,
                                {levels + "sample.txt", levels + "small.txt", levels + "wide.txt"});
    // On failure the output is printed, to tell which of the three levels did not load.
    EXPECT_EQ(run.status, 0) << run.out;
}

} // namespace
