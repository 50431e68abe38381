// large_files.h - files larger than the bytes they hold, or too large to read
// whole, and the memory a process took to read them, for the tests of loads
// whose size lies.
//
// Contract: nothing here throws; failures are false, "" or -1.
// - makeSparseFile writes head, then extends the file to size bytes with a
//   hole. False when that fails or the file system allocated the hole anyway
//   (16 MiB or more allocated), so a test can skip instead of writing gigabytes.
// - headOf gives at most the first n bytes of a file.
// - appendRun writes count copies of one byte at the file descriptor's offset.
// - statusKib reads a "kB" field of /proc/PID/status ("VmHWM", the peak
//   resident size; "VmSize", the address space mapped); pid 0 is this process.
//   A process that has ended has none of these: read them while it runs.
#pragma once

#include <string>
#include <sys/types.h>

[[nodiscard]] bool makeSparseFile(const std::string& path, const std::string& head, long long size);
std::string headOf(const std::string& path, size_t n);
[[nodiscard]] bool appendRun(int fd, char c, long long count);
long long statusKib(pid_t pid, const char* field);
