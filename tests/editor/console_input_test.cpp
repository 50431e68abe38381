// Bad answers at the console for a new level: letters, signs, negative and huge
// numbers, sizes too large to hold, and the end of input. Each gets the
// documented answer (no number gives 0; a negative or too large number, or a
// size whose layers cannot be allocated, is refused with one line and asked
// again) and never a hang or a crash: through createNewLevel on real pipes, and
// through the editor itself with its standard input piped and no display, where
// it ends with the allegro_init message and status 1 after the questions.
#include "level/new_level.h"
#include "tests/support/sanitizer.h"
#include "tests/support/window_harness.h"

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string WIDTH = "Enter level width: ";
const std::string HEIGHT = "Enter level Height: ";
const std::string NEGATIVE = "A size cannot be negative; please enter 0 or more.\n";
const std::string TOO_LARGE_NUMBER = "That number is too large; please enter a smaller one.\n";
const std::string NO_ALLEGRO = "Failed to initialize Allegro. Shutting down...";

std::string tooLargeLevel(int width, int height) {
    return "A level of " + std::to_string(width) + " x " + std::to_string(height) +
           " cells is too large; please enter a smaller size.\n";
}

struct ConsoleCase {
    const char* name;
    std::string input; // all of standard input; it ends after this
    int width, height;
    std::string output; // everything written, prompts and refusals
    bool throughEditor; // also given to the editor binary
};

const ConsoleCase consoleCases[] = {
    {"letters give 0 and stay for the height", "abc\n", 0, 0, WIDTH + HEIGHT, true},
    {"the end of input at once", "", 0, 0, WIDTH + HEIGHT, true},
    {"the end of input after the width", "12\n", 12, 0, WIDTH + HEIGHT, false},
    {"a number then a word", "5 x\n", 5, 0, WIDTH + HEIGHT, false},
    {"a sign with no digits", "-\n", 0, 0, WIDTH + HEIGHT, false},
    {"plus signs, blanks, tabs and CRLF", " \t+3\r\n\t +4 ", 3, 4, WIDTH + HEIGHT, false},
    {"minus zero is zero", "-0 -0", 0, 0, WIDTH + HEIGHT, false},
    {"a negative width is asked again", "-5\n3\n4\n", 3, 4, WIDTH + NEGATIVE + WIDTH + HEIGHT,
     true},
    {"a negative height is asked again", "3\n-1\n-2147483648\n9\n", 3, 9,
     WIDTH + HEIGHT + NEGATIVE + HEIGHT + NEGATIVE + HEIGHT, false},
    {"a negative number and then the end", "-5", 0, 0, WIDTH + NEGATIVE + WIDTH + HEIGHT, false},
    {"one past the 32-bit range", "2147483648\n5\n5\n", 5, 5,
     WIDTH + TOO_LARGE_NUMBER + WIDTH + HEIGHT, false},
    {"twenty digits", "99999999999999999999\n7\n2\n", 7, 2,
     WIDTH + TOO_LARGE_NUMBER + WIDTH + HEIGHT, true},
    {"far below the 32-bit range", "-99999999999999999999 1 1", 1, 1,
     WIDTH + TOO_LARGE_NUMBER + WIDTH + HEIGHT, false},
    {"ten thousand digits", std::string(10000, '9') + "\n", 0, 0,
     WIDTH + TOO_LARGE_NUMBER + WIDTH + HEIGHT, true},
    {"a size whose cells pass 32 bits is asked again", "100000 100000 3 9", 3, 9,
     WIDTH + HEIGHT + tooLargeLevel(100000, 100000) + WIDTH + HEIGHT, false},
    {"the largest numbers, then the end", "2147483647 2147483647", 0, 0,
     WIDTH + HEIGHT + tooLargeLevel(INT_MAX, INT_MAX) + WIDTH + HEIGHT, true},
};

// A pipe whose write end has been filled with text and closed, read as a stream.
FILE* pipeWith(const std::string& text) {
    int ends[2];
    if (pipe(ends) != 0) return nullptr;
    // Larger than any answer here, so the whole input fits before anyone reads.
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(ends[1], text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(ends[1]);
    return done == text.size() ? fdopen(ends[0], "r") : nullptr;
}

std::string streamText(FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    return text;
}

TEST(ConsoleInput, CreateNewLevelOnPipes) {
    for (const ConsoleCase& c : consoleCases) {
        SCOPED_TRACE(c.name);
        FILE* in = pipeWith(c.input);
        ASSERT_NE(in, nullptr);
        FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        Level level = {};
        EXPECT_EQ(createNewLevel(&level, in, out), 0);
        EXPECT_EQ(level.width, c.width);
        EXPECT_EQ(level.height, c.height);
        EXPECT_EQ(level.foreground.size(), size_t(c.width) * size_t(c.height));
        EXPECT_EQ(level.levelPath, "noname.txt");
        EXPECT_EQ(streamText(out), c.output);
        std::fclose(in);
        std::fclose(out);
    }
}

// A size that fits in 32 bits but not in memory: the layers cannot be
// allocated, so it is refused and asked again. The memory is limited to 1 GiB
// in a child process, where 40000 x 40000 cells would take 12.8 GB.
TEST(ConsoleInput, ASizeThatCannotBeAllocatedIsAskedAgain) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit = {1ull << 30, 1ull << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        FILE* in = pipeWith("40000 40000\n6 8\n");
        Level level = {};
        if (!in || createNewLevel(&level, in, out) != 0) _exit(3);
        std::fflush(out);
        _exit(level.width == 6 && level.height == 8 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(streamText(out), WIDTH + HEIGHT + tooLargeLevel(40000, 40000) + WIDTH + HEIGHT);
    std::fclose(out);
}

// The editor with no display: it asks, builds the level, fails to start Allegro
// and ends with status 1, saving nothing.
EditorLaunch withoutDisplay(const ScratchDir& dir, const std::string& input) {
    EditorLaunch launch;
    launch.workDir = dir.path;
    launch.stdinText = input;
    launch.unsetEnv = {"DISPLAY"};
    return launch;
}

TEST(ConsoleInput, TheEditorAnswersBadInputAndEndsWithoutADisplay) {
    for (const ConsoleCase& cc : consoleCases) {
        if (!cc.throughEditor) continue;
        const ConsoleCase* c = &cc;
        SCOPED_TRACE(c->name);
        ScratchDir dir;
        EditorProcess editor;
        ASSERT_TRUE(startEditor(&editor, withoutDisplay(dir, c->input)));
        ASSERT_TRUE(waitForExit(&editor, 10000)) << "no end: " << describe(editor);
        EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
        EXPECT_EQ(editor.out, c->output + NO_ALLEGRO) << describe(editor);
        EXPECT_FALSE(fileExists(dir.file("noname.txt"))) << "nothing is saved";
    }
}

// Standard input left open: the editor waits at the question, as it should,
// and the end of input, when it comes, ends the wait at once.
TEST(ConsoleInput, TheEndOfInputEndsTheWaitAtTheQuestion) {
    ScratchDir dir;
    EditorLaunch launch = withoutDisplay(dir, "");
    launch.keepStdinOpen = true;
    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, launch));
    ASSERT_TRUE(waitForStdout(&editor, WIDTH, 5000)) << describe(editor);
    ASSERT_TRUE(writeStdin(&editor, "-3\n"));
    ASSERT_TRUE(waitForStdout(&editor, WIDTH + NEGATIVE + WIDTH, 5000)) << describe(editor);
    sleepMs(300);
    EXPECT_TRUE(stillRunning(&editor)) << "it waits for an answer";
    closeStdin(&editor);
    ASSERT_TRUE(waitForExit(&editor, 5000)) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
    EXPECT_EQ(editor.out, WIDTH + NEGATIVE + WIDTH + HEIGHT + NO_ALLEGRO);
}

} // namespace
