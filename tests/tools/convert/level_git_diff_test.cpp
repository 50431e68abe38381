// Levels in git, with real git and the set-up of docs/git.md: a level's diff
// through level-convert's textconv form holds exactly the row that changed,
// and a commit of anything else (a note, a broken level, a map, any bytes) is
// shown as it is after a line that says why, never a fatal error and never a
// diff that hides the change.
#include "tests/tools/convert/convert_test_util.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lines of a diff that remove or add something, headers left out; and how
// many hunks it has.
std::vector<std::string> changedLines(const std::string& diff, int* hunks) {
    std::vector<std::string> lines;
    std::istringstream in(diff);
    std::string line;
    *hunks = 0;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "@@") == 0) ++*hunks;
        if (line.compare(0, 3, "---") == 0 || line.compare(0, 3, "+++") == 0) continue;
        if (!line.empty() && (line[0] == '-' || line[0] == '+')) lines.push_back(line);
    }
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string rowText(const Level& level, int row) {
    std::string text;
    for (int c = 0; c < level.width; c++)
        text += (c ? " " : "") + std::to_string(level.foreground[size_t(row * level.width + c)]);
    return text;
}

// A repository with the two lines of docs/git.md: .gitattributes sends the levels
// through the diff driver "level", whose textconv is level-convert. Only this
// repository's configuration counts, whatever the machine has.
class LevelsInGit : public testing::Test {
  protected:
    void SetUp() override {
        setenv("HOME", repo.path.c_str(), 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        ASSERT_EQ(git({"init", "-q"}).status, 0);
        ASSERT_TRUE(writeFile(repo.file(".gitattributes"), "*.txt diff=level\n"));
        ASSERT_EQ(git({"config", "diff.level.textconv", textconv}).status, 0);
        ASSERT_EQ(git({"add", ".gitattributes"}).status, 0);
    }

    ToolRun git(const std::vector<std::string>& args) { return runTool(GIT, args, repo.path); }

    void commit(const std::string& name, const std::string& bytes, const std::string& message) {
        ASSERT_TRUE(writeFile(repo.file(name), bytes));
        ASSERT_EQ(git({"add", name}).status, 0);
        ASSERT_EQ(git({"-c", "user.name=Test", "-c", "user.email=test@example.com", "commit", "-qm",
                       message})
                      .status,
                  0);
    }

    ScratchDir repo;
    // As docs/git.md gives it, with the built program's full path.
    std::string textconv = std::string(LEVEL_CONVERT) + " --to textconv";
};

TEST_F(LevelsInGit, DiffHoldsExactlyTheChangedRow) {
    Level level = conversionLevels(false)[3].level; // sample.txt, 20 x 15
    ASSERT_EQ(level.width, 20);
    std::string path = saveCanonical(level, repo, "level.txt");
    ASSERT_FALSE(path.empty());
    commit("level.txt", readFile(path), "first");

    const std::string before = rowText(level, 7);
    level.foreground[7 * 20 + 3] += 1;
    const std::string after = rowText(level, 7);
    path = saveCanonical(level, repo, "level.txt");
    commit("level.txt", readFile(path), "second");

    const ToolRun diff = git({"diff", "HEAD~1", "HEAD", "--", "level.txt"});
    ASSERT_EQ(diff.status, 0) << diff.err;
    int hunks = 0;
    EXPECT_EQ(changedLines(diff.out, &hunks), (std::vector<std::string>{"-" + before, "+" + after}))
        << diff.out;
    EXPECT_EQ(hunks, 1);

    // Without the row form the change is the whole file.
    const ToolRun raw = git({"diff", "--no-textconv", "HEAD~1", "HEAD", "--", "level.txt"});
    const std::vector<std::string> rawLines = changedLines(raw.out, &hunks);
    ASSERT_EQ(rawLines.size(), 2u) << raw.out.substr(0, 400);
    EXPECT_GT(rawLines[0].size(), 1000u);
}

// Each commit replaces a level with something that is not one; git log -p and
// git show go on, and the diff shows the level's rows going and the new bytes
// coming after the line that says why they are not rows.
TEST_F(LevelsInGit, WhatIsNotALevelIsShownAsItIs) {
    const Level level = conversionLevels(false)[2].level; // 1 x 1
    const std::string path = saveCanonical(level, repo, "saved.txt");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(levelConvert({"saved.txt", "same.tmx"}, repo.path).status, 0);
    ASSERT_EQ(levelConvert({"saved.txt", "same.json"}, repo.path).status, 0);
    const std::string saved = readFile(path);
    const std::string tmx = readFile(repo.file("same.tmx"));
    const std::string firstTmxLine = tmx.substr(0, tmx.find('\n'));
    const std::string firstJsonLine =
        readFile(repo.file("same.json")).substr(0, readFile(repo.file("same.json")).find('\n'));
    const std::string follows = "); the file follows as it is";
    const struct {
        const char* name;
        std::string bytes;
        std::string why;  // the line before the bytes
        std::string line; // a line of the bytes that the diff adds
    } cases[] = {
        {"a note", "remember to add a level here\n",
         "first word is 'remember', not the magic word VORNA at line 1, column 1",
         "+remember to add a level here"},
        {"a broken level", "VORNA 0 0 0 1 1\n3 x\n",
         "expected a number in the background layer (element 1 of 1), found 'x' at line 2, "
         "column 3",
         "+3 x"},
        {"a level cut short", saved.substr(0, 40),
         "file ends after 17 of 607 numbers at line 1, column 41", "+" + saved.substr(0, 40)},
        {"the same level as a TMX map", tmx,
         "first word is '<?xml', not the magic word VORNA at line 1, column 1", "+" + firstTmxLine},
        {"the same level as a JSON map", readFile(repo.file("same.json")),
         "first word is '{\"compressionlevel\":-1,', not the magic word VORNA at line 1, "
         "column 1",
         "+" + firstJsonLine},
        {"a level with data after it", saved + "\nsome notes\n",
         "data after the last garbage value at line 2, column 1, which the editor ignores",
         "+some notes"},
        {"bytes that are not text", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n", 17),
         "first word is '\\x89PNG', not the magic word VORNA at line 1, column 1",
         "+" + std::string("\0\0\0\rIHDR", 8)},
        {"an empty file", "",
         "file holds no word, expected the magic word VORNA at line 1, column 1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commit("level.txt", saved, std::string("a level before ") + c.name);
        commit("level.txt", c.bytes, c.name);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"show", "HEAD"},
              std::vector<std::string>{"log", "-p", "-1"}}) {
            const ToolRun run = git(command);
            ASSERT_EQ(run.status, 0) << command[0] << ": " << run.err;
            int hunks = 0;
            const std::vector<std::string> lines = changedLines(run.out, &hunks);
            EXPECT_TRUE(hasLine(lines, "-VORNA")) << run.out.substr(0, 2000);
            EXPECT_TRUE(hasLine(lines, "+level-convert: not a level file (" + c.why + follows))
                << run.out.substr(0, 2000);
            if (!c.line.empty()) {
                EXPECT_TRUE(hasLine(lines, c.line)) << run.out.substr(0, 2000);
            }
        }
    }
    // A whole history of them reads in one go.
    const ToolRun log = git({"log", "-p"});
    EXPECT_EQ(log.status, 0) << log.err;
}

// A map of many cells in little room: each side is passed through as its own
// bytes, never decoded, so the diff is the size of the file, not of its cells.
TEST_F(LevelsInGit, ACompressedMapIsNotExpanded) {
    ASSERT_FALSE(saveCanonical(conversionLevels(false)[2].level, repo, "small.txt").empty());
    ASSERT_EQ(levelConvert({"small.txt", "small.tmx"}, repo.path).status, 0);
    std::string map = readFile(repo.file("small.tmx"));
    // 10000 x 10000 cells, 400 MB of gids a layer, about 0.5 MB of text.
    const std::string data = "<data encoding=\"base64\" compression=\"zlib\">\n" +
                             zlibZerosBase64(uint64_t(4) * 10000 * 10000) + "\n</data>";
    // The map's size and both tile layers'.
    const std::string one = "width=\"1\" height=\"1\"";
    for (size_t at; (at = map.find(one)) != std::string::npos;)
        map.replace(at, one.size(), "width=\"10000\" height=\"10000\"");
    for (int layer = 0; layer < 2; layer++) {
        const size_t start = map.find("<data encoding=\"csv\">");
        ASSERT_NE(start, std::string::npos);
        const size_t end = map.find("</data>", start) + 7;
        map.replace(start, end - start, data);
    }
    ASSERT_GT(map.size(), 500000u);
    ASSERT_LT(map.size(), 1500000u);

    // Passed through whole and as it is, not decoded.
    ASSERT_TRUE(writeFile(repo.file("big.tmx"), map));
    const ToolRun direct = levelConvert({"--to", "textconv", "big.tmx"}, repo.path);
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(direct.out, "level-convert: not a level file (first word is '<?xml', not the magic "
                          "word VORNA at line 1, column 1); the file follows as it is\n" +
                              map);

    commit("level.txt", map, "a map");
    const size_t at = map.find("name=\"headerA\" type=\"int\" value=\"");
    ASSERT_NE(at, std::string::npos);
    map.insert(at, "name=\"headerB\" type=\"int\" value=\"5\"/>\n  <property ");
    commit("level.txt", map, "the map changed");
    const ToolRun log = git({"log", "-p"});
    EXPECT_EQ(log.status, 0) << log.err;
    // The first commit adds the whole map, the second only its changed lines.
    EXPECT_GT(log.out.size(), map.size());
    EXPECT_LT(log.out.size(), 2 * map.size());
}

// Without level-convert on the PATH git cannot run the filter: it stops, and
// what it prints names the missing program, as docs/git.md says.
TEST_F(LevelsInGit, AMissingLevelConvertIsNamed) {
    ScratchDir bin; // a PATH with git and the shell, and level-convert only when copied in
    for (const char* program : {"git", "sh"}) {
        const std::string real = std::string(program) == "git" ? GIT : "/bin/sh";
        ASSERT_EQ(symlink(real.c_str(), bin.file(program).c_str()), 0);
    }
    ASSERT_EQ(git({"config", "diff.level.textconv", "level-convert --to textconv"}).status, 0);
    commit("level.txt", "VORNA 0 0 0 0 0 " + repeat("0 ", 600), "first");
    commit("level.txt", "VORNA 1 0 0 0 0 " + repeat("0 ", 600), "second");

    const char* const saved = std::getenv("PATH");
    const std::string oldPath = saved ? saved : "";
    setenv("PATH", bin.path.c_str(), 1);
    const ToolRun missing = git({"log", "-p"});
    ASSERT_EQ(symlink(LEVEL_CONVERT, bin.file("level-convert").c_str()), 0);
    const ToolRun found = git({"log", "-p", "-1"});
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(missing.status, 128);
    // The shell's word for it: "level-convert: not found" (dash), "command not found" (bash).
    const size_t named = missing.err.find("level-convert: ");
    EXPECT_NE(named, std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("not found", named), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("fatal: unable to read files to diff"), std::string::npos)
        << missing.err;
    EXPECT_EQ(found.status, 0) << found.err;
    int hunks = 0;
    EXPECT_EQ(changedLines(found.out, &hunks), (std::vector<std::string>{"-0 0 0", "+1 0 0"}));
}

// What git may hand the filter besides a file: never a wait, never a failure;
// and a level's textconv is its row form exactly.
TEST(LevelTextconv, AnyPathGetsItsLineAndALevelItsRows) {
    ScratchDir dir;
    ASSERT_FALSE(saveCanonical(conversionLevels(false)[3].level, dir, "level.txt").empty());
    const ToolRun rows = levelConvert({"--to", "rows", "level.txt"}, dir.path);
    ASSERT_EQ(rows.status, 0);
    const ToolRun level = levelConvert({"--to", "textconv", "level.txt"}, dir.path);
    EXPECT_EQ(level.status, 0);
    EXPECT_EQ(level.out, rows.out);
    EXPECT_EQ(level.err, "");

    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0700), 0);
    const struct {
        const char* path;
        const char* line;
    } cases[] = {
        {"fifo", "level-convert: not a level file (not a regular file); nothing follows\n"},
        {"directory", "level-convert: not a level file (not a regular file); nothing follows\n"},
        {"missing",
         "level-convert: not a level file (cannot open for reading: No such file or directory); "
         "nothing follows\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = levelConvert({"--to", "textconv", c.path}, dir.path);
        EXPECT_EQ(run.status, 0) << c.path;
        EXPECT_EQ(run.out, c.line) << c.path;
        EXPECT_EQ(run.err, "") << c.path;
    }
    // Output that is lost is the one failure, and OUT is never the input.
    const ToolRun full = levelConvert({"--to", "textconv", "level.txt", "/dev/full"}, dir.path);
    EXPECT_EQ(full.status, 1);
    const ToolRun self = levelConvert({"--to", "textconv", "level.txt", "level.txt"}, dir.path);
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(readFile(dir.file("level.txt")).compare(0, 6, "VORNA "), 0);
}

} // namespace
