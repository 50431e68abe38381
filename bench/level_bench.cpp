// level-bench FILE... - loading, saving and memory of level files, side by side
// with the plain alternatives, as rows of the benchmark table.
//
// For each file:
//   load    loadLevel against the fscanf reference reader, `wc -w FILE` and
//           `cat FILE > /dev/null` (the last two as child processes, so their
//           start-up is in their time; it matters only for small files);
//   save    saveLevel against the fprintf reference writer, both outputs compared
//           byte for byte, each replacing a file of its own that it wrote before
//           (the disk is settled before each writer's runs); saveLevel's time is
//           also shown without the time it spends in fsync (measured, never
//           skipped: the product always syncs), and the part of the rest that its
//           rename over the old file takes; and against the disk's floor: the
//           same bytes, already formatted, written and synced the same way;
//   memory  peak resident size (VmHWM) of a fresh process that only loads the
//           file, against 8 x width x height bytes.
// These are warm figures: the best of back-to-back runs in one process. The load
// and save targets are set on what a user waits for, cold whole processes, and
// shown in cold-bench's table; the memory target is shown here on every file's
// rows. Outputs of the save go next to the input, as
// INPUT.ours and INPUT.reference, and are removed afterwards. Exit status 0
// when every file loaded, saved and compared equal, 1 otherwise (missed targets
// are shown in the table, not in the exit status).
//
// level-bench --load-only FILE loads FILE, prints its own peak resident size in
// bytes and exits (0 loaded, 1 not): the child whose memory is measured.
#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/reference_io.h"
#include "bench/sync_clock.h"
#include "level/level_file.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// What saving costs when the text is already made: the same bytes written the
// way saveLevel writes them (a temporary file, whole-page writes of 1 MiB with
// writeback started every 8 MiB, fsync, rename over the target, fsync of the
// directory). The floor the disk sets for any writer that syncs.
static bool replaceDurably(const std::string& bytes, const std::string& target) {
    std::string temporary = target + ".floor-XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0, writingBack = 0;
    while (ok && done < bytes.size()) {
        const size_t n = std::min<size_t>(1 << 20, bytes.size() - done);
        ok = write(fd, bytes.data() + done, n) == static_cast<ssize_t>(n);
        done += n;
        if (done - writingBack >= (8u << 20)) {
            sync_file_range(fd, static_cast<off_t>(writingBack),
                            static_cast<off_t>(done - writingBack), SYNC_FILE_RANGE_WRITE);
            writingBack = done;
        }
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    const size_t slash = target.rfind('/');
    const int dir = open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dir >= 0 && fsync(dir) == 0 && ok;
    if (dir >= 0) close(dir);
    if (!ok) unlink(temporary.c_str());
    return ok;
}

static std::string met(bool ok) {
    return ok ? "yes" : "NO";
}

// Runs that together take about this long give each figure; never fewer than
// five runs of anything.
constexpr double MIN_SECONDS = 2.0;
constexpr int MIN_RUNS = 5, MAX_RUNS = 2000;

static bool benchFile(const char* self, const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "level-bench: cannot stat %s\n", path.c_str());
        return false;
    }
    Level level = {};
    LoadError error;
    if (loadLevel(&level, path.c_str(), &error) != 0) {
        std::fprintf(stderr, "level-bench: %s does not load: %s\n", path.c_str(),
                     error.reason.c_str());
        return false;
    }
    char name[96];
    std::snprintf(name, sizeof name, "%dx%d (%.1f MB)", level.width, level.height,
                  static_cast<double>(st.st_size) / 1e6);

    // load
    bool ok = true;
    const double ours = bestSeconds(
        [&] {
            Level loaded = {};
            ok = ok && loadLevel(&loaded, path.c_str(), nullptr) == 0;
        },
        MIN_RUNS, MIN_SECONDS, MAX_RUNS);
    const double fscanfTime = bestSeconds(
        [&] {
            Level loaded = {};
            ok = ok && referenceLoad(&loaded, path.c_str()) == 0;
        },
        MIN_RUNS, MIN_SECONDS, MAX_RUNS);
    const double wcTime = bestSeconds(
        [&] {
            ok = ok && runChild({"wc", "-w", path}, nullptr) == 0;
        },
        MIN_RUNS, MIN_SECONDS, MAX_RUNS);
    const double catTime = bestSeconds(
        [&] {
            ok = ok && runChild({"cat", path}, nullptr) == 0;
        },
        MIN_RUNS, MIN_SECONDS, MAX_RUNS);
    if (!ok) {
        std::fprintf(stderr, "level-bench: a load of %s failed\n", path.c_str());
        return false;
    }
    printRow({"load", name, formatSeconds(ours), "fscanf(\"%d \") " + formatSeconds(fscanfTime),
              formatRatio(fscanfTime / ours), "", ""});
    printRow({"load", name, formatSeconds(ours), "wc -w " + formatSeconds(wcTime),
              formatRatio(wcTime / ours), "", ""});
    printRow({"load", name, formatSeconds(ours), "cat > /dev/null " + formatSeconds(catTime),
              formatRatio(catTime / ours), "", ""});

    // save: each timed save replaces the file the one before it wrote, as the
    // editor replaces the file it loaded.
    const std::string oursPath = path + ".ours", referencePath = path + ".reference";
    ok = ok && saveLevel(&level, oursPath.c_str(), nullptr, nullptr) == 0 &&
         referenceSave(&level, referencePath.c_str()) == 0;
    settleDisk(path);
    double bestSave = 1e300, bestSaveSync = 0, bestSaveRename = 0, saveTotal = 0;
    for (int i = 0; i < MAX_RUNS && (i < MIN_RUNS || saveTotal < MIN_SECONDS); i++) {
        const double syncBefore = fsyncSecondsSoFar(), renameBefore = renameSecondsSoFar();
        const double start = monotonicSeconds();
        ok = ok && saveLevel(&level, oursPath.c_str(), nullptr, nullptr) == 0;
        const double took = monotonicSeconds() - start;
        saveTotal += took;
        if (took < bestSave) {
            bestSave = took;
            bestSaveSync = fsyncSecondsSoFar() - syncBefore;
            bestSaveRename = renameSecondsSoFar() - renameBefore;
        }
    }
    // The floor: the same bytes, already formatted, replacing a file the same way.
    const std::string floorPath = path + ".floor";
    const std::string savedBytes = readFile(oursPath);
    ok = ok && replaceDurably(savedBytes, floorPath);
    settleDisk(path);
    const double floorTime = bestSeconds([&] { ok = ok && replaceDurably(savedBytes, floorPath); },
                                         MIN_RUNS, MIN_SECONDS, MAX_RUNS);
    unlink(floorPath.c_str());
    settleDisk(path);
    const double fprintfTime =
        bestSeconds([&] { ok = ok && referenceSave(&level, referencePath.c_str()) == 0; }, MIN_RUNS,
                    MIN_SECONDS, MAX_RUNS);
    const bool same = ok && sameFileBytes(oursPath, referencePath);
    unlink(oursPath.c_str());
    unlink(referencePath.c_str());
    settleDisk(path);
    if (!ok) {
        std::fprintf(stderr, "level-bench: a save of %s failed\n", path.c_str());
        return false;
    }
    const std::string identical = same ? ", byte-identical" : ", OUTPUTS DIFFER";
    printRow({"save", name, formatSeconds(bestSave) + identical,
              "fprintf(\"%d \") " + formatSeconds(fprintfTime), formatRatio(fprintfTime / bestSave),
              "", ""});
    printRow({"save: the disk's floor", name, formatSeconds(bestSave),
              "the same bytes, already formatted, written and synced the same way " +
                  formatSeconds(floorTime),
              formatRatio(floorTime / bestSave), "", ""});
    const double noSync = bestSave - bestSaveSync;
    printRow({"save, less its fsync time", name,
              formatSeconds(noSync) + " (+ fsync " + formatSeconds(bestSaveSync) +
                  "; rename over the old file " + formatSeconds(bestSaveRename) + " of it)",
              "fprintf(\"%d \") " + formatSeconds(fprintfTime), formatRatio(fprintfTime / noSync),
              "", ""});

    // memory
    std::string peakText;
    if (runChild({self, "--load-only", path}, &peakText) != 0 ||
        std::atoll(peakText.c_str()) <= 0) {
        std::fprintf(stderr, "level-bench: the loading child failed on %s\n", path.c_str());
        return false;
    }
    const double peak = static_cast<double>(std::atoll(peakText.c_str()));
    const double layers = 8.0 * level.width * level.height;
    const double limit = layers + 16.0 * 1024 * 1024;
    printRow({"memory: peak RSS of a load", name, formatMiB(peak),
              "8 x w x h = " + formatMiB(layers), "+" + formatMiB(peak - layers), "<= 8wh + 16 MiB",
              met(peak <= limit)});
    return same;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load-only") == 0) {
        Level level = {};
        if (loadLevel(&level, argv[2], nullptr) != 0) return 1;
        std::printf("%lld\n", peakResidentBytes());
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: level-bench FILE...\n       level-bench --load-only FILE\n");
        return 1;
    }
    bool ok = true;
    for (int i = 1; i < argc; i++)
        ok = benchFile("/proc/self/exe", argv[i]) && ok;
    return ok ? 0 : 1;
}
