// level-check on real files: the exact line each file gets, and exit statuses.
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>
#include <vector>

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
    // Rows 0-3 fill lines[2] to lines[5], the foreground, and rows 4-7 fill lines[6] to lines[9],
    // the background.
    for (int row = 0; row < 8; row++)
        lines[2 + row] = "0 0 0 0 0 0";
    // Three slots of three values, 96 free slots and one last slot make 100 slots, or 300 values.
    // The third slot, at (96, 96), has kind 0 and so is free, which leaves slots 1, 2 and 100 in
    // use.
    lines[10] = "32 64 1 0 0 2 96 96 0 " + repeat("0 0 0 ", 96) + "-32 0 7";
    // One used slot and 99 free ones: again 100 slots, 300 values.
    lines[11] = "0 32 2 " + repeat("0 0 0 ", 99);
    std::string text;
    for (int i = 0; i < lastLine; i++)
        text += lines[i] + "\n";
    return text;
}

// Swaps the content of one line of layeredLines() and leaves the others where they are, so the
// line numbers the cases expect stay valid. line counts from 1 and must be at most 12; replacement
// brings no line end of its own.
std::string withLine(int line, const std::string& replacement) {
    std::string text = layeredLines();
    size_t start = 0;
    for (int i = 1; i < line; i++)
        start = text.find('\n', start) + 1;
    // The line end found here is left out of the cut and comes back with text.substr(end), so the
    // next line doesn't run into the replacement.
    const size_t end = text.find('\n', start);
    return text.substr(0, start) + replacement + text.substr(end);
}

// One case: the file's content and the output it must give. A case that leaves notes out expects
// nothing after its verdict line.
struct Verdict {
    const char* name;
    std::string text;
    std::string line;       // what follows "FILE: "
    std::string notes = ""; // the lines after it
};

// The notes layeredLines() earns: its last thrower slot lies left of the level
// and is of kind 7.
const std::string LAYERED_NOTES =
    "level.txt: note: 1 thrower outside the level's area (x 0 to 191, y 0 to 127), the first: "
    "slot 100 of 100, at (-32, 0)\n"
    "level.txt: note: 1 thrower of a kind other than 1 and 2, the first: slot 100 of 100, kind 7\n";

const std::string LEVEL_CHECK_PATH = LEVEL_CHECK;

// The notes of a layeredLines() file saved under another name, since each note line begins with
// the name given on the command line.
std::string notesOf(const std::string& file) {
    std::string notes = LAYERED_NOTES;
    // The search goes on after the name just put in. Restarting at the same place would never end
    // for a name that itself contains "level.txt". The 9 below is the length of "level.txt".
    for (size_t at = 0; (at = notes.find("level.txt", at)) != std::string::npos; at += file.size())
        notes.replace(at, 9, file);
    return notes;
}

TEST(LevelCheck, GivesEachFileItsExactLine) {
    // Both marker tables, all slots free: 2 x 100 slots x 3 values.
    const std::string zeros = repeat("0 ", 600);
    const Verdict cases[] = {
        {"a good level", layeredLines(), "ok, 6 x 4, 3 throwers, 1 garbage marker", LAYERED_NOTES},
        {"a good level with CR LF line ends", "VORNA 0 0 0\r\n0 0\r\n" + zeros + "\r\n",
         "ok, 0 x 0, 0 throwers, 0 garbage markers"},
        {"one marker of each",
         "VORNA 0 0 0 1 1 0 0 0 0 1 " + repeat("0 ", 297) + "0 0 2 " + repeat("0 ", 297),
         "ok, 1 x 1, 1 thrower, 1 garbage marker"},
        {"an empty file", "",
         "not loaded: file holds no word, expected the magic word VORNA "
         "at line 1, column 1"},
        {"the magic in small letters", "vorna" + layeredLines().substr(5),
         "not loaded: first word is 'vorna', not the magic word VORNA at line 1, column 1"},
        {"the magic after blank lines", "\n\n  VORNAS 0 0 0 0 0 " + zeros,
         "not loaded: first word is 'VORNAS', not the magic word VORNA at line 3, column 3"},
        {"a letter in the background", withLine(9, "0 0 0 0 x 0"),
         "not loaded: expected a number in the background layer (element 17 of 24), found 'x' "
         "at line 9, column 9"},
        {"a comma in the foreground", withLine(3, "0 0,0 0 0 0"),
         "not loaded: expected a number in the foreground layer (element 2 of 24), found '0,0' "
         "at line 3, column 3"},
        {"a decimal number in the background", withLine(8, "0 0 0 0 3.5 0"),
         "not loaded: expected a number in the background layer (element 11 of 24), found '3.5' "
         "at line 8, column 9"},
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
        // ASSERT, not EXPECT: if the write failed, the tool would read the previous case's
        // level.txt and the result would mean nothing.
        ASSERT_TRUE(writeFile(dir.file("level.txt"), c.text));
        // Run inside the scratch directory with a bare name, so the output begins with "level.txt"
        // and not with a path that depends on the directory.
        const ToolRun run = runTool(LEVEL_CHECK_PATH, {"level.txt"}, dir.path);
        EXPECT_EQ(run.out, "level.txt: " + c.line + "\n" + c.notes) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        // rfind with position 0 can match only at the start, so this is a prefix test. A level
        // that loads gives 0 even when it has notes, as the first case does.
        EXPECT_EQ(run.status, c.line.rfind("ok", 0) == 0 ? 0 : 1) << c.name;
    }
}

TEST(LevelCheck, FilesThatCannotBeOpenedHaveNoPlace) {
    ScratchDir dir;
    const std::string missing = dir.file("missing.txt");
    ToolRun run = runTool(LEVEL_CHECK_PATH, {missing});
    // The name comes back just as it was given, and no "at line, column" follows because no
    // content was read.
    EXPECT_EQ(run.out, missing + ": not loaded: cannot open for reading: No such file or "
                                 "directory\n");
    EXPECT_EQ(run.status, 1);

    // Linux lets a directory be opened for reading, so this is a different case from the failed
    // open above and has its own message.
    run = runTool(LEVEL_CHECK_PATH, {dir.path});
    EXPECT_EQ(run.out, dir.path + ": not loaded: not a regular file\n");
    EXPECT_EQ(run.status, 1);
}

TEST(LevelCheck, OneLinePerFileInTheOrderGiven) {
    ScratchDir dir;
    ASSERT_TRUE(writeFile(dir.file("good.txt"), layeredLines()));
    ASSERT_TRUE(writeFile(dir.file("empty.txt"), "VORNA 0 0 0 0 0 " + repeat("0 ", 600)));
    ASSERT_TRUE(writeFile(dir.file("bad.txt"), withLine(4, "0 0 0 0 0 -")));

    // The two files that fail stand between two that load, so the run must go on after a failure
    // to give the expected output.
    ToolRun run =
        runTool(LEVEL_CHECK_PATH, {"good.txt", "bad.txt", "missing.txt", "empty.txt"}, dir.path);
    EXPECT_EQ(
        run.out,
        "good.txt: ok, 6 x 4, 3 throwers, 1 garbage marker\n" + notesOf("good.txt") +
            "bad.txt: not loaded: expected a number in the foreground layer (element 12 of 24), "
            "found '-' at line 4, column 11\n"
            "missing.txt: not loaded: cannot open for reading: No such file or directory\n"
            "empty.txt: ok, 0 x 0, 0 throwers, 0 garbage markers\n");
    // The last file loads, so a status taken from that file alone would be 0; one failure anywhere
    // must count.
    EXPECT_EQ(run.status, 1);

    // A file named twice is reported twice, notes included, and the notes leave the status at 0.
    run = runTool(LEVEL_CHECK_PATH, {"good.txt", "empty.txt", "good.txt"}, dir.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "good.txt: ok, 6 x 4, 3 throwers, 1 garbage marker\n" + notesOf("good.txt") +
                           "empty.txt: ok, 0 x 0, 0 throwers, 0 garbage markers\n"
                           "good.txt: ok, 6 x 4, 3 throwers, 1 garbage marker\n" +
                           notesOf("good.txt"));
}

// Status 2 is kept for a wrong command line, apart from the 1 of a level that does not load.
// "--stricter" shows that an option's name must match whole, not just begin with "--strict".
TEST(LevelCheck, AMalformedCommandLineIsAUsageError) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{}, "no level file given"},
        {{"--strict"}, "no level file given"},
        {{"--tiles"}, "--tiles takes the path of a tile sheet"},
        {{"--stricter", "level.txt"}, "unknown option --stricter"},
    };
    for (const auto& c : cases) {
        // No scratch directory is needed: the arguments are refused before a file matters, so
        // level.txt need not exist.
        const ToolRun run = runTool(LEVEL_CHECK_PATH, c.args);
        EXPECT_EQ(run.status, 2) << c.reason;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("level-check: ") + c.reason +
                               "\nTry 'level-check --help' for more information.\n");
    }
}

// After "--" every argument is a file, also one that looks like an option.
TEST(LevelCheck, AfterTwoDashesEveryArgumentIsAFile) {
    ScratchDir dir;
    ASSERT_TRUE(writeFile(dir.file("--strict"), layeredLines()));
    // Without the "--", a lone "--strict" is an option and ends in "no level file given", as in
    // the test above.
    const ToolRun run = runTool(LEVEL_CHECK_PATH, {"--", "--strict"}, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the start is compared; the notes that follow the verdict are left open here.
    EXPECT_EQ(run.out.rfind("--strict: ok, 6 x 4", 0), 0u) << run.out;
}

// Counts words parted by spaces or line feeds, so "0 0 2" gives 3 and "" gives 0. Other
// whitespace, such as a tab, would count as part of a word.
int tokenCount(const std::string& text) {
    int count = 0;
    bool inToken = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        // A word counts once, at its first character: in "64 -1" the '6' and the '-' add one each,
        // the '4' and the '1' nothing.
        if (!space && !inToken) count++;
        inToken = !space;
    }
    return count;
}

// A level of width x height cells (1 x 2 by default: x 0 to 63, y 0 to 31)
// with the given foreground and background numbers and the first slots of each
// marker table given as "x y kind ..." (the others free), then tail.
std::string levelWith(const std::string& throwers, const std::string& garbage,
                      const std::string& foreground = "0 0", const std::string& background = "0 0",
                      const std::string& size = "2 1", const std::string& tail = "") {
    return "VORNA 0 0 0 " + size + " " + foreground + " " + background + " " + throwers + " " +
           repeat("0 ", 300 - tokenCount(throwers)) + garbage + " " +
           repeat("0 ", 300 - tokenCount(garbage)) + tail;
}

TEST(LevelCheck, NotesWhatTheEditorAcceptsWithoutAWord) {
    // The cases sit on the edges. With x 0 to 63, a thrower at x 32 is inside and one at 64
    // outside; a slot of kind 0 earns no note wherever it lies. Tile 24 has an image in the sheet
    // and 25 has none. In a 2 x 2 level the fourth number, index 3, is cell (3 % 2, 3 / 2) = (1,
    // 1).
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> options;
        std::string notes; // each line after "level.txt: note: "
    } cases[] = {
        {"markers inside, tiles in the sheet", levelWith("32 0 1", "0 0 2", "1 24", "6 0"), {}, ""},
        {"a free slot anywhere, a negative tile", levelWith("999 -999 0", "", "-5 0"), {}, ""},
        {"throwers right of and above the level",
         levelWith("32 0 1 64 0 1 0 -32 2", ""),
         {},
         "2 throwers outside the level's area (x 0 to 63, y 0 to 31), the first: slot 2 of 100, "
         "at (64, 0)\n"},
        {"a garbage marker below the level",
         levelWith("", "0 0 1 32 32 2"),
         {},
         "1 garbage marker outside the level's area (x 0 to 63, y 0 to 31), the first: slot 2 of "
         "100, at (32, 32)\n"},
        {"markers of a level without cells",
         levelWith("0 0 1", "", "", "", "0 0"),
         {},
         "1 thrower outside the level's area (the level has no cells), the first: slot 1 of 100, "
         "at (0, 0)\n"},
        {"kinds other than 1 and 2",
         levelWith("0 0 3", "0 0 2 32 0 -1 0 0 9"),
         {},
         "1 thrower of a kind other than 1 and 2, the first: slot 1 of 100, kind 3\n"
         "2 garbage markers of a kind other than 1 and 2, the first: slot 2 of 100, kind -1\n"},
        {"words after the last garbage value",
         levelWith("", "", "0 0", "0 0", "2 1", "\n\n  more"),
         {},
         "data after the last garbage value, at line 3, column 3 (the editor ignores it, and a "
         "save drops it)\n"},
        {"whitespace after the last garbage value",
         levelWith("", "", "0 0", "0 0", "2 1", "\n \n"),
         {},
         ""},
        {"tiles past the sheet, not looked at", levelWith("", "", "25 1", "0 99"), {}, ""},
        {"tiles past the sheet",
         levelWith("", "", "24 25", "0 99"),
         {"--tiles", "Tiles.bmp"},
         "2 tile numbers without a whole image in the 288 x 192 sheet, the first: 25 in the "
         "foreground at cell (1, 0)\n"},
        {"tiles past the sheet, second row",
         levelWith("", "", "0 0 0 0", "0 0 0 31", "2 2"),
         {"--tiles", "Tiles.bmp"},
         "1 tile number without a whole image in the 288 x 192 sheet, the first: 31 in the "
         "background at cell (1, 1)\n"},
    };
    ScratchDir dir;
    // The sheet lies beside the level in all cases, so those without --tiles also show that it
    // isn't picked up by itself.
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/Tiles.bmp", dir.file("Tiles.bmp")));
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(dir.file("level.txt"), c.text));
        std::string expected;
        // Puts the common prefix before each line of notes. Every line must end in '\n': without
        // one, find gives npos, end wraps round to 0 and the loop never finishes.
        for (size_t at = 0; at < c.notes.size();) {
            const size_t end = c.notes.find('\n', at) + 1;
            expected += "level.txt: note: " + c.notes.substr(at, end - at);
            at = end;
        }
        // Each case runs twice on the same file. --strict may change the status but not a word of
        // the output.
        for (bool strict : {false, true}) {
            std::vector<std::string> args = c.options;
            if (strict) args.push_back("--strict");
            args.push_back("level.txt");
            const ToolRun run = runTool(LEVEL_CHECK_PATH, args, dir.path);
            // Drops the verdict line and compares the rest. Without a line end, npos + 1 is 0 and
            // the whole output is compared; empty output would then pass a case without notes, but
            // the next check catches it.
            EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), expected) << c.name;
            EXPECT_EQ(run.out.rfind("level.txt: ok, ", 0), 0u) << c.name;
            EXPECT_EQ(run.err, "") << c.name;
            // Notes fail the check only when asked to.
            EXPECT_EQ(run.status, strict && !c.notes.empty() ? 1 : 0) << c.name;
        }
    }
}

TEST(LevelCheck, ASheetThatCannotBeReadEndsTheCheck) {
    ScratchDir dir;
    // A level that loads without notes, so the failure can only come from the sheet.
    ASSERT_TRUE(writeFile(dir.file("level.txt"), levelWith("", "")));
    ASSERT_TRUE(writeFile(dir.file("text.bmp"), "not a bitmap"));
    const struct {
        const char* sheet;
        const char* err;
    } cases[] = {
        {"missing.bmp", "level-check: the tile sheet missing.bmp cannot be opened: No such file or "
                        "directory\n"},
        {"text.bmp",
         "level-check: the tile sheet text.bmp is not a BMP file: it does not start with \"BM\"\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(LEVEL_CHECK_PATH, {"--tiles", c.sheet, "level.txt"}, dir.path);
        // The command line is well formed, so the status is 1 and not 2. The empty output shows
        // that no verdict on the level is printed once the sheet has failed.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(LevelCheck, CommittedLevelsLoad) {
    const std::string levels = std::string(SOURCE_DIR) + "/levels/";
    const ToolRun run = runTool(LEVEL_CHECK_PATH,
                                {levels + "sample.txt", levels + "small.txt", levels + "wide.txt"});
    // One file that does not load is enough for status 1, so 0 means all three loaded. Notes would
    // go unseen here, as --strict is not given; the output is shown only on failure.
    EXPECT_EQ(run.status, 0) << run.out;
}

} // namespace
