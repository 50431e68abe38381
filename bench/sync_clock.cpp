// fsync, rename and renameat forwarded to the next definition (the C library's) by dlsym,
// timed by the monotonic clock.
#include "bench/sync_clock.h"

#include "bench/bench_report.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

static double fsyncSeconds = 0;
static double renameSeconds = 0;

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    const double start = monotonicSeconds();
    const int result = real(fd);
    fsyncSeconds += monotonicSeconds() - start;
    return result;
}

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

double fsyncSecondsSoFar() {
    return fsyncSeconds;
}
double renameSecondsSoFar() {
    return renameSeconds;
}
