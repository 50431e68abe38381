// level-convert as a real process on real files: levels come back byte for byte
// through every form, the command line, and where output may and may not go.
#include "level/level_file.h"
#include "tests/tools/convert/convert_test_util.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converted, with nothing on stderr but notes (a map's markers off a cell
// corner, which the random levels hold).
std::string expectConverted(const ToolRun& run) {
    // Returns "" on success and a description otherwise, so that a caller comparing with "" gets
    // the status and the stderr text printed in the failure.
    bool onlyNotes = true;
    for (size_t at = 0; at < run.err.size();) {
        const size_t end = run.err.find('\n', at);
        // With no newline left, end is npos and the count passed to substr is npos too, which
        // takes the rest; an unfinished last line is checked like the others.
        const std::string line = run.err.substr(at, end == std::string::npos ? end : end - at);
        onlyNotes = onlyNotes && line.find(": note: ") != std::string::npos;
        at = end == std::string::npos ? run.err.size() : end + 1;
    }
    if (run.status == 0 && onlyNotes) return "";
    return "status " + std::to_string(run.status) + ", stderr: " + run.err;
}

// Every level through each form and back, and from one map form to the other.
TEST(LevelConvert, EveryFormComesBackByteForByte) {
    // Each route is a chain of forms. The last one runs original.txt to step0.json to step1.rows
    // to step2.tmx, and then to back.txt.
    const std::vector<std::vector<std::string>> routes = {
        {"tmx"}, {"json"}, {"rows"}, {"level"}, {"tmx", "json"}, {"json", "rows", "tmx"}};
    for (const NamedLevel& named : conversionLevels(true)) {
        // A new directory for each level; within it the routes reuse the step names and write over
        // each other's files.
        ScratchDir dir;
        const std::string original = saveCanonical(named.level, dir, "original.txt");
        ASSERT_FALSE(original.empty());
        for (const std::vector<std::string>& route : routes) {
            std::string from = "original.txt", trail = named.name;
            for (size_t i = 0; i < route.size(); i++) {
                const std::string to = "step" + std::to_string(i) + "." + route[i];
                // The form is named with --to, so the extension of the step file decides nothing.
                const ToolRun run = levelConvert({from, to, "--to", route[i]}, dir.path);
                ASSERT_EQ(expectConverted(run), "") << trail << " -> " << route[i];
                from = to;
                trail += " -> " + route[i];
            }
            ASSERT_EQ(expectConverted(levelConvert({from, "back.txt"}, dir.path)), "") << trail;
            // Compares bytes and not fields, so stale positions in free slots and header values
            // count as well.
            EXPECT_EQ(readFile(dir.file("back.txt")), readFile(original)) << trail << " -> level";
        }
    }
}

// A level file in any accepted form (negative tiles, line breaks, a plus sign)
// comes out as saveLevel writes it.
TEST(LevelConvert, OutputIsTheCanonicalFile) {
    ScratchDir dir;
    // Loosely laid out: leading blanks, a signed +2 and a negative tile. The size is 2 x 1, so -5
    // 4 is the foreground and 0 7 the background.
    std::string text = "\n  VORNA 1 +2 3\n2 1\n-5 4\n0 7\n";
    // The marker numbers: two tables of 100 slots with three numbers each make 600. Number 3 is
    // the x of slot 1 in the first table.
    for (int i = 0; i < 600; i++)
        text += i == 3 ? "-32 " : "0 ";
    ASSERT_TRUE(writeFile(dir.file("loose.txt"), text));
    Level level = {};
    ASSERT_EQ(loadLevel(&level, dir.file("loose.txt").c_str(), nullptr), 0);
    // The reference comes from loadLevel and saveLevel in this process, so the tool is held to
    // what the level code itself writes.
    const std::string canonical = readFile(saveCanonical(level, dir, "canonical.txt"));
    for (const char* form : {"level", "tmx", "json", "rows"}) {
        // The file out has no extension, so the next step has to recognise its form by the
        // content.
        ASSERT_EQ(expectConverted(levelConvert({"loose.txt", "out", "--to", form}, dir.path)), "");
        ASSERT_EQ(expectConverted(levelConvert({"out", "back.txt"}, dir.path)), "") << form;
        EXPECT_EQ(readFile(dir.file("back.txt")), canonical) << form;
    }
}

// The row form: one line per row and slot, and still a level the editor loads.
TEST(LevelConvert, RowFormIsALevelFileWithALinePerRow) {
    ScratchDir dir;
    // Picked by position: index 2 is the one-cell level and index 3, used further down, is
    // sample.txt. Reordering conversionLevels would change what these tests run on.
    Level level = conversionLevels(false)[2].level; // one cell
    level.width = 2;
    level.height = 2;
    // The layers are set by hand and must hold width x height values, here four. The -4 is
    // expected to come out as 0.
    level.foreground = {1, 2, 3, -4};
    level.background = {5, 6, 7, 8};
    level.headerA = -1;
    level.throwers.x[0] = -32;
    level.throwers.y[0] = 64;
    level.throwers.kind[0] = 7;
    level.garbage.x[99] = 5; // free, stale
    ASSERT_FALSE(saveCanonical(level, dir, "level.txt").empty());
    const ToolRun run = levelConvert({"level.txt", "-", "--to", "rows"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    // In order: the tag, the three header values, the size, the foreground, the background, then
    // the throwers, with a blank line between sections. A slot's line reads x, y, kind, so slot 0
    // is -32 64 7.
    std::string expected = "VORNA\n-1 0 0\n2 2\n\n1 2\n3 0\n\n5 6\n7 8\n\n-32 64 7\n";
    for (int s = 1; s < MARKER_SLOTS; s++)
        expected += "0 0 0\n";
    expected += "\n";
    for (int s = 0; s < MARKER_SLOTS - 1; s++)
        expected += "0 0 0\n";
    // The last garbage slot keeps its x of 5 although its kind is 0.
    expected += "5 0 0\n";
    EXPECT_EQ(run.out, expected);

    ASSERT_TRUE(writeFile(dir.file("rows.txt"), run.out));
    Level loaded = {};
    ASSERT_EQ(loadLevel(&loaded, dir.file("rows.txt").c_str(), nullptr), 0);
    EXPECT_EQ(loaded.foreground, (TileLayer{1, 2, 3, 0}));
    EXPECT_EQ(loaded.throwers.kind[0], 7);
}

// A free slot's object is hidden in both map forms, a used one shown, so that
// Tiled draws only the markers the editor draws. Read back with XML and JSON
// parsers of their own, not with the readers under test.
TEST(LevelConvert, FreeSlotsAreHiddenObjects) {
    ScratchDir dir;
    Level level = conversionLevels(false)[2].level;
    level.throwers.kind[3] = 2;
    level.throwers.x[4] = 64; // free, stale
    level.garbage.kind[0] = -9;
    ASSERT_FALSE(saveCanonical(level, dir, "level.txt").empty());
    ASSERT_EQ(expectConverted(levelConvert({"level.txt", "a.tmx"}, dir.path)), "");
    ASSERT_EQ(expectConverted(levelConvert({"level.txt", "a.json"}, dir.path)), "");
    // In the order in which the object groups are expected in both maps, as k counts groups and
    // picks the table.
    const MarkerTable* tables[2] = {&level.throwers, &level.garbage};

    pugi::xml_document tmx;
    ASSERT_TRUE(tmx.load_file(dir.file("a.tmx").c_str()));
    int k = 0, objects = 0;
    for (pugi::xml_node group : tmx.child("map").children("objectgroup")) {
        // Stops before tables[k] could be read past its end if the map held a third group.
        ASSERT_LT(k, 2);
        for (pugi::xml_node object : group.children("object")) {
            // The slot number comes from the object's own property, so the check does not depend
            // on the order of objects in the group.
            const int slot = object.child("properties")
                                 .find_child_by_attribute("property", "name", "slot")
                                 .attribute("value")
                                 .as_int();
            // TMX leaves out visible for a shown object, so a missing attribute counts as 1.
            const bool shown = object.attribute("visible").as_int(1) != 0;
            EXPECT_EQ(shown, tables[k]->kind[slot] != 0) << "tmx table " << k << " slot " << slot;
            objects++;
        }
        k++;
    }
    // 200 objects: free slots are written too, only hidden.
    EXPECT_EQ(objects, 2 * MARKER_SLOTS);

    const nlohmann::json json = nlohmann::json::parse(readFile(dir.file("a.json")));
    k = 0, objects = 0;
    for (const nlohmann::json& layer : json.at("layers")) {
        if (layer.at("type") != "objectgroup") continue;
        for (const nlohmann::json& object : layer.at("objects")) {
            // Stays -1 if no property is called slot, and the assertion below then stops the test
            // before the value is used as an index.
            int slot = -1;
            for (const nlohmann::json& property : object.at("properties"))
                if (property.at("name") == "slot") slot = property.at("value").get<int>();
            ASSERT_GE(slot, 0);
            EXPECT_EQ(object.at("visible").get<bool>(), tables[k]->kind[slot] != 0)
                << "json table " << k << " slot " << slot;
            objects++;
        }
        k++;
    }
    EXPECT_EQ(objects, 2 * MARKER_SLOTS);
}

TEST(LevelConvert, OutputFormFollowsTheExtensionUnlessToSaysOtherwise) {
    ScratchDir dir;
    ASSERT_FALSE(saveCanonical(conversionLevels(false)[2].level, dir, "level.txt").empty());
    struct Case {
        std::vector<std::string> args;
        const char* output;
        // Only the start of the file is compared. For the one-cell level "VORNA 0 0 0 1 1 1 0 " is
        // three header zeros, the size 1 x 1, foreground tile 1 and background tile 0.
        std::string begins;
    };
    // The cases run in order and build on each other: the last one reads the a.tmx written by the
    // first. An extension without a map form, such as .map, gives a level file.
    const Case cases[] = {
        {{"level.txt", "a.tmx"}, "a.tmx", "<?xml"},
        {{"level.txt", "a.tmj"}, "a.tmj", "{"},
        {{"level.txt", "a.json"}, "a.json", "{"},
        {{"level.txt", "a.txt"}, "a.txt", "VORNA 0 0 0 1 1 1 0 "},
        {{"level.txt", "b.map"}, "b.map", "VORNA "},
        {{"--to", "json", "level.txt", "c.tmx"}, "c.tmx", "{"},
        {{"level.txt", "d.json", "--to", "rows"}, "d.json", "VORNA\n"},
        {{"a.tmx", "e.txt", "--to", "tmx"}, "e.txt", "<?xml"},
    };
    for (const Case& c : cases) {
        const ToolRun run = levelConvert(c.args, dir.path);
        ASSERT_EQ(expectConverted(run), "") << c.output;
        EXPECT_EQ(readFile(dir.file(c.output)).compare(0, c.begins.size(), c.begins), 0)
            << c.output;
    }
    // "-" and a missing OUT are standard output, a level file unless --to says otherwise.
    const std::string canonical = readFile(dir.file("level.txt"));
    // a.tmx and a.json were left by the cases above.
    EXPECT_EQ(levelConvert({"a.tmx", "-"}, dir.path).out, canonical);
    EXPECT_EQ(levelConvert({"a.tmx"}, dir.path).out, canonical);
    EXPECT_EQ(levelConvert({"--to", "rows", "a.json"}, dir.path).out.compare(0, 6, "VORNA\n"), 0);
}

// The tileset's image is the sheet's path as seen from the map's directory.
TEST(LevelConvert, SheetIsWrittenRelativeToTheMap) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("maps").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("art").c_str(), 0755), 0);
    ASSERT_FALSE(saveCanonical(conversionLevels(false)[2].level, dir, "level.txt").empty());
    struct Case {
        std::vector<std::string> args;
        // Null when the map goes to standard output.
        const char* map;
        const char* written;
    };
    // A path after --tiles counts from the working directory and is rewritten to count from the
    // map's. For maps/b.json, art/x"y.bmp becomes ../art/x"y.bmp, with the quote escaped for JSON.
    // On standard output it stays relative to the working directory, with maps/.. folded away. The
    // images are never created here, so a conversion must not need them.
    const Case cases[] = {
        {{"level.txt", "maps/a.tmx"}, "maps/a.tmx", "<image source=\"../Tiles.bmp\""},
        {{"level.txt", "a.tmx", "--tiles", "art/s&t.bmp"},
         "a.tmx",
         "<image source=\"art/s&amp;t.bmp\""},
        {{"level.txt", "maps/b.json", "--tiles", "art/x\"y.bmp"},
         "maps/b.json",
         "\"image\":\"../art/x\\\"y.bmp\""},
        {{"level.txt", "maps/c.tmx", "--tiles", dir.file("art/s.bmp")},
         "maps/c.tmx",
         "<image source=\"../art/s.bmp\""},
        {{"level.txt", "-", "--to", "json", "--tiles", "maps/../art/s.bmp"},
         nullptr,
         "\"image\":\"art/s.bmp\""},
    };
    for (const Case& c : cases) {
        const ToolRun run = levelConvert(c.args, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string map = c.map ? readFile(dir.file(c.map)) : run.out;
        EXPECT_NE(map.find(c.written), std::string::npos) << c.written << " in\n"
                                                          << map.substr(0, 900);
    }
    // A tab in the sheet's name is refused before any output appears, which the check for z.tmx
    // confirms.
    const ToolRun bad = levelConvert({"level.txt", "z.tmx", "--tiles", "a\tb.bmp"}, dir.path);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("control character"), std::string::npos) << bad.err;
    EXPECT_FALSE(fileExists(dir.file("z.tmx")));
}

TEST(LevelConvert, CommandLine) {
    ScratchDir dir;
    ASSERT_FALSE(saveCanonical(conversionLevels(false)[2].level, dir, "level.txt").empty());
    const ToolRun help = levelConvert({"--help"}, dir.path);
    EXPECT_EQ(help.status, 0);
    // 26 is the length of the text compared; the rest of the help is free to change.
    EXPECT_EQ(help.out.compare(0, 26, "usage: level-convert IN [O"), 0) << help.out;
    const ToolRun version = levelConvert({"--version"}, dir.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "level-convert " LEVEL_EDITOR_VERSION "\n");

    // Each of these is a usage error with status 2. Sizes must be plain positive numbers, so +4,
    // -0 and 3x are refused. In 65536 x 32768 each side fits, but the product is 2147483648, one
    // more than a signed 32-bit number holds.
    const std::vector<std::vector<std::string>> malformed = {
        {},
        {"level.txt", "a", "b"},
        {"level.txt", "a.tmx", "--to"},
        {"level.txt", "a.tmx", "--to", "png"},
        {"level.txt", "a.tmx", "--tiles"},
        {"level.txt", "a.tmx", "--frobnicate"},
        {"-", "a.tmx"},
        {"--new"},
        {"--new", "4", "a.tmx"},
        {"--new", "0", "3", "a.tmx"},
        {"--new", "4", "-3", "a.tmx"},
        {"--new", "4", "3x", "a.tmx"},
        {"--new", "+4", "3", "a.tmx"},
        {"--new", "-0", "3", "a.tmx"},
        {"--new", "2147483648", "1", "a.tmx"},
        {"--new", "65536", "32768", "a.tmx"},
        {"--new", "4", "3", "level.txt", "a.tmx"},
    };
    for (const std::vector<std::string>& args : malformed) {
        const ToolRun run = levelConvert(args, dir.path);
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_NE(run.err.find("Try 'level-convert --help' for more information."),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The one entry is level.txt. This count has to come before the copy below adds another file.
    EXPECT_EQ(countEntries(dir.path), 1); // nothing written
    // Paths that begin with '-' after "--".
    ASSERT_TRUE(copyFile(dir.file("level.txt"), dir.file("-odd.txt")));
    EXPECT_EQ(levelConvert({"--", "-odd.txt", "-odd.tmx"}, dir.path).status, 0);
    EXPECT_TRUE(fileExists(dir.file("-odd.tmx")));
}

// Input that does not convert: status 1, one line naming the file and the
// place, and OUT left as it was.
TEST(LevelConvert, InputThatDoesNotConvertLeavesOutputAlone) {
    ScratchDir dir;
    ASSERT_TRUE(writeFile(dir.file("out.txt"), "old contents"));
    ASSERT_TRUE(writeFile(dir.file("short.txt"), "VORNA 1 2 3\n2 2\n1 2 x"));
    ASSERT_TRUE(writeFile(dir.file("bad.tmx"), "<?xml version=\"1.0\"?>\n<map>\n<layer"));
    ASSERT_TRUE(writeFile(dir.file("bad.json"), "{\n \"width\": 1,\n \"height\": }"));
    ASSERT_TRUE(writeFile(dir.file("other.png"), "\x89PNG"));
    // Each message is the beginning of the expected stderr. Those ending in a colon and a space
    // leave the parser's own wording open.
    const struct {
        const char* in;
        const char* message;
    } cases[] = {
        {"short.txt", "level-convert: short.txt: not loaded: expected a number in the foreground "
                      "layer (element 3 of 4), found 'x' at line 3, column 5\n"},
        {"bad.tmx", "level-convert: bad.tmx: line 3: not well-formed XML: "},
        {"bad.json", "level-convert: bad.json: line 3, column 12: not well-formed JSON: "},
        {"other.png", "level-convert: other.png: neither a level file (VORNA ...) nor a TMX or "
                      "JSON map\n"},
        {"missing.tmx",
         "level-convert: missing.tmx: cannot open for reading: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = levelConvert({c.in, "out.txt"}, dir.path);
        EXPECT_EQ(run.status, 1) << c.in;
        EXPECT_EQ(run.err.compare(0, std::string(c.message).size(), c.message), 0) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(readFile(dir.file("out.txt")), "old contents");
    }
}

// A level file that may not be written converts: level-convert only reads it.
TEST(LevelConvert, ReadsALevelItMayNotWrite) {
    ScratchDir dir;
    const std::string level =
        readFile(saveCanonical(conversionLevels(false)[3].level, dir, "a.txt"));
    // A read-only file defeats any open for writing, which is how loadLevel opens a level, so the
    // tool has to read it another way.
    ASSERT_EQ(chmod(dir.file("a.txt").c_str(), 0444), 0);
    // Somewhere the unprivileged run may write.
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0777), 0);
    // The umask cuts the mode given to mkdir, so chmod sets the bits that let another user write
    // here.
    ASSERT_EQ(chmod(dir.file("out").c_str(), 0777), 0);
    // Where nobody cannot reach the build (under /root, say), a copy is run.
    struct Run {
        // Holds what the child run needs: the function given to runUnprivileged captures nothing
        // and gets its data through one untyped pointer.
        std::string program, in, out, directory;
    } run = {programForOthers(LEVEL_CONVERT, dir.path), dir.file("a.txt"), dir.file("out/a.tmx"),
             dir.path};
    ASSERT_NE(run.program, "");
    // Permission bits do not stop root, so the tool runs without privileges; otherwise the 0444
    // above would prove nothing when the tests run as root.
    const int status = runUnprivileged(
        [](void* context) {
            const Run& r = *static_cast<const Run*>(context);
            return runTool(r.program, {r.in, r.out}, r.directory).status;
        },
        &run);
    EXPECT_EQ(status, 0);
    // Converted back with the test's own rights; equal bytes show that the unprivileged run wrote
    // a complete map.
    ASSERT_EQ(levelConvert({"out/a.tmx", "-"}, dir.path).out, level);
}

// The input is never written over, under its own name or another's.
TEST(LevelConvert, NeverWritesOverItsInput) {
    ScratchDir dir;
    const std::string level =
        readFile(saveCanonical(conversionLevels(false)[3].level, dir, "a.txt"));
    ASSERT_EQ(symlink("a.txt", dir.file("link.txt").c_str()), 0);
    // A hard link shares no path with a.txt, even after links are resolved, so comparing names
    // cannot catch it.
    ASSERT_EQ(link(dir.file("a.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    for (const char* out : {"a.txt", "./a.txt", "link.txt", "hard.txt"}) {
        // The row form differs from the bytes in a.txt, so a write over the input would show in
        // the comparison below.
        const ToolRun run = levelConvert({"a.txt", out, "--to", "rows"}, dir.path);
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_NE(run.err.find("the input is never written over"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(dir.file("a.txt")), level);
    }
}

// OUT is replaced whole: its permission bits stay, a symbolic link keeps
// pointing at the file it named, and no temporary file is left.
TEST(LevelConvert, ReplacesOutputWhole) {
    ScratchDir dir;
    ASSERT_FALSE(saveCanonical(conversionLevels(false)[3].level, dir, "a.txt").empty());
    // A long run of one letter, so that old bytes left behind in the new map would be found by the
    // search for xxx.
    ASSERT_TRUE(writeFile(dir.file("target.tmx"), std::string(100000, 'x')));
    ASSERT_EQ(chmod(dir.file("target.tmx").c_str(), 0640), 0);
    ASSERT_EQ(symlink("target.tmx", dir.file("link.tmx").c_str()), 0);
    ASSERT_EQ(levelConvert({"a.txt", "link.tmx"}, dir.path).status, 0);
    struct stat st;
    // lstat looks at the link itself, while the stat below follows it to the target.
    ASSERT_EQ(lstat(dir.file("link.tmx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.file("target.tmx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(dir.file("target.tmx")).compare(0, 5, "<?xml"), 0);
    EXPECT_EQ(readFile(dir.file("target.tmx")).find("xxx"), std::string::npos);
    // The input, the target and the link; a fourth entry would be a leftover temporary file.
    EXPECT_EQ(countEntries(dir.path), 3);
}

// In a setgid directory of another group a new file is made with the
// directory's group: OUT, root's own root:root 0660 file there, is still
// root:root 0660 after each form is written over it, and nothing else is left.
TEST(LevelConvert, ReplacedOutputKeepsItsOwnerAndGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "making a file of another group than the setgid directory's needs root";
    constexpr gid_t DIRECTORY_GROUP = 4321;
    ScratchDir dir;
    ASSERT_FALSE(saveCanonical(conversionLevels(false)[3].level, dir, "a.txt").empty());
    const std::string shared = dir.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
    ASSERT_EQ(chown(shared.c_str(), 0, DIRECTORY_GROUP), 0);
    // Comes after mkdir, whose mode is subject to the umask, and sets the setgid bit that makes
    // new files take the directory's group.
    ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
    for (const char* form : {"tmx", "json", "level", "rows"}) {
        SCOPED_TRACE(form);
        const std::string out = shared + "/out." + form;
        ASSERT_TRUE(writeFile(out, "old output"));
        struct stat before, after;
        ASSERT_EQ(stat(out.c_str(), &before), 0);
        // Checks the setup: if new files did not take group 4321 here, the group check after the
        // run would pass without testing anything.
        ASSERT_EQ(before.st_gid, DIRECTORY_GROUP) << "the directory gives no group";
        // Now the file's group differs from the directory's, so an output replaced by a new file
        // keeps group 0 only if the tool restores it.
        ASSERT_EQ(chown(out.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(out.c_str(), 0660), 0);
        const ToolRun run = levelConvert({"a.txt", out, "--to", form}, dir.path);
        ASSERT_EQ(expectConverted(run), "");
        ASSERT_EQ(stat(out.c_str(), &after), 0);
        EXPECT_NE(readFile(out), "old output");
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_gid, 0u) << "the directory's group has the file now";
        EXPECT_EQ(after.st_mode & 07777, 0660u);
        // Removed so that the count sees only leftovers and the next form starts with an empty
        // directory.
        std::remove(out.c_str());
        EXPECT_EQ(countEntries(shared), 0) << "a temporary was left";
    }
}

// A write that fails half-way (a full file system) leaves OUT as it was and
// no temporary behind.
TEST(LevelConvert, FailedWriteLeavesOutputAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    ScratchDir dir;
    Level level = conversionLevels(false)[2].level;
    // 40000 cells of two digits and a separator take about 120000 bytes for one layer, nearly
    // twice the 64k of the file system mounted below, so the write must run out of space.
    level.width = level.height = 200;
    level.foreground.assign(200 * 200, 17);
    level.background.assign(200 * 200, 23);
    ASSERT_FALSE(saveCanonical(level, dir, "big.txt").empty());
    const std::string full = dir.file("full");
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k"), 0);
    // Unmounts on every way out, including a failed assertion. It is declared after dir and so
    // destroyed first, before the scratch directory goes.
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount = {full};
    // Short enough to fit, so the file system is not full until the tool writes.
    ASSERT_TRUE(writeFile(full + "/out.tmx", "old map"));
    for (const char* form : {"tmx", "rows", "level"}) {
        const ToolRun run = levelConvert({"big.txt", "full/out.tmx", "--to", form}, dir.path);
        EXPECT_EQ(run.status, 1) << form;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(full + "/out.tmx"), "old map") << form;
        // Only out.tmx remains, so the partly written file was removed.
        EXPECT_EQ(countEntries(full), 1) << form;
    }
}

// --new writes an empty level of the size given in the form OUT asks for,
// and never over a file that exists.
TEST(LevelConvert, NewWritesAnEmptyLevelAndNeverOverAFile) {
    ScratchDir dir;
    for (const auto& size : std::vector<std::pair<int, int>>{{1, 1}, {4, 3}, {1, 200}}) {
        Level empty = {};
        empty.width = size.first;
        empty.height = size.second;
        // One zero for each cell, as the grids have to match the size set above.
        empty.foreground.assign(size_t(size.first * size.second), 0);
        empty.background = empty.foreground;
        const std::string expected = readFile(saveCanonical(empty, dir, "empty.txt"));
        const std::string w = std::to_string(size.first), h = std::to_string(size.second);
        for (const char* out : {"new.tmx", "new.json", "new.txt", "-"}) {
            const std::string trail = w + " x " + h + " " + out;
            const ToolRun run = levelConvert({"--new", w, h, out}, dir.path);
            ASSERT_EQ(expectConverted(run), "") << trail;
            // The tool takes no "-" as input, so what it printed is stored in a file before it is
            // converted back.
            const std::string made = std::string(out) == "-" ? "stdout.txt" : out;
            if (std::string(out) == "-") {
                ASSERT_TRUE(writeFile(dir.file(made), run.out));
            }
            ASSERT_EQ(expectConverted(levelConvert({made, "back.txt"}, dir.path)), "") << trail;
            EXPECT_EQ(readFile(dir.file("back.txt")), expected) << trail;
            // The next size uses the same names, and --new would refuse a file that is still
            // there.
            ASSERT_EQ(unlink(dir.file(made).c_str()), 0);
        }
    }
    // A file already there, even a link to nothing, is left as it is.
    ASSERT_TRUE(writeFile(dir.file("work.tmx"), "a map in the making"));
    // A check that follows links would find nothing at this name, and writing through it would
    // create nowhere.tmx; the last expectation makes sure that did not happen.
    ASSERT_EQ(symlink("nowhere.tmx", dir.file("dangling.tmx").c_str()), 0);
    for (const char* out : {"work.tmx", "dangling.tmx"}) {
        const ToolRun run = levelConvert({"--new", "4", "3", out}, dir.path);
        EXPECT_EQ(run.status, 1) << out;
        // The whole of stderr is compared here, so the wording and the single line are both fixed.
        EXPECT_EQ(run.err, std::string("level-convert: ") + out +
                               " exists; --new never writes over a file (remove it or choose "
                               "another name)\n");
    }
    EXPECT_EQ(readFile(dir.file("work.tmx")), "a map in the making");
    EXPECT_FALSE(fileExists(dir.file("nowhere.tmx")));
}

} // namespace
