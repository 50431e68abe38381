// window_harness.h - drives the real editor in a real X window, for tests.
//
// A window test starts the level-editor binary (LEVEL_EDITOR_PATH, set by the
// build) as a child process in a scratch working directory, finds its window
// with xdotool, presses keys and mouse buttons the way a person does (every
// hold lasts at least 100 ms, since Allegro polls input in ~10 ms batches and
// misses shorter presses), takes screenshots, and waits for the process to end.
//
// Contract:
// - Everything that waits has a timeout; nothing here can hang a test. Functions
//   return true on success and false on failure or timeout, so tests wrap them
//   in ASSERT_TRUE.
// - Tests need an X server in DISPLAY (scripts/test starts Xvfb with -noreset).
//   Call SKIP_WITHOUT_DISPLAY() first: without a display the test is skipped.
// - The X server is shared: window tests must not run in parallel with each
//   other (the CMake helper add_window_tests gives them one RESOURCE_LOCK).
// - An EditorProcess that goes out of scope kills the editor (and anything it
//   started, such as xmessage) if it still runs, and releases every key and
//   button the harness holds down, so a failing test leaves nothing behind for
//   the next one.
#pragma once

#include "tests/support/rgb.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#define SKIP_WITHOUT_DISPLAY()                                                                     \
    do {                                                                                           \
        if (!haveDisplay())                                                                        \
            GTEST_SKIP() << "DISPLAY is not set: window tests need an X server (scripts/test "     \
                            "starts Xvfb for them)";                                               \
    } while (0)

// The name of the editor's window (the executable's name).
extern const char* const EDITOR_WINDOW_NAME;

bool haveDisplay();
void sleepMs(int ms);

// ---- Files -----------------------------------------------------------------
// Scratch directories and whole files are tests/support/test_files.h.

// Copies the repository's Tiles.bmp into the directory, where the editor looks
// for its tile sheet at start-up (a test of a missing or broken sheet leaves it
// out).
[[nodiscard]] bool copyTilesInto(const std::string& directory);

// A PATH (as a setEnv entry) that is an empty directory in dir: allegro_message
// then finds no xmessage, prints its text on stdout and returns instead of
// waiting for its dialogue to be dismissed.
std::pair<std::string, std::string> pathWithoutXmessage(const ScratchDir& dir);

// ---- The editor process ------------------------------------------------------

// What the editor's standard error is: a pipe the harness reads (err), closed
// at start (as `2>&-`), or a pipe whose reader has gone (as `2>&1 | true`).
enum class StandardError { Captured, Closed, BrokenPipe };

struct EditorLaunch {
    std::string workDir;           // working directory of the editor
    std::vector<std::string> args; // command-line arguments (level paths)
    std::string stdinText;         // written to the editor's standard input at start
    bool keepStdinOpen = false;    // false: standard input ends after stdinText
    std::vector<std::pair<std::string, std::string>> setEnv; // NAME, value overrides
    std::vector<std::string> unsetEnv;                       // names removed
    std::string executable; // empty: the editor under test (LEVEL_EDITOR_PATH)
    int uid = -1, gid = -1; // when >= 0, run as this user and group (needs root)
    StandardError standardError = StandardError::Captured;
};

// A launch of the editor in workDir with these arguments and nothing else set.
EditorLaunch editorLaunch(const std::string& workDir, const std::vector<std::string>& args);

struct EditorProcess {
    pid_t pid = -1;
    int stdinFd = -1, stdoutFd = -1, stderrFd = -1;
    std::string out, err; // what the editor wrote so far on stdout and stderr
    bool exited = false;
    int exitStatus = -1; // exit code; 128 + N when killed by signal N
    EditorProcess() = default;
    ~EditorProcess();
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;
};

// Starts the editor; *process must be fresh. False (with the reason in
// process->err) when it could not be started.
bool startEditor(EditorProcess* process, const EditorLaunch& launch);

// Reads what the editor has written, waiting up to timeoutMs for something new.
void pumpOutput(EditorProcess* process, int timeoutMs);

// Waits until the text appears on the editor's stdout (or stderr).
bool waitForStdout(EditorProcess* process, const std::string& text, int timeoutMs);
bool waitForStderr(EditorProcess* process, const std::string& text, int timeoutMs);

bool writeStdin(EditorProcess* process, const std::string& text);
void closeStdin(EditorProcess* process);

// Waits for the editor to end; afterwards exitStatus, out and err are complete.
bool waitForExit(EditorProcess* process, int timeoutMs);

// True while the editor has not ended (reaps it if it has).
bool stillRunning(EditorProcess* process);

// Kills the editor and everything it started, and reaps it.
void killEditor(EditorProcess* process);

// A readable summary of the process for failure messages.
std::string describe(const EditorProcess& process);

// ---- The window ----------------------------------------------------------------

using WindowId = unsigned long;

// Waits until the editor's window is mapped and focuses it (after that, keys
// reach it wherever the pointer is). Then moves the pointer into it twice,
// ending at window (590, 430): Allegro answers the first movement after
// start-up with a warp to the window's centre, so only from the second on do
// mouse_x/mouse_y follow the pointer. Returns 0 when the window did not appear
// in time or the editor ended first.
WindowId waitForEditorWindow(EditorProcess* process, int timeoutMs = 10000);

// The window's size in pixels (the editor's is 640 x 480).
bool windowSize(WindowId window, int* width, int* height);

// xdotool key names: "Escape", "c", "Left", "Right", "Up", "Down", ...
bool keyDown(const char* keyName);
bool keyUp(const char* keyName);
// Down, hold for holdMs, up, then a short pause so the editor's next frame sees it.
bool holdKey(const char* keyName, int holdMs = 150);

// Holds the key until the editor ends (at most timeoutMs), then lets go. The way
// to end the editor with Escape.
bool holdKeyUntilExit(EditorProcess* process, const char* keyName, int timeoutMs = 10000);

// Mouse buttons: 1 left, 2 middle, 3 right (X numbering).
bool buttonDown(int button);
bool buttonUp(int button);

// Moves the pointer to window coordinates (x, y) and waits until it is there.
bool movePointer(WindowId window, int x, int y);

// Moves to (x, y), holds the button for holdMs, releases it there, pauses.
bool clickAt(WindowId window, int x, int y, int button, int holdMs = 150);

// Releases every key and button that the harness holds down.
void releaseHeldInput();

// ---- Screenshots -----------------------------------------------------------------

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // width * height * 3 bytes, rows top to bottom
    Rgb at(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

// Moves the pointer out of the window (the software cursor would show in the
// picture), then captures the window until two captures in a row agree, so that
// the picture is a settled frame. False when no capture succeeded in time.
bool captureWindow(WindowId window, RgbImage* image, int timeoutMs = 5000);

// Writes the image as a binary PPM, for looking at a failure.
bool writePpm(const RgbImage& image, const std::string& path);

// ---- Tools -------------------------------------------------------------------

// Runs a command (argv[0] looked up on PATH) with its output captured; kills it
// after timeoutMs. Returns its exit status, or -1 when it could not run or timed
// out.
int runCommand(const std::vector<std::string>& argv, int timeoutMs, std::string* out = nullptr,
               std::string* err = nullptr);
