// Text from maps and names from the command line that try to drive the
// terminal or forge a line: level-convert shows them escaped and quoted, and
// its message stays one line.
#include "tests/tools/convert/convert_test_util.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The first sequence sets a terminal's title, ended by the BEL byte, and the second clears the
// screen. The shown form has doubled backslashes: it expects the four characters \x1b in the
// message, not the byte.
const std::string TITLE_AND_CLEAR = "\x1b]0;PWNED\x07\x1b[2J";
const std::string TITLE_AND_CLEAR_SHOWN = "'\\x1b]0;PWNED\\x07\\x1b[2J'";

// Changes the first match only. Without a match it returns a text that is no map, instead of the
// unchanged map, which would convert and hide that the fragment is gone.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return "(" + from + " not found)";
    return text.replace(at, from.size(), to);
}

struct HostileMap {
    // Also the stem of the file written, so it has to be unique within one list for the files to
    // stay apart.
    const char* name;
    std::string text;
    std::string shown; // what the message must hold
};

// One line, every hostile byte escaped.
void expectOneSafeLine(const std::string& err, const std::string& context) {
    // One newline in all, and that one at the end, means that no text from the map could start a
    // line of its own.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << context << ": " << err;
    EXPECT_TRUE(!err.empty() && err.back() == '\n') << context;
    EXPECT_EQ(firstUnprintable(err), std::string::npos) << context << ": " << err;
}

class HostileText : public ::testing::Test {
  protected:
    // The base maps come from level-convert itself, so the fragments that the tests replace must
    // match its output character for character, down to attribute order and spacing.
    void SetUp() override {
        Level level = {};
        level.width = level.height = 1;
        level.foreground = {1};
        level.background = {0};
        ASSERT_FALSE(saveCanonical(level, dir, "base.txt").empty());
        ASSERT_EQ(levelConvert({"base.txt", "base.tmx"}, dir.path).status, 0);
        ASSERT_EQ(levelConvert({"base.txt", "base.json"}, dir.path).status, 0);
        tmx = readFile(dir.file("base.tmx"));
        json = readFile(dir.file("base.json"));
    }

    // Writes each map, converts it and expects status 1, a failed conversion, not the 2 of a wrong
    // command line. The expected text is searched for anywhere in the message, since the program
    // and file names come before it.
    void expectShown(const std::vector<HostileMap>& maps, const char* extension) {
        for (const HostileMap& map : maps) {
            const std::string name = std::string(map.name) + extension;
            ASSERT_TRUE(writeFile(dir.file(name), map.text));
            const ToolRun run = levelConvert({name, "out.txt"}, dir.path);
            EXPECT_EQ(run.status, 1) << name;
            EXPECT_NE(run.err.find(map.shown), std::string::npos)
                << name << "\n  expected within: " << map.shown << "\n  got: " << run.err;
            expectOneSafeLine(run.err, name);
        }
    }

    ScratchDir dir;
    // The unmodified maps; replaced works on a copy, so each case starts from the same text.
    std::string tmx, json;
};

// Raw control bytes and bytes that are not UTF-8 make the document malformed
// and are named by their value; character references survive the parse and
// reach the messages, escaped.
TEST_F(HostileText, TmxTextIsEscaped) {
    // Hexadecimal &#x1b; and decimal &#27; name the same character, and both must be shown as
    // \x1b. A reference to 10 is a newline, which would split the message if it were printed raw.
    const std::string o = "orientation=\"orthogonal\"";
    const std::string layer = "name=\"foreground\"";
    expectShown(
        {
            {"orientation", replaced(tmx, o, "orientation=\"&#x1b;]0;PWNED&#7;&#27;[2J\""),
             "orientation " + TITLE_AND_CLEAR_SHOWN + "; a level is an orthogonal map"},
            {"orientation-raw", replaced(tmx, o, "orientation=\"" + TITLE_AND_CLEAR + "\""),
             "not well-formed XML: the control character 0x1b"},
            {"layer-name-esc", replaced(tmx, layer, "name=\"fore&#27;[2Jground\""),
             "layer 'fore\\x1b[2Jground' has no place in a level"},
            {"layer-name-not-utf8", replaced(tmx, layer, "name=\"\xff\xfe\""),
             "not well-formed XML: a byte 0xff that is not UTF-8 text"},
            {"layer-name-newline", replaced(tmx, layer, "name=\"ground&#10;x.txt: ok\""),
             "layer 'ground\\x0ax.txt: ok' has no place"},
            {"encoding", replaced(tmx, "encoding=\"csv\"", "encoding=\"&#27;[31m\""),
             "encoding '\\x1b[31m' is not one of csv and base64"},
            {"position",
             replaced(tmx, "<object id=\"1\" x=\"0\"", "<object id=\"1\" x=\"&#27;[2J\""),
             "object 1 in throwers: x is '\\x1b[2J', not a number"},
            {"root", "<\xc3\x28map/>", "not well-formed XML"},
        },
        ".tmx");
}

TEST_F(HostileText, JsonTextIsEscaped) {
    const std::string o = "\"orientation\":\"orthogonal\"";
    const std::string layer = "\"name\":\"foreground\"";
    expectShown(
        {
            {"orientation",
             replaced(json, o, "\"orientation\":\"\\u001b]0;PWNED\\u0007\\u001b[2J\""),
             "orientation " + TITLE_AND_CLEAR_SHOWN + "; a level is an orthogonal map"},
            {"layer-name-nul", replaced(json, layer, "\"name\":\"fore\\u0000ground\""),
             "layer 'fore\\x00ground' has no place in a level, which has the tile layers "
             "background and foreground and the object layers throwers and garbage"},
            {"layer-name-c1", replaced(json, layer, "\"name\":\"a\\u009b2J\""),
             "layer 'a\\xc2\\x9b2J' has no place"},
            {"raw-esc", replaced(json, o, "\"orientation\":\"\x1b[2J\""), "not well-formed JSON"},
            {"raw-not-utf8", replaced(json, o, "\"orientation\":\"\xff\xfe\""),
             "not well-formed JSON: '\"\\xff'"},
        },
        ".json");
}

TEST_F(HostileText, NamesOnTheCommandLineAreQuoted) {
    // Printed raw, the part after the newline would look like a result line about another file,
    // b.txt.
    const std::string forged = "a\nb.txt: ok\x1b[2J";
    const std::string shown = "'a\\x0ab.txt: ok\\x1b[2J'";
    // The content starts like a level file, so the tool gets as far as the header and has to name
    // the file when it fails on the x.
    ASSERT_TRUE(writeFile(dir.file(forged), "VORNA x"));
    // A second name for base.txt itself, so that using it as the output trips the check for the
    // input file.
    ASSERT_EQ(link(dir.file("base.txt").c_str(), dir.file(forged + ".txt").c_str()), 0);
    // Each err is only the beginning of the expected message; the system's reason for a failed
    // write, for one, is left open. That write fails because its path leads through forged, which
    // is a regular file and not a directory.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } runs[] = {
        {{forged, "out.txt"},
         1,
         "level-convert: " + shown + ": not loaded: expected a number in the header"},
        {{"base.txt", forged + "/out.tmx"},
         1,
         "level-convert: cannot write 'a\\x0ab.txt: ok\\x1b[2J/out.tmx': "},
        {{"base.txt", forged + ".txt"},
         1,
         "level-convert: 'a\\x0ab.txt: ok\\x1b[2J.txt' is the input file"},
        {{"--" + forged, "base.txt"}, 2, "level-convert: unknown option '--a\\x0ab.txt"},
    };
    for (const auto& r : runs) {
        const ToolRun run = levelConvert(r.args, dir.path);
        EXPECT_EQ(run.status, r.status) << r.err;
        EXPECT_EQ(run.err.compare(0, r.err.size(), r.err), 0) << run.err;
        // Covers the whole output, including what follows the compared beginning.
        EXPECT_EQ(firstUnprintable(run.err), std::string::npos) << run.err;
    }
}

} // namespace
