// bench_report.h - timing and the table rows shared by the benchmark programs.
//
// bestSeconds(run, minRuns, minSeconds, maxRuns) calls run() at least minRuns
// times and then again until minSeconds have passed in total or maxRuns calls
// were made, and returns the fastest call in seconds: on a shared machine the
// fastest run is the one least disturbed by others.
// printRow() prints one row of the markdown table that scripts/bench shows (the
// script prints its head: measure, level, ours, compared with, ratio, target,
// met).
#pragma once

#include <functional>
#include <string>

double monotonicSeconds();
double bestSeconds(const std::function<void()>& run, int minRuns, double minSeconds, int maxRuns);

struct BenchRow {
    std::string measure; // "load", "save", ...
    std::string level;   // "4000x4000 (88.1 MB)"
    std::string ours;    // the project's figure
    std::string other;   // what it is compared with, and its figure
    std::string ratio;   // "23.4x"
    std::string target;  // ">= 20x", or "" for a figure shown for scale
    std::string met;     // "yes", "NO", or ""
};
void printRow(const BenchRow& row);

std::string formatSeconds(double seconds); // "0.182 s", "41.3 ms", "12.0 us"
std::string formatRatio(double ratio);     // "23.4x"
std::string formatMiB(double bytes);       // "123.4 MiB"
