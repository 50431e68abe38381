/*
 * Forks a child that runs a real replaceFile and dies by SIGKILL at its first copy_file_range,
 * which leaves the journal behind. The linker's --wrap option sends calls of that function to the
 * wrapper here, where a flag set only in the child decides between the kill and the real call.
 */
#include "tests/support/planted_journal.h"

#include "durable/private_place.h"
#include "durable/replace_file.h"
#include "tests/support/saved_environment.h"
#include "tests/support/test_files.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// The child of plantJournal sets killAtCopy: the copy of its journal into the
// file (the one copy_file_range a save makes) kills it before a byte is copied.
namespace {
bool killAtCopy = false;
} // namespace

extern "C" ssize_t __real_copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t n,
                                          unsigned flags);
extern "C" ssize_t __wrap_copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t n,
                                          unsigned flags) {
    if (killAtCopy) raise(SIGKILL);
    return __real_copy_file_range(in, inAt, out, outAt, n, flags);
}

namespace {

int writeText(int fd, const char*, void* context, std::string* reason) {
    const std::string& text = *static_cast<const std::string*>(context);
    if (writeWhole(fd, text.data(), text.size()) == 0) return 0;
    *reason = "cannot write the journal";
    return 1;
}

} // namespace

void plantJournal(const std::string& stateHome, const std::string& path, const std::string& text) {
    SavedEnvironment environment;
    setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    // Opened after XDG_STATE_HOME is set, so that it lies under stateHome; the child inherits it
    // through fork.
    PrivatePlace place;
    ASSERT_EQ(openPrivatePlace(&place), 0) << place.tried;
    const std::string link = path + "-link";
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Set after fork, so the parent's copy of the flag stays false.
        killAtCopy = true;
        std::string contents = text;
        const FileWriter writer = {writeText, &contents, nullptr, &place};
        replaceFile(path.c_str(), writer, nullptr, nullptr);
        // _exit skips the atexit handlers and the stdio buffers inherited from the test; status 0
        // then makes the parent's signal check fail.
        _exit(0); // not killed: no journal was copied
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    unlink(link.c_str());
    closePrivatePlace(&place);
}
