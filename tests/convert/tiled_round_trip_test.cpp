// Against the real peer: maps written by level-convert are read and written
// again by Tiled 1.8's own command line (tiled --export-map), and what Tiled
// writes converts back to the very bytes saveLevel wrote. tmxrasterizer draws
// an exported map as the editor draws the level.
#include "level/level_file.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/draw_fixture.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>
#include <sstream>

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
            // names and types) means nothing to a level and is read silently.
            EXPECT_EQ(back.err, "") << trail;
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
        "note: layer properties are dropped, a level's layers have none (1, the first",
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

// tmxrasterizer draws the map's own cells, 32 W x 32 H pixels with the level's
// top-left cell at (0, 0); level-render draws the same level, tile images, markers
// and translucent grid, with the level at (0, 0) when no marker lies left of or
// above it. Only the pixels that level-render leaves black for a copy of the
// level without tiles (that is, away from the grid and the markers) are compared:
// where tmxrasterizer drew nothing (alpha 0) ours must be black, elsewhere both
// must be the same colour. tmxrasterizer is told to leave out the object layers.
// Where a tile number lies beyond the sheet, the editor draws nothing and Tiled
// its own missing-tile picture (grey with a red cross), so the 48 x 48 image
// area of such a cell is left out too.
TEST_F(TiledPeer, TmxrasterizerDrawsTheTilesLevelRenderDraws) {
    ASSERT_EQ(ensureHeadlessAllegro(), 0);
    BITMAP* sheet = makeTestSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(save_bmp(dir.file("sheet.bmp").c_str(), sheet, nullptr), 0);
    destroy_bitmap(sheet);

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
        Level bare = named.level;
        std::fill(bare.foreground.begin(), bare.foreground.end(), 0);
        std::fill(bare.background.begin(), bare.background.end(), 0);
        ASSERT_FALSE(saveCanonical(named.level, dir, "level.txt").empty());
        ASSERT_FALSE(saveCanonical(bare, dir, "bare.txt").empty());
        ASSERT_EQ(levelConvert({"level.txt", "map.tmx", "--tiles", "sheet.bmp"}, dir.path).status,
                  0);
        const ToolRun raster = tmxrasterizer({"--no-smoothing", "--hide-layer", "throwers",
                                              "--hide-layer", "garbage", "map.tmx", "theirs.png"},
                                             dir.path);
        ASSERT_EQ(raster.status, 0) << raster.err;
        for (const char* level : {"level.txt", "bare.txt"}) {
            const ToolRun render =
                levelRender({level, std::string(level) + ".png", "--tiles", "sheet.bmp"}, dir.path);
            ASSERT_EQ(render.status, 0) << render.err;
        }
        BITMAP* theirs = load_png(dir.file("theirs.png").c_str(), nullptr);
        BITMAP* ours = load_png(dir.file("level.txt.png").c_str(), nullptr);
        BITMAP* lines = load_png(dir.file("bare.txt.png").c_str(), nullptr);
        ASSERT_TRUE(theirs && ours && lines);
        const int w = CELL_SIZE * named.level.width, h = CELL_SIZE * named.level.height;
        EXPECT_EQ(theirs->w, w);
        EXPECT_EQ(theirs->h, h);
        EXPECT_EQ(ours->w, w + TILE_SIZE - CELL_SIZE) << named.name << ": a marker moved the level";
        EXPECT_EQ(ours->h, h + TILE_SIZE - CELL_SIZE);
        std::vector<bool> placeholder(size_t(w) * size_t(h), false);
        const int sheetTiles = 18;
        for (const TileLayer* layer : {&named.level.foreground, &named.level.background})
            for (size_t i = 0; i < layer->size(); i++) {
                if ((*layer)[i] <= sheetTiles) continue;
                const int cx = CELL_SIZE * int(i % size_t(named.level.width));
                const int cy = CELL_SIZE * int(i / size_t(named.level.width));
                for (int y = cy; y < std::min(h, cy + TILE_SIZE); y++)
                    for (int x = cx; x < std::min(w, cx + TILE_SIZE); x++)
                        placeholder[size_t(y) * size_t(w) + size_t(x)] = true;
            }
        long comparedPixels = 0, tilePixels = 0, differing = 0;
        std::string first;
        for (int y = 0; y < std::min(h, theirs->h); y++) {
            for (int x = 0; x < std::min(w, theirs->w); x++) {
                if (!(pixelAt(lines, x, y, false).rgb == BLACK)) continue; // grid or marker
                if (placeholder[size_t(y) * size_t(w) + size_t(x)]) continue;
                const Pixel t = pixelAt(theirs, x, y, true), o = pixelAt(ours, x, y, false);
                comparedPixels++;
                const bool drawn = t.alpha != 0;
                tilePixels += drawn;
                const bool same = drawn ? t.alpha == 255 && t.rgb == o.rgb : o.rgb == BLACK;
                if (!same && differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                            "): tmxrasterizer " + describe(t.rgb) + " alpha " +
                            std::to_string(t.alpha) + ", level-render " + describe(o.rgb);
            }
        }
        EXPECT_EQ(differing, 0) << named.name << ": " << differing << " of " << comparedPixels
                                << " pixels differ, first at " << first;
        // Not vacuous: tile pixels of every level are compared.
        EXPECT_GT(tilePixels, 500) << named.name;
        std::printf("%s: %ld pixels compared (%ld of them tile pixels), %ld differ\n",
                    named.name.c_str(), comparedPixels, tilePixels, differing);
        destroy_bitmap(theirs);
        destroy_bitmap(ours);
        destroy_bitmap(lines);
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
