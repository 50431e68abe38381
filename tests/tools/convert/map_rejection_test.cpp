// Maps that do not convert, each refused with its reason and its place (the XML
// line, the JSON pointer), and hostile maps that must be refused cheaply: huge
// sizes, data of the wrong length, compression bombs, deep nesting.
#include "tests/support/level_records.h"
#include "tests/support/sanitizer.h"
#include "tests/tools/convert/convert_test_util.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2 x 2: foreground 1 2 / 3 4, background 0 0 / 0 5, thrower slot 0 a kind-1
// marker at (32, 0), garbage slot 1 a kind-2 marker at (0, 32).
Level baseLevel() {
    // The four foreground gids and the background row "0,5" differ, so a text pattern such as
    // "1,2," picks out one layer. The markers differ the same way: x 32, y 0, kind 1 for the
    // thrower against x 0, y 32, kind 2 for the garbage, which also sits in slot 1 with slot 0
    // left empty. An edit of the property slot with value 1 therefore hits object 2, and one of
    // kind with value 1 hits object 1. The cases below rely on this; keep the values distinct when
    // changing them.
    return testLevel(2, 2, {1, 2, 3, 4}, {0, 0, 0, 5}, {{false, 0, 32, 0, 1}, {true, 1, 0, 32, 2}});
}

// Swaps the first occurrence of from and leaves later ones alone, so from has to be long enough to
// hit the intended element. The text comes in by value, so the caller's map stays as it was.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // A pattern that is missing yields this note in place of the map. It is neither XML nor JSON,
    // so the case using it fails its expected message instead of passing on an unedited map. In
    // nested calls the outer call searches the note and reports its own pattern.
    if (at == std::string::npos) return "(" + from + " not found)";
    return text.replace(at, from.size(), to);
}

// Joins n copies of s; zero or a negative n gives an empty string. It builds the nesting cases:
// 300000 copies of the five characters {"a": make 1,500,000 bytes of text.
std::string repeated(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; i++)
        all += s;
    return all;
}

std::string lineOf(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    // The note ends up in the expected message, where it cannot match, and the failure output
    // shows which marker was missing.
    if (at == std::string::npos) return "(" + marker + " not found)";
    return "line " + std::to_string(1 + std::count(text.begin(), text.begin() + long(at), '\n'));
}

// "line L, column C" of the last character of marker in text, as a JSON
// parser names the token it stopped at.
std::string lineAndColumnOf(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) return "(" + marker + " not found)";
    const size_t end = at + marker.size();
    // The search goes backwards from the marker's last character to the newline that opens its
    // line. On the first line there is none, npos counts as a line start of 0, and end by itself
    // is already the column counted from one.
    const size_t lineStart = text.rfind('\n', end - 1);
    return lineOf(text, marker) + ", column " +
           std::to_string(end - (lineStart == std::string::npos ? 0 : lineStart + 1));
}

// One refused map: a complete document with one thing wrong, and the message it must bring about.
// The tables in TmxMaps and JsonMaps are lists of these, and expectRefused runs them.
struct BadMap {
    // Stem of the file the text is written to. The tool repeats the file name in its message, so
    // it is also part of what is compared.
    const char* name;
    std::string text;
    // Empty when the complaint is about the map as a whole; the message then goes straight from
    // the file name to the reason.
    std::string place; // as the message names it
    // The start of the reason. The message may go on after it, so a case can stop early, as "a gid
    // is -3" does. In JsonMaps the word SUCCEEDS here marks a map that must convert.
    const char* reason;
};

// Gives a test a directory of its own with the base level saved as text, TMX and JSON, plus the
// two map texts to edit. GoogleTest builds a new fixture object for each test, so files left by
// one test's cases do not reach another test.
class MapRejection : public ::testing::Test {
  protected:
    // The base maps come from the tool itself, so the edit patterns and the fixed line numbers in
    // the tables follow the layout its writers produce. A change there in spacing, attribute order
    // or line breaks means updating the patterns. A failed assertion here makes GoogleTest skip
    // the test body, so no case runs on a half-made fixture.
    void SetUp() override {
        ASSERT_FALSE(saveCanonical(baseLevel(), dir, "base.txt").empty());
        // File names are given bare and found through dir.path, which keeps the scratch
        // directory's own path out of the messages that are compared.
        ASSERT_EQ(levelConvert({"base.txt", "base.tmx"}, dir.path).status, 0);
        ASSERT_EQ(levelConvert({"base.txt", "base.json"}, dir.path).status, 0);
        tmx = readFile(dir.file("base.tmx"));
        json = readFile(dir.file("base.json"));
        // The unchanged maps convert, so every refusal below is the change's.
        ASSERT_EQ(levelConvert({"base.tmx", "-"}, dir.path).out, readFile(dir.file("base.txt")));
        // With "-" as the target the level arrives in the run's output rather than in a file, so
        // base.txt stays the untouched reference. The comparison is byte for byte, which makes it
        // a full round trip from text to map and back.
        ASSERT_EQ(levelConvert({"base.json", "-"}, dir.path).out, readFile(dir.file("base.txt")));
    }

    // Writes each map to the scratch directory, converts it to out.txt and checks the status, the
    // start of the message, its length in lines and the absence of a result. The EXPECT checks let
    // the remaining maps run after a mismatch; a failed write ends this function, though not the
    // calling test.
    void expectRefused(const std::vector<BadMap>& maps, const char* extension) {
        for (const BadMap& map : maps) {
            const std::string name = std::string(map.name) + extension;
            ASSERT_TRUE(writeFile(dir.file(name), map.text));
            const ToolRun run = levelConvert({name, "out.txt"}, dir.path);
            const std::string expected = "level-convert: " + name + ": " +
                                         (map.place.empty() ? "" : map.place + ": ") + map.reason;
            // Status 1 is an orderly refusal. A tool that converts the map gives 0, so an edit
            // that does no harm fails here.
            EXPECT_EQ(run.status, 1) << name;
            // Compares just the first expected.size() characters. Output shorter than that, even
            // empty output, compares as different and does not throw.
            EXPECT_EQ(run.err.compare(0, expected.size(), expected), 0)
                << name << "\n  expected: " << expected << "\n  got:      " << run.err;
            // Exactly one newline means one complete line. Names and bytes quoted from the map,
            // such as an escape character in a member name, must not add lines to the message.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // A refusal must leave no output behind, not even a partly written level. The cases
            // share this target and nothing deletes it between them, so the first name reported
            // here is the one to look at; later reports may just follow from it.
            EXPECT_FALSE(fileExists(dir.file("out.txt"))) << name;
        }
    }

    // Holds the files of one test: the three base maps, the edited ones and the output.
    ScratchDir dir;
    // The unchanged map texts, read once in SetUp. The cases edit copies, so line numbers worked
    // out from these texts hold for an edited map too, provided the edit adds no line before the
    // place in question.
    std::string tmx, json;
};

// The base map resized to width x height cells, both tile layers base64 data
// of that many zeros, compressed with zlib: a small file whose layers take
// width * height * 8 bytes.
std::string zeroMap(const std::string& tmx, int width, int height) {
    // The argument must be the text of the base map, because the sizes and cell lists below are
    // looked up exactly as that map spells them.
    std::string map = tmx;
    const std::string size =
        "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
    // Changes the map's size and the tile layers' sizes together, since a layer whose size differs
    // from the map's is refused. The pattern is 20 characters long, the count given to replace.
    // Moving on by the length of the new text keeps the search out of what was just inserted; with
    // a size of 2 x 2 it would otherwise find the same spot forever.
    for (size_t at = 0; (at = map.find("width=\"2\" height=\"2\"", at)) != std::string::npos;)
        map.replace(at, 20, size), at += size.size();
    // The sides are widened to size_t before multiplying, so the cell count is not limited to the
    // range of int. The encoded text is built once and serves both layers, as all their cells are
    // zero.
    const std::string data = "<data encoding=\"base64\" compression=\"zlib\">" +
                             base64Gids(TileLayer(size_t(width) * size_t(height), 0), "zlib") +
                             "</data>";
    // The first text is the background's cells and the second the foreground's. Neither search is
    // checked: if a text is absent, find returns npos and replace throws std::out_of_range, which
    // ends the test at once.
    for (const char* csv : {"<data encoding=\"csv\">\n0,0,\n0,5\n</data>",
                            "<data encoding=\"csv\">\n1,2,\n3,4\n</data>"})
        map = map.replace(map.find(csv), std::strlen(csv), data);
    return map;
}

// The complete opening tag of the first thrower. TmxMaps uses it both as the text to replace and
// as the marker for the expected line; the replacements keep to one line, so the line in the
// unchanged map is also the line in the edited one.
const char* const THROWER0 = "<object id=\"1\" x=\"32\" y=\"0\">";

// Builds the table of edited TMX maps and hands it to expectRefused. Places given as "line N"
// count lines of the base map as the tool writes it, and the rest are looked up by marker.
// Complaints about a tile's value name the line of the layer element, those about the encoded data
// the line of the data element, and those about markup within the data the line of the markup.
TEST_F(MapRejection, TmxMaps) {
    const std::string map = "<map version";
    // The foreground is the second layer in the map, after the background. This start of its tag
    // gives the line expected for flipped tiles and for faults in the layer's attributes, and is
    // also a spot to insert markup in front of.
    const std::string fg = "<layer id=\"2\"";
    // Includes the closing tag, so a replacement has to bring its own. The encoded cases instead
    // replace from the opening data tag to "3,4" and leave the closing tag of the base map in
    // place.
    const std::string fgData = "1,2,\n3,4\n</data>";
    // Both layers open their data with the same tag, and the background comes first. Including the
    // first row of cells in the marker selects the foreground; the line is that of the tag, where
    // the marker starts.
    const std::string dataLine = lineOf(tmx, "<data encoding=\"csv\">\n1,2,");
    const std::string dataText = lineOf(tmx, "1,2,\n3,4"); // the first line of the cells
    // The number of the line after the map's last newline, which is where anything appended to the
    // text begins. It is the place expected for a second root element and for a NUL byte after the
    // map.
    const std::string afterMap =
        "line " + std::to_string(std::count(tmx.begin(), tmx.end(), '\n') + 1);
    const std::string objects = "<objectgroup id=\"3\" name=\"throwers\">\n";
    // The copies share the id 900, so the message names object 900 whichever copy it means and the
    // line tells them apart. With no visible attribute a point still counts as visible.
    const std::string point = "<object id=\"900\" x=\"0\" y=\"0\"><point/></object>\n";
    const std::string tileset2 =
        "<tileset firstgid=\"30\" name=\"more\" tilewidth=\"48\" tileheight=\"48\" "
        "tilecount=\"1\" columns=\"1\"><image source=\"more.bmp\"/></tileset>\n <layer id=\"1\"";
    // This tag and the zstd one below have no closing partner, since they go in front of data
    // whose closing tag stays in the map.
    const std::string zlibData = "<data encoding=\"base64\" compression=\"zlib\">";
    const std::string zstdData = "<data encoding=\"base64\" compression=\"zstd\">";
    // Nine cells are 36 bytes where the 2 x 2 layer takes 16, for the cases with too much data.
    // The other vector holds a single zero cell: what is huge is the size the map claims around
    // it, up to 2000000000 x 2000000000, or 4000000000000000000 cells, against 12 bytes of
    // compressed data.
    TileLayer nine(9, 1), huge(1, 0);
    // Some numbers in the table, worked out: gid 2147483652 is 2^31 + 4, tile 4 with the top flag
    // bit set, and 268435457 is 2^28 + 1, tile 1 with the rotation bit. In "csv-word" the x is at
    // byte 5 because counting starts from zero at the newline after the data tag. "missing-layer"
    // renames garbage to throwers and is refused for the duplicate name, before the absence of
    // garbage comes up.
    const std::vector<BadMap> maps = {
        {"fraction", replaced(tmx, THROWER0, "<object id=\"1\" x=\"32.5\" y=\"0\">"),
         lineOf(tmx, THROWER0),
         "object 1 in throwers: x (32.5) is not a whole number; turn on Snap to Grid"},
        {"rounded-by-tiled", replaced(tmx, THROWER0, "<object id=\"1\" x=\"1.23457e+06\" y=\"0\">"),
         lineOf(tmx, THROWER0), "object 1 in throwers: x is 1.23457e+06, rounded to six digits"},
        {"position-text", replaced(tmx, THROWER0, "<object id=\"1\" x=\"32\" y=\"abc\">"),
         lineOf(tmx, THROWER0), "object 1 in throwers: y is 'abc', not a number"},
        {"position-range", replaced(tmx, THROWER0, "<object id=\"1\" x=\"2147483648\" y=\"0\">"),
         lineOf(tmx, THROWER0),
         "object 1 in throwers: x (2147483648) is outside the signed 32-bit range"},
        {"second-tileset", replaced(tmx, " <layer id=\"1\"", tileset2), "line 12",
         "a second tileset (firstgid 30); a level draws from one tile sheet: remove the unused "
         "tileset"},
        {"firstgid", replaced(tmx, "firstgid=\"1\"", "firstgid=\"2\""), "line 8",
         "the tileset's firstgid is 2, not 1"},
        {"flipped", replaced(tmx, fgData, "1,2,\n3,2147483652\n</data>"), lineOf(tmx, fg),
         "the tile at column 1, row 1 of foreground is flipped or rotated (gid 2147483652)"},
        {"rotated", replaced(tmx, fgData, "268435457,2,\n3,4\n</data>"), lineOf(tmx, fg),
         "the tile at column 0, row 0 of foreground is flipped or rotated"},
        {"infinite", replaced(tmx, "infinite=\"0\"", "infinite=\"1\""), "line 2",
         "an infinite map; a level has a fixed width and height: turn off Infinite in Map "
         "Properties"},
        {"chunks",
         replaced(tmx, fgData,
                  "<chunk x=\"0\" y=\"0\" width=\"2\" height=\"2\">1,2,3,4</chunk></data>"),
         dataLine, "the layer's data is in chunks"},
        {"cell-width", replaced(tmx, "tilewidth=\"32\"", "tilewidth=\"16\""), "line 2",
         "cells of 16 x 32 pixels; a level's cells are 32 x 32"},
        {"cell-height", replaced(tmx, "tileheight=\"32\"", "tileheight=\"48\""), "line 2",
         "cells of 32 x 48 pixels"},
        {"isometric", replaced(tmx, "orthogonal", "isometric"), "line 2",
         "orientation 'isometric'; a level is an orthogonal map"},
        // Hidden placeholders take no slot a visible object wants: the 101st
        // visible object, the last point, is the one too many.
        {"too-many-objects", replaced(tmx, objects, objects + repeated(point, 101)),
         "line " + std::to_string(24 + 101),
         "throwers holds more than 100 visible objects, the slots of a marker table; delete or "
         "hide one (the first too many: object 900 in throwers)"},
        {"slot-range",
         replaced(tmx, "<property name=\"slot\" type=\"int\" value=\"1\"/>",
                  "<property name=\"slot\" type=\"int\" value=\"100\"/>"),
         "line 32",
         "object 2 in throwers: slot 100 is outside 0 to 99; remove the slot property and the "
         "object takes the lowest free slot"},
        {"slot-string",
         replaced(tmx, "<property name=\"slot\" type=\"int\" value=\"1\"/>",
                  "<property name=\"slot\" value=\"1\"/>"),
         "line 35", "property slot is not of type int"},
        {"kind-fraction",
         replaced(tmx, "<property name=\"kind\" type=\"int\" value=\"1\"/>",
                  "<property name=\"kind\" type=\"int\" value=\"1.5\"/>"),
         "line 27", "property kind is '1.5', not a whole number"},
        {"tile-object", replaced(tmx, THROWER0, "<object id=\"1\" gid=\"3\" x=\"32\" y=\"0\">"),
         lineOf(tmx, THROWER0), "object 1 in throwers is not a point"},
        {"rectangle", replaced(tmx, "   <point/>\n", ""), "line 25",
         "object 1 in throwers is not a point"},
        {"template",
         replaced(tmx, THROWER0, "<object id=\"1\" template=\"m.tx\" x=\"32\" y=\"0\">"),
         lineOf(tmx, THROWER0), "object 1 in throwers comes from a template"},
        {"renamed-layer", replaced(tmx, "name=\"foreground\"", "name=\"Foreground\""),
         lineOf(tmx, fg), "layer 'Foreground' has no place in a level"},
        {"missing-layer",
         replaced(tmx, "<objectgroup id=\"4\" name=\"garbage\">",
                  "<objectgroup id=\"4\" name=\"throwers\">"),
         lineOf(tmx, "<objectgroup id=\"4\""), "a second layer named throwers"},
        {"group-layer", replaced(tmx, " <layer id=\"1\"", " <group name=\"g\"/>\n <layer id=\"1\""),
         "line 12", "group layer 'g': layers in groups are not read; move them out of the group"},
        {"wrong-type",
         replaced(replaced(tmx, "<objectgroup id=\"3\" name=\"throwers\">",
                           "<objectgroup id=\"3\" name=\"fg\">"),
                  "name=\"foreground\"", "name=\"throwers\""),
         lineOf(tmx, fg), "layer throwers must be an object layer"},
        {"no-garbage",
         replaced(tmx,
                  tmx.substr(tmx.find(" <objectgroup id=\"4\""),
                             tmx.find("</map>") - tmx.find(" <objectgroup id=\"4\"")),
                  ""),
         "", "the map has no layer named garbage"},
        {"layer-size",
         replaced(tmx, "name=\"foreground\" width=\"2\"", "name=\"foreground\" width=\"3\""),
         lineOf(tmx, fg), "layer foreground is 3 x 2, the map 2 x 2"},
        {"csv-short", replaced(tmx, fgData, "1,2,3\n</data>"), dataLine,
         "the CSV data holds 3 cells, not the 4 of the layer"},
        {"csv-long", replaced(tmx, fgData, "1,2,3,4,5\n</data>"), dataLine,
         "the CSV data holds more than the 4 cells of the layer"},
        {"csv-word", replaced(tmx, fgData, "1,2,x,4\n</data>"), dataLine,
         "the CSV data holds something other than a gid at byte 5"},
        {"csv-negative", replaced(tmx, fgData, "1,-2,3,4\n</data>"), dataLine,
         "the CSV data holds something other than a gid"},
        {"gid-range", replaced(tmx, fgData, "1,4294967296,3,4\n</data>"), dataLine,
         "a gid in the CSV data is above 4294967295"},
        {"base64-length",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  "<data encoding=\"base64\">" + base64Gids({1, 2, 3}, "")),
         dataLine, "the base64 data is too short for the 4 cells of the layer"},
        {"base64-long",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  "<data encoding=\"base64\">" + base64Gids(nine, "")),
         dataLine, "the base64 data holds 36 bytes, not the 4 for each of the 4 cells"},
        {"base64-character",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  "<data encoding=\"base64\">AAAA*AAAAAAAAAAAAAAAAAAA"),
         dataLine, "the base64 data holds a character that is not base64"},
        {"zlib-long",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4", zlibData + base64Gids(nine, "zlib")),
         dataLine, "the zlib data inflates to more than the 4 cells of the layer"},
        {"zlib-short",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4", zlibData + base64Gids({1, 2}, "zlib")),
         dataLine, "the zlib data holds 2 cells, not the 4 of the layer"},
        {"zlib-trailing",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  zlibData + base64Gids({1, 2, 3, 4}, "zlib", std::string("\0\0\0\0", 4))),
         dataLine, "bytes follow the end of the zlib stream"},
        {"gzip-trailing",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  "<data encoding=\"base64\" compression=\"gzip\">" +
                      base64Gids({1, 2, 3, 4}, "gzip", "x")),
         dataLine, "bytes follow the end of the gzip stream"},
        // The largest gid is a tile with every flip flag set.
        {"gid-largest-csv", replaced(tmx, fgData, "1,2,\n3,4294967295\n</data>"), lineOf(tmx, fg),
         "the tile at column 1, row 1 of foreground is flipped or rotated (gid 4294967295)"},
        {"gid-largest-tile",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  "<data><tile gid=\"1\"/><tile/><tile gid=\"4294967295\"/><tile gid=\"4\"/>"),
         lineOf(tmx, fg),
         "the tile at column 0, row 1 of foreground is flipped or rotated (gid 4294967295)"},
        {"gid-past-largest-tile",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  "<data><tile gid=\"1\"/><tile/><tile gid=\"4294967296\"/><tile gid=\"4\"/>"),
         dataLine, "gid 4294967296 is outside 0 to 4294967295"},
        {"zlib-truncated",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  zlibData + base64Gids({1, 2, 3, 4}, "zlib").substr(0, 12)),
         dataLine, "the zlib data is not a whole zlib stream"},
        {"gzip-as-zlib",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  zlibData + base64Gids({1, 2, 3, 4}, "gzip")),
         dataLine, "the zlib data is not a whole zlib stream"},
        {"zstd-long",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4", zstdData + base64Gids(nine, "zstd")),
         dataLine, "the zstd data inflates to more than the 4 cells of the layer"},
        {"zstd-short",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4", zstdData + base64Gids({1, 2}, "zstd")),
         dataLine, "the zstd data holds 2 cells, not the 4 of the layer"},
        {"zstd-truncated",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  zstdData + base64Gids({1, 2, 3, 4}, "zstd").substr(0, 20)),
         dataLine, "the zstd data is not a whole zstd stream"},
        {"zlib-as-zstd",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  zstdData + base64Gids({1, 2, 3, 4}, "zlib")),
         dataLine, "the zstd data does not start with a zstd frame"},
        {"lz4",
         replaced(tmx, "<data encoding=\"csv\">\n1,2,\n3,4",
                  "<data encoding=\"base64\" compression=\"lz4\">AAAA"),
         dataLine, "compression 'lz4' is not one of zlib, gzip and zstd"},
        {"csv-compressed",
         replaced(tmx, "<data encoding=\"csv\">", "<data encoding=\"csv\" compression=\"zlib\">"),
         "line 13", "compression with CSV encoding"},
        // Hostile: a size that claims gigabytes, with data of a few bytes.
        {"zlib-bomb",
         replaced(replaced(replaced(tmx, "width=\"2\" height=\"2\" tilewidth",
                                    "width=\"2000000000\" height=\"2000000000\" tilewidth"),
                           "name=\"background\" width=\"2\" height=\"2\"",
                           "name=\"background\" width=\"2000000000\" height=\"2000000000\""),
                  "<data encoding=\"csv\">\n0,0,\n0,5", zlibData + base64Gids(huge, "zlib")),
         "line 13",
         "the zlib data of 12 bytes cannot hold the 4000000000000000000 cells of the layer"},
        {"zstd-bomb",
         replaced(replaced(replaced(tmx, "width=\"2\" height=\"2\" tilewidth",
                                    "width=\"200000\" height=\"200000\" tilewidth"),
                           "name=\"background\" width=\"2\" height=\"2\"",
                           "name=\"background\" width=\"200000\" height=\"200000\""),
                  "<data encoding=\"csv\">\n0,0,\n0,5", zstdData + base64Gids(huge, "zstd")),
         "line 13", "the zstd data of 13 bytes cannot hold the 40000000000 cells of the layer"},
        {"csv-bomb",
         replaced(replaced(tmx, "width=\"2\" height=\"2\" tilewidth",
                           "width=\"100000\" height=\"100000\" tilewidth"),
                  "name=\"background\" width=\"2\" height=\"2\"",
                  "name=\"background\" width=\"100000\" height=\"100000\""),
         "line 13", "the CSV data is too short for the 10000000000 cells of the layer"},
        {"base64-bomb",
         replaced(replaced(replaced(tmx, "width=\"2\" height=\"2\" tilewidth",
                                    "width=\"65536\" height=\"65536\" tilewidth"),
                           "name=\"background\" width=\"2\" height=\"2\"",
                           "name=\"background\" width=\"65536\" height=\"65536\""),
                  "<data encoding=\"csv\">\n0,0,\n0,5",
                  "<data encoding=\"base64\">AAAAAAAAAAAAAAAA"),
         "line 13", "the base64 data is too short for the 4294967296 cells of the layer"},
        {"size-range",
         replaced(tmx, "width=\"2\" height=\"2\" tilewidth",
                  "width=\"3000000000\" height=\"2\" tilewidth"),
         "line 2", "size 3000000000 x 2 is outside 0 to 2147483647"},
        {"size-negative",
         replaced(tmx, "width=\"2\" height=\"2\" tilewidth", "width=\"-1\" height=\"2\" tilewidth"),
         "line 2", "size -1 x 2 is outside 0 to 2147483647"},
        {"size-word",
         replaced(tmx, "width=\"2\" height=\"2\" tilewidth",
                  "width=\"two\" height=\"2\" tilewidth"),
         "line 2", "width of <map> is 'two', not a whole number"},
        {"deep-nesting", repeated("<a>", 200000) + repeated("</a>", 200000), "line 1",
         "the document is <a>, not a TMX <map>"},
        {"not-well-formed", replaced(tmx, "</map>", ""), lineOf(tmx, "</map>"),
         "not well-formed XML: Start-end tags mismatch"},
        {"not-a-map", "<?xml version=\"1.0\"?>\n<tileset name=\"x\"/>\n", "line 2",
         "the document is <tileset>, not a TMX <map>"},
        // Malformed XML that a lenient parser reads as something else.
        {"two-roots", tmx + tmx.substr(tmx.find("<map")), afterMap,
         "not well-formed XML: a second root element <map>"},
        {"text-after-root", tmx + "junk\n", lineOf(tmx + "\n", "</map>\n\n"),
         "not well-formed XML: text outside the root element"},
        {"nul-after-root", tmx + std::string("\0garbage", 8), afterMap,
         "not well-formed XML: a NUL byte"},
        {"attribute-twice",
         replaced(tmx, "width=\"2\" height=\"2\" tilewidth",
                  "width=\"4\" width=\"9\" height=\"2\" tilewidth"),
         "line 2", "<map> has two attributes named width"},
        {"not-utf8-comment", replaced(tmx, fg, "<!-- \xff\xfe -->" + fg), lineOf(tmx, fg),
         "not well-formed XML: a byte 0xff that is not UTF-8 text"},
        {"control-character", replaced(tmx, "name=\"Tiles\"", "name=\"T\x1b]0;x\x07\""), "line 8",
         "not well-formed XML: the control character 0x1b"},
        {"second-properties",
         replaced(tmx, " </properties>\n",
                  " </properties>\n <properties><property name=\"headerA\" type=\"int\" "
                  "value=\"5\"/></properties>\n"),
         "line 8", "a second <properties> in <map>; its properties would be lost"},
        {"object-second-properties",
         replaced(tmx, "   <point/>\n", "   <properties/>\n   <point/>\n"), "line 30",
         "a second <properties> in <object>"},
        // What pugixml would read leniently: markup, entities and character
        // references that are not XML.
        {"attribute-lt", replaced(tmx, "name=\"foreground\"", "name=\"fore<ground\""),
         lineOf(tmx, fg), "not well-formed XML: '<' inside an attribute value; write it as &lt;"},
        {"entity-undeclared", replaced(tmx, "name=\"foreground\"", "name=\"&foo;\""),
         lineOf(tmx, fg),
         "not well-formed XML: the entity '&foo;' is not declared (XML declares only &amp; &lt; "
         "&gt; &quot; &apos;)"},
        {"entity-in-data", replaced(tmx, fgData, "1,2,&foo;\n3,4\n</data>"), dataText,
         "not well-formed XML: the entity '&foo;' is not declared"},
        {"bare-ampersand", replaced(tmx, "name=\"foreground\"", "name=\"a & b\""), lineOf(tmx, fg),
         "not well-formed XML: an '&' that starts no entity or character reference; write it as "
         "&amp;"},
        {"reference-nul", replaced(tmx, "name=\"foreground\"", "name=\"fore&#0;ground\""),
         lineOf(tmx, fg),
         "not well-formed XML: the character reference '&#0;' is NUL, which no document may hold"},
        {"reference-nul-hex", replaced(tmx, fgData, "1,2,\n3,4&#x0000;\n</data>"),
         lineOf(tmx, "3,4\n</data>"),
         "not well-formed XML: the character reference '&#x0000;' is NUL"},
        {"reference-surrogate", replaced(tmx, "name=\"foreground\"", "name=\"&#xD800;\""),
         lineOf(tmx, fg), "not well-formed XML: the character reference '&#xD800;' is a surrogate"},
        {"reference-past-unicode", replaced(tmx, "name=\"foreground\"", "name=\"&#x110000;\""),
         lineOf(tmx, fg),
         "not well-formed XML: the character reference '&#x110000;' is past U+10FFFF"},
        {"reference-huge",
         replaced(tmx, "name=\"foreground\"", "name=\"&#99999999999999999999999;\""),
         lineOf(tmx, fg),
         "not well-formed XML: the character reference '&#9999999999999999999999...' is past "
         "U+10FFFF"},
        {"reference-not-a-number", replaced(tmx, "name=\"foreground\"", "name=\"&#12a;\""),
         lineOf(tmx, fg), "not well-formed XML: the character reference '&#12a;' is not a number"},
        {"doctype-declarations",
         replaced(tmx, "<map version",
                  "<!DOCTYPE map [<!ENTITY fg \"foreground\">]>\n<map version"),
         "line 2",
         "not well-formed XML: a DOCTYPE with declarations of its own, which this reader does not "
         "apply"},
        // Messages that say what is wrong.
        {"width-range",
         replaced(tmx, "width=\"2\" height=\"2\" tilewidth",
                  "width=\"99999999999999999999\" height=\"2\" tilewidth"),
         "line 2", "width of <map> is '99999999999999999999', out of range"},
        {"kind-range",
         replaced(tmx, "<property name=\"kind\" type=\"int\" value=\"1\"/>",
                  "<property name=\"kind\" type=\"int\" value=\"-99999999999999999999\"/>"),
         "line 27", "property kind is '-99999999999999999999', out of range"},
        {"csv-comment", replaced(tmx, fgData, "1<!-- x -->,2,\n3,4\n</data>"), dataText,
         "a comment inside layer data"},
        {"csv-element", replaced(tmx, fgData, "1,2,<b/>3,4\n</data>"), dataText,
         "<b> inside csv layer data"},
        {"csv-cdata", replaced(tmx, fgData, "1,2,<![CDATA[3,4]]>\n</data>"), dataText,
         "the layer data is in pieces"},
        {"exponent-by-hand", replaced(tmx, THROWER0, "<object id=\"1\" x=\"1e3\" y=\"0\">"),
         lineOf(tmx, THROWER0), "object 1 in throwers: x is 1e3, a number in exponent form"},
    };
    // The suffix completes the file name, both on disk and in the expected message.
    expectRefused(maps, ".tmx");
}

// Markup that is XML converts as before: comments and CDATA hold what they
// like, the five entities and character references to characters are read,
// and a DOCTYPE naming Tiled's DTD (as old versions wrote) is passed over.
TEST_F(MapRejection, WellFormedMarkupStillConverts) {
    // Inserting in front of this tag puts the markup between the two tile layers, where a reader
    // that mistook it for content would lose the foreground.
    const std::string fg = "<layer id=\"2\"";
    // Each variant describes the same level as the base map. The reference &#x66; is f and &#111;
    // is o, so the layer's name reads foreground only if references are decoded; likewise &#49; is
    // the digit 1 of the first cell. The text &foo; and &#0; within a comment are the ones TmxMaps
    // expects to be refused in attributes and data, so the check must tell the contexts apart.
    const std::string variants[] = {
        replaced(tmx, fg, "<!-- a & b < c &foo; &#0; -->\n " + fg),
        replaced(tmx, fg, "<!-- -->" + fg),
        replaced(tmx, "<map version",
                 "<!DOCTYPE map SYSTEM \"http://mapeditor.org/dtd/1.0/map.dtd\">\n<map version"),
        replaced(tmx, "<map version", "<?pi & < ?>\n<map version"),
        replaced(tmx, "name=\"foreground\"",
                 "name=\"&#x66;&#111;reground\" class=\"&amp;&lt;&gt;&quot;&apos;&#x1F600;\""),
        replaced(tmx, "<data encoding=\"csv\">\n1,2,", "<data encoding=\"csv\">\n&#49;,2,"),
    };
    // The variants reuse one file name and are numbered nowhere, so the failure output carries the
    // first 400 characters of the text to show which one it was.
    for (const std::string& text : variants) {
        ASSERT_TRUE(writeFile(dir.file("variant.tmx"), text));
        const ToolRun run = levelConvert({"variant.tmx", "-"}, dir.path);
        EXPECT_EQ(run.status, 0) << run.err << "\n" << text.substr(0, 400);
        // Equality with the base level, not just status 0, shows that the extra markup changed no
        // cell, marker or property.
        EXPECT_EQ(run.out, readFile(dir.file("base.txt"))) << text.substr(0, 400);
    }
}

// What once aborted or hung: every one ends at once with status 1 and one line
// that says why, and nothing is written.
TEST_F(MapRejection, HostileInputEndsWithOneLine) {
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and none
    // does here. The tool has to look at the kind of file before it reads, or this case hangs.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // The link's target is relative and resolves within the scratch directory. Through it the same
    // FIFO appears under a .txt name, so both the file extension and the link itself look ordinary
    // while the file behind them is not.
    ASSERT_EQ(symlink("fifo", dir.file("fifo.txt").c_str()), 0);
    // 4000 x 4000 is 16,000,000 cells, and at 8 bytes for the two layers the level takes
    // 128,000,000 bytes, although the file is small.
    const std::string big = zeroMap(tmx, 4000, 4000);
    ASSERT_TRUE(writeFile(dir.file("big.tmx"), big));
    // The target exists before the conversion, so the run below also covers writing over an
    // existing file. The last check of this test reads the result back, which the bare {} would
    // not survive.
    ASSERT_TRUE(writeFile(dir.file("big.json"), "{}"));
    // Runs without a memory limit. It makes the JSON input for the limited case and shows at the
    // same time that big.tmx converts when there is room.
    const ToolRun bigJson = levelConvert({"big.tmx", "big.json"}, dir.path);
    ASSERT_EQ(bigJson.status, 0) << bigJson.err;
    // The same zero-filled 4000 x 4000 level built directly in memory, to be saved in the text
    // format so that the limit is tried on all three kinds of input.
    Level bigLevel = {};
    bigLevel.width = bigLevel.height = 4000;
    bigLevel.foreground.assign(size_t(4000) * 4000, 0);
    bigLevel.background = bigLevel.foreground;
    ASSERT_FALSE(saveCanonical(bigLevel, dir, "big.txt").empty());
    // The JSON form of the foreground's cells, with the closing bracket, which a replacement must
    // supply again. The line break and five spaces are those of the JSON writer.
    const std::string fg = "1, 2,\n     3, 4]";
    // A file to convert, the memory it is given and a piece of the message. Unlike BadMap it
    // carries the full file name, since the cases mix extensions.
    struct Case {
        const char* name;
        std::string text;  // "" for a file made above
        unsigned limitKib; // the address space the tool may take, or 0
        // Looked for anywhere in the message, not at its start, so a case need not spell out the
        // line and column in front of it.
        const char* says;
    };
    // The number 1e400 is past the largest double, about 1.8e308. In "gid-deep.json" the fourth
    // cell is wrapped in 100000 arrays, and its pointer ends in 3 because array indexes start at
    // zero. The limit of 100000 KiB is 102,400,000 bytes, below the 128,000,000 that the layers of
    // a big map take.
    const Case cases[] = {
        {"width-huge.json", replaced(json, "\"width\":2\n}", "\"width\":1e400\n}"), 0,
         "a number out of range (1e400)"},
        {"x-huge.json", replaced(json, "\"x\":32", "\"x\":-1e400"), 0,
         "a number out of range (-1e400)"},
        {"gid-deep.json",
         replaced(json, fg,
                  "1, 2,\n     3, " + repeated("[", 100000) + "4" + repeated("]", 100000) + "]"),
         0, "/layers/1/data/3 (layer 'foreground', id 2): a gid is array, not a whole number"},
        {"fifo", "", 0, "fifo: not a regular file"},
        {"fifo.txt", "", 0, "fifo.txt: not a regular file"},
        // 128 MB of layers in 100 MB of address space.
        {"big.tmx", "", 100000, "big.tmx: not enough memory"},
        {"big.json", "", 100000, "big.json: not enough memory"},
        {"big.txt", "", 100000, "big.txt: not loaded: out of memory"},
    };
    for (const Case& c : cases) {
#if defined(UNDER_ADDRESS_SANITIZER)
        // Its shadow memory does not fit under an address-space limit.
        if (c.limitKib != 0) continue;
#endif
        // The FIFO, its link and the three big maps are already there. Writing to the FIFO's name
        // would block, so an empty text must skip this step.
        if (!c.text.empty()) {
            ASSERT_TRUE(writeFile(dir.file(c.name), c.text));
        }
        const std::string limit = std::to_string(c.limitKib);
        // The shell sets the limit and then turns into the tool, which inherits it; with exec the
        // status seen here is the tool's own. The && keeps the tool from running unlimited if
        // ulimit fails. After the script, the first argument becomes $0 and the others $@, so the
        // names need no quoting within the script.
        const ToolRun run = c.limitKib == 0
                                ? levelConvert({c.name, "out.txt"}, dir.path)
                                : runTool("/bin/sh",
                                          {"-c", "ulimit -v " + limit + " && exec \"$0\" \"$@\"",
                                           LEVEL_CONVERT, c.name, "out.txt"},
                                          dir.path);
        // Running out of memory has to end like any other refusal; a tool killed by a signal or
        // aborting on an uncaught exception prints no such single line.
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        // The prefix "level-convert: " is 15 characters long. It shows that the line comes from
        // the tool and not from the shell that started it.
        EXPECT_EQ(run.err.compare(0, 15, "level-convert: "), 0) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // For the memory cases this also means that a conversion that fails part of the way leaves
        // no output file.
        EXPECT_FALSE(fileExists(dir.file("out.txt"))) << c.name;
    }
    // Without the limit the big maps convert: it was memory, not the maps.
    EXPECT_EQ(levelConvert({"big.json", "back.txt"}, dir.path).status, 0);
}

// The JSON counterpart of TmxMaps. A place is a JSON pointer, followed by the layer's name and id
// when it lies within a layer, a line and column when the text does not parse, and empty for the
// map as a whole. One entry must convert and is taken out before the rest go to expectRefused.
TEST_F(MapRejection, JsonMaps) {
    // The end of the first thrower's object, with the closing brace. The members are in
    // alphabetical order, so x and y come last, and the pair 32 and 0 sets it apart from the
    // garbage marker at 0 and 32.
    const std::string thrower0 = "\"visible\":true, \"width\":0, \"x\":32, \"y\":0}";
    // Starts after the array's opening bracket and includes the closing one. The base64 cases put
    // the bracket and its line break in front of this pattern, so that the whole array gives way
    // to a string.
    const std::string fgData = "1, 2,\n     3, 4]";
    // Up to the line break after the array's opening bracket, so text added here becomes the first
    // objects of the throwers.
    const std::string objects = "\"name\":\"throwers\",\n   \"objects\":[\n";
    // The trailing comma is needed because the base map's own object follows the inserted ones. Of
    // 101 points the last has index 100, as the expected pointer says.
    const std::string point = "{\"point\":true, \"x\":0, \"y\":0},\n";
    // Overflow takes two forms here: 1e400 fits no double and fails while parsing, with a line and
    // column, whereas 1e30 and 18446744073709551616, which is 2^64, parse and are refused as a
    // width by pointer. The flipped gid 1073741827 is 2^30 + 3. In "not-well-formed" the stray
    // comma is the twelfth character of its line, after one space and the eleven characters up to
    // it, less the overlap of counting from one.
    const std::vector<BadMap> maps = {
        {"fraction",
         replaced(json, thrower0, "\"visible\":true, \"width\":0, \"x\":32.5, \"y\":0}"),
         "/layers/2/objects/0/x",
         "object 1 in throwers: x (32.5) is not a whole number; turn on Snap to Grid"},
        {"position-range",
         replaced(json, thrower0, "\"visible\":true, \"width\":0, \"x\":32, \"y\":-2147483649}"),
         "/layers/2/objects/0/y", "object 1 in throwers: y is outside the signed 32-bit range"},
        {"position-string",
         replaced(json, thrower0, "\"visible\":true, \"width\":0, \"x\":\"32\", \"y\":0}"),
         "/layers/2/objects/0/x", "object 1 in throwers: x is not a number"},
        {"second-tileset",
         replaced(json, "\"#ff00ff\"}]",
                  "\"#ff00ff\"},\n  {\"firstgid\":30, \"image\":\"b.bmp\"}]"),
         "/tilesets/1", "a second tileset (firstgid 30)"},
        {"firstgid", replaced(json, "\"firstgid\":1", "\"firstgid\":7"), "/tilesets/0",
         "the tileset's firstgid is 7, not 1"},
        {"flipped", replaced(json, fgData, "1, 2,\n     1073741827, 4]"),
         "/layers/1 (layer 'foreground', id 2)",
         "the tile at column 0, row 1 of foreground is flipped or rotated (gid 1073741827)"},
        {"infinite", replaced(json, "\"infinite\":false", "\"infinite\":true"), "",
         "an infinite map; a level has a fixed width and height: turn off Infinite in Map "
         "Properties"},
        {"width-overflow", replaced(json, "\"width\":2\n", "\"width\":1e400\n"),
         lineAndColumnOf(replaced(json, "\"width\":2\n", "\"width\":1e400\n"), ":1e400"),
         "a number out of range (1e400)"},
        {"position-overflow",
         replaced(json, thrower0, "\"visible\":true, \"width\":0, \"x\":-1e400, \"y\":0}"),
         lineAndColumnOf(
             replaced(json, thrower0, "\"visible\":true, \"width\":0, \"x\":-1e400, \"y\":0}"),
             ":-1e400"),
         "a number out of range (-1e400)"},
        {"cell-size", replaced(json, "\"tilewidth\":32", "\"tilewidth\":64"), "",
         "cells of 64 x 32 pixels"},
        {"too-many-objects", replaced(json, objects, objects + repeated(point, 101)),
         "/layers/2/objects/100", "throwers holds more than 100 visible objects"},
        {"slot-float",
         replaced(json, "{\"name\":\"slot\", \"type\":\"int\", \"value\":1}",
                  "{\"name\":\"slot\", \"type\":\"int\", \"value\":1.0}"),
         "/layers/2/objects/1/properties/1/value", "value is a fraction, not a whole number"},
        {"template",
         replaced(json, thrower0,
                  "\"template\":\"m.tj\", \"visible\":true, \"width\":0, \"x\":32, \"y\":0}"),
         "/layers/2/objects/0",
         "object 1 in throwers comes from a template; export the map with --detach-templates "
         "first"},
        {"not-a-point",
         replaced(json, "\"id\":1, \"name\":\"\", \"point\":true",
                  "\"id\":1, \"name\":\"\", \"point\":false"),
         "/layers/2/objects/0", "object 1 in throwers is not a point"},
        {"gid-fraction", replaced(json, fgData, "1, 2.5,\n     3, 4]"),
         "/layers/1/data/1 (layer 'foreground', id 2)",
         "a gid is 2.5, not a whole number from 0 to 4294967295"},
        {"gid-largest", replaced(json, fgData, "1, 2,\n     4294967295, 4]"),
         "/layers/1 (layer 'foreground', id 2)",
         "the tile at column 0, row 1 of foreground is flipped or rotated (gid 4294967295)"},
        {"gid-past-largest", replaced(json, fgData, "1, 2,\n     4294967296, 4]"),
         "/layers/1/data/2 (layer 'foreground', id 2)",
         "a gid is 4294967296, not a whole number from 0 to 4294967295"},
        {"gid-negative", replaced(json, fgData, "1, 2,\n     -3, 4]"),
         "/layers/1/data/2 (layer 'foreground', id 2)", "a gid is -3"},
        {"data-short", replaced(json, fgData, "1, 2, 3]"),
         "/layers/1/data (layer 'foreground', id 2)",
         "data holds 3 gids, not the 4 cells of the layer"},
        {"base64-length",
         replaced(json, "[\n     " + fgData,
                  "\"" + base64Gids({1, 2, 3, 4, 5}, "") + "\", \"encoding\":\"base64\""),
         "/layers/1/data (layer 'foreground', id 2)",
         "the base64 data holds 20 bytes, not the 4 for each of the 4 cells"},
        {"gzip-long",
         replaced(json, "[\n     " + fgData,
                  "\"" + base64Gids(TileLayer(5, 1), "gzip") +
                      "\", \"encoding\":\"base64\", \"compression\":\"gzip\""),
         "/layers/1/data (layer 'foreground', id 2)",
         "the gzip data inflates to more than the 4 cells of the layer"},
        {"chunks",
         replaced(json, "\"name\":\"foreground\"", "\"name\":\"foreground\", \"chunks\":[]"),
         "/layers/1/chunks (layer 'foreground', id 2)", "the layer's data is in chunks"},
        {"group-layer",
         replaced(
             json, "\"layers\":[\n",
             "\"layers\":[\n  {\"id\":9, \"layers\":[], \"name\":\"g\", \"type\":\"group\"},\n"),
         "/layers/0 (layer 'g', id 9)",
         "group layer 'g': layers in groups are not read; move them out of the group"},
        {"render-order", replaced(json, "\"right-up\"", "\"left-up\""), "",
         "the map's Tile Render Order is Left Up"},
        {"renamed-layer", replaced(json, "\"name\":\"garbage\"", "\"name\":\"trash\""),
         "/layers/3 (layer 'trash', id 4)", "layer 'trash' has no place in a level"},
        {"width-string",
         replaced(json, "\"height\":2, \"infinite\"", "\"height\":\"2\", \"infinite\""), "/height",
         "height is string, not a whole number"},
        {"size-bomb",
         replaced(
             replaced(json, "\"height\":2, \"infinite\"", "\"height\":2000000000, \"infinite\""),
             "\"width\":2\n}", "\"width\":2000000000\n}"),
         "/layers/0 (layer 'background', id 1)",
         "layer background is 2 x 2, the map 2000000000 x 2000000000"},
        {"header-type",
         replaced(json, "{\"name\":\"headerB\", \"type\":\"int\"",
                  "{\"name\":\"headerB\", \"type\":\"float\""),
         "/properties/1", "property headerB is not of type int"},
        {"header-range",
         replaced(json, "{\"name\":\"headerC\", \"type\":\"int\", \"value\":0}",
                  "{\"name\":\"headerC\", \"type\":\"int\", \"value\":2147483648}"),
         "/properties", "headerC 2147483648 is outside the signed 32-bit range"},
        {"deep-nesting", repeated("{\"a\":", 300000) + "0" + repeated("}", 300000), "/width",
         "no member width"},
        {"deep-property",
         replaced(json, "\"renderorder\"",
                  "\"deep\":" + repeated("[", 300000) + repeated("]", 300000) +
                      ", \"renderorder\""),
         "", "SUCCEEDS"},
        {"not-well-formed", replaced(json, "\"layers\":[", "\"layers\":[,"), "line 2, column 12",
         "not well-formed JSON"},
        {"nul-after-map", json + std::string("\0 garbage {", 12),
         "line " + std::to_string(std::count(json.begin(), json.end(), '\n') + 1) + ", column 1",
         "not well-formed JSON: a NUL byte"},
        {"width-fraction-huge", replaced(json, "\"width\":2\n}", "\"width\":1e30\n}"), "/width",
         "width is out of range"},
        {"width-past-64-bits",
         replaced(json, "\"width\":2\n}", "\"width\":18446744073709551616\n}"), "/width",
         "width is out of range"},
        {"width-fraction", replaced(json, "\"width\":2\n}", "\"width\":2.5\n}"), "/width",
         "width is a fraction, not a whole number"},
        // A member given twice is not read last-wins: a map names each once.
        {"x-twice",
         replaced(json, thrower0, "\"visible\":true, \"width\":0, \"x\":0, \"x\":64, \"y\":0}"),
         "/layers/2/objects/0/x", "the member x is given twice in one object"},
        {"data-twice",
         replaced(json, "\"height\":2, \"id\":2, \"name\":\"foreground\"",
                  "\"data\":[0, 0, 0, 0], \"height\":2, \"id\":2, \"name\":\"foreground\""),
         "/layers/1/data", "the member data is given twice in one object"},
        {"layers-twice",
         replaced(json, "\n \"nextlayerid\"", "\n \"layers\":[],\n \"nextlayerid\""), "/layers",
         "the member layers is given twice in one object"},
        {"offset-twice", replaced(json, "\"y\":16}", "\"y\":16, \"y\":0}"),
         "/tilesets/0/tileoffset/y", "the member y is given twice in one object"},
        {"value-twice",
         replaced(json, "{\"name\":\"headerA\", \"type\":\"int\", \"value\":0}",
                  "{\"name\":\"headerA\", \"type\":\"int\", \"value\":0, \"value\":5}"),
         "/properties/0/value", "the member value is given twice in one object"},
        {"odd-key-twice",
         replaced(json, "\"compressionlevel\"",
                  "\"\\u001b[2J\":0, \"\\u001b[2J\":1, \"compressionlevel\""),
         "/'\\x1b[2J'", "the member '\\x1b[2J' is given twice in one object"},
        {"truncated", json.substr(0, 200), "line 6, column 100",
         "not well-formed JSON: '\"width'; expected string literal"},
    };
    // Collects the entries that must be refused, so they can run in one call with the same checks
    // as the TMX maps.
    std::vector<BadMap> refused;
    for (const BadMap& map : maps) {
        // The pointer is turned into a string to compare the characters; comparing two char
        // pointers would compare addresses.
        if (std::string(map.reason) != "SUCCEEDS") {
            refused.push_back(map);
            continue;
        }
        // Deep nesting where nothing is read converts like the map without it.
        ASSERT_TRUE(writeFile(dir.file("deep.json"), map.text));
        // The level text must equal the base map's, so a refusal, which leaves the output without
        // it, fails here as well.
        EXPECT_EQ(levelConvert({"deep.json", "-"}, dir.path).out, readFile(dir.file("base.txt")));
    }
    expectRefused(refused, ".json");
}

} // namespace
