// kill_in_save.cpp - a library the kill test preloads into the editor
// (LD_PRELOAD) to end it with SIGKILL at a chosen point of a save.
//
// A save writes a temporary file whose name holds ".saving-" beside the level,
// then renames it over the level. With KILL_AFTER_SAVED_BYTES=N in the
// environment, the write that would take that file past N bytes writes only up
// to N, and the process kills itself; with KILL_AFTER_SAVING_RENAME=1 it kills
// itself as soon as that file has been renamed. With KILL_AFTER_COPIED_BYTES=N
// the same comes after N bytes of copy_file_range, which only the copy of a
// save's journal into a file written in place makes. Without these every call
// is passed on unchanged. The kill comes at a byte count, not after a time, so a
// loaded machine cannot move it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

long long savedBytes = 0;  // written to saving files so far
long long copiedBytes = 0; // copied by copy_file_range so far

long long killAfterBytes() {
    const char* value = std::getenv("KILL_AFTER_SAVED_BYTES");
    return value ? std::atoll(value) : -1;
}

bool isSavingFile(int fd) {
    char link[64], name[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, name, sizeof name - 1);
    if (n <= 0) return false;
    name[n] = '\0';
    return std::strstr(name, ".saving-") != nullptr;
}

// Passes `count` bytes to `write` (the real call, taking a byte count), cut
// short where the limit falls, and kills the process once the limit is reached.
template <typename Write> ssize_t countedWrite(int fd, size_t count, Write write) {
    const long long limit = killAfterBytes();
    if (limit < 0 || !isSavingFile(fd)) return write(count);
    const long long room = limit - savedBytes;
    const size_t part = room < (long long)count ? size_t(room > 0 ? room : 0) : count;
    const ssize_t n = part > 0 ? write(part) : 0;
    if (n > 0) savedBytes += n;
    if (savedBytes >= limit) raise(SIGKILL);
    return n;
}

// After a rename that gave `result`: the kill when a saving file was renamed.
void killAfterRename(int result, const char* from) {
    if (result == 0 && std::getenv("KILL_AFTER_SAVING_RENAME") && std::strstr(from, ".saving-"))
        raise(SIGKILL);
}

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t count,
                                   unsigned flags) {
    static auto real =
        next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
    const char* value = std::getenv("KILL_AFTER_COPIED_BYTES");
    if (!value) return real(in, inAt, out, outAt, count, flags);
    const long long room = std::atoll(value) - copiedBytes;
    const size_t part = room < (long long)count ? size_t(room > 0 ? room : 0) : count;
    const ssize_t n = part > 0 ? real(in, inAt, out, outAt, part, flags) : 0;
    if (n > 0) copiedBytes += n;
    if (copiedBytes >= std::atoll(value)) raise(SIGKILL);
    return n;
}

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return countedWrite(fd, count, [&](size_t n) { return real(fd, buf, n); });
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return countedWrite(fd, count, [&](size_t n) { return real(fd, buf, n, offset); });
}

extern "C" int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    killAfterRename(result, from);
    return result;
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = real(fromDir, from, toDir, to);
    killAfterRename(result, from);
    return result;
}
