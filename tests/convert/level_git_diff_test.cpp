// Levels in git, with real git: a level's diff through level-convert's row
// form holds exactly the row that changed, where without it the whole one-line
// file is the change.
#include "tests/convert/convert_test_util.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace {

ToolRun git(const std::vector<std::string>& args, const ScratchDir& repo) {
    return runTool(GIT, args, repo.path);
}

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

std::string rowText(const Level& level, int row) {
    std::string text;
    for (int c = 0; c < level.width; c++)
        text += (c ? " " : "") + std::to_string(level.foreground[size_t(row * level.width + c)]);
    return text;
}

TEST(LevelsInGit, DiffHoldsExactlyTheChangedRow) {
    ScratchDir repo;
    // Only this repository's configuration counts, whatever the machine has.
    setenv("HOME", repo.path.c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ASSERT_EQ(git({"init", "-q"}, repo).status, 0);
    // The set-up the README gives.
    ASSERT_TRUE(writeFile(repo.file(".gitattributes"), "*.txt diff=level\n"));
    ASSERT_EQ(
        git({"config", "diff.level.textconv", std::string(LEVEL_CONVERT) + " --to rows"}, repo)
            .status,
        0);

    Level level = conversionLevels(false)[3].level; // sample.txt, 20 x 15
    ASSERT_EQ(level.width, 20);
    ASSERT_FALSE(saveCanonical(level, repo, "level.txt").empty());
    const std::vector<std::string> commit = {
        "-c", "user.name=Test", "-c", "user.email=test@example.com", "commit", "-qm"};
    ASSERT_EQ(git({"add", ".gitattributes", "level.txt"}, repo).status, 0);
    std::vector<std::string> first = commit;
    first.push_back("first");
    ASSERT_EQ(git(first, repo).status, 0);

    const std::string before = rowText(level, 7);
    level.foreground[7 * 20 + 3] += 1;
    const std::string after = rowText(level, 7);
    ASSERT_FALSE(saveCanonical(level, repo, "level.txt").empty());
    ASSERT_EQ(git({"add", "level.txt"}, repo).status, 0);
    std::vector<std::string> second = commit;
    second.push_back("second");
    ASSERT_EQ(git(second, repo).status, 0);

    const ToolRun diff = git({"diff", "HEAD~1", "HEAD", "--", "level.txt"}, repo);
    ASSERT_EQ(diff.status, 0) << diff.err;
    int hunks = 0;
    EXPECT_EQ(changedLines(diff.out, &hunks), (std::vector<std::string>{"-" + before, "+" + after}))
        << diff.out;
    EXPECT_EQ(hunks, 1);

    // Without the row form the change is the whole file.
    const ToolRun raw = git({"diff", "--no-textconv", "HEAD~1", "HEAD", "--", "level.txt"}, repo);
    const std::vector<std::string> rawLines = changedLines(raw.out, &hunks);
    ASSERT_EQ(rawLines.size(), 2u) << raw.out.substr(0, 400);
    EXPECT_GT(rawLines[0].size(), 1000u);
}

} // namespace
