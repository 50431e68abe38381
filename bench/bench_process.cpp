// Child processes by posix_spawn, peak memory from /proc, the disk settled by
// syncfs.
#include "bench/bench_process.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with this process's environment, drains its output to the end and then reaps
// it; the other functions are independent helpers for memory, disk and file comparison. Failures
// come back as -1 or false, except from settleDisk, which reports nothing.
extern char** environ;

int runChild(const std::vector<std::string>& args, std::string* output) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The pointers borrow from args, which outlives the spawn; the null ends the list.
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
        // The parent must drop its write end first, or read would not see the end of the output
        // after the child exits.
        close(pipeFds[1]);
        char chunk[4096];
        ssize_t n;
        // Draining comes before waitpid because a child that fills the pipe blocks in write and
        // could not exit.
        while (err == 0 && (n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
            output->append(chunk, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    if (err != 0) return -1;
    int status;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long long peakResidentBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    long long kib = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) break;
    if (status) std::fclose(status);
    return kib < 0 ? -1 : kib * 1024;
}

void settleDisk(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "data/a.txt" gives "data/", "/a.txt" gives "/" and a bare name gives ".".
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Any descriptor on the file system will do, so path itself need not exist yet.
        syncfs(fd);
        close(fd);
    }
}

bool sameFileBytes(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    static char bufA[1 << 16], bufB[1 << 16];
    while (same) {
        const size_t na = std::fread(bufA, 1, sizeof bufA, fa);
        const size_t nb = std::fread(bufB, 1, sizeof bufB, fb);
        // Lengths are compared first, so memcmp sees equal counts; two empty files count as the
        // same.
        same = na == nb && std::memcmp(bufA, bufB, na) == 0;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}
