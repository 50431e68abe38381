// Timing by the monotonic clock, and the rows of the one table.
#include "bench/bench_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

// Times calls and turns the figures into table cells. Callers format numbers first and pass
// printRow finished strings, so a cell can hold any text. The clock's zero is arbitrary: only
// differences between two readings mean anything.
double monotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double bestSeconds(const std::function<void()>& run, int minRuns, double minSeconds, int maxRuns) {
    double best = 1e300, total = 0;
    // maxRuns wins over both minimums. With minRuns 5 and minSeconds 1, calls of 0.125 s stop
    // after 8 and calls of 0.5 s after 5.
    for (int i = 0; i < maxRuns && (i < minRuns || total < minSeconds); i++) {
        const double start = monotonicSeconds();
        run();
        const double took = monotonicSeconds() - start;
        best = std::min(best, took);
        total += took;
    }
    return best;
}

void printRow(const BenchRow& row) {
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.measure.c_str(), row.level.c_str(),
                row.ours.c_str(), row.other.c_str(), row.ratio.c_str(), row.target.c_str(),
                row.met.c_str());
    // Shows the row at once even when stdout is a pipe and would be buffered.
    std::fflush(stdout);
}

std::string formatSeconds(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

std::string formatRatio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text,
                  ratio >= 100  ? "%.0fx"
                  : ratio >= 10 ? "%.1fx"
                                : "%.2fx",
                  ratio);
    return text;
}

std::string formatMiB(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    return text;
}
