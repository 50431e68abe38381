// The default new level and the console dialogue for its size, answered through
// real streams.
#include "level/new_level.h"

#include "level/level_file.h"
#include "tests/support/level_records.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Row r covers the cells from r * width up to, but not including, (r + 1) * width: with width 3,
// row 6 is cells 18 to 20. The layer must hold the whole row.
std::vector<int32_t> row(const TileLayer& layer, int width, int r) {
    return std::vector<int32_t>(layer.begin() + r * width, layer.begin() + (r + 1) * width);
}

// Layer rows as text, "5 10 5/10 5 10/...", so a layout reads at a glance.
std::string rows(const TileLayer& layer, int width, int height) {
    std::string out;
    for (int r = 0; r < height; r++) {
        if (r) out += "/";
        for (int c = 0; c < width; c++)
            out += (c ? " " : "") + std::to_string(layer[static_cast<size_t>(r * width + c)]);
    }
    return out;
}

TEST(BuildDefaultLevel, Layouts) {
    // Rows are placed from the bottom. The background pattern of 5 and 10 fills rows height - 8 to
    // height - 4, and the foreground has 3, 8, 3 in the last three rows. Height 9 gives background
    // rows 1 to 5; height 5 gives rows -3 to 1, of which 0 and 1 exist; height 2 gives foreground
    // rows -1 to 1, so the upper 3 is lost and 8/3 remains.
    struct Case {
        int width, height;
        const char* background;
        const char* foreground;
    } cases[] = {
        {3, 8, "5 10 5/10 5 10/5 10 5/10 5 10/5 10 5/0 0 0/0 0 0/0 0 0",
         "0 0 0/0 0 0/0 0 0/0 0 0/0 0 0/3 3 3/8 8 8/3 3 3"},
        {4, 9, "0 0 0 0/5 10 5 10/5 10 5 10/5 10 5 10/5 10 5 10/5 10 5 10/0 0 0 0/0 0 0 0/0 0 0 0",
         "0 0 0 0/0 0 0 0/0 0 0 0/0 0 0 0/0 0 0 0/0 0 0 0/3 3 3 3/8 8 8 8/3 3 3 3"},
        // Shorter than 8: only the rows that exist are placed.
        {3, 5, "5 10 5/10 5 10/0 0 0/0 0 0/0 0 0", "0 0 0/0 0 0/3 3 3/8 8 8/3 3 3"},
        {2, 2, "0 0/0 0", "8 8/3 3"},
        {2, 1, "0 0", "3 3"},
        {0, 0, "", ""},
        {5, 0, "", ""},
    };
    for (const Case& c : cases) {
        Level level = {};
        level.headerA = 4; // left alone
        ASSERT_EQ(buildDefaultLevel(&level, c.width, c.height), 0);
        EXPECT_EQ(rows(level.background, c.width, c.height), c.background)
            << c.width << "x" << c.height;
        EXPECT_EQ(rows(level.foreground, c.width, c.height), c.foreground)
            << c.width << "x" << c.height;
        EXPECT_EQ(level.foreground.size(), static_cast<size_t>(c.width * c.height));
        EXPECT_EQ(level.levelPath, "noname.txt");
        EXPECT_EQ(level.headerA, 4);
    }
}

TEST(BuildDefaultLevel, RefusesSizesItCannotHold) {
    Level level = {};
    // A width the calls below do not ask for, to show that a refusal leaves the record as it was.
    // The product of 65536 and 65536 would wrap to 0 in 32 bits and look like an empty level.
    level.width = 9;
    EXPECT_EQ(buildDefaultLevel(&level, -1, 5), 1);
    EXPECT_EQ(buildDefaultLevel(&level, 5, -1), 1);
    EXPECT_EQ(buildDefaultLevel(&level, 65536, 65536), 1); // product past 32 bits
    EXPECT_EQ(level.width, 9);
    EXPECT_TRUE(level.foreground.empty());
}

// Runs the dialogue on the given console input; returns what it printed.
std::string converse(const std::string& input, Level* level) {
    FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    // An empty input has no bytes for fmemopen to serve, so /dev/null is read instead and gives
    // end of input on the first read.
    if (input.empty()) in = std::fopen("/dev/null", "r");
    char* printed = nullptr;
    size_t printedSize = 0;
    FILE* out = open_memstream(&printed, &printedSize);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // a string.
    EXPECT_EQ(createNewLevel(level, in, out), 0);
    std::fclose(in);
    // open_memstream brings printed and printedSize up to date when the stream is flushed or
    // closed, so the close comes before the copy. The buffer is then the caller's to free.
    std::fclose(out);
    std::string text(printed, printedSize);
    std::free(printed);
    return text;
}

// Neither prompt ends in a line feed, so the newlines in the output come from the refusals, which
// is how the Answers test counts them.
const std::string W = "Enter level width: ";
const std::string H = "Enter level Height: ";

TEST(CreateNewLevel, AsksForWidthThenHeight) {
    Level level = {};
    EXPECT_EQ(converse("3\n8\n", &level), W + H);
    EXPECT_EQ(level.width, 3);
    EXPECT_EQ(level.height, 8);
    EXPECT_EQ(row(level.foreground, 3, 6), (std::vector<int32_t>{8, 8, 8}));
    EXPECT_EQ(level.levelPath, "noname.txt");
}

TEST(CreateNewLevel, Answers) {
    // A refused number is used up and the dialogue reads on. In "6 -1 -9 2" the width 6 is kept
    // and the height is asked until 2 comes; in "65536 65536 3 4" the product is refused, so both
    // are asked again and give 3 x 4. Letters and the end of input count as 0 without a refusal,
    // so the dialogue also ends after "-3".
    struct Case {
        const char* name;
        std::string input;
        int width, height;
        int refusals; // reasons printed before the size was taken
    } cases[] = {
        {"plain numbers", "20 15", 20, 15, 0},
        {"signs and zeros", "+007\n0012", 7, 12, 0},
        {"letters at both prompts", "abc\n", 0, 0, 0},
        {"a number then letters", "5 x", 5, 0, 0},
        {"end of input", "", 0, 0, 0},
        {"end after the width", "4", 4, 0, 0},
        {"a negative width is asked again", "-3 6 2", 6, 2, 1},
        {"a negative height is asked again", "6 -1 -9 2", 6, 2, 2},
        {"a number past 32 bits is asked again", "99999999999 6 2", 6, 2, 1},
        {"a size too large is asked again", "65536 65536 3 4", 3, 4, 1},
        {"a refusal then the end of input", "-3", 0, 0, 1},
    };
    for (const Case& c : cases) {
        Level level = {};
        std::string printed = converse(c.input, &level);
        EXPECT_EQ(level.width, c.width) << c.name;
        EXPECT_EQ(level.height, c.height) << c.name;
        EXPECT_EQ(level.foreground.size(), static_cast<size_t>(c.width * c.height)) << c.name;
        int lines = 0;
        for (char ch : printed)
            lines += ch == '\n';
        EXPECT_EQ(lines, c.refusals) << c.name << ": " << printed;
        EXPECT_EQ(printed.rfind(W, 0), 0u) << c.name;
    }
}

} // namespace

namespace {

// A new level's first save never writes over a file it did not load: its file
// is made with O_EXCL, under the first free name.
TEST(ClaimNewLevelFile, TakesTheFirstFreeNameAndKeepsIt) {
    struct Case {
        const char* name;
        const char* levelPath; // in the scratch directory
        std::vector<std::string> taken;
        bool danglingLink; // the first name a link to nothing
        const char* claimed;
    };
    // The number goes before the extension and starts at 2. A dot that begins the file name starts
    // no extension, nor does one in a directory name, so d.x/.hidden becomes d.x/.hidden-2. A link
    // to nothing counts as taken, because O_EXCL refuses a link whatever it points to; following
    // it would have made nowhere.txt.
    const Case cases[] = {
        {"a free name", "noname.txt", {}, false, "noname.txt"},
        {"the name taken", "noname.txt", {"noname.txt"}, false, "noname-2.txt"},
        {"two names taken", "noname.txt", {"noname.txt", "noname-2.txt"}, false, "noname-3.txt"},
        {"a link to nothing at the name", "noname.txt", {}, true, "noname-2.txt"},
        {"no extension", "castle", {"castle"}, false, "castle-2"},
        {"a dot file", "d.x/.hidden", {"d.x/.hidden"}, false, "d.x/.hidden-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.file("d.x").c_str(), 0755), 0);
        for (const std::string& name : c.taken) {
            ASSERT_TRUE(writeFile(dir.file(name), "someone's " + name));
        }
        if (c.danglingLink) {
            ASSERT_EQ(symlink("nowhere.txt", dir.file(c.levelPath).c_str()), 0);
        }
        Level level = {};
        ASSERT_EQ(buildDefaultLevel(&level, 4, 3), 0);
        level.levelPath = dir.file(c.levelPath);
        std::string message;
        ASSERT_EQ(claimNewLevelFile(&level, &message), 0);
        EXPECT_EQ(level.levelPath, dir.file(c.claimed));
        EXPECT_EQ(message, std::string(c.claimed) == c.levelPath
                               ? ""
                               : "Saved the new level as " + dir.file(c.claimed) + ": " +
                                     dir.file(c.levelPath) + " exists.");
        EXPECT_TRUE(level.levelFile.known);
        for (const std::string& name : c.taken)
            EXPECT_EQ(readFile(dir.file(name)), "someone's " + name);
        EXPECT_FALSE(fileExists(dir.file("nowhere.txt")));

        // The save goes to the file made; later saves of the run too.
        std::string reason;
        ASSERT_EQ(saveLevel(&level, level.levelPath.c_str(), nullptr, &reason), 0) << reason;
        EXPECT_EQ(readFile(dir.file(c.claimed)), canonicalText(level));
        // The claimed file exists by now, so a second search would move on to another name. The
        // record already knows its file, so the path stays, and a message left by the first claim
        // is cleared.
        ASSERT_EQ(claimNewLevelFile(&level, &message), 0);
        EXPECT_EQ(message, "");
        EXPECT_EQ(level.levelPath, dir.file(c.claimed));
    }
}

// A level loaded from a file is that file's: nothing is made.
TEST(ClaimNewLevelFile, ALoadedLevelKeepsItsPath) {
    ScratchDir dir;
    Level level = {};
    ASSERT_EQ(buildDefaultLevel(&level, 2, 2), 0);
    ASSERT_TRUE(writeFile(dir.file("level.txt"), canonicalText(level)));
    Level loaded = {};
    ASSERT_EQ(loadLevel(&loaded, dir.file("level.txt").c_str(), nullptr), 0);
    // Starts non-empty, so the check for "" shows that the call clears it even when it makes no
    // file.
    std::string message = "x";
    EXPECT_EQ(claimNewLevelFile(&loaded, &message), 0);
    EXPECT_EQ(message, "");
    EXPECT_EQ(loaded.levelPath, dir.file("level.txt"));
    EXPECT_EQ(countEntries(dir.path), 1);
}

} // namespace
