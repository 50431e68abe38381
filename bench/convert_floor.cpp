// convert-floor IN BYTES OUT - the floor level-convert is measured against: the
// least any converter must do as a whole process. Reads IN to its end, then
// writes BYTES bytes (the size of the real output) to a temporary beside OUT,
// fsyncs it, renames it over OUT and fsyncs the directory, as level-convert's
// output is put in place, and the way it is: whole 1 MiB writes, the disk
// started on every 8 MiB written, and the old OUT held open until the new one
// is in place, so that the release of its blocks is not waited for in the
// rename (on a disk that discards freed blocks that wait is most of a
// floor that renames over a big file).
// Exit status 0, or 1 with a reason.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

static int fail(const char* what) {
    std::fprintf(stderr, "convert-floor: %s: %s\n", what, std::strerror(errno));
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: convert-floor IN BYTES OUT\n");
        return 2;
    }
    std::vector<char> buffer(1 << 20, '0');
    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(argv[1]);
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(argv[1]);
        if (n == 0) break;
    }
    close(in);
    const std::string temporary = std::string(argv[3]) + ".floor";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return fail(temporary.c_str());
    const int old = open(argv[3], O_RDONLY | O_CLOEXEC);
    const long long total = std::atoll(argv[2]);
    constexpr long long WRITE_BACK_STEP = 8 << 20;
    long long written = 0, writingBack = 0;
    while (written < total) {
        const size_t step =
            size_t(total - written) < buffer.size() ? size_t(total - written) : buffer.size();
        const ssize_t n = write(out, buffer.data(), step);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(temporary.c_str());
        written += n;
        if (written - writingBack >= WRITE_BACK_STEP) {
            sync_file_range(out, writingBack, written - writingBack, SYNC_FILE_RANGE_WRITE);
            writingBack = written;
        }
    }
    if (fsync(out) != 0 || close(out) != 0) return fail(temporary.c_str());
    if (rename(temporary.c_str(), argv[3]) != 0) return fail(argv[3]);
    // The rename reaches the disk with the directory, as level-convert's does.
    std::string dir = argv[3];
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash + 1);
    const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0 || fsync(d) != 0) return fail(dir.c_str());
    close(d);
    if (old >= 0) close(old);
    return 0;
}
