// frame-bench - the cost of one frame against the size of the level, as rows of
// the benchmark table.
//
// A frame here is what the editor draws before presenting: the content, grid
// and status steps (drawFrame) in Preview mode, into a 640 x 480 memory bitmap
// on headless Allegro. Levels of 100 x 100, 1000 x 1000 and 4000 x 4000 cells
// (makeBenchLevel) get the same picture in the window: every cell that can reach
// it holds an opaque tile in both layers, and the 200 markers sit at the same
// places relative to the window (half of them in it). Three views: the window in
// the middle of the level, and the level far above and left of it, or far below
// and right, where nothing of it shows.
//
// For each case the time per frame (the fastest of several batches) and the
// instructions per frame, counted by valgrind's callgrind tool in a child run of
// this program (`frame-bench --count`); callgrind's count does not depend on
// the load of the machine. Ratios are against the 100 x 100 level in the same
// view. Exit status 0 when every case ran, 1 otherwise.
//
// frame-bench --picture FILE.bmp saves the frame measured for the 100 x 100
// level with the window inside it.
#include "bench/bench_level.h"
#include "bench/bench_report.h"
#include "frame/draw_steps.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/test_files.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <valgrind/callgrind.h>
#include <vector>

namespace {

constexpr int WINDOW_W = 640, WINDOW_H = 480;
// Tile numbers 1 to 12: the test sheet's first two rows, solid colour with no
// mask pixel, so every image covers its whole square.
constexpr int OPAQUE_TILES = 12;
constexpr int FRAMES_COUNTED = 10;

const int SIZES[] = {100, 1000, 4000};

struct View {
    const char* name;
    bool inside; // else the level is moved far off by the offsets below
    int32_t farX, farY;
};
const View VIEWS[] = {
    {"window inside the level", true, 0, 0},
    {"level far up-left", false, -1000000000, -1000000000},
    {"level far down-right", false, 1000000000, 1000000000},
};

// Level-space pixel position of the window's top-left corner for a view inside:
// the middle of the level, half a cell off the grid so partial cells show too.
int32_t windowLeft(int32_t cells) {
    return CELL_SIZE * (cells / 2) + CELL_SIZE / 2;
}

// The level of one size with the window's picture: opaque tiles wherever an
// image can reach the window, numbered by the cell's place relative to the
// window so every size shows the same, and markers placed relative to it too.
Level frameLevel(int32_t cells) {
    Level level = makeBenchLevel(cells, cells, 0x6672616d65ull + static_cast<uint64_t>(cells));
    const int32_t left = windowLeft(cells), top = windowLeft(cells);
    const int32_t c0 = left / CELL_SIZE - 2, r0 = top / CELL_SIZE - 2;
    const int32_t columns = WINDOW_W / CELL_SIZE + 4, rows = WINDOW_H / CELL_SIZE + 4;
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t c = 0; c < columns; c++) {
            const size_t at = static_cast<size_t>(r0 + r) * static_cast<size_t>(cells) +
                              static_cast<size_t>(c0 + c);
            level.foreground[at] = 1 + (7 * c + 3 * r) % OPAQUE_TILES;
            level.background[at] = 1 + (5 * c + 11 * r) % OPAQUE_TILES;
        }
    }
    BenchRandom random = {0x6d61726bull};
    for (MarkerTable* table : {&level.throwers, &level.garbage}) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            // Even slots in the window, odd ones within 1500 pixels of it, which
            // is inside even the smallest level (3200 pixels wide).
            const int32_t spread = s % 2 == 0 ? WINDOW_W : 3000;
            const int32_t dx =
                static_cast<int32_t>(randomBelow(&random, spread)) - (s % 2 == 0 ? 0 : 1500);
            const int32_t dy =
                static_cast<int32_t>(randomBelow(&random, s % 2 == 0 ? WINDOW_H : 3000)) -
                (s % 2 == 0 ? 0 : 1500);
            table->x[s] = snapToCell(left + dx);
            table->y[s] = snapToCell(top + dy);
            table->kind[s] = 1 + s % 4 / 2;
        }
    }
    return level;
}

void setView(Editor* editor, const View& view) {
    if (view.inside) {
        editor->viewX = -windowLeft(editor->level.width);
        editor->viewY = -windowLeft(editor->level.height);
    } else {
        editor->viewX = view.farX;
        editor->viewY = view.farY;
    }
}

struct Drawing {
    StillPointer pointer;
    Editor editor;
};

// Allegro, the sheet and an editor in Preview. Returns false on failure.
bool startDrawing(Drawing* d) {
    if (ensureHeadlessAllegro() != 0) return false;
    initStillPointer(&d->pointer, WINDOW_W / 2, WINDOW_H / 2);
    d->editor = makeDrawEditor(makeTestSheet(), &d->pointer.source, WINDOW_W, WINDOW_H);
    d->editor.mode = Preview;
    return d->editor.backBuffer && d->editor.tileSheet;
}

std::string caseName(int cells, const View& view) {
    return std::to_string(cells) + "x" + std::to_string(cells) + ", " + view.name;
}

// The child under callgrind: for each case, the counters are zeroed, a number of
// frames drawn and the counts dumped under the case's name.
int countInstructions() {
    Drawing d;
    if (!startDrawing(&d)) return 1;
    for (int cells : SIZES) {
        d.editor.level = frameLevel(cells);
        for (const View& view : VIEWS) {
            setView(&d.editor, view);
            drawFrame(d.editor); // first frame: lazy set-up inside Allegro
            CALLGRIND_ZERO_STATS;
            for (int i = 0; i < FRAMES_COUNTED; i++)
                drawFrame(d.editor);
            // (The name must outlive the request, which reads it later.)
            const std::string name = caseName(cells, view);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
        }
    }
    destroyDrawEditor(&d.editor);
    return 0;
}

// The measured frame of the 100 x 100 level with the window inside it, as a
// BMP file, to see what is measured.
int savePicture(const char* path) {
    Drawing d;
    if (!startDrawing(&d)) return 1;
    d.editor.level = frameLevel(SIZES[0]);
    setView(&d.editor, VIEWS[0]);
    drawFrame(d.editor);
    const int result = save_bmp(path, d.editor.backBuffer, nullptr) == 0 ? 0 : 1;
    destroyDrawEditor(&d.editor);
    return result;
}

// Instructions per frame by case name, from the dump files callgrind wrote.
bool readCounts(const std::string& directory, std::vector<std::pair<std::string, double>>* out) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "callgrind.out.", 14) != 0) continue;
        FILE* file = std::fopen((directory + "/" + entry->d_name).c_str(), "r");
        char line[512];
        std::string name;
        double total = -1;
        while (file && std::fgets(line, sizeof line, file)) {
            const char* trigger = "desc: Trigger: Client Request: ";
            if (std::strncmp(line, trigger, std::strlen(trigger)) == 0) {
                name = line + std::strlen(trigger);
                name.erase(name.find_last_not_of("\r\n") + 1);
            }
            if (std::strncmp(line, "totals: ", 8) == 0) total = std::atof(line + 8);
        }
        if (file) std::fclose(file);
        if (!name.empty() && total >= 0) out->push_back({name, total / FRAMES_COUNTED});
    }
    closedir(dir);
    return true;
}

double countFor(const std::vector<std::pair<std::string, double>>& counts,
                const std::string& name) {
    for (const auto& c : counts)
        if (c.first == name) return c.second;
    return -1;
}

std::string formatCount(double instructions) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f M instr", instructions / 1e6);
    return text;
}

std::string formatFrameRatio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3fx", ratio);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--count") == 0) return countInstructions();
    if (argc == 3 && std::strcmp(argv[1], "--picture") == 0) return savePicture(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: frame-bench [--picture FILE.bmp]\n");
        return 1;
    }

    // Instructions, from a child run under callgrind.
    std::vector<std::pair<std::string, double>> counts;
    bool counted;
    {
        ScratchDir scratch;
        const std::string command =
            "valgrind --tool=callgrind --callgrind-out-file=" + scratch.file("callgrind.out") +
            " /proc/" + std::to_string(getpid()) + "/exe --count > " + scratch.file("log") +
            " 2>&1";
        counted = std::system(command.c_str()) == 0 && readCounts(scratch.path, &counts);
    }
    if (!counted) std::fprintf(stderr, "frame-bench: the callgrind run failed\n");

    // Time, here.
    Drawing d;
    if (!startDrawing(&d)) {
        std::fprintf(stderr, "frame-bench: cannot start headless drawing\n");
        return 1;
    }
    std::vector<std::pair<std::string, double>> times;
    // A while of drawing first, so the first case is not timed on a cold cache or
    // a processor still speeding up.
    d.editor.level = frameLevel(SIZES[0]);
    setView(&d.editor, VIEWS[0]);
    for (double start = monotonicSeconds(); monotonicSeconds() - start < 0.5;)
        drawFrame(d.editor);
    for (int cells : SIZES) {
        d.editor.level = frameLevel(cells);
        for (const View& view : VIEWS) {
            setView(&d.editor, view);
            drawFrame(d.editor);
            constexpr int BATCH = 50;
            const double best = bestSeconds(
                [&] {
                    for (int i = 0; i < BATCH; i++)
                        drawFrame(d.editor);
                },
                5, 0.5, 200);
            times.push_back({caseName(cells, view), best / BATCH});
        }
    }
    destroyDrawEditor(&d.editor);

    bool ok = counted;
    for (const View& view : VIEWS) {
        const std::string small = caseName(SIZES[0], view);
        const double smallCount = countFor(counts, small), smallTime = countFor(times, small);
        for (int cells : SIZES) {
            const std::string name = caseName(cells, view);
            const std::string level = std::to_string(cells) + "x" + std::to_string(cells);
            const double count = countFor(counts, name), time = countFor(times, name);
            ok = ok && count > 0;
            const bool big = cells == SIZES[2];
            printRow({std::string("frame: instructions, ") + view.name, level, formatCount(count),
                      "100x100: " + formatCount(smallCount), formatFrameRatio(count / smallCount),
                      big ? "<= 1.1x" : "", big ? (count <= 1.1 * smallCount ? "yes" : "NO") : ""});
            printRow({std::string("frame: time, ") + view.name, level, formatSeconds(time),
                      "100x100: " + formatSeconds(smallTime), formatFrameRatio(time / smallTime),
                      "", ""});
        }
    }
    return ok ? 0 : 1;
}
