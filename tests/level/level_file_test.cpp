// Level files on a real file system: the canonical bytes, what the reader
// accepts and rejects, and what saving keeps safe.
#include "level/level_file.h"
#include "tests/support/level_test_util.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The 2 x 1 example level: headers 1 2 3, foreground 4 -2, background 0 7,
// thrower slot 0 (64, -32, 1), garbage slot 1 (0, 32, 2).
Level exampleLevel() {
    // The leading flag of a marker entry picks the table, garbage when true and throwers when
    // false, and the next number is the slot. The -2 turns into 0 when saved, so a comparison with
    // a record read back has to allow for that.
    return testLevel(2, 1, {4, -2}, {0, 7}, {{false, 0, 64, -32, 1}, {true, 1, 0, 32, 2}},
                     {1, 2, 3});
}

// Each marker slot is written as x, y, kind. Here 3 + 297 numbers fill the throwers and 6 + 294
// the garbage table, whose slot 0 is the last 0 0 0 before 0 32 2. With the 9 numbers in front
// that makes 609. The -2 of the record stands here as 0.
const std::string EXAMPLE_TEXT =
    "VORNA 1 2 3 2 1 4 0 0 7 64 -32 1 " + repeat("0 ", 297) + "0 0 0 0 32 2 " + repeat("0 ", 294);

TEST(SaveLevel, LevelsAreTheExactBytes) {
    struct Case {
        const char* name;
        Level level;
        std::string text;
        size_t size;
        TileLayer foregroundAfter; // saving clears negatives in memory too
    };
    // The sizes can be checked by hand. The empty level is 6 bytes for the magic and its blank
    // plus 605 times 2, which is 1216; the 605 are 3 headers, 2 sizes and 600 marker values. The
    // last number keeps its trailing blank, and no line feed follows.
    const Case cases[] = {
        {"the example level", exampleLevel(), EXAMPLE_TEXT, 1228, {4, 0}},
        {"an empty level: the magic and 605 zeros",
         Level{},
         "VORNA " + repeat("0 ", 605),
         1216,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.file("a.txt");
        Level level = c.level;
        std::string reason;
        ASSERT_EQ(saveLevel(&level, path.c_str(), nullptr, &reason), 0) << reason;
        const std::string saved = readFile(path);
        EXPECT_EQ(saved.size(), c.size);
        EXPECT_EQ(saved, c.text);
        EXPECT_EQ(level.foreground, c.foregroundAfter);
        EXPECT_EQ(countEntries(dir.path), 1); // no temporary file left behind

        Level loaded = {};
        ASSERT_EQ(loadLevel(&loaded, path.c_str(), nullptr), 0);
        // Loading stores the path in the record, so the saved record gets the same path before the
        // two are compared. Its foreground needs no such change, as the save has already turned -2
        // into 0.
        level.levelPath = path;
        EXPECT_EQ(firstDifference(loaded, level), "");
    }
}

TEST(SaveLevel, ValuesOfEveryRangeAreWrittenAsPercentD) {
    ScratchDir dir;
    Level level = {};
    // Only the tile layers lose their negatives. Headers and marker values keep their sign, which
    // INT32_MIN, -1, -32 and -5 check.
    level.headerA = INT32_MIN;
    level.headerB = INT32_MAX;
    level.headerC = -1;
    level.width = 3;
    level.height = 1;
    level.foreground = {500, 10, 9};
    level.background = {-3, INT32_MAX, 1000000};
    level.throwers.x[0] = -32;
    level.throwers.y[0] = 7; // a free slot keeps its stale position
    level.garbage.kind[99] = -5;
    ASSERT_EQ(saveLevel(&level, dir.file("r.txt").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readFile(dir.file("r.txt")), canonicalText(level));
    EXPECT_EQ(level.background[0], 0);

    Level loaded = {};
    ASSERT_EQ(loadLevel(&loaded, dir.file("r.txt").c_str(), nullptr), 0);
    level.levelPath = dir.file("r.txt");
    EXPECT_EQ(firstDifference(loaded, level), "");
}

TEST(SaveLevel, RandomLevelsRoundTrip) {
    ScratchDir dir;
    std::mt19937 random(7);
    for (int round = 0; round < 20; round++) {
        Level level = {};
        level.headerA = static_cast<int32_t>(random());
        // Sides run from 0 to 39, so a round may have no cells; the layers then stay empty and the
        // size is still written.
        level.width = static_cast<int32_t>(random() % 40);
        level.height = static_cast<int32_t>(random() % 40);
        size_t cells = static_cast<size_t>(level.width) * level.height;
        std::uniform_int_distribution<int32_t> tile(-50, 5000);
        for (size_t i = 0; i < cells; i++) {
            level.foreground.push_back(tile(random));
            level.background.push_back(tile(random));
        }
        for (int s = 0; s < MARKER_SLOTS; s++) {
            level.throwers.x[s] = static_cast<int32_t>(random());
            // The remainder is cast before 2 is taken away, giving -2 to 2. In unsigned arithmetic
            // 0 - 2 would wrap to 4294967294.
            level.garbage.kind[s] = static_cast<int32_t>(random() % 5) - 2;
        }
        std::string path = dir.file("round.txt");
        ASSERT_EQ(saveLevel(&level, path.c_str(), nullptr, nullptr), 0);
        Level loaded = {};
        ASSERT_EQ(loadLevel(&loaded, path.c_str(), nullptr), 0);
        level.levelPath = path;
        // About one tile in a hundred is negative. The comparison still holds because saveLevel
        // has set those tiles to 0 in level as well as in the file.
        ASSERT_EQ(firstDifference(loaded, level), "") << "round " << round;
    }
}

TEST(LoadLevel, ExampleLoadsBackWithThePathUsed) {
    ScratchDir dir;
    std::string path = dir.file("example.txt");
    ASSERT_TRUE(writeFile(path, EXAMPLE_TEXT));
    Level loaded = {};
    ASSERT_EQ(loadLevel(&loaded, path.c_str(), nullptr), 0);
    Level expected = exampleLevel();
    expected.foreground[1] = 0;
    expected.levelPath = path;
    EXPECT_EQ(firstDifference(loaded, expected), "");
}

// Every form here must load exactly like the canonical example.
TEST(LoadLevel, AcceptsTheFormsOfTheStandardReader) {
    // Swaps each blank for the given whitespace, so the numbers stay the same while their
    // positions move. The text has 610 blanks, so a carriage return and line feed for each makes
    // 1838 bytes out of 1228.
    auto replaceBlanks = [](const std::string& with) {
        std::string out;
        for (char c : EXAMPLE_TEXT)
            out += c == ' ' ? with : std::string(1, c);
        return out;
    };
    // Data after the last value is ignored, and where it begins is told.
    const int afterEnd = int(EXAMPLE_TEXT.size()) + 1;
    // The last two forms hold a real -2 where the others hold 0. A sign also ends the number
    // before it, so 64-32+1 reads as 64, -32 and 1.
    struct Case {
        const char* name;
        std::string text;
        int line = 0, column = 0; // of data after the last value
    } cases[] = {
        {"line feeds", replaceBlanks("\n")},
        {"carriage return and line feed", replaceBlanks("\r\n")},
        {"tabs and runs of blanks", replaceBlanks(" \t  \v\f")},
        {"whitespace before the magic", "\n\t  " + EXAMPLE_TEXT},
        {"no blank after the last number", EXAMPLE_TEXT.substr(0, EXAMPLE_TEXT.size() - 1)},
        {"words after the last value", EXAMPLE_TEXT + "and then 12 more words", 1, afterEnd},
        {"junk joined to the last value", EXAMPLE_TEXT.substr(0, EXAMPLE_TEXT.size() - 1) + "xyz",
         1, afterEnd - 1},
        {"a number after the last value, lines down", EXAMPLE_TEXT + "\n\n  5\n", 3, 3},
        {"whitespace after the last value", EXAMPLE_TEXT + " \n\t\n"},
        {"plus signs and leading zeros", "VORNA +1 0002 +03 2 1 4 -0002 0 +7 064 -032 1 " +
                                             repeat("0 ", 297) + "0 0 0 0 32 2 " +
                                             repeat("-0 ", 294)},
        {"numbers joined by their signs", "VORNA 1+2+3 2 1 4-2 0 7 64-32+1 " + repeat("0 ", 297) +
                                              "0 0 0 0 32 2 " + repeat("0 ", 294)},
    };
    ScratchDir dir;
    Level expected = exampleLevel();
    expected.foreground[1] = 0;
    for (const Case& c : cases) {
        std::string path = dir.file("form.txt");
        ASSERT_TRUE(writeFile(path, c.text));
        Level loaded = {};
        // A successful load can still set line and column, so it is the empty reason, not a zero
        // line, that goes with success.
        LoadError error;
        ASSERT_EQ(loadLevel(&loaded, path.c_str(), &error), 0) << c.name << ": " << error.reason;
        EXPECT_EQ(error.reason, "") << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_EQ(error.column, c.column) << c.name;
        // Loading keeps a negative tile, so the forms with -2 give -2 and the rest give 0. Mapping
        // negatives to 0 lets one expected record serve both.
        loaded.foreground[1] = loaded.foreground[1] < 0 ? 0 : loaded.foreground[1];
        expected.levelPath = path;
        EXPECT_EQ(firstDifference(loaded, expected), "") << c.name;
    }
}

TEST(LoadLevel, NegativeTilesAreKeptInMemoryAndSavedAsZero) {
    ScratchDir dir;
    std::string path = dir.file("neg.txt");
    ASSERT_TRUE(writeFile(path, "VORNA 0 0 0 1 1 -5 -3 " + repeat("0 ", 600)));
    Level level = {};
    ASSERT_EQ(loadLevel(&level, path.c_str(), nullptr), 0);
    EXPECT_EQ(level.foreground[0], -5);
    ASSERT_EQ(saveLevel(&level, path.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readFile(path), "VORNA 0 0 0 1 1 0 0 " + repeat("0 ", 600));
    EXPECT_EQ(level.foreground[0], 0);
    EXPECT_EQ(level.background[0], 0);
}

// Numbers and runs of whitespace that straddle the reader's buffer edges.
TEST(LoadLevel, LongTokensAcrossBufferEdges) {
    ScratchDir dir;
    std::string path = dir.file("long.txt");
    // The third header is 3145728 zeros and then 12, so the range check must go by value and not
    // by digit count. The foreground tile has its minus sign more than a million bytes ahead of
    // its 77, so the sign must be remembered across all those zeros.
    std::string text = "VORNA 0 0 " + std::string(3 << 20, '0') + "12 1 1 " +
                       std::string((1 << 20) - 7, ' ') + "-" + std::string(1 << 20, '0') + "77 " +
                       "5 " + repeat("1 ", 600);
    ASSERT_TRUE(writeFile(path, text));
    Level level = {};
    LoadError error;
    ASSERT_EQ(loadLevel(&level, path.c_str(), &error), 0) << error.reason;
    EXPECT_EQ(level.headerC, 12);
    EXPECT_EQ(level.foreground[0], -77);
    EXPECT_EQ(level.background[0], 5);
    EXPECT_EQ(level.garbage.kind[99], 1);
}

struct Rejected {
    const char* name;
    std::string text;
    const char* reason; // the start of the reason given
    // Both count from 1, and a column is one byte, tabs and carriage returns included. For a file
    // that ends too soon they point just past its last byte: "VORNA 1 2" is 9 bytes long, so
    // column 10.
    int line, column;
};

TEST(LoadLevel, RejectsDamagedFilesAndLeavesTheRecordAlone) {
    const std::string body = " 1 2 3 2 1 4 -2 0 7 ";
    const std::string markers = repeat("0 ", 600);
    // body is 9 numbers in 20 bytes, so after VORNA and 407 zeros the file has 416 of its 609
    // numbers and ends at column 5 + 20 + 814 + 1 = 840. 65536 x 65536 is 2 to the 32nd, which
    // would wrap to 0 in 32 bits and pass as an empty level. The NUL case gives its length of 18,
    // as a plain literal would end at the NUL.
    Rejected cases[] = {
        {"empty file", "", "file holds no word", 1, 1},
        {"whitespace only", " \n\t\r\n ", "file holds no word", 3, 2},
        {"magic in small letters", "vorna" + body + markers,
         "first word is 'vorna', not the magic word VORNA", 1, 1},
        {"magic with a sixth letter", "VORNAS" + body + markers, "first word is 'VORNAS'", 1, 1},
        {"magic joined to a number", "VORNA1 2 3 2 1 4 -2 0 7 " + markers, "first word is 'VORNA1'",
         1, 1},
        {"magic after a line", "\n  VORNa" + body, "first word is 'VORNa'", 2, 3},
        {"file ends in the header", "VORNA 1 2", "file ends after 2 of the 5 header and size", 1,
         10},
        {"file ends in the tables", "VORNA" + body + repeat("0 ", 407),
         "file ends after 416 of 609 numbers", 1, 840},
        {"a letter in the background", "VORNA 1 2 3 2 1 4 -2 0 x " + markers,
         "expected a number in the background layer (element 2 of 2), found 'x'", 1, 24},
        // A token that is not a number is named whole, where it begins.
        {"a comma after a number", "VORNA 1 2 3 2 1 4,-2 0 7 " + markers,
         "expected a number in the foreground layer (element 1 of 2), found '4,-2'", 1, 17},
        {"a decimal point", "VORNA 1 2 3 2 1 4 3.5 0 7 " + markers,
         "expected a number in the foreground layer (element 2 of 2), found '3.5'", 1, 19},
        {"two numbers and a letter in one token", "VORNA 1 2 3 2 1 5-3x 0 7 " + markers,
         "expected a number in the foreground layer (element 1 of 2), found '5-3x'", 1, 17},
        {"a sign after a number", "VORNA 1 2 3 2 1 4 0 7 9- " + markers,
         "expected a number in the background layer (element 2 of 2), found '9-'", 1, 23},
        {"a sign alone", "VORNA 1 2 - 2 1 " + markers, "expected a number in the header (value 3",
         1, 11},
        {"a number past 32 bits", "VORNA 1 2147483648 3 0 0 " + markers,
         "number '2147483648' in the header (value 2 of 3) is outside the signed 32-bit range", 1,
         9},
        {"a number below 32 bits", "VORNA 1 2 3 0 0\n" + repeat("0 ", 599) + "-2147483649",
         "number '-2147483649' in the garbage table (value 300 of 300)", 2, 1199},
        {"a negative width", "VORNA 0 0 0 -1 2 " + markers, "width -1 is negative", 1, 13},
        {"a negative height", "VORNA 0 0 0 1 -2 " + markers, "height -2 is negative", 1, 15},
        {"a huge size in a small file", "VORNA 0 0 0 100000 100000 " + markers,
         "width x height 100000 x 100000 needs more numbers than a file of 1226 bytes can hold", 1,
         13},
        {"a size whose product overflows 32 bits", "VORNA 0 0 0 65536 65536 1 1",
         "width x height 65536 x 65536 needs more numbers", 1, 13},
        {"a NUL byte", std::string("VORNA 1 2 3 0 0 \0 ", 18) + markers,
         "expected a number in the throwers table (value 1 of 300), found '\\x00'", 1, 17},
    };
    ScratchDir dir;
    for (const Rejected& c : cases) {
        std::string path = dir.file("bad.txt");
        ASSERT_TRUE(writeFile(path, c.text));
        Level level = sentinelLevel();
        LoadError error;
        EXPECT_EQ(loadLevel(&level, path.c_str(), &error), 1) << c.name;
        EXPECT_EQ(firstDifference(level, sentinelLevel()), "") << c.name;
        // rfind with start 0 looks at position 0 alone, so this asks whether the reason begins
        // with the expected text and leaves the rest of it free.
        EXPECT_EQ(error.reason.rfind(c.reason, 0), 0u) << c.name << ": got " << error.reason;
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_EQ(error.column, c.column) << c.name;
    }
}

TEST(LoadLevel, RejectsWhatCannotBeOpenedForWriting) {
    ScratchDir dir;
    Level level = sentinelLevel();
    LoadError error;
    EXPECT_EQ(loadLevel(&level, dir.file("missing.txt").c_str(), &error), 1);
    EXPECT_NE(error.reason.find("cannot open"), std::string::npos);
    EXPECT_EQ(loadLevel(&level, dir.path.c_str(), &error), 1); // a directory
    // /dev/null can be opened for writing, so here the file type is the cause of the refusal and
    // not the open.
    EXPECT_EQ(loadLevel(&level, "/dev/null", &error), 1);      // not a regular file
    EXPECT_EQ(error.reason, "not a regular file");
    EXPECT_EQ(firstDifference(level, sentinelLevel()), "");
}

// A read-only file is not loaded, as the editor could not save it back. Root
// ignores permission bits, so the check runs as an unprivileged user.
TEST(LoadLevel, RejectsAReadOnlyFile) {
    ScratchDir dir;
    // The other user needs search permission on the directory to reach the file; without it both
    // loads would fail, whatever the mode of the file.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    std::string path = dir.file("ro.txt");
    ASSERT_TRUE(writeFile(path, EXAMPLE_TEXT));
    auto load = [](void* p) {
        Level level = {};
        return loadLevel(&level, static_cast<std::string*>(p)->c_str(), nullptr);
    };
    // First a mode that lets the user write, to show that the load works for that user; the 1
    // after 0444 then comes from the lost write permission.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(runUnprivileged(load, &path), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(runUnprivileged(load, &path), 1);
}

TEST(SaveLevel, ReplacesALongerFileWhole) {
    ScratchDir dir;
    std::string path = dir.file("long.txt");
    // 5000 bytes against the 1228 of the new text: writing over the start without cutting the file
    // would leave 3772 nines behind it.
    ASSERT_TRUE(writeFile(path, std::string(5000, '9')));
    Level level = exampleLevel();
    ASSERT_EQ(saveLevel(&level, path.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readFile(path), EXAMPLE_TEXT);
}

TEST(SaveLevel, KeepsPermissionBitsAndSavesThroughALink) {
    ScratchDir dir;
    std::string real = dir.file("real.txt");
    ASSERT_TRUE(writeFile(real, "old"));
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.txt", dir.file("link.txt").c_str()), 0);
    Level level = exampleLevel();
    ASSERT_EQ(saveLevel(&level, dir.file("link.txt").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readFile(real), EXAMPLE_TEXT);
    struct stat st;
    // lstat looks at the link itself, which must still be a link: a save that renamed a new file
    // onto link.txt would replace it and leave real.txt with "old".
    ASSERT_EQ(lstat(dir.file("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(countEntries(dir.path), 2);
}

// The mode of a replaced file is the old file's, whatever the umask; a new file
// gets 0666 less the umask.
TEST(SaveLevel, PermissionBitsAreKeptWhateverTheUmask) {
    struct Case {
        bool existing;
        mode_t mode; // of the old file
        mode_t umask;
        mode_t expected;
    };
    // Some rows would differ if the umask were applied to the old mode: 0604 under 077 would
    // become 0600, and 0755 would become 0700. The 0444 row replaces a read-only file and leaves
    // it read-only. For new files 0666 less 022 is 0644, and less 077 is 0600.
    const Case cases[] = {
        {true, 0600, 022, 0600}, {true, 0640, 022, 0640}, {true, 0604, 077, 0604},
        {true, 0755, 077, 0755}, {true, 0666, 022, 0666}, {true, 0444, 0, 0444},
        {true, 0700, 0, 0700},   {false, 0, 022, 0644},   {false, 0, 077, 0600},
        {false, 0, 0, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " umask " + std::to_string(c.umask) +
                     (c.existing ? "" : ", new file"));
        ScratchDir dir;
        const std::string path = dir.file("level.txt");
        if (c.existing) {
            ASSERT_TRUE(writeFile(path, "old"));
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        // The umask belongs to the whole process. It is put back right after the save and before
        // the ASSERT, which could otherwise leave the function with the changed mask. The old file
        // is made earlier, and chmod takes no notice of the umask.
        const mode_t before = umask(c.umask);
        Level level = exampleLevel();
        const int result = saveLevel(&level, path.c_str(), nullptr, nullptr);
        umask(before);
        ASSERT_EQ(result, 0);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(readFile(path), EXAMPLE_TEXT);
    }
}

TEST(SaveLevel, FailureOnAFullFileSystemLeavesTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ScratchDir dir;
    std::string mountPoint = dir.file("full");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string path = mountPoint + "/level.txt";
    ASSERT_TRUE(writeFile(path, EXAMPLE_TEXT));

    Level big = {};
    big.width = 200;
    big.height = 200;
    // Two layers of 40000 two-digit tiles take 3 bytes a tile with the blank, 240000 bytes
    // together, against 65536 on the file system. The old text of 1228 bytes fits.
    big.foreground.assign(40000, 12);
    big.background.assign(40000, 34);
    std::string reason;
    // These checks are EXPECT and not ASSERT, so the umount below is reached even when one of them
    // fails. A mounted directory cannot be removed, so the unmount has to come before dir goes out
    // of scope.
    EXPECT_EQ(saveLevel(&big, path.c_str(), nullptr, &reason), 1);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(readFile(path), EXAMPLE_TEXT);
    EXPECT_EQ(countEntries(mountPoint), 1);
    umount(mountPoint.c_str());
}

TEST(SaveLevel, AMissingDirectoryIsAFailure) {
    ScratchDir dir;
    Level level = exampleLevel();
    std::string reason;
    // The directory "gone" was not made, and saving does not create it.
    EXPECT_EQ(saveLevel(&level, dir.file("gone/level.txt").c_str(), nullptr, &reason), 1);
    EXPECT_NE(reason.find("cannot create"), std::string::npos) << reason;
}

} // namespace
