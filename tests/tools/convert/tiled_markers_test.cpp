// Markers as a designer edits them in Tiled: each edit is made to an exported
// map as Tiled's object tools make it, Tiled itself writes the edited map again
// (tiled --export-map, TMX and JSON), and level-convert must read what Tiled
// shows: visible objects are the used markers, hidden ones free slots.
#include "level/level_file.h"
#include "tests/support/draw_fixture.h"
#include "tests/tools/convert/convert_test_util.h"

#include <gtest/gtest.h>

namespace {

// 5 x 4: thrower slot 0 a kind-1 marker at (32, 0), slot 2 a kind-2 marker at
// (64, 32), slot 1 free with the stale position (96, 96); garbage slot 0 a
// kind-1 marker at (0, 64).
Level markerLevel() {
    Level level = {};
    resizeLevel(&level, 5, 4);
    level.foreground[3] = 2;
    level.throwers.x[0] = 32;
    level.throwers.kind[0] = 1;
    level.throwers.x[1] = 96;
    level.throwers.y[1] = 96;
    level.throwers.x[2] = 64;
    level.throwers.y[2] = 32;
    level.throwers.kind[2] = 2;
    level.garbage.y[0] = 64;
    level.garbage.kind[0] = 1;
    return level;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? "(" + from + " not found)" : text.replace(at, from.size(), to);
}

// The whole <object> element of the given id, with its line break.
std::string objectElement(const std::string& tmx, int id) {
    const size_t at = tmx.find("  <object id=\"" + std::to_string(id) + "\"");
    const size_t end = tmx.find("</object>\n", at);
    if (at == std::string::npos || end == std::string::npos) return "(object not found)";
    return tmx.substr(at, end + 10 - at);
}

// Inserts text just before the end of the named object layer.
std::string intoLayer(std::string tmx, const std::string& layer, const std::string& text) {
    const size_t at = tmx.find("</objectgroup>", tmx.find("name=\"" + layer + "\""));
    return at == std::string::npos ? "(layer not found)" : tmx.insert(at - 1, "\n" + text);
}

std::string points(int first, int count) {
    std::string all;
    for (int i = 0; i < count; i++)
        all += "  <object id=\"" + std::to_string(first + i) + "\" x=\"" +
               std::to_string(32 * (i % 5)) + "\" y=\"" + std::to_string(32 * (i / 5)) +
               "\">\n   <point/>\n  </object>\n";
    return all;
}

struct Slot {
    int table; // 0 throwers, 1 garbage
    int slot;
    int32_t x, y, kind;
};

struct Edit {
    const char* name;
    std::string map;
    std::vector<Slot> expected; // slots that differ from markerLevel(); {} with reason
    const char* reason;         // "" when the map converts
};

class TiledMarkers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(prepareTiled(dir), "");
        ASSERT_FALSE(saveCanonical(markerLevel(), dir, "level.txt").empty());
        ASSERT_EQ(levelConvert({"level.txt", "ours.tmx"}, dir.path).status, 0);
        tmx = readFile(dir.file("ours.tmx"));
    }

    // The edit as Tiled writes it in each form, converted; every outcome checked.
    void expectEdits(const std::vector<Edit>& edits) {
        for (const Edit& edit : edits) {
            ASSERT_TRUE(writeFile(dir.file("edited.tmx"), edit.map)) << edit.name;
            for (const char* format : {"tmx", "json"}) {
                const std::string trail = std::string(edit.name) + " as Tiled's " + format;
                const std::string theirs = std::string("tiled.") + format;
                const ToolRun exported =
                    tiled({"--export-map", format, "edited.tmx", theirs}, dir.path);
                ASSERT_EQ(exported.status, 0) << trail << ": " << exported.err;
                std::remove(dir.file("back.txt").c_str());
                const ToolRun run = levelConvert({theirs, "back.txt"}, dir.path);
                if (*edit.reason) {
                    EXPECT_EQ(run.status, 1) << trail;
                    EXPECT_NE(run.err.find(edit.reason), std::string::npos)
                        << trail << ": " << run.err;
                    EXPECT_FALSE(fileExists(dir.file("back.txt"))) << trail;
                    continue;
                }
                ASSERT_EQ(run.status, 0) << trail << ": " << run.err;
                Level back = {};
                ASSERT_EQ(readLevelIgnoringJournal(&back, dir.file("back.txt").c_str(), nullptr), 0)
                    << trail;
                Level expected = markerLevel();
                for (const Slot& s : edit.expected) {
                    MarkerTable& table = s.table == 0 ? expected.throwers : expected.garbage;
                    table.x[s.slot] = s.x;
                    table.y[s.slot] = s.y;
                    table.kind[s.slot] = s.kind;
                }
                expectSameMarkers(back.throwers, expected.throwers, trail + ", throwers");
                expectSameMarkers(back.garbage, expected.garbage, trail + ", garbage");
                EXPECT_EQ(back.foreground, expected.foreground) << trail;
            }
        }
    }

    static void expectSameMarkers(const MarkerTable& got, const MarkerTable& want,
                                  const std::string& trail) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            EXPECT_EQ(got.kind[s], want.kind[s]) << trail << " slot " << s;
            EXPECT_EQ(got.x[s], want.x[s]) << trail << " slot " << s;
            EXPECT_EQ(got.y[s], want.y[s]) << trail << " slot " << s;
        }
    }

    ScratchDir dir;
    std::string tmx;
};

TEST_F(TiledMarkers, WhatTiledShowsIsWhatTheLevelHolds) {
    const std::string thrower0 = objectElement(tmx, 1); // slot 0, kind 1, visible
    const std::string thrower1 = objectElement(tmx, 2); // slot 1, free, hidden
    const std::string thrower2 = objectElement(tmx, 3); // slot 2, kind 2, visible
    const std::string hiddenThrower1 = replaced(thrower1, " visible=\"0\"", "");
    // A Ctrl+D copy: a new id, the same properties, moved one cell right.
    const std::string copy = replaced(replaced(thrower0, "id=\"1\"", "id=\"901\""),
                                      "x=\"32\" y=\"0\"", "x=\"64\" y=\"0\"");
    const std::string kind2 =
        "  <object id=\"902\" x=\"128\" y=\"96\">\n   <properties>\n    <property name=\"kind\" "
        "type=\"int\" value=\"2\"/>\n   </properties>\n   <point/>\n  </object>\n";
    const std::vector<Edit> edits = {
        {"unchanged", tmx, {}, ""},
        // Insert Point: no properties; the lowest slot no visible object holds
        // is 1, whose stale position gives way.
        {"a new point", intoLayer(tmx, "throwers", points(900, 1)), {{0, 1, 0, 0, 1}}, ""},
        {"a new point of kind 2", intoLayer(tmx, "throwers", kind2), {{0, 1, 128, 96, 2}}, ""},
        // With the marker of slot 0 deleted, slot 0 is the lowest free one.
        {"a new point where slot 0 is free",
         intoLayer(replaced(tmx, thrower0, ""), "throwers", kind2),
         {{0, 0, 128, 96, 2}},
         ""},
        {"a Ctrl+D copy", intoLayer(tmx, "throwers", copy), {{0, 1, 64, 0, 1}}, ""},
        // Cut from throwers, pasted into garbage: its slot 0 is a visible
        // marker there, so it takes garbage's lowest free slot; throwers'
        // slot 0 has no object left and is free.
        {"moved to the other layer",
         intoLayer(replaced(tmx, thrower0, ""), "garbage", thrower0),
         {{0, 0, 0, 0, 0}, {1, 1, 32, 0, 1}},
         ""},
        {"a marker deleted", replaced(tmx, thrower2, ""), {{0, 2, 0, 0, 0}}, ""},
        {"hidden with kind 0",
         replaced(tmx, thrower2,
                  replaced(replaced(thrower2, "<object id=\"3\" x=\"64\" y=\"32\">",
                                    "<object id=\"3\" x=\"64\" y=\"32\" visible=\"0\">"),
                           "name=\"kind\" type=\"int\" value=\"2\"",
                           "name=\"kind\" type=\"int\" value=\"0\"")),
         {{0, 2, 64, 32, 0}},
         ""},
        // The 100 placeholders and markers stay in the layer: 98 new points
        // fill throwers to 100 visible objects, 198 objects in all.
        {"a full table", intoLayer(tmx, "throwers", points(900, 98)), {}, "SEE BELOW"},
        {"a placeholder shown",
         replaced(tmx, thrower1, hiddenThrower1),
         {},
         "object 2 in throwers is visible but of kind 0, which marks a free slot; set kind 1 or "
         "2, or hide it"},
        {"a marker hidden",
         replaced(tmx, thrower2,
                  replaced(thrower2, "<object id=\"3\" x=\"64\" y=\"32\">",
                           "<object id=\"3\" x=\"64\" y=\"32\" visible=\"0\">")),
         {},
         "object 3 in throwers is hidden but of kind 2; a hidden object is a free slot"},
        {"101 visible",
         intoLayer(tmx, "throwers", points(900, 99)),
         {},
         "throwers holds more than 100 visible objects"},
    };
    std::vector<Edit> checked;
    for (const Edit& edit : edits) {
        if (std::string(edit.reason) != "SEE BELOW") {
            checked.push_back(edit);
            continue;
        }
        // 98 new points take the 98 free slots 1, 3, 4, ..., 99 in order.
        Edit full = edit;
        full.reason = "";
        int slot = 1;
        for (int i = 0; i < 98; i++, slot++) {
            if (slot == 2) slot++;
            full.expected.push_back({0, slot, 32 * (i % 5), 32 * (i / 5), 1});
        }
        checked.push_back(full);
    }
    expectEdits(checked);
}

// Where the editor's right click cannot reach a marker, the conversion says so.
TEST_F(TiledMarkers, MarkersOffACellCornerAreNoted) {
    const std::string moved =
        replaced(tmx, "<object id=\"3\" x=\"64\" y=\"32\">", "<object id=\"3\" x=\"70\" y=\"32\">");
    ASSERT_TRUE(writeFile(dir.file("moved.tmx"), moved));
    const ToolRun run = levelConvert({"moved.tmx", "moved.txt"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "level-convert: moved.tmx: note: 1 thrower not on a cell corner (x and y "
                       "multiples of 32), which the editor's right click cannot remove, the "
                       "first: slot 3 of 100, at (70, 32)\n");
    const ToolRun check = runTool(LEVEL_CHECK, {"moved.txt"}, dir.path);
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find("moved.txt: note: 1 thrower not on a cell corner"), std::string::npos)
        << check.out;
    const ToolRun strict = runTool(LEVEL_CHECK, {"--strict", "moved.txt"}, dir.path);
    EXPECT_EQ(strict.status, 1);
    // A level of markers on corners only, negative ones too, has no such note.
    ASSERT_EQ(levelConvert({"ours.tmx", "corner.txt"}, dir.path).err, "");
    EXPECT_EQ(runTool(LEVEL_CHECK, {"--strict", "corner.txt"}, dir.path).status, 0);
}

// Tiled writes TMX positions with six significant digits: whole positions
// below a million are exact, a fraction at 100000 or more arrives rounded to a
// whole number (and converts as that number), a million or more comes in
// exponent form with its low digits lost (refused). The JSON form keeps what
// the designer typed, so a fraction there is refused.
TEST_F(TiledMarkers, LargePositionsFollowWhatTiledWrites) {
    ASSERT_EQ(levelConvert({"level.txt", "ours.json"}, dir.path).status, 0);
    const std::string json = readFile(dir.file("ours.json"));
    const std::string thrower0 = "\"visible\":true, \"width\":0, \"x\":32, \"y\":0}";
    struct Case {
        const char* x;
        const char* tmxWritten; // what Tiled's TMX holds
        int32_t converted;      // from Tiled's TMX; 0 for refused
        const char* tmxReason;
    };
    const Case cases[] = {
        {"99999.5", "99999.5", 0, "x (99999.5) is not a whole number"},
        {"100000.5", "100001", 100001, ""},
        {"-123456.5", "-123457", -123457, ""},
        {"999999", "999999", 999999, ""},
        {"1000000", "1e+06", 0, "x is 1e+06, rounded to six digits"},
    };
    for (const Case& c : cases) {
        const std::string edited =
            replaced(json, thrower0,
                     "\"visible\":true, \"width\":0, \"x\":" + std::string(c.x) + ", \"y\":0}");
        ASSERT_TRUE(writeFile(dir.file("edited.json"), edited));
        const ToolRun direct = levelConvert({"edited.json", "out.txt"}, dir.path);
        const bool whole = std::string(c.x).find('.') == std::string::npos;
        EXPECT_EQ(direct.status, whole ? 0 : 1) << c.x << ": " << direct.err;
        if (!whole) {
            EXPECT_NE(direct.err.find("not a whole number; turn on Snap to Grid"),
                      std::string::npos)
                << direct.err;
        }
        ASSERT_EQ(tiled({"--export-map", "tmx", "edited.json", "tiled.tmx"}, dir.path).status, 0);
        const std::string written = readFile(dir.file("tiled.tmx"));
        EXPECT_NE(written.find("<object id=\"1\" x=\"" + std::string(c.tmxWritten) + "\" y=\"0\">"),
                  std::string::npos)
            << c.x << "\n"
            << written.substr(written.find("<object id=\"1\""), 60);
        std::remove(dir.file("back.txt").c_str());
        const ToolRun run = levelConvert({"tiled.tmx", "back.txt"}, dir.path);
        if (*c.tmxReason) {
            EXPECT_EQ(run.status, 1) << c.x;
            EXPECT_NE(run.err.find(c.tmxReason), std::string::npos) << c.x << ": " << run.err;
            continue;
        }
        ASSERT_EQ(run.status, 0) << c.x << ": " << run.err;
        Level back = {};
        ASSERT_EQ(readLevelIgnoringJournal(&back, dir.file("back.txt").c_str(), nullptr), 0);
        EXPECT_EQ(back.throwers.x[0], c.converted) << c.x;
    }
}

} // namespace
