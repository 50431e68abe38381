// bench_process.h - child processes, their memory and the disk, for the
// benchmark programs.
//
// runChild(args, output) starts args[0] (looked up in PATH) with args, waits for
// it and returns its exit status, or -1 when it could not be started or did not
// exit normally. Its stdout goes to *output, or to /dev/null when output is null.
// peakResidentBytes() is this process's peak resident size so far (VmHWM), or
// -1. A child's rusage is no good for this: a child started while its parent
// holds big levels may be charged the parent's peak.
// settleDisk(path) writes out the dirty data of the file system holding path, so
// that it does not compete with what is timed next.
// sameFileBytes(a, b) is true when both files could be read and hold the same
// bytes.
#pragma once

#include <string>
#include <vector>

int runChild(const std::vector<std::string>& args, std::string* output);
long long peakResidentBytes();
void settleDisk(const std::string& path);
bool sameFileBytes(const std::string& a, const std::string& b);
