// Against the real peer: maps written by level-convert are read and written
// again by Tiled 1.8's own command line (tiled --export-map), and what Tiled
// writes converts back to the very bytes saveLevel wrote. tmxrasterizer draws
// an exported map as the editor draws the level.
#include "level/level_file.h"
#include "tests/support/draw_fixture.h"
#include "tests/tools/convert/convert_test_util.h"

#include <allegro.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <loadpng.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TiledPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = prepareTiled(dir);
        ASSERT_EQ(missing, "");
    }

    // Tiled's export of `from` as `format`; "" or why it failed.
    std::string tiledExport(const std::string& format, const std::string& from,
                            const std::string& to) {
        const ToolRun run = tiled({"--export-map", format, from, to}, dir.path);
        if (run.status == 0 && fileExists(dir.file(to))) return "";
        return "tiled --export-map " + format + " " + from + " " + to + ": status " +
               std::to_string(run.status) + ": " + run.err;
    }

    ScratchDir dir;
};

// Our TMX with both layers' CSV replaced by base64 of the given compression
// ("" for none), or by one <tile> element per cell for "xml", so that Tiled,
// which keeps a map's layer format, writes that format itself.
std::string withBase64Layers(std::string tmx, const Level& level, const std::string& compression) {
    const std::string csv = "<data encoding=\"csv\">";
    const TileLayer* layers[2] = {&level.background, &level.foreground};
    size_t at = 0;
    for (const TileLayer* layer : layers) {
        at = tmx.find(csv, at);
        const size_t end = tmx.find("</data>", at);
        if (at == std::string::npos || end == std::string::npos) return "";
        std::string data;
        if (compression == "xml") {
            data = "<data>\n";
            for (int32_t n : *layer)
                data += "   <tile gid=\"" + std::to_string(n) + "\"/>\n";
            data += "  ";
        } else {
            data = "<data encoding=\"base64\"" +
                   (compression.empty() ? "" : " compression=\"" + compression + "\"") + ">\n   " +
                   base64Gids(*layer, compression) + "\n  ";
        }
        tmx.replace(at, end - at, data);
        at += data.size();
    }
    return tmx;
}

// Every level of the table, each by every route below, and back to its own bytes.
TEST_F(TiledPeer, MapsTiledWroteConvertBackByteForByte) {
    struct Route {
        const char* name;
        const char* ours;       // the form level-convert writes
        const char* layers;     // "" CSV, else the base64 compression ("none" for plain)
        const char* tiledForm;  // what Tiled exports it as
        const char* tiledWrote; // proof that Tiled wrote the layers in that form (a|b: either)
    };
    const Route routes[] = {
        {"tmx -> tiled tmx", "tmx", "", "tmx", "<data encoding=\"csv\">"},
        {"tmx -> tiled json", "tmx", "", "json", "\"data\":["},
        {"json -> tiled tmx", "json", "", "tmx", "<data encoding=\"csv\">"},
        {"json -> tiled json", "json", "", "json", "\"data\":["},
        {"zlib tmx -> tiled tmx", "tmx", "zlib", "tmx",
         "<data encoding=\"base64\" compression=\"zlib\">"},
        {"zlib tmx -> tiled json", "tmx", "zlib", "json", "\"compression\":\"zlib\""},
        {"gzip tmx -> tiled tmx", "tmx", "gzip", "tmx",
         "<data encoding=\"base64\" compression=\"gzip\">"},
        {"zstd tmx -> tiled tmx", "tmx", "zstd", "tmx",
         "<data encoding=\"base64\" compression=\"zstd\">"},
        {"zstd tmx -> tiled json", "tmx", "zstd", "json", "\"compression\":\"zstd\""},
        {"base64 tmx -> tiled json", "tmx", "none", "json", "\"encoding\":\"base64\""},
        {"xml tmx -> tiled tmx", "tmx", "xml", "tmx", "<data>|<data/>"},
    };
    int compared = 0;
    for (const NamedLevel& named : conversionLevels(true)) {
        const std::string original = saveCanonical(named.level, dir, "original.txt");
        ASSERT_FALSE(original.empty());
        for (const Route& route : routes) {
            const std::string trail = named.name + ": " + route.name;
            const std::string ours = std::string("ours.") + route.ours;
            ASSERT_EQ(levelConvert({"original.txt", ours}, dir.path).status, 0) << trail;
            if (*route.layers) {
                const std::string compression =
                    std::string(route.layers) == "none" ? "" : route.layers;
                const std::string packed =
                    withBase64Layers(readFile(dir.file(ours)), named.level, compression);
                ASSERT_FALSE(packed.empty()) << trail;
                ASSERT_TRUE(writeFile(dir.file(ours), packed));
            }
            const std::string theirs = std::string("tiled.") + route.tiledForm;
            ASSERT_EQ(tiledExport(route.tiledForm, ours, theirs), "") << trail;
            const std::string written = readFile(dir.file(theirs));
            bool proven = false;
            std::istringstream proofs(route.tiledWrote);
            for (std::string proof; std::getline(proofs, proof, '|');)
                proven = proven || written.find(proof) != std::string::npos;
            ASSERT_TRUE(proven) << trail << "\n" << written.substr(0, 2000);
            ASSERT_NE(written.find("1.8"), std::string::npos) << trail;

            const ToolRun back = levelConvert({theirs, "back.txt"}, dir.path);
            if (named.name == "wide-markers" && std::string(route.tiledForm) == "tmx") {
                // Tiled writes TMX positions with six significant digits: such a
                // map is refused rather than read with rounded positions.
                EXPECT_EQ(back.status, 1) << trail;
                EXPECT_NE(back.err.find("rounded to six digits as Tiled writes TMX positions"),
                          std::string::npos)
                    << trail << ": " << back.err;
                continue;
            }
            ASSERT_EQ(back.status, 0) << trail << ": " << back.err;
            // What Tiled always writes (versions, next ids, layer ids, empty
            // names and types) means nothing to a level and is read silently;
            // the one note is of the level's own markers off a cell corner.
            std::istringstream lines(back.err);
            for (std::string line; std::getline(lines, line);)
                EXPECT_NE(line.find(": note: ") == std::string::npos
                              ? std::string::npos
                              : line.find(" not on a cell corner (x and y multiples of 32)"),
                          std::string::npos)
                    << trail << ": " << line;
            EXPECT_EQ(readFile(dir.file("back.txt")), readFile(original)) << trail;
            compared++;
        }
    }
    EXPECT_GE(compared, 90);
}

std::string replacedIn(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? "(" + from + " not found)" : text.replace(at, from.size(), to);
}

// A map edited in Tiled's ways: what the level has no room for is dropped with
// one note a kind, whoever wrote the map; Tiled's view settings of a layer are
// read without a word. The level comes back unchanged.
TEST_F(TiledPeer, WhatALevelCannotHoldIsNotedViewSettingsAreNot) {
    const NamedLevel named = conversionLevels(false)[3];
    const std::string original = saveCanonical(named.level, dir, "original.txt");
    ASSERT_EQ(levelConvert({"original.txt", "ours.tmx"}, dir.path).status, 0);
    std::string tmx = readFile(dir.file("ours.tmx"));
    tmx = replacedIn(
        tmx, "  <property name=\"headerA\"",
        "  <property name=\"difficulty\" value=\"hard\"/>\n  <property name=\"headerA\"");
    tmx = replacedIn(tmx, "<layer id=\"1\" name=\"background\"",
                     "<layer id=\"1\" name=\"background\" visible=\"0\" locked=\"1\" "
                     "opacity=\"0.5\" tintcolor=\"#ff0000\" parallaxx=\"2\" parallaxy=\"0.5\"");
    tmx = replacedIn(tmx, "<objectgroup id=\"3\" name=\"throwers\">\n",
                     "<objectgroup id=\"3\" name=\"throwers\" opacity=\"0.3\" locked=\"1\">\n"
                     "  <properties>\n   <property name=\"wave\" type=\"int\" value=\"3\"/>\n"
                     "  </properties>\n");
    tmx = replacedIn(tmx, "<object id=\"2\" ",
                     "<object id=\"2\" name=\"boss\" type=\"enemy\" rotation=\"45\" ");
    tmx = replacedIn(tmx, "    <property name=\"kind\"",
                     "    <property name=\"aim\" type=\"float\" value=\"0.5\"/>\n"
                     "    <property name=\"kind\"");
    ASSERT_EQ(tmx.find(" not found)"), std::string::npos) << tmx.substr(0, 3000);
    ASSERT_TRUE(writeFile(dir.file("edited.tmx"), tmx));
    ASSERT_EQ(tiledExport("tmx", "edited.tmx", "tiled.tmx"), "");
    ASSERT_EQ(tiledExport("json", "edited.tmx", "tiled.json"), "");
    const char* const notes[] = {
        "note: map properties other than headerA, headerB and headerC are dropped, a level has "
        "no others (1, the first 'difficulty')",
        "note: layer properties are dropped, a level's layers have none (1, the first 'wave')",
        "note: object names are dropped, a level's markers have none (1, the first 'boss')",
        "note: object types are dropped, a level's markers have only a kind (1, the first "
        "'enemy')",
        "note: object rotations are dropped, a level's markers are points (1, the first '45')",
        "note: object properties other than slot and kind are dropped, a level's markers have "
        "no others (1, the first 'aim')",
    };
    for (const char* map : {"edited.tmx", "tiled.tmx", "tiled.json"}) {
        const ToolRun run = levelConvert({map, "back.txt"}, dir.path);
        ASSERT_EQ(run.status, 0) << map << ": " << run.err;
        EXPECT_EQ(readFile(dir.file("back.txt")), readFile(original)) << map;
        std::istringstream lines(run.err);
        std::string line;
        for (const char* note : notes) {
            ASSERT_TRUE(std::getline(lines, line)) << map << ": no line for " << note;
            const std::string start = std::string("level-convert: ") + map + ": ";
            EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
            EXPECT_NE(line.find(note), std::string::npos) << map << "\n  " << line;
        }
        EXPECT_FALSE(std::getline(lines, line)) << map << ": more lines than notes: " << line;
    }
}

// A pixel of an image loaded from a PNG: its colour and its alpha (255 for
// images without one).
struct Pixel {
    Rgb rgb;
    int alpha;
};

Pixel pixelAt(BITMAP* image, int x, int y, bool hasAlpha) {
    const int c = getpixel(image, x, y);
    return {{getr32(c), getg32(c), getb32(c)}, hasAlpha ? geta32(c) : 255};
}

// What tmxrasterizer draws of a map against what level-render draws of the
// level: tmxrasterizer draws the map's own cells, 32 W x 32 H pixels with the
// level's top-left cell at (0, 0); level-render draws the same level, tile
// images, markers and translucent grid, with the level at (0, 0) when no marker
// lies left of or above it. Only the pixels that level-render leaves black for a
// copy of the level without tiles (that is, away from the grid and the markers)
// are compared: where tmxrasterizer drew nothing (alpha 0) ours must be black,
// elsewhere both must be the same colour. tmxrasterizer is told to leave out the
// object layers. Where a tile number lies beyond the sheet, the editor draws
// nothing and Tiled its own missing-tile picture (grey with a red cross), so the
// 48 x 48 image area of such a cell is left out too. level.txt and bare.txt in
// dir must hold the level and its copy without tiles, rendered with sheet.bmp.
struct PixelCount {
    long compared, tile, differing;
    std::string first; // the first differing pixel, or why nothing was compared
};

PixelCount comparePixels(const ScratchDir& dir, const Level& level, const std::string& map,
                         int sheetTiles) {
    PixelCount count = {0, 0, 0, ""};
    const ToolRun raster = tmxrasterizer({"--no-smoothing", "--hide-layer", "throwers",
                                          "--hide-layer", "garbage", map, "theirs.png"},
                                         dir.path);
    if (raster.status != 0) return {0, 0, 0, "tmxrasterizer: " + raster.err};
    for (const char* name : {"level.txt", "bare.txt"}) {
        const ToolRun render =
            levelRender({name, std::string(name) + ".png", "--tiles", "sheet.bmp"}, dir.path);
        if (render.status != 0) return {0, 0, 0, "level-render: " + render.err};
    }
    BITMAP* theirs = load_png(dir.file("theirs.png").c_str(), nullptr);
    BITMAP* ours = load_png(dir.file("level.txt.png").c_str(), nullptr);
    BITMAP* lines = load_png(dir.file("bare.txt.png").c_str(), nullptr);
    const int w = CELL_SIZE * level.width, h = CELL_SIZE * level.height;
    // A layer offset makes tmxrasterizer's picture larger: the part of it
    // where the level's cells would be is compared.
    if (!theirs || !ours || !lines || theirs->w < w || theirs->h < h ||
        ours->w != w + TILE_SIZE - CELL_SIZE || ours->h != h + TILE_SIZE - CELL_SIZE) {
        count.first = "images missing or of other sizes (a marker moved the level?)";
    } else {
        std::vector<bool> placeholder(size_t(w) * size_t(h), false);
        for (const TileLayer* layer : {&level.foreground, &level.background})
            for (size_t i = 0; i < layer->size(); i++) {
                if ((*layer)[i] <= sheetTiles) continue;
                const int cx = CELL_SIZE * int(i % size_t(level.width));
                const int cy = CELL_SIZE * int(i / size_t(level.width));
                for (int y = cy; y < std::min(h, cy + TILE_SIZE); y++)
                    for (int x = cx; x < std::min(w, cx + TILE_SIZE); x++)
                        placeholder[size_t(y) * size_t(w) + size_t(x)] = true;
            }
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                if (!(pixelAt(lines, x, y, false).rgb == BLACK)) continue; // grid or marker
                if (placeholder[size_t(y) * size_t(w) + size_t(x)]) continue;
                const Pixel t = pixelAt(theirs, x, y, true), o = pixelAt(ours, x, y, false);
                count.compared++;
                const bool drawn = t.alpha != 0;
                count.tile += drawn;
                const bool same = drawn ? t.alpha == 255 && t.rgb == o.rgb : o.rgb == BLACK;
                if (!same && count.differing++ == 0)
                    count.first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                                  "): tmxrasterizer " + describe(t.rgb) + " alpha " +
                                  std::to_string(t.alpha) + ", level-render " + describe(o.rgb);
            }
        }
    }
    for (BITMAP* image : {theirs, ours, lines})
        if (image) destroy_bitmap(image);
    return count;
}

// The level and its copy without tiles as level.txt and bare.txt in dir, and
// the test sheet as sheet.bmp (18 images). False when one cannot be written.
bool prepareLevelPictures(const ScratchDir& dir, const Level& level) {
    if (ensureHeadlessAllegro() != 0) return false;
    BITMAP* sheet = makeTestSheet();
    if (!sheet) return false;
    const bool saved = save_bmp(dir.file("sheet.bmp").c_str(), sheet, nullptr) == 0;
    destroy_bitmap(sheet);
    Level bare = level;
    std::fill(bare.foreground.begin(), bare.foreground.end(), 0);
    std::fill(bare.background.begin(), bare.background.end(), 0);
    return saved && !saveCanonical(level, dir, "level.txt").empty() &&
           !saveCanonical(bare, dir, "bare.txt").empty();
}

const int TEST_SHEET_TILES = 18;

TEST_F(TiledPeer, TmxrasterizerDrawsTheTilesLevelRenderDraws) {
    std::vector<NamedLevel> levels;
    for (const NamedLevel& named : conversionLevels(false))
        if (named.name == "sample.txt" || named.name == "tiles-beyond-sheet" ||
            named.name == "one-cell")
            levels.push_back(named);
    // Random tiles 0-30 over a sheet of 18 images, overlapping and showing
    // through the pink squares, with markers inside the grid.
    Level random = conversionLevels(false)[6].level;
    for (MarkerTable* table : {&random.throwers, &random.garbage})
        for (int s = 0; s < MARKER_SLOTS; s++) {
            table->x[s] = 32 * (s % random.width);
            table->y[s] = 32 * (s / 7 % random.height);
        }
    levels.push_back({"random-7x5", random});
    ASSERT_EQ(levels.size(), 4u);

    for (const NamedLevel& named : levels) {
        ASSERT_TRUE(prepareLevelPictures(dir, named.level));
        ASSERT_EQ(levelConvert({"level.txt", "map.tmx", "--tiles", "sheet.bmp"}, dir.path).status,
                  0);
        const PixelCount count = comparePixels(dir, named.level, "map.tmx", TEST_SHEET_TILES);
        EXPECT_EQ(count.differing, 0)
            << named.name << ": " << count.differing << " of " << count.compared
            << " pixels differ, first at " << count.first;
        // Not vacuous: tile pixels of every level are compared.
        EXPECT_GT(count.tile, 500) << named.name << ": " << count.first;
        std::printf("%s: %ld pixels compared (%ld of them tile pixels), %ld differ\n",
                    named.name.c_str(), count.compared, count.tile, count.differing);
    }
}

// A map changed in Tiled's settings so that Tiled draws the level otherwise
// than the editor: Tiled itself writes each (as TMX and as JSON), tmxrasterizer
// shows that the pixels really differ, and level-convert refuses it naming the
// setting as Tiled's dialogs do. The table printed is the pixel count of each.
TEST_F(TiledPeer, MapsTiledDrawsOtherwiseAreRefusedNamingTheSetting) {
    const Level level = conversionLevels(false)[3].level; // sample.txt
    ASSERT_EQ(level.width, 20);
    ASSERT_TRUE(prepareLevelPictures(dir, level));
    ASSERT_EQ(levelConvert({"level.txt", "ours.tmx", "--tiles", "sheet.bmp"}, dir.path).status, 0);
    const std::string tmx = readFile(dir.file("ours.tmx"));
    const std::string tileset = "tilewidth=\"48\" tileheight=\"48\"";
    const std::string offset = "  <tileoffset x=\"0\" y=\"16\"/>\n";
    const std::string background = "<layer id=\"1\" name=\"background\"";
    struct Case {
        const char* name;
        std::string map;
        const char* reason;  // what level-convert's message holds
        bool drawsOtherwise; // whether tmxrasterizer's pixels differ
    };
    const std::vector<Case> cases = {
        {"right-down", replacedIn(tmx, "right-up", "right-down"), "Tile Render Order is Right Down",
         true},
        {"left-down", replacedIn(tmx, "right-up", "left-down"), "Tile Render Order is Left Down",
         true},
        {"left-up", replacedIn(tmx, "right-up", "left-up"), "Tile Render Order is Left Up", true},
        {"32-px tiles",
         replacedIn(replacedIn(tmx, tileset, "tilewidth=\"32\" tileheight=\"32\""), "columns=\"6\"",
                    "columns=\"9\""),
         "cuts its image into tiles of 32 x 32 pixels; set Tile Width and Tile Height to 48", true},
        {"no tile offset", replacedIn(tmx, offset, ""),
         "has the Drawing Offset (0, 0); set it to (0, 16) in the Tileset Properties", true},
        {"tile layer offset",
         replacedIn(tmx, background, background + " offsetx=\"32\" offsety=\"-16\""),
         "layer background has the Offset (32, -16) in its Layer Properties", true},
        {"marker layer offset",
         replacedIn(tmx, "<objectgroup id=\"3\" name=\"throwers\"",
                    "<objectgroup id=\"3\" name=\"throwers\" offsetx=\"8\""),
         "layer throwers has the Offset (8, 0) in its Layer Properties", false},
        {"missing external tileset",
         replacedIn(
             tmx,
             tmx.substr(tmx.find(" <tileset"), tmx.find("</tileset>") + 11 - tmx.find(" <tileset")),
             " <tileset firstgid=\"1\" source=\"gone.tsx\"/>\n"),
         "the tileset's file gone.tsx cannot be read", false},
    };
    std::printf("%-26s %14s %14s\n", "case", "pixels differ", "compared");
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(dir.file("edited.tmx"), c.map)) << c.name;
        for (const char* format : {"tmx", "json"}) {
            const std::string theirs = std::string("tiled.") + format;
            std::remove(dir.file(theirs).c_str());
            const std::string exported = tiledExport(format, "edited.tmx", theirs);
            if (std::string(c.name) == "missing external tileset") {
                // Tiled cannot write a map whose tileset it cannot read: ours is
                // the map to convert.
                ASSERT_TRUE(writeFile(dir.file(theirs), c.map));
                if (std::string(format) == "json") continue;
            } else {
                ASSERT_EQ(exported, "") << c.name;
            }
            const ToolRun run = levelConvert({theirs, "out.txt"}, dir.path);
            EXPECT_EQ(run.status, 1) << c.name << " " << format << ": " << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos)
                << c.name << " " << format << ": " << run.err;
            EXPECT_FALSE(fileExists(dir.file("out.txt")));
        }
        if (std::string(c.name) == "missing external tileset") continue;
        const PixelCount count = comparePixels(dir, level, "tiled.tmx", TEST_SHEET_TILES);
        EXPECT_GT(count.compared, 0) << c.name << ": " << count.first;
        if (!c.drawsOtherwise) {
            // tmxrasterizer leaves the object layers out: Tiled moves the pins,
            // the level's markers stay.
            std::printf("%-26s %14s %14s\n", c.name, "markers only", "-");
            continue;
        }
        EXPECT_GT(count.differing, 0) << c.name;
        std::printf("%-26s %14ld %14ld\n", c.name, count.differing, count.compared);
    }
}

// A tileset kept in its own file, as Tiled saves one, is read with the same
// checks: the settings the editor draws with convert back byte for byte, and
// a file of other settings is refused naming the setting and the file.
TEST_F(TiledPeer, ExternalTilesetsAreReadAndChecked) {
    const Level level = conversionLevels(false)[3].level;
    ASSERT_TRUE(prepareLevelPictures(dir, level));
    ASSERT_EQ(levelConvert({"level.txt", "ours.tmx", "--tiles", "sheet.bmp"}, dir.path).status, 0);
    const std::string tmx = readFile(dir.file("ours.tmx"));
    const size_t from = tmx.find(" <tileset"), to = tmx.find("</tileset>") + 11;
    const std::string embedded = tmx.substr(from, to - from);
    // The embedded tileset as its own TSX file, as Tiled writes one.
    std::string tsx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                      replacedIn(replacedIn(embedded, " firstgid=\"1\"", " version=\"1.8\""),
                                 " <tileset", "<tileset");
    tsx = replacedIn(tsx, "</tileset>\n", "</tileset>\n");
    ASSERT_TRUE(writeFile(dir.file("tiles.tsx"), tsx));
    const std::string referring =
        replacedIn(tmx, embedded, " <tileset firstgid=\"1\" source=\"tiles.tsx\"/>\n");
    ASSERT_TRUE(writeFile(dir.file("external.tmx"), referring));
    for (const char* format : {"tmx", "json"}) {
        const std::string theirs = std::string("tiled.") + format;
        ASSERT_EQ(tiledExport(format, "external.tmx", theirs), "");
        const std::string written = readFile(dir.file(theirs));
        ASSERT_NE(written.find("tiles.tsx"), std::string::npos) << written.substr(0, 1500);
        const ToolRun run = levelConvert({theirs, "back.txt"}, dir.path);
        ASSERT_EQ(run.status, 0) << format << ": " << run.err;
        EXPECT_EQ(readFile(dir.file("back.txt")), readFile(dir.file("level.txt"))) << format;
    }
    const PixelCount count = comparePixels(dir, level, "tiled.tmx", TEST_SHEET_TILES);
    EXPECT_EQ(count.differing, 0) << count.first;
    EXPECT_GT(count.tile, 500);
    // The same tileset as Tiled writes it in JSON, named by a map.
    const ToolRun tsj = tiled({"--export-tileset", "json", "tiles.tsx", "tiles.tsj"}, dir.path);
    ASSERT_EQ(tsj.status, 0) << tsj.err;
    ASSERT_NE(readFile(dir.file("tiles.tsj")).find("\"tileoffset\""), std::string::npos);
    ASSERT_TRUE(writeFile(dir.file("json-tileset.tmx"),
                          replacedIn(referring, "source=\"tiles.tsx\"", "source=\"tiles.tsj\"")));
    const ToolRun fromTsj = levelConvert({"json-tileset.tmx", "back.txt"}, dir.path);
    ASSERT_EQ(fromTsj.status, 0) << fromTsj.err;
    EXPECT_EQ(readFile(dir.file("back.txt")), readFile(dir.file("level.txt")));
    ASSERT_TRUE(writeFile(dir.file("tiles.tsj"), replacedIn(readFile(dir.file("tiles.tsj")),
                                                            "\"columns\":6", "\"columns\":7")));
    const ToolRun badTsj = levelConvert({"json-tileset.tmx", "out.txt"}, dir.path);
    EXPECT_EQ(badTsj.status, 1);
    EXPECT_NE(badTsj.err.find("tileset tiles.tsj has 7 Columns"), std::string::npos) << badTsj.err;
    // A member given twice is refused, not read last-wins.
    ASSERT_TRUE(writeFile(dir.file("tiles.tsj"),
                          replacedIn(readFile(dir.file("tiles.tsj")), "\"columns\":7",
                                     "\"columns\":7, \"columns\":6")));
    const ToolRun twiceTsj = levelConvert({"json-tileset.tmx", "out.txt"}, dir.path);
    EXPECT_EQ(twiceTsj.status, 1);
    EXPECT_NE(twiceTsj.err.find("tiles.tsj: the member columns is given twice in one object"),
              std::string::npos)
        << twiceTsj.err;

    struct Bad {
        const char* name;
        std::string file; // tiles.tsx's content, or "" for a directory there
        const char* reason;
    };
    const std::vector<Bad> bads = {
        {"5 columns", replacedIn(tsx, "columns=\"6\"", "columns=\"5\""), "tiles.tsx has 5 Columns"},
        {"offset", replacedIn(tsx, "y=\"16\"", "y=\"8\""),
         "tiles.tsx has the Drawing Offset (0, 8)"},
        {"no transparent colour", replacedIn(tsx, " trans=\"ff00ff\"", ""),
         "tiles.tsx has no Transparent Color"},
        {"not a tileset", "<map/>", "tiles.tsx line 1: the document is <map>, not a TSX <tileset>"},
        {"directory", "", "tiles.tsx cannot be read"},
        {"entity", replacedIn(tsx, "trans=\"ff00ff\"", "trans=\"&ff;\""),
         "not well-formed XML: the entity '&ff;' is not declared"},
    };
    // The map names the file: only a tileset's name is opened, and only a
    // regular file is read.
    ASSERT_EQ(mkfifo(dir.file("fifo.tsx").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/proc/self/environ", dir.file("environ.tsj").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("null.tsx").c_str()), 0);
    struct Named {
        std::string source;
        const char* reason;
    };
    const Named named[] = {
        {"/etc/passwd", "the tileset's file /etc/passwd is not named as a Tiled tileset (.tsx, "
                        ".tsj or .json); it is not read"},
        {"/proc/self/environ", "the tileset's file /proc/self/environ is not named as a Tiled "
                               "tileset"},
        {"../../../../../../../../etc/passwd", "is not named as a Tiled tileset"},
        {"tiles.tsx/", "is not named as a Tiled tileset"},
        {"tsx", "is not named as a Tiled tileset"},
        {"fifo.tsx", "the tileset's file fifo.tsx cannot be read"},
        {"environ.tsj", "environ.tsj: a file of the kernel's, not a tileset"},
        {"null.tsx", "null.tsx: not a regular file"},
    };
    for (const Named& n : named) {
        ASSERT_TRUE(writeFile(dir.file("named.tmx"), replacedIn(referring, "source=\"tiles.tsx\"",
                                                                "source=\"" + n.source + "\"")));
        const ToolRun run = levelConvert({"named.tmx", "out.txt"}, dir.path);
        EXPECT_EQ(run.status, 1) << n.source;
        EXPECT_NE(run.err.find(n.reason), std::string::npos) << n.source << ": " << run.err;
        EXPECT_FALSE(fileExists(dir.file("out.txt")));
    }
    // Named in any case, as a file system that ignores case may hold it.
    ASSERT_TRUE(copyFile(dir.file("tiles.tsx"), dir.file("UPPER.TSX")));
    ASSERT_TRUE(writeFile(dir.file("upper.tmx"),
                          replacedIn(referring, "source=\"tiles.tsx\"", "source=\"UPPER.TSX\"")));
    EXPECT_EQ(levelConvert({"upper.tmx", "back.txt"}, dir.path).status, 0);

    for (const Bad& bad : bads) {
        std::remove(dir.file("tiles.tsx").c_str());
        if (bad.file.empty())
            ASSERT_EQ(mkdir(dir.file("tiles.tsx").c_str(), 0700), 0);
        else
            ASSERT_TRUE(writeFile(dir.file("tiles.tsx"), bad.file));
        const ToolRun run = levelConvert({"external.tmx", "out.txt"}, dir.path);
        EXPECT_EQ(run.status, 1) << bad.name;
        EXPECT_NE(run.err.find(bad.reason), std::string::npos) << bad.name << ": " << run.err;
        EXPECT_FALSE(fileExists(dir.file("out.txt")));
        if (bad.file.empty()) rmdir(dir.file("tiles.tsx").c_str());
    }
}

// An empty level's map from --new opens in Tiled with its tileset and four
// layers, and what Tiled writes of it, as TMX or JSON, converts back to the
// empty level.
TEST_F(TiledPeer, NewMapOpensInTiledAndComesBackEmpty) {
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/Tiles.bmp", dir.file("Tiles.bmp")));
    Level empty = {};
    empty.width = 5;
    empty.height = 4;
    empty.foreground.assign(20, 0);
    empty.background.assign(20, 0);
    const std::string expected = readFile(saveCanonical(empty, dir, "empty.txt"));
    ASSERT_FALSE(expected.empty());
    for (const char* form : {"tmx", "json"}) {
        const std::string ours = std::string("new.") + form;
        const ToolRun made = levelConvert({"--new", "5", "4", ours}, dir.path);
        ASSERT_EQ(made.status, 0) << made.err;
        for (const char* tiledForm : {"tmx", "json"}) {
            const std::string trail = std::string(form) + " -> tiled " + tiledForm;
            const std::string theirs = std::string("tiled.") + tiledForm;
            ASSERT_EQ(tiledExport(tiledForm, ours, theirs), "") << trail;
            const std::string written = readFile(dir.file(theirs));
            for (const char* layer : {"background", "foreground", "throwers", "garbage"})
                EXPECT_NE(written.find(layer), std::string::npos) << trail << ": " << layer;
            // Tiled read the sheet: it counts its 24 images.
            EXPECT_NE(written.find(std::string(tiledForm) == "tmx" ? "tilecount=\"24\""
                                                                   : "\"tilecount\":24"),
                      std::string::npos)
                << trail;
            ASSERT_EQ(levelConvert({theirs, "back.txt"}, dir.path).status, 0) << trail;
            EXPECT_EQ(readFile(dir.file("back.txt")), expected) << trail;
        }
        ASSERT_EQ(unlink(dir.file(ours).c_str()), 0);
    }
}

// The installed tileset is the one level-convert embeds in its maps: Tiled
// writes it back unchanged, a map that uses it instead of the embedded one is
// written by Tiled with the tileset embedded byte for byte as Tiled writes our
// map, and tmxrasterizer draws both alike.
TEST_F(TiledPeer, InstalledTilesetIsTheOneMapsEmbed) {
    const std::string tileset = std::string(SOURCE_DIR) + "/level-editor.tsx";
    ASSERT_TRUE(copyFile(tileset, dir.file("level-editor.tsx")));
    ASSERT_TRUE(copyFile(std::string(SOURCE_DIR) + "/Tiles.bmp", dir.file("Tiles.bmp")));
    ASSERT_EQ(tiled({"--export-tileset", "tsx", "level-editor.tsx", "again.tsx"}, dir.path).status,
              0);
    EXPECT_EQ(readFile(dir.file("again.tsx")), readFile(tileset));

    ASSERT_FALSE(saveCanonical(conversionLevels(false)[3].level, dir, "level.txt").empty());
    ASSERT_EQ(levelConvert({"level.txt", "embedded.tmx"}, dir.path).status, 0);
    std::string map = readFile(dir.file("embedded.tmx"));
    const size_t from = map.find(" <tileset firstgid=\"1\"");
    const size_t to = map.find("</tileset>\n", from);
    ASSERT_NE(to, std::string::npos) << map;
    map.replace(from, to + 11 - from, " <tileset firstgid=\"1\" source=\"level-editor.tsx\"/>\n");
    ASSERT_TRUE(writeFile(dir.file("external.tmx"), map));
    ASSERT_EQ(tiledExport("tmx", "embedded.tmx", "tiled-embedded.tmx"), "");
    ASSERT_EQ(
        tiled({"--export-map", "--embed-tilesets", "tmx", "external.tmx", "tiled-external.tmx"},
              dir.path)
            .status,
        0);
    EXPECT_EQ(readFile(dir.file("tiled-external.tmx")), readFile(dir.file("tiled-embedded.tmx")));
    ASSERT_EQ(tmxrasterizer({"embedded.tmx", "embedded.png"}, dir.path).status, 0);
    ASSERT_EQ(tmxrasterizer({"external.tmx", "external.png"}, dir.path).status, 0);
    const std::string drawn = readFile(dir.file("embedded.png"));
    EXPECT_GT(drawn.size(), 1000u);
    EXPECT_EQ(readFile(dir.file("external.png")), drawn);
}

} // namespace

namespace {

std::string tmxTileset(const std::string& tmx) {
    const size_t from = tmx.find(" <tileset"), to = tmx.find("</tileset>");
    return from == std::string::npos || to == std::string::npos ? "(no tileset)"
                                                                : tmx.substr(from, to - from);
}

// With the sheet at hand, the tileset says what Tiled says of the same sheet:
// the image's size and the count of whole images in it, in both forms, while
// tile numbers beyond that count still come back as they were.
TEST_F(TiledPeer, TilesetStatesTheSheetAsTiledDoes) {
    ASSERT_EQ(ensureHeadlessAllegro(), 0);
    BITMAP* sheet = makeTestSheet(); // 288 x 144: 18 images
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(save_bmp(dir.file("sheet.bmp").c_str(), sheet, nullptr), 0);
    destroy_bitmap(sheet);
    for (const NamedLevel& named : conversionLevels(false)) {
        if (named.name != "sample.txt" && named.name != "tiles-beyond-sheet") continue;
        ASSERT_FALSE(saveCanonical(named.level, dir, "level.txt").empty());
        ASSERT_EQ(levelConvert({"level.txt", "ours.tmx", "--tiles", "sheet.bmp"}, dir.path).err,
                  "");
        ASSERT_EQ(levelConvert({"level.txt", "ours.json", "--tiles", "sheet.bmp"}, dir.path).err,
                  "");
        const std::string ours = readFile(dir.file("ours.tmx"));
        EXPECT_NE(ours.find("tilecount=\"18\""), std::string::npos) << tmxTileset(ours);
        ASSERT_EQ(tiledExport("tmx", "ours.tmx", "tiled.tmx"), "");
        EXPECT_EQ(tmxTileset(ours), tmxTileset(readFile(dir.file("tiled.tmx")))) << named.name;
        ASSERT_EQ(tiledExport("json", "ours.json", "tiled.json"), "");
        const nlohmann::json mine = nlohmann::json::parse(readFile(dir.file("ours.json")));
        const nlohmann::json theirs = nlohmann::json::parse(readFile(dir.file("tiled.json")));
        EXPECT_EQ(mine["tilesets"], theirs["tilesets"]) << named.name;
        EXPECT_EQ(mine["tilesets"][0]["imagewidth"], 288);
        for (const char* map : {"tiled.tmx", "tiled.json"}) {
            ASSERT_EQ(levelConvert({map, "back.txt"}, dir.path).status, 0) << map;
            EXPECT_EQ(readFile(dir.file("back.txt")), readFile(dir.file("level.txt")))
                << named.name << " " << map;
        }
    }
    // A sheet that fails the editor's check is noted, and the map is written
    // as without a sheet.
    ASSERT_TRUE(writeFile(dir.file("bad.bmp"), "BM not a sheet"));
    const ToolRun run = levelConvert({"level.txt", "bad.tmx", "--tiles", "bad.bmp"}, dir.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("level-convert: note: bad.bmp"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir.file("bad.tmx")).find("width=\"288\""), std::string::npos);
    // A sheet of another width: Tiled would cut it into other columns.
    BITMAP* narrow = makeTestSheet(240, 144);
    ASSERT_NE(narrow, nullptr);
    ASSERT_EQ(save_bmp(dir.file("narrow.bmp").c_str(), narrow, nullptr), 0);
    destroy_bitmap(narrow);
    const ToolRun cut =
        levelConvert({"level.txt", "narrow.tmx", "--tiles", "narrow.bmp"}, dir.path);
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err, "level-convert: note: narrow.bmp is 240 pixels wide, so Tiled cuts it into "
                       "5 columns where the editor cuts 6: Tiled will show other tiles than the "
                       "editor\n");
}

} // namespace
