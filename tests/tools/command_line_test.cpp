// The command-line conventions every program follows, run for real: a lost
// standard output is never success, --opt=value is --opt value, output names are
// matched without case, a level is read for reading only, and the editor
// answers --help and --version before it touches the display or the console.
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string SMALL_LEVEL = SOURCE_DIR "/levels/small.txt";
const std::string SHEET = SOURCE_DIR "/Tiles.bmp";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// program with args, standard output redirected by the shell (">&-" closes it).
ToolRun runRedirected(const std::string& program, const std::vector<std::string>& args,
                      const std::string& redirection, const std::string& directory) {
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" " + redirection, program};
    shell.insert(shell.end(), args.begin(), args.end());
    return runTool("/bin/sh", shell, directory);
}

struct LostOutput {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int status;         // when standard output is closed or full
    const char* reason; // in what stderr says then
};

// What was printed and did not get out is a failure with a reason; a tool that
// printed nothing loses nothing when its standard output is closed.
TEST(CommandLine, ALostStandardOutputIsAFailureWithAReason) {
    const std::vector<LostOutput> cases = {
        {"level-check's report", LEVEL_CHECK, {"small.txt"}, 1, "level-check: cannot write to"},
        {"level-check --help", LEVEL_CHECK, {"--help"}, 2, "level-check: cannot write to"},
        {"level-render --version", LEVEL_RENDER, {"--version"}, 2, "level-render: cannot write"},
        {"level-convert --help", LEVEL_CONVERT, {"--help"}, 2, "level-convert: cannot write"},
        {"level-convert's rows",
         LEVEL_CONVERT,
         {"small.txt", "--to=rows"},
         1,
         "level-convert: cannot write the level's rows to standard output: "},
        {"level-convert's map",
         LEVEL_CONVERT,
         {"small.txt", "-", "--to", "tmx"},
         1,
         "level-convert: cannot write the TMX map to standard output: "},
        {"make-tiles --version", MAKE_TILES, {"--version"}, 2, "make-tiles: cannot write"},
        {"make-levels --help", MAKE_LEVELS, {"--help"}, 2, "make-levels: cannot write"},
        {"level-editor --help", LEVEL_EDITOR, {"--help"}, 2, "level-editor: cannot write"},
        {"level-editor --version", LEVEL_EDITOR, {"--version"}, 2, "level-editor: cannot write"},
    };
    for (const LostOutput& c : cases) {
        for (const char* redirection : {">&-", ">/dev/full"}) {
            SCOPED_TRACE(std::string(c.name) + " " + redirection);
            ScratchDir dir;
            ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file("small.txt")));
            const ToolRun run = runRedirected(c.program, c.args, redirection, dir.path);
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_TRUE(contains(run.err, c.reason)) << run.err;
            EXPECT_TRUE(contains(run.err, redirection[1] == '&' ? "Bad file descriptor"
                                                                : "No space left on device"))
                << run.err;
            EXPECT_EQ(countEntries(dir.path), 1); // nothing written beside the level
        }
    }
    // Written to files, nothing is lost: status 0 with standard output closed,
    // and the output is what the tool writes otherwise.
    ScratchDir dir;
    ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file("small.txt")));
    ASSERT_EQ(runTool(LEVEL_CONVERT, {"small.txt", "open.tmx"}, dir.path).status, 0);
    const ToolRun closed =
        runRedirected(LEVEL_CONVERT, {"small.txt", "closed.tmx"}, ">&-", dir.path);
    EXPECT_EQ(closed.status, 0) << closed.err;
    EXPECT_EQ(readFile(dir.file("closed.tmx")), readFile(dir.file("open.tmx")));
    const ToolRun tiles = runRedirected(MAKE_TILES, {"t.bmp"}, ">&-", dir.path);
    EXPECT_EQ(tiles.status, 0) << tiles.err;
    EXPECT_EQ(readFile(dir.file("t.bmp")), readFile(SHEET));
}

// A write to standard output that failed before the end loses lines even when
// the close that follows goes through: strace makes the tool's first write
// fail (EIO), that of the first full buffer of a report longer than one.
TEST(CommandLine, AnEarlierFailedWriteIsNotHiddenByACleanClose) {
    if (runTool("/bin/sh", {"-c", "strace -o /dev/null true"}).status != 0)
        GTEST_SKIP() << "strace cannot run here (not installed, or tracing is not permitted)";
    ScratchDir dir;
    ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file("small.txt")));
    // About 50 bytes a line: several buffers of standard output.
    const std::vector<std::string> files(400, "small.txt");
    std::vector<std::string> traced = {
        "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:error=EIO:when=1", LEVEL_CHECK};
    traced.insert(traced.end(), files.begin(), files.end());
    const ToolRun whole = runRedirected(LEVEL_CHECK, files, ">whole.txt", dir.path);
    const ToolRun run = runRedirected("strace", traced, ">lost.txt", dir.path);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_LT(readFile(dir.file("lost.txt")).size(), readFile(dir.file("whole.txt")).size())
        << "no write failed";
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "level-check: cannot write to standard output")) << run.err;
}

struct Spelling {
    const char* name;
    const char* program;
    std::vector<std::string> spaced, joined; // the same command line
    const char* output;                      // the file written, or "" for stdout
};

TEST(CommandLine, AnOptionsValueMayFollowAnEqualsSign) {
    const std::vector<Spelling> cases = {
        {"level-check --tiles",
         LEVEL_CHECK,
         {"--tiles", SHEET, "small.txt"},
         {"--tiles=" + SHEET, "small.txt"},
         ""},
        {"level-render --mode --tiles --view",
         LEVEL_RENDER,
         {"--mode", "garbage", "--tiles", SHEET, "--window", "--view", "40", "-20", "small.txt",
          "out.png"},
         {"--mode=garbage", "--tiles=" + SHEET, "--window", "--view=40", "-20", "small.txt",
          "out.png"},
         "out.png"},
        {"level-convert --to --tiles",
         LEVEL_CONVERT,
         {"small.txt", "out.map", "--to", "json", "--tiles", "my sheet.bmp"},
         {"small.txt", "out.map", "--to=json", "--tiles=my sheet.bmp"},
         "out.map"},
    };
    for (const Spelling& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file("small.txt")));
        std::string outputs[2];
        for (int form = 0; form < 2; form++) {
            const ToolRun run = runTool(c.program, form == 0 ? c.spaced : c.joined, dir.path);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            outputs[form] = *c.output ? readFile(dir.file(c.output)) : run.out;
        }
        EXPECT_NE(outputs[0], "");
        EXPECT_EQ(outputs[0], outputs[1]);
    }
    // An option without its value is a usage error in both spellings' terms.
    ScratchDir dir;
    for (const char* program : {LEVEL_CHECK, LEVEL_RENDER, LEVEL_CONVERT}) {
        const ToolRun run = runTool(program, {"small.txt", "out.png", "--tiles"}, dir.path);
        EXPECT_EQ(run.status, 2) << program;
        EXPECT_TRUE(contains(run.err, "--tiles takes the path of a tile sheet")) << run.err;
    }
}

struct OutputName {
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* written; // the file that must exist after, or ""
    const char* begins;  // how it begins
    const char* message; // in stderr, when refused
};

TEST(CommandLine, OutputNamesAreMatchedWithoutCase) {
    const std::vector<OutputName> cases = {
        {LEVEL_CONVERT, {"small.txt", "a.TMX"}, 0, "a.TMX", "<?xml", ""},
        {LEVEL_CONVERT, {"small.txt", "a.JSON"}, 0, "a.JSON", "{", ""},
        {LEVEL_CONVERT, {"small.txt", "a.Tmj"}, 0, "a.Tmj", "{", ""},
        {LEVEL_CONVERT, {"small.txt", "a.TXT"}, 0, "a.TXT", "VORNA", ""},
        {LEVEL_CONVERT, {"small.txt", "a.tsx"}, 2, "", "", ".tmx (TMX map), .tmj or .json"},
        {LEVEL_CONVERT, {"small.txt", "a.XML"}, 2, "", "", ".tmx (TMX map), .tmj or .json"},
        {LEVEL_CONVERT, {"small.txt", "a.world"}, 2, "", "", "or give --to"},
        {LEVEL_CONVERT, {"small.txt", "a.tsx", "--to", "tmx"}, 0, "a.tsx", "<?xml", ""},
        {LEVEL_CONVERT, {"small.txt", "a.xml", "--to=level"}, 0, "a.xml", "VORNA", ""},
        {LEVEL_RENDER, {"--tiles", SHEET, "small.txt", "a.PNG"}, 0, "a.PNG", "\x89PNG", ""},
        {LEVEL_RENDER, {"--tiles", SHEET, "small.txt", ".png"}, 2, "", "", "ends in .png"},
        {LEVEL_RENDER, {"--tiles", SHEET, "small.txt", "sub/.PNG"}, 2, "", "", "ends in .png"},
        {LEVEL_RENDER, {"--tiles", SHEET, "small.txt", "a.png.txt"}, 2, "", "", "ends in .png"},
        {MAKE_TILES, {"a.bmp", "b.bmp"}, 2, "", "", "more than one output given"},
        {MAKE_LEVELS, {"sub", "other"}, 2, "", "", "more than one directory given"},
    };
    for (const OutputName& c : cases) {
        std::string shown = c.program;
        for (const std::string& a : c.args)
            shown += " " + a;
        SCOPED_TRACE(shown);
        ScratchDir dir;
        ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file("small.txt")));
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
        const ToolRun run = runTool(c.program, c.args, dir.path);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.written) {
            EXPECT_EQ(readFile(dir.file(c.written)).rfind(c.begins, 0), 0u);
            EXPECT_EQ(countEntries(dir.path), 3);
        } else {
            EXPECT_TRUE(contains(run.err, c.message)) << run.err;
            EXPECT_EQ(countEntries(dir.path), 2) << "something was written";
            EXPECT_EQ(countEntries(dir.file("sub")), 0) << "something was written";
        }
    }
}

// A level its user may not write is read all the same (the editor, which opens
// it for writing too, passes over it, and level-check says so). As root the
// tools run as nobody, whom permission bits bind.
TEST(CommandLine, ALevelThatMayNotBeWrittenIsReadAndLevelCheckNotesIt) {
    ScratchDir dir;
    ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file("small.txt")));
    ASSERT_TRUE(copyFile(SHEET, dir.file("Tiles.bmp")));
    ASSERT_EQ(chmod(dir.file("small.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.file("Tiles.bmp").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.file("out").c_str(), 0777), 0);
    struct Run {
        std::string program;
        std::vector<std::string> args;
        std::string directory;
        int expected;
    };
    const std::string note =
        "small.txt: note: the editor opens levels for writing too, and this file is read-only "
        "for you\n";
    const std::vector<Run> runs = {
        {programForOthers(LEVEL_CHECK, dir.path), {"small.txt"}, dir.path, 0},
        {programForOthers(LEVEL_CHECK, dir.path), {"--strict", "small.txt"}, dir.path, 1},
        {programForOthers(LEVEL_RENDER, dir.path), {"small.txt", "out/a.png"}, dir.path, 0},
    };
    for (const Run& r : runs) {
        ASSERT_NE(r.program, "");
        SCOPED_TRACE(r.program + " " + r.args[0]);
        // The child reports its run through files, as it cannot share memory.
        const int status = runUnprivileged(
            [](void* context) {
                const Run& r = *static_cast<const Run*>(context);
                const ToolRun run = runTool(r.program, r.args, r.directory);
                return writeFile(r.directory + "/out/stdout", run.out) ? run.status : 100;
            },
            const_cast<Run*>(&r));
        EXPECT_EQ(status, r.expected);
        if (r.program.find("level-check") != std::string::npos) {
            EXPECT_EQ(readFile(dir.file("out/stdout")),
                      "small.txt: ok, 4 x 3, 1 thrower, 1 garbage marker\n" + note);
        }
    }
    EXPECT_EQ(readFile(dir.file("out/a.png")).rfind("\x89PNG", 0), 0u);
}

// A tool run with no display, its own HOME and XDG_STATE_HOME in dir, standard
// input /dev/null and the variables of environment (NAME=VALUE) besides.
ToolRun runQuietly(const ScratchDir& dir, const std::vector<std::string>& environment,
                   const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-u", "DISPLAY", "HOME=" + dir.path,
                                    "XDG_STATE_HOME=" + dir.file("state")};
    all.insert(all.end(), environment.begin(), environment.end());
    for (const char* word : {"/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null"})
        all.push_back(word);
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return runTool("/usr/bin/env", all, dir.path);
}

std::string usageError(const std::string& tool, const std::string& message) {
    return tool + ": " + message + "\nTry '" + tool + " --help' for more information.\n";
}
std::string unknownOption(const std::string& tool, const std::string& option) {
    return usageError(tool, "unknown option " + option);
}

struct Reading {
    std::vector<std::string> environment;
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string outBegins;
    std::string err; // all of it
};

// Each argument is read in its order (the first mistake is the one reported,
// also with POSIXLY_CORRECT set), an option's name is whole (never cut short),
// a value after a blank is the next argument whatever it looks like, the last
// of a repeated option counts, and "--" ends the options (make-tiles and
// make-levels have none of their own and take no "--").
TEST(CommandLine, ArgumentsAreReadInOrderWithWholeNames) {
    const std::string check = "level-check", render = "level-render", convert = "level-convert";
    const std::string sheetMissing = " cannot be opened: No such file or directory\n";
    const std::string viewMessage = "--view takes two whole numbers X Y in the signed 32-bit range";
    const std::string modeMessage =
        "--mode takes one of foreground, background, throwers, garbage, preview";
    const std::string smallOk = "small.txt: ok, 4 x 3, 1 thrower, 1 garbage marker\n";
    const std::vector<Reading> cases = {
        {{}, LEVEL_CHECK, {"--str", "small.txt"}, 2, "", unknownOption(check, "--str")},
        {{}, LEVEL_CHECK, {"--ti", "Tiles.bmp", "small.txt"}, 2, "", unknownOption(check, "--ti")},
        {{}, LEVEL_CHECK, {"--he"}, 2, "", unknownOption(check, "--he")},
        {{}, LEVEL_CHECK, {"--vers"}, 2, "", unknownOption(check, "--vers")},
        {{}, LEVEL_CHECK, {"--strict=", "small.txt"}, 2, "", unknownOption(check, "--strict=")},
        {{},
         LEVEL_CHECK,
         {"--tiles", "--strict", "small.txt"},
         1,
         "",
         "level-check: the tile sheet --strict" + sheetMissing},
        {{},
         LEVEL_CHECK,
         {"--tiles=", "small.txt"},
         1,
         "",
         "level-check: the tile sheet ''" + sheetMissing},
        {{},
         LEVEL_CHECK,
         {"--tiles", "missing.bmp", "--tiles", "Tiles.bmp", "small.txt"},
         0,
         smallOk,
         ""},
        {{}, LEVEL_CHECK, {"small.txt", "--", "--strict", "-x"}, 1, smallOk + "--strict: ", ""},
        {{},
         LEVEL_CHECK,
         {"small.txt", "--version", "--bogus"},
         0,
         "level-check " LEVEL_EDITOR_VERSION "\n",
         ""},
        {{}, LEVEL_CHECK, {"--bogus", "--version"}, 2, "", unknownOption(check, "--bogus")},
        {{"POSIXLY_CORRECT=1"},
         LEVEL_CHECK,
         {"small.txt", "--version"},
         0,
         "level-check " LEVEL_EDITOR_VERSION "\n",
         ""},
        {{},
         LEVEL_RENDER,
         {"small.txt", "a.png", "c.png", "--bogus"},
         2,
         "",
         usageError(render, "more than two paths given")},
        {{"POSIXLY_CORRECT=1"},
         LEVEL_RENDER,
         {"small.txt", "a.png", "c.png", "--bogus"},
         2,
         "",
         usageError(render, "more than two paths given")},
        {{},
         LEVEL_RENDER,
         {"--bogus", "small.txt", "a.png", "c.png"},
         2,
         "",
         unknownOption(render, "--bogus")},
        {{},
         LEVEL_RENDER,
         {"small.txt", "a.png", "--mo", "garbage"},
         2,
         "",
         unknownOption(render, "--mo")},
        {{}, LEVEL_RENDER, {"small.txt", "a.png", "--win"}, 2, "", unknownOption(render, "--win")},
        {{},
         LEVEL_RENDER,
         {"small.txt", "a.png", "--window=1"},
         2,
         "",
         unknownOption(render, "--window=1")},
        {{},
         LEVEL_RENDER,
         {"small.txt", "a.png", "--window", "--vi", "1", "2"},
         2,
         "",
         unknownOption(render, "--vi")},
        {{},
         LEVEL_RENDER,
         {"small.txt", "a.png", "--window", "--view", "1", "--window"},
         2,
         "",
         usageError(render, viewMessage)},
        {{},
         LEVEL_RENDER,
         {"small.txt", "a.png", "--mode", "--", "garbage"},
         2,
         "",
         usageError(render, modeMessage)},
        {{},
         LEVEL_RENDER,
         {"small.txt", "a.png", "--mode="},
         2,
         "",
         usageError(render, modeMessage)},
        {{},
         LEVEL_RENDER,
         {"small.txt", "a.png", "--help"},
         0,
         "usage: level-render [options] LEVEL OUT.png\n",
         ""},
        {{}, LEVEL_RENDER, {"--", "small.txt", "-x.png"}, 0, "", ""},
        {{}, LEVEL_CONVERT, {"--ne", "4", "3"}, 2, "", unknownOption(convert, "--ne")},
        {{}, LEVEL_CONVERT, {"--new=4", "3"}, 2, "", unknownOption(convert, "--new=4")},
        {{}, LEVEL_CONVERT, {"small.txt", "--t", "rows"}, 2, "", unknownOption(convert, "--t")},
        {{}, LEVEL_CONVERT, {"small.txt", "--to", "rows", "--to", "tmx"}, 0, "<?xml ", ""},
        {{},
         LEVEL_CONVERT,
         {"small.txt", "a", "b", "--frobnicate"},
         2,
         "",
         usageError(convert, "more than two paths given")},
        {{},
         LEVEL_CONVERT,
         {"--new", "4", "--"},
         2,
         "",
         usageError(convert, "--new takes a width and a height, whole numbers from 1")},
        {{}, LEVEL_CONVERT, {"--new", "4", "3", "--new", "2", "1"}, 0, "VORNA 0 0 0 2 1 ", ""},
        {{},
         LEVEL_CONVERT,
         {"small.txt", "--to", "--new"},
         2,
         "",
         usageError(convert, "--to takes one of level, rows, tmx, json, textconv")},
        {{},
         LEVEL_CONVERT,
         {"--to", "rows", "--", "--new"},
         1,
         "",
         "level-convert: --new: cannot open for reading: No such file or directory\n"},
        {{}, LEVEL_CONVERT, {"--tiles", "--", "small.txt"}, 0, "VORNA 0 0 0 4 3 ", ""},
        {{}, MAKE_TILES, {"--"}, 2, "", unknownOption("make-tiles", "--")},
        {{}, MAKE_TILES, {"--vers"}, 2, "", unknownOption("make-tiles", "--vers")},
        {{}, MAKE_LEVELS, {"--", "out"}, 2, "", unknownOption("make-levels", "--")},
        {{}, MAKE_LEVELS, {"--he"}, 2, "", unknownOption("make-levels", "--he")},
    };
    for (const Reading& c : cases) {
        std::string shown = c.program;
        for (const std::string& a : c.args)
            shown += " [" + a + "]";
        SCOPED_TRACE(shown);
        ScratchDir dir;
        ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file("small.txt")));
        ASSERT_TRUE(copyFile(SHEET, dir.file("Tiles.bmp")));
        const ToolRun run = runQuietly(dir, c.environment, c.program, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.rfind(c.outBegins, 0), 0u) << run.out;
        if (c.outBegins.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, c.err);
        if (c.status == 2) {
            EXPECT_EQ(countEntries(dir.path), 2) << "something was written";
        }
    }
}

// Only a whole "--help" or "--version" is an option for the editor: any other
// first argument, one that begins with '-' or names an option in part, is a
// level, and one that loads asks nothing on the console.
TEST(CommandLine, TheEditorTakesNoOptionCutShort) {
    for (const char* name :
         {"--hel", "--he", "--h", "--vers", "--help=x", "--version=", "-h", "-x", "-", "---"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file(name)));
        const ToolRun level = runQuietly(dir, {}, LEVEL_EDITOR, {name});
        EXPECT_EQ(level.status, 1);
        EXPECT_FALSE(contains(level.out, "Enter level width")) << level.out;
        EXPECT_TRUE(contains(level.out + level.err, "Failed to initialize Allegro")) << level.out;
        // Without the file, the console asks for a new level's size.
        ASSERT_EQ(unlink(dir.file(name).c_str()), 0);
        const ToolRun none = runQuietly(dir, {}, LEVEL_EDITOR, {name});
        EXPECT_EQ(none.status, 1);
        EXPECT_TRUE(contains(none.out, "Enter level width")) << none.out;
    }
}

// --help and --version are answered from the first argument alone, with no
// display and nothing asked on the console; after "--" every argument is a
// level, so a level named --help opens (here: no size of a new level is asked
// before start-up fails for want of a display).
TEST(CommandLine, TheEditorAnswersHelpAndVersionWithoutADisplay) {
    ScratchDir dir;
    ASSERT_TRUE(copyFile(SMALL_LEVEL, dir.file("--help")));
    const auto editor = [&dir](const std::vector<std::string>& args) {
        std::vector<std::string> all = {
            "-u", "DISPLAY", "/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null", LEVEL_EDITOR};
        all.insert(all.end(), args.begin(), args.end());
        return runTool("/usr/bin/env", all, dir.path);
    };
    const ToolRun help = editor({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: level-editor [--] [LEVEL...]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ToolRun version = editor({"--version", "small.txt"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "level-editor " LEVEL_EDITOR_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(countEntries(dir.path), 1);

    const ToolRun level = editor({"--", "--help"});
    EXPECT_EQ(level.status, 1);
    EXPECT_FALSE(contains(level.out, "Enter level width")) << level.out;
    EXPECT_TRUE(contains(level.out + level.err, "Failed to initialize Allegro")) << level.out;
    // Only the first argument is an option: later ones are levels as always.
    const ToolRun later = editor({"missing.txt", "--version"});
    EXPECT_EQ(later.status, 1);
    EXPECT_TRUE(contains(later.out, "Enter level width")) << later.out;
    EXPECT_EQ(readFile(dir.file("--help")), readFile(SMALL_LEVEL));
}

} // namespace
