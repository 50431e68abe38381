/*
 * Creates oversized files cheaply, reads back a bounded part of a file and samples a process's
 * memory figures, using POSIX calls and Linux's /proc.
 */
#include "tests/support/large_files.h"

#include "tests/support/test_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool makeSparseFile(const std::string& path, const std::string& head, long long size) {
    if (!writeFile(path, head) || truncate(path.c_str(), size) != 0) return false;
    struct stat st;
    // st_blocks counts 512-byte units, so the 16 MiB limit is 32768 of them.
    return stat(path.c_str(), &st) == 0 && st.st_blocks * 512LL < (16 << 20);
}

std::string headOf(const std::string& path, size_t n) {
    std::string head(n, '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file shorter than n yields fewer bytes, and the string is cut to match.
    const ssize_t got = fd < 0 ? -1 : pread(fd, &head[0], n, 0);
    if (fd >= 0) close(fd);
    head.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return head;
}

bool appendRun(int fd, char c, long long count) {
    const std::string block(1 << 20, c);
    while (count > 0) {
        const size_t want = static_cast<size_t>(std::min<long long>(count, block.size()));
        // write may take less than it is offered, so count drops by what it reports.
        const ssize_t n = write(fd, block.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        count -= n;
    }
    return true;
}

long long statusKib(pid_t pid, const char* field) {
    const std::string path =
        pid == 0 ? "/proc/self/status" : "/proc/" + std::to_string(pid) + "/status";
    FILE* status = std::fopen(path.c_str(), "re");
    if (!status) return -1;
    const size_t length = std::strlen(field);
    char line[256];
    long long kib = -1;
    // The colon must follow the name at once, so VmS does not match VmSize; kib stays -1 if no
    // line matches.
    while (kib < 0 && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            std::sscanf(line + length + 1, "%lld", &kib);
    std::fclose(status);
    return kib;
}
