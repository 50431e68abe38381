// tool_run.h - runs one of the built command-line tools as a real process and
// collects what it printed, for the tools' tests.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status; // exit status, or -1 when the process did not exit normally
    std::string out, err;
    // The child's peak resident size in KiB (its rusage). It counts the pages it
    // shared with this test process between fork and exec, so it is an upper
    // bound on what the tool itself took.
    long peakKib;
};

// A tool still running after this long is ended by SIGALRM (status -1).
constexpr unsigned TOOL_TIME_LIMIT_S = 120;

// Runs program with args in directory (the current one when empty).
ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& directory = "");
