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
// The load and save targets are shown on the rows of the largest file, the
// memory target on every file's. Outputs of the save go next to the input, as
// INPUT.ours and INPUT.reference, and are removed afterwards. Exit status 0
// when every file loaded, saved and compared equal, 1 otherwise (missed targets
// are shown in the table, not in the exit status).
//
// level-bench --load-only FILE loads FILE, prints its own peak resident size in
// bytes and exits (0 loaded, 1 not): the child whose memory is measured.
#include "bench/bench_report.h"
#include "bench/reference_io.h"
#include "level/level_file.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Time spent in fsync by the process so far. saveLevel syncs the new file and
// its directory; this wrapper forwards every call to the C library and only
// keeps the clock, so the save is measured as it runs in the editor.
static double fsyncSeconds = 0;
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    const double start = monotonicSeconds();
    const int result = real(fd);
    fsyncSeconds += monotonicSeconds() - start;
    return result;
}

// Time spent in rename: saveLevel's rename (renameat) puts the new file in place of the
// old one, and freeing the old file's blocks is part of it.
static double renameSeconds = 0;
extern "C" int rename(const char* from, const char* to) noexcept {
    using Rename = int (*)(const char*, const char*);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const double start = monotonicSeconds();
    const int result = real(from, to);
    renameSeconds += monotonicSeconds() - start;
    return result;
}

// saveLevel renames with renameat, relative to the directory it opened.
extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    using Renameat = int (*)(int, const char*, int, const char*);
    static Renameat real = reinterpret_cast<Renameat>(dlsym(RTLD_NEXT, "renameat"));
    const double start = monotonicSeconds();
    const int result = real(fromDir, from, toDir, to);
    renameSeconds += monotonicSeconds() - start;
    return result;
}

// Writes the file system's dirty data of earlier steps to disk, so that it does
// not compete with the saves about to be timed.
static void settleDisk(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

// Runs args as a child process and waits for it; its stdout goes to *output, or
// to /dev/null when output is null. Returns its exit status, or -1.
static int runChild(const std::vector<std::string>& args, std::string* output) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (output && pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(pipeFds[1]);
        char chunk[4096];
        ssize_t n;
        while (err == 0 && (n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
            output->append(chunk, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    if (err != 0) return -1;
    int status;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peak resident size of this process so far, in bytes, from the kernel's
// high-water mark of its memory map (VmHWM). The rusage of a child is no good
// here: a child started while this process holds big levels may be charged
// this process's peak.
static long long peakResidentBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    long long kib = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) break;
    if (status) std::fclose(status);
    return kib < 0 ? -1 : kib * 1024;
}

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

static bool sameBytes(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    static char bufA[1 << 16], bufB[1 << 16];
    while (same) {
        const size_t na = std::fread(bufA, 1, sizeof bufA, fa);
        const size_t nb = std::fread(bufB, 1, sizeof bufB, fb);
        same = na == nb && std::memcmp(bufA, bufB, na) == 0;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

static std::string met(bool ok) {
    return ok ? "yes" : "NO";
}

// Runs that together take about this long give each figure; never fewer than
// five runs of anything.
constexpr double MIN_SECONDS = 2.0;
constexpr int MIN_RUNS = 5, MAX_RUNS = 2000;

// A target shown on a row, or none: the load and save targets are set for the
// largest level, the memory target for every level.
static std::string targetIf(bool applies, const char* target) {
    return applies ? target : "";
}
static std::string metIf(bool applies, bool ok) {
    return applies ? met(ok) : "";
}

static bool benchFile(const char* self, const std::string& path, bool largest) {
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
              formatRatio(fscanfTime / ours), targetIf(largest, ">= 20x"),
              metIf(largest, fscanfTime / ours >= 20)});
    printRow({"load", name, formatSeconds(ours), "wc -w " + formatSeconds(wcTime),
              formatRatio(wcTime / ours), targetIf(largest, ">= 2x"),
              metIf(largest, wcTime / ours >= 2)});
    printRow({"load", name, formatSeconds(ours), "cat > /dev/null " + formatSeconds(catTime),
              formatRatio(catTime / ours), "", ""});

    // save: each timed save replaces the file the one before it wrote, as the
    // editor replaces the file it loaded.
    const std::string oursPath = path + ".ours", referencePath = path + ".reference";
    ok = ok && saveLevel(&level, oursPath.c_str(), nullptr) == 0 &&
         referenceSave(&level, referencePath.c_str()) == 0;
    settleDisk(path);
    double bestSave = 1e300, bestSaveSync = 0, bestSaveRename = 0, saveTotal = 0;
    for (int i = 0; i < MAX_RUNS && (i < MIN_RUNS || saveTotal < MIN_SECONDS); i++) {
        const double syncBefore = fsyncSeconds, renameBefore = renameSeconds;
        const double start = monotonicSeconds();
        ok = ok && saveLevel(&level, oursPath.c_str(), nullptr) == 0;
        const double took = monotonicSeconds() - start;
        saveTotal += took;
        if (took < bestSave) {
            bestSave = took;
            bestSaveSync = fsyncSeconds - syncBefore;
            bestSaveRename = renameSeconds - renameBefore;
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
    const bool same = ok && sameBytes(oursPath, referencePath);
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
              targetIf(largest, ">= 10x"), metIf(largest, same && fprintfTime / bestSave >= 10)});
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
    int largest = 1;
    long long largestSize = -1;
    for (int i = 1; i < argc; i++) {
        struct stat st;
        if (stat(argv[i], &st) == 0 && st.st_size > largestSize) {
            largest = i;
            largestSize = st.st_size;
        }
    }
    bool ok = true;
    for (int i = 1; i < argc; i++)
        ok = benchFile("/proc/self/exe", argv[i], i == largest) && ok;
    return ok ? 0 : 1;
}
