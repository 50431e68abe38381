#include "tools/common/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

void holdStandardStreams() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open gives the lowest free number, which is fd: the ones below are open.
        const int held = open("/dev/null", O_RDONLY | O_NOCTTY);
        if (held >= 0 && held != fd) close(held);
    }
}

int endStandardOutput(const char* tool, int status, int lostStatus) {
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool pending = __fpending(stdout) != 0;
    errno = 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    const int closeErrno = errno;
    // A closed standard output that was never written to has lost nothing.
    if (!failedBefore && !(closeFailed && (pending || closeErrno != EBADF))) return status;
    std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", tool, closeErrno ? ": " : "",
                 closeErrno ? std::strerror(closeErrno) : "");
    return status > lostStatus ? status : lostStatus;
}
