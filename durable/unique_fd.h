// unique_fd.h - a file descriptor that closes itself.
//
// UniqueFd owns one descriptor (or none: -1) and closes it when it goes out of
// scope, so that every way out of a function lets go of what it opened. It
// moves and never copies. For the durable writes (durable/) and whoever opens
// a file for a while.
//
// get()      the descriptor, still owned.
// release()  the descriptor, no longer owned (the caller closes it).
// reset(fd)  closes the one owned, if any, and owns fd.
// close()    closes it now and returns close's result (0, or -1 with errno
//            set; 0 when none is owned): for a file whose last write close may
//            still report, where that error is a failure. The destructor's
//            close ignores it.
#pragma once

#include <unistd.h>

struct UniqueFd {
    int fd = -1;

    UniqueFd() = default;
    explicit UniqueFd(int owned) : fd(owned) {}
    UniqueFd(UniqueFd&& other) noexcept : fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd; }
    int release() {
        const int owned = fd;
        fd = -1;
        return owned;
    }
    void reset(int owned = -1) {
        if (fd >= 0) ::close(fd);
        fd = owned;
    }
    int close() {
        const int owned = release();
        return owned >= 0 ? ::close(owned) : 0;
    }
};
