// Scratch directories, whole files and an unprivileged child, with the C
// library and POSIX calls only, so that the fuzzer and benchmarks can use them
// without the test framework.
#include "tests/support/test_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so this string becomes
    // the real path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/level-editor-test.XXXXXX";
    // mkdtemp creates the directory with mode 0700; the chmod opens it to other users whatever the
    // umask.
    if (!mkdtemp(&pattern[0]) || chmod(pattern.c_str(), 0755) != 0) {
        std::fprintf(stderr, "test_files: cannot make the scratch directory %s: %s\n",
                     pattern.c_str(), std::strerror(errno));
        std::abort();
    }
    path = pattern;
}

ScratchDir::~ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code error;
    // The walk below visits only what is inside the directory, so the top needs its own chmod
    // first, or it could not be listed.
    chmod(path.c_str(), 0755);
    // Each directory is opened only after it was made writable and searchable.
    // A link is never followed: what it points to is not ours to change.
    for (auto it = fs::recursive_directory_iterator(path, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The iterator yields a directory before it descends into it on the next increment, so the
        // new mode is in place in time. is_directory follows links, hence the second test.
        if (it->is_directory(error) && !it->is_symlink(error)) chmod(it->path().c_str(), 0755);
    }
    // This call sets error afresh, so a problem met during the walk is reported only if the
    // removal fails as well.
    fs::remove_all(path, error);
    if (error)
        std::fprintf(stderr, "test_files: cannot remove %s: %s\n", path.c_str(),
                     error.message().c_str());
}

static bool readWhole(const std::string& path, std::string* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::string all;
    struct stat st;
    // The size is only a hint to save reallocations. The loop reads to the end of the file, so one
    // that reports size 0 or grows meanwhile is still read whole.
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        all.reserve(static_cast<size_t>(st.st_size));
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        all.append(chunk, n);
    const bool ok = !std::ferror(file); // a directory opens, but its read fails
    std::fclose(file);
    // The caller's string changes only on success, so readFile gives "" rather than a partial
    // content after a read error.
    if (ok) bytes->swap(all);
    return ok;
}

std::string readFile(const std::string& path) {
    std::string bytes;
    readWhole(path, &bytes);
    return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write. It
    // also flushes the buffer, so a full disk may show only here.
    return std::fclose(file) == 0 && written;
}

bool copyFile(const std::string& from, const std::string& to) {
    std::string bytes;
    // The source is read completely before the target is opened, so an unreadable source does not
    // truncate an existing target.
    return readWhole(from, &bytes) && writeFile(to, bytes);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int countEntries(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) count++;
    }
    closedir(dir);
    return count;
}

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    std::error_code error;
    // When the directory cannot be opened, the error overload gives an end iterator and the set
    // stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        names.insert(entry.path().filename().string());
    return names;
}

std::string contentsOf(const std::string& path) {
    if (!fileExists(path)) return "<no file " + path + ">";
    return readFile(path);
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; i++)
        out += piece;
    return out;
}

size_t firstUnprintable(const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Tabs, carriage returns and DEL count as unprintable too.
        if (c != '\n' && (c < 0x20 || c >= 0x7f)) return i;
    }
    return std::string::npos;
}

MountedDirectory::MountedDirectory(const std::string& where, const char* options) : path(where) {
    // The mount is tried only on a directory made just now: a path that already exists makes mkdir
    // fail and leaves isMounted false.
    isMounted =
        mkdir(path.c_str(), 0755) == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
}

MountedDirectory::~MountedDirectory() {
    // A lazy unmount detaches the tree even while files in it are open. The empty mount point
    // itself stays behind for its owner to remove.
    if (isMounted) umount2(path.c_str(), MNT_DETACH);
}

// The child's status, or -1; body runs as uid/gid with one extra group, or none.
static int runChild(bool drop, int uid, int gid, int group, int (*body)(void* context),
                    void* context) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (drop) {
            const gid_t groups[1] = {static_cast<gid_t>(group)};
            // The order matters: once the user id is given up, the process may no longer change
            // its groups. Setting the real, effective and saved ids together leaves no root id to
            // return to.
            if (setgroups(group >= 0 ? 1 : 0, groups) != 0 || setresgid(gid, gid, gid) != 0 ||
                setresuid(uid, uid, uid) != 0)
                _exit(125);
        }
        // _exit skips the exit handlers and stdio buffers inherited from the parent, so output
        // pending there is not written twice.
        _exit(body(context));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    // Only the low 8 bits of what body returned arrive here: -1 is seen as 255 and 256 as 0.
    return WEXITSTATUS(status);
}

int runUnprivileged(int (*body)(void* context), void* context) {
    return runChild(geteuid() == 0, 65534, 65534, -1, body, context);
}

int runAs(int uid, int gid, int group, int (*body)(void* context), void* context) {
    return runChild(true, uid, gid, group, body, context);
}

std::string programForOthers(const std::string& program, const std::string& directory) {
    // The question is put in the child because root's own answer would not hold for user 65534.
    // access checks the real ids, which the child has changed as well. Any result but 0, including
    // a failed fork or drop, leads to the copy.
    const int mayRun = runUnprivileged(
        [](void* path) { return access(static_cast<const char*>(path), X_OK) == 0 ? 0 : 1; },
        const_cast<char*>(program.c_str()));
    if (mayRun == 0) return program;
    const std::string copy = directory + "/" + std::filesystem::path(program).filename().string();
    // copyFile carries over the bytes but not the mode, so the execute bits have to be set here.
    if (!copyFile(program, copy) || chmod(copy.c_str(), 0755) != 0) return "";
    return copy;
}
