// The temporaries of a save: their names, their locks, and removing those of
// saves that were killed.
#include "durable/internal/save_temporaries.h"

#include "durable/file_identity.h"
#include "durable/temporary_name.h"
#include "durable/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t UNIQUE_LENGTH = TEMPORARY_UNIQUE_LENGTH;
constexpr char UNIQUE_CHARACTERS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isTemporaryOf(const char* entry, const std::string& prefix) {
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
    const char* unique = entry + prefix.size();
    if (std::strlen(unique) != UNIQUE_LENGTH) return false;
    return std::strspn(unique, UNIQUE_CHARACTERS) == UNIQUE_LENGTH;
}

} // namespace

// Makes, locks and returns a new temporary in dir, its name in *name. The lock
// is taken without waiting and the name checked to still be this file after it:
// a cleaner that got in between has removed it, and another name is tried.
int createTemporary(int dir, const std::string& prefix, std::string* name) {
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[UNIQUE_LENGTH];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            const unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761u +
                                      static_cast<unsigned long>(attempt) * 40503u;
            for (size_t i = 0; i < UNIQUE_LENGTH; i++)
                random[i] = static_cast<unsigned char>(mix >> (i * 5));
        }
        *name = prefix;
        for (unsigned char r : random)
            *name += UNIQUE_CHARACTERS[r % (sizeof UNIQUE_CHARACTERS - 1)];
        UniqueFd fd(
            openat(dir, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // On a file system without locks (ENOLCK, EOPNOTSUPP) no cleaner can
        // lock the file either, so it is used unlocked rather than left behind.
        struct stat mine, named;
        if ((flock(fd.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
            fstat(fd.get(), &mine) == 0 &&
            fstatat(dir, name->c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, named))
            return fd.release();
    }
    errno = EEXIST;
    return -1;
}

// Removes this user's unlocked temporaries of the name pattern prefix: those of
// saves that were killed. One still being written is locked by its writer.
void removeLeftovers(int dir, const std::string& prefix) {
    const int listFd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* list = fdopendir(listFd);
    if (!list) {
        close(listFd);
        return;
    }
    while (const dirent* entry = readdir(list)) {
        if (!isTemporaryOf(entry->d_name, prefix)) continue;
        UniqueFd fd(openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0)
            fd.reset(openat(dir, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) continue;
        struct stat st, named;
        if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, named))
            unlinkat(dir, entry->d_name, 0);
    }
    closedir(list);
}
