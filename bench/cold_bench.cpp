// cold-bench [--runs N] [--idle SECONDS] [--compare-load LABEL PROGRAM] FILE -
// loading and saving FILE as a user waits for it: whole processes, cold and
// warm, side by side with the plain alternatives measured the same way, as the
// rows of one table.
//
// Cold: N rounds (7 unless told); in each, every program runs once, started after
// SECONDS (5) of idle, as a user launches the editor. Memory freed by a process
// goes back to the host after a few seconds idle, so a cold process pays for
// its first touch of fresh pages; a best of back-to-back runs in one process
// hides that. Warm: each program again right after its cold run, back to back.
// Each figure is the median, best and worst of the cold runs and the best of
// the warm ones.
//
//   load  the whole process of `level-process load` (loadLevel), of
//         `level-process load-fscanf` (the fscanf reference) and of `wc -w FILE`;
//   save  saveLevel, timed inside a fresh `level-process save` that loaded the
//         level and then sat idle for SECONDS, as the editor's save at Escape
//         comes after minutes of editing; against the fprintf reference writer
//         timed the same way. Each replaces the file it wrote before; the
//         outputs are compared byte for byte. The part of saveLevel's time spent
//         in fsync and rename is shown apart;
//   memory  the largest peak resident size of the cold loads.
// --compare-load adds PROGRAM (another build of level-process) to the load
// rounds, so that a change of the reader can be decided on cold medians.
//
// The dirty data of the file system is written out before every run. The
// targets are set on the cold medians. Exit status 0 when everything ran and
// the saves' outputs are identical, 1 otherwise; a missed target shows as "NO".
#include "bench/bench_process.h"
#include "bench/bench_report.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

struct Run {
    double seconds; // the whole process, or the save inside it
    double fsync, rename;
    long long peak;
};

struct Program {
    std::string label;
    std::vector<std::string> args; // "IDLE" stands for the idle seconds in the child
    bool reports;                  // a level-process, which prints its own figures
    bool timedInside;              // the figure is the child's own, not the process's
    std::vector<Run> cold, warm;
};

static Program program(const std::string& label, const std::vector<std::string>& args, bool reports,
                       bool timedInside) {
    Program p;
    p.label = label;
    p.args = args;
    p.reports = reports;
    p.timedInside = timedInside;
    return p;
}

static bool runOnce(Program* program, double childIdle, Run* out, int* width, int* height) {
    std::vector<std::string> args = program->args;
    char idleText[32];
    std::snprintf(idleText, sizeof idleText, "%g", childIdle);
    for (std::string& a : args)
        if (a == "IDLE") a = idleText;
    std::string output;
    const double start = monotonicSeconds();
    const int status = runChild(args, program->reports ? &output : nullptr);
    const double wall = monotonicSeconds() - start;
    if (status != 0) {
        std::fprintf(stderr, "cold-bench: %s failed\n", program->label.c_str());
        return false;
    }
    *out = {wall, 0, 0, -1};
    double inside = 0;
    if (program->reports &&
        std::sscanf(output.c_str(), "%lf %lf %lf %lld %d %d", &inside, &out->fsync, &out->rename,
                    &out->peak, width, height) != 6) {
        std::fprintf(stderr, "cold-bench: %s printed %s\n", program->label.c_str(), output.c_str());
        return false;
    }
    if (program->timedInside) out->seconds = inside;
    return true;
}

static void idle(double seconds) {
    usleep(static_cast<useconds_t>(seconds * 1e6));
}

template <typename Field>
static std::vector<double> sorted(const std::vector<Run>& runs, Field Run::*field) {
    std::vector<double> values;
    for (const Run& r : runs)
        values.push_back(static_cast<double>(r.*field));
    std::sort(values.begin(), values.end());
    return values;
}

static double median(const std::vector<double>& values) {
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static double coldMedian(const Program& p) {
    return median(sorted(p.cold, &Run::seconds));
}

// One row: measure, program, warm, cold, ratio, target, met (printRow prints
// any seven cells). The ratio is the program's cold median over ours.
static void printProgram(const std::string& measure, const Program& p, const Program* ours,
                         double target, const char* targetText) {
    const std::vector<double> cold = sorted(p.cold, &Run::seconds);
    const std::vector<double> warm = sorted(p.warm, &Run::seconds);
    BenchRow row;
    row.measure = measure;
    row.level = p.label;
    row.ours = formatSeconds(warm.front());
    row.other = formatSeconds(median(cold)) + " (" + formatSeconds(cold.front()) + " .. " +
                formatSeconds(cold.back()) + ")";
    if (ours) {
        const double ratio = median(cold) / coldMedian(*ours);
        const double warmRatio = warm.front() / sorted(ours->warm, &Run::seconds).front();
        row.ratio = formatRatio(ratio) + " (warm " + formatRatio(warmRatio) + ")";
        if (target > 0) {
            row.target = targetText;
            row.met = ratio >= target ? "yes" : "NO";
        }
    }
    printRow(row);
}

int main(int argc, char** argv) {
    int runs = 7;
    double idleSeconds = 5;
    std::vector<std::pair<std::string, std::string>> compared;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--idle") == 0) {
            idleSeconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--compare-load") == 0 && i + 2 < argc) {
            compared.push_back({argv[i + 1], argv[i + 2]});
            i++;
        } else {
            break;
        }
    }
    if (i + 1 != argc || runs < 1 || idleSeconds < 0) {
        std::fprintf(stderr, "usage: cold-bench [--runs N] [--idle SECONDS] "
                             "[--compare-load LABEL PROGRAM] FILE\n");
        return 1;
    }
    const std::string path = argv[i];
    char self[PATH_MAX];
    const ssize_t selfLen = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLen <= 0) return 1;
    self[selfLen] = 0;
    const std::string process = std::string(self, std::strrchr(self, '/') + 1) + "level-process";
    const std::string oursOut = path + ".cold-ours", referenceOut = path + ".cold-reference";
    const std::string inPlaceOut = path + ".cold-in-place";

    std::vector<Program> loads = {
        program("ours: level-process load (loadLevel), whole process", {process, "load", path},
                true, false),
        program("fscanf(\"%d \") reference: level-process load-fscanf, whole process",
                {process, "load-fscanf", path}, true, false),
        program("wc -w, whole process", {"wc", "-w", path}, false, false),
    };
    for (const auto& c : compared)
        loads.push_back(program("ours, " + c.first + ": " + c.second + " load, whole process",
                                {c.second, "load", path}, true, false));
    std::vector<Program> saves = {
        program("ours: saveLevel, timed inside level-process save after its load and the idle",
                {process, "save", path, oursOut, "IDLE"}, true, true),
        program("fprintf(\"%d \") reference: level-process save-fprintf, timed the same way",
                {process, "save-fprintf", path, referenceOut, "IDLE"}, true, true),
        program("ours, in place: saveLevel of a file with two names (its journal, then the copy)",
                {process, "save-in-place", path, inPlaceOut, "IDLE"}, true, true),
    };

    // One run of each first: the file is in the page cache for every reader,
    // and every timed save replaces a file that exists.
    int width = 0, height = 0;
    bool ok = true;
    Run run;
    for (Program* p : {&loads[0], &loads[1], &loads[2], &saves[0], &saves[1], &saves[2]})
        ok = ok && runOnce(p, 0, &run, &width, &height);
    // A warm run follows each cold one at once, so that both see the machine
    // as it was: others' work on a shared machine comes and goes.
    for (int round = 0; ok && round < runs; round++) {
        for (std::vector<Program>* group : {&loads, &saves})
            for (Program& p : *group) {
                const bool idleInChild = p.timedInside;
                settleDisk(path);
                if (!idleInChild) idle(idleSeconds);
                ok = ok && runOnce(&p, idleInChild ? idleSeconds : 0, &run, &width, &height);
                if (ok) p.cold.push_back(run);
                settleDisk(path);
                ok = ok && runOnce(&p, 0, &run, &width, &height);
                if (ok) p.warm.push_back(run);
            }
        std::fprintf(stderr, "cold-bench: round %d of %d done\n", round + 1, runs);
    }
    const bool same =
        ok && sameFileBytes(oursOut, referenceOut) && sameFileBytes(inPlaceOut, referenceOut);
    unlink(oursOut.c_str());
    unlink(referenceOut.c_str());
    unlink(inPlaceOut.c_str());
    unlink((inPlaceOut + ".second-link").c_str());
    if (!ok) return 1;

    struct stat st;
    const double megabytes =
        stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
    char level[96];
    std::snprintf(level, sizeof level, "%dx%d (%.1f MB)", width, height, megabytes);
    std::printf("Level %s; cold: median (best .. worst) of %d runs, each after %g s idle; "
                "warm: best of %d, each right after a cold run of the same.\n\n",
                level, runs, idleSeconds, runs);
    std::printf("| measure | program | warm | cold | ratio, cold median (warm) | target | met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    printProgram("load", loads[0], nullptr, 0, "");
    printProgram("load", loads[1], &loads[0], 15, ">= 15x");
    printProgram("load", loads[2], &loads[0], 2.5, ">= 2.5x");
    for (size_t c = 3; c < loads.size(); c++)
        printProgram("load", loads[c], &loads[0], 0, "");
    printProgram("save", saves[0], nullptr, 0, "");
    printProgram("save", saves[1], &saves[0], 12, ">= 12x");
    printProgram("save", saves[2], &saves[0], 0, "");
    const double inPlaceRatio = coldMedian(saves[2]) / coldMedian(saves[0]);
    printRow({"save: in place against atomic", "cold medians of the two rows above",
              formatRatio(inPlaceRatio), "", "", "<= 1.1x", inPlaceRatio <= 1.1 ? "yes" : "NO"});

    std::vector<Run> share = saves[0].cold;
    for (Run& r : share)
        r.seconds = (r.fsync + r.rename) / r.seconds;
    const std::vector<double> shares = sorted(share, &Run::seconds);
    char text[160];
    std::snprintf(text, sizeof text, "%.0f%% (%.0f%% .. %.0f%%)", 100 * median(shares),
                  100 * shares.front(), 100 * shares.back());
    printRow({"save: its fsync and rename", "ours, the cold runs above",
              "fsync " + formatSeconds(median(sorted(saves[0].cold, &Run::fsync))) + ", rename " +
                  formatSeconds(median(sorted(saves[0].cold, &Run::rename))),
              "share of the save " + std::string(text), "", "", ""});
    printRow({"save: outputs", "ours and the reference", same ? "byte-identical" : "DIFFER", "", "",
              "", ""});

    const std::vector<double> peaks = sorted(loads[0].cold, &Run::peak);
    const double layers = 8.0 * width * height;
    const bool memoryMet = peaks.back() <= layers + 16.0 * 1024 * 1024;
    printRow({"memory: peak RSS", "ours, the largest of the cold loads", formatMiB(peaks.back()),
              "8 x w x h = " + formatMiB(layers), "+" + formatMiB(peaks.back() - layers),
              "<= 8wh + 16 MiB", memoryMet ? "yes" : "NO"});
    return same ? 0 : 1;
}
