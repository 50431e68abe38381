// The editor as a child process, and xdotool/ImageMagick as its hands and eyes.
#include "tests/support/window_harness.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

const char* const EDITOR_WINDOW_NAME = "level-editor";

namespace {

using Clock = std::chrono::steady_clock;

// Deadlines use the steady clock, so setting the system time during a test neither shortens nor
// stretches a wait.
Clock::time_point deadlineAfter(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Stops at 0 once the deadline has passed, because poll takes a negative timeout as "wait
// forever".
int msUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Setting the descriptor to -1 makes a second call harmless and tells the polling code that this
// pipe has ended.
void closeFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Folds a wait status into one number the way a shell does: exit(3) gives 3, and death by SIGKILL
// (9) gives 128 + 9 = 137.
int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads whatever is available from the two pipes into the two strings, waiting
// up to timeoutMs for the first byte. A pipe at its end is closed and set to -1.
void pumpPipes(int* outFd, std::string* out, int* errFd, std::string* err, int timeoutMs) {
    // Pipes that are still open are packed to the front of fds; owners and sinks use the same
    // index, so slot 0 may be stderr when stdout has already ended.
    pollfd fds[2];
    int n = 0;
    int* owners[2];
    std::string* sinks[2];
    if (*outFd >= 0) {
        fds[n] = {*outFd, POLLIN, 0};
        owners[n] = outFd;
        sinks[n++] = out;
    }
    if (*errFd >= 0) {
        fds[n] = {*errFd, POLLIN, 0};
        owners[n] = errFd;
        sinks[n++] = err;
    }
    // With both pipes closed there is nothing to poll, so the sleep keeps callers that loop until
    // a deadline from spinning.
    if (n == 0) {
        sleepMs(timeoutMs);
        return;
    }
    if (poll(fds, n, timeoutMs) <= 0) return;
    for (int i = 0; i < n; i++) {
        // A pipe whose writers are gone may report POLLHUP without POLLIN; it must still be read,
        // since the read returning 0 is what closes it.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        // Reads until the pipe is empty, which relies on the descriptor being non-blocking: on a
        // blocking one the last read would wait for more output.
        for (;;) {
            ssize_t got = read(*owners[i], buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
                continue;
            }
            // EAGAIN means empty for now and EINTR means interrupted; both keep the pipe open for
            // the next call. End of file and other errors close it.
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) closeFd(owners[i]);
            break;
        }
    }
}

struct HeldInput {
    std::vector<std::string> keys;
    std::vector<int> buttons;
};

// One record for the whole test process, not one per editor, so releasing held input lets go of
// whatever any caller pressed through keyDown or buttonDown.
HeldInput& heldInput() {
    static HeldInput held;
    return held;
}

// True only for exit status 0; a timeout comes back from runCommand as -1 and so counts as failure
// too. args is taken by value because the program name is put in front.
bool xdotool(std::vector<std::string> args, std::string* out = nullptr, int timeoutMs = 5000) {
    args.insert(args.begin(), "xdotool");
    return runCommand(args, timeoutMs, out) == 0;
}

// "KEY=value" lines of xdotool's --shell output.
int shellValue(const std::string& text, const std::string& name, int fallback) {
    // The name must start the line and be followed by '=': for "WIDTH=640", name "WIDTH" skips 5 +
    // 1 characters and atoi reads 640. A missing name yields the fallback, which callers choose so
    // that they can recognise it.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(name + "=", 0) == 0) return std::atoi(line.c_str() + name.size() + 1);
    return fallback;
}

bool pointerAt(int* x, int* y) {
    std::string out;
    if (!xdotool({"getmouselocation", "--shell"}, &out)) return false;
    *x = shellValue(out, "X", -1);
    *y = shellValue(out, "Y", -1);
    // The fallback -1 marks a missing value, so a negative coordinate is reported as failure as
    // well.
    return *x >= 0 && *y >= 0;
}

bool windowOrigin(WindowId window, int* x, int* y) {
    std::string out;
    if (!xdotool({"getwindowgeometry", "--shell", std::to_string(window)}, &out)) return false;
    *x = shellValue(out, "X", -1);
    *y = shellValue(out, "Y", -1);
    return *x >= 0 && *y >= 0;
}

// Skips whitespace and '#' comments of a PPM header, then reads one number.
bool ppmNumber(const std::string& data, size_t* at, int* value) {
    while (*at < data.size()) {
        char c = data[*at];
        if (c == '#') {
            while (*at < data.size() && data[*at] != '\n')
                ++*at;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++*at;
        } else {
            break;
        }
    }
    // At most 9 digits are taken, so the largest value, 999999999, still fits an int. No digit at
    // all is a failure and leaves *value untouched.
    long long v = 0;
    size_t start = *at;
    while (*at < data.size() && std::isdigit(static_cast<unsigned char>(data[*at])) &&
           *at - start < 9)
        v = v * 10 + (data[(*at)++] - '0');
    if (*at == start) return false;
    *value = static_cast<int>(v);
    return true;
}

bool parsePpm(const std::string& data, RgbImage* image) {
    // Accepts just the binary form with a maximum of 255, that is, one byte per colour sample.
    // *image is written only after every check has passed, so a failed parse leaves it as it was.
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return false;
    size_t at = 2;
    int width, height, maxValue;
    if (!ppmNumber(data, &at, &width) || !ppmNumber(data, &at, &height) ||
        !ppmNumber(data, &at, &maxValue) || maxValue != 255 || width <= 0 || height <= 0)
        return false;
    // Exactly one byte is skipped rather than a run of whitespace, because the first pixel bytes
    // may themselves have the value of a space or newline.
    at++; // the single whitespace byte before the pixels
    // The cast comes first so that the product is computed in size_t: 640 x 480 x 3 = 921600
    // bytes.
    size_t bytes = static_cast<size_t>(width) * height * 3;
    if (data.size() < at + bytes) return false;
    image->width = width;
    image->height = height;
    image->pixels.assign(data.begin() + static_cast<long>(at),
                         data.begin() + static_cast<long>(at + bytes));
    return true;
}

} // namespace

bool haveDisplay() {
    // An empty DISPLAY counts as no display, the same as an unset one.
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

void sleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- Files -----------------------------------------------------------------

bool copyTilesInto(const std::string& directory) {
    return copyFile(TILES_BMP_PATH, directory + "/Tiles.bmp");
}

std::pair<std::string, std::string> pathWithoutXmessage(const ScratchDir& dir) {
    const std::string bin = dir.file("empty-bin");
    mkdir(bin.c_str(), 0755);
    return {"PATH", bin};
}

// ---- The editor process ------------------------------------------------------

EditorLaunch editorLaunch(const std::string& workDir, const std::vector<std::string>& args) {
    EditorLaunch launch;
    launch.workDir = workDir;
    launch.args = args;
    return launch;
}

// Builds the argument and environment arrays, forks, and leaves the parent with the far ends of
// three pipes in *process. The child sets itself up and execs; the parent then feeds stdinText
// and, unless asked otherwise, closes standard input so that the editor sees its end.
bool startEditor(EditorProcess* process, const EditorLaunch& launch) {
    std::signal(SIGPIPE, SIG_IGN); // an editor that ends before reading its input
    const std::string executable =
        launch.executable.empty() ? LEVEL_EDITOR_PATH : launch.executable;

    // Everything the child needs is prepared before fork.
    std::vector<std::string> argStrings = {executable};
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envStrings;
    // Inherited entries named in unsetEnv or setEnv are left out before the setEnv pairs are
    // appended, so an override replaces the old value instead of standing beside it as a
    // duplicate.
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool dropped = std::find(launch.unsetEnv.begin(), launch.unsetEnv.end(), name) !=
                       launch.unsetEnv.end();
        for (const auto& kv : launch.setEnv)
            dropped = dropped || kv.first == name;
        if (!dropped) envStrings.push_back(entry);
    }
    for (const auto& kv : launch.setEnv)
        envStrings.push_back(kv.first + "=" + kv.second);
    // These arrays point into argStrings and envStrings, so neither vector may change from here
    // until execve. Both arrays need the closing null pointer.
    std::vector<char*> argv, envp;
    for (auto& s : argStrings)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    for (auto& s : envStrings)
        envp.push_back(&s[0]);
    envp.push_back(nullptr);
    const char* workDir = launch.workDir.empty() ? "." : launch.workDir.c_str();

    int in[2], out[2], err[2];
    // Close-on-exec removes the original pipe ends at execve, while the dup2 copies on 0, 1 and 2
    // survive. Otherwise the editor would hold the write end of its own standard input and never
    // see it end.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        process->err = "window harness: pipe failed";
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        process->err = "window harness: fork failed";
        return false;
    }
    if (pid == 0) {
        // Its own process group, so that killing the editor also ends xmessage.
        setpgid(0, 0);
        std::signal(SIGPIPE, SIG_DFL); // as a shell starts it, not as ignored here
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Closed after the dup2, so the editor starts with no descriptor 2 at all; a harness
        // message written below is then lost.
        if (launch.standardError == StandardError::Closed) close(2);
        const char* failed = nullptr;
        if (chdir(workDir) != 0) failed = "chdir";
        // The groups are changed before the user, because once setresuid has given up root the
        // process may no longer change them. Supplementary groups are cleared as well, so none of
        // root's remain.
        if (!failed && launch.gid >= 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(launch.gid, launch.gid, launch.gid) != 0))
            failed = "setgid";
        if (!failed && launch.uid >= 0 && setresuid(launch.uid, launch.uid, launch.uid) != 0)
            failed = "setuid";
        if (!failed) {
            // execve does no PATH search, and chdir has already happened, so a relative executable
            // path is resolved against workDir.
            execve(argv[0], argv.data(), envp.data());
            failed = "execve";
        }
        // Goes to descriptor 2, so with captured standard error the text ends up in process->err;
        // the child then ends with status 127.
        const char prefix[] = "window harness: cannot start the editor: ";
        (void)!write(2, prefix, sizeof prefix - 1);
        (void)!write(2, failed, std::strlen(failed));
        (void)!write(2, "\n", 1);
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first; a kill of the group
    // straight after the start would otherwise find none.
    setpgid(pid, pid);
    // The parent must drop the child's ends: while it held a write end of out or err itself,
    // reading would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    process->pid = pid;
    process->stdinFd = in[1];
    process->stdoutFd = out[0];
    process->stderrFd = err[0];
    // Closes the only reading end for both Closed and BrokenPipe. In the BrokenPipe case the
    // editor still has descriptor 2, but writing to it raises SIGPIPE.
    if (launch.standardError != StandardError::Captured) closeFd(&process->stderrFd);
    // pumpPipes reads until EAGAIN and needs this. When stderrFd is already -1 the fcntl calls
    // just fail.
    setNonBlocking(process->stdoutFd);
    setNonBlocking(process->stderrFd);
    if (!launch.stdinText.empty() && !writeStdin(process, launch.stdinText)) return false;
    if (!launch.keepStdinOpen) closeStdin(process);
    return true;
}

void pumpOutput(EditorProcess* process, int timeoutMs) {
    pumpPipes(&process->stdoutFd, &process->out, &process->stderrFd, &process->err, timeoutMs);
}

static bool waitForText(EditorProcess* process, const std::string& text, bool onStdout,
                        int timeoutMs) {
    // The text is looked for before the pipe and the clock are checked, so output that arrived
    // together with end of file, or in the last slice, still counts. The search covers everything
    // captured since the start, so text seen earlier matches at once.
    auto deadline = deadlineAfter(timeoutMs);
    for (;;) {
        const std::string& seen = onStdout ? process->out : process->err;
        if (seen.find(text) != std::string::npos) return true;
        bool open = (onStdout ? process->stdoutFd : process->stderrFd) >= 0;
        if (!open || Clock::now() >= deadline) return false;
        pumpOutput(process, std::min(50, msUntil(deadline)));
    }
}

bool waitForStdout(EditorProcess* process, const std::string& text, int timeoutMs) {
    return waitForText(process, text, true, timeoutMs);
}

bool waitForStderr(EditorProcess* process, const std::string& text, int timeoutMs) {
    return waitForText(process, text, false, timeoutMs);
}

bool writeStdin(EditorProcess* process, const std::string& text) {
    size_t done = 0;
    // write may accept only part of the text, so the loop continues from done. If the editor has
    // gone, the ignored SIGPIPE turns into an EPIPE error and a false result.
    while (done < text.size()) {
        if (process->stdinFd < 0) return false;
        ssize_t n = write(process->stdinFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void closeStdin(EditorProcess* process) {
    closeFd(&process->stdinFd);
}

// Polls with WNOHANG. The call that finds the editor ended also reaps it and stores its status;
// exited then keeps later calls from waiting for a pid the system may have given to another
// process.
bool stillRunning(EditorProcess* process) {
    if (process->pid < 0 || process->exited) return false;
    int status;
    pid_t got = waitpid(process->pid, &status, WNOHANG);
    if (got == process->pid) {
        process->exited = true;
        process->exitStatus = decodeStatus(status);
        return false;
    }
    return got == 0;
}

bool waitForExit(EditorProcess* process, int timeoutMs) {
    auto deadline = deadlineAfter(timeoutMs);
    // Output is pumped while waiting, since an editor blocked on a full pipe would never get to
    // its exit.
    while (stillRunning(process)) {
        if (Clock::now() >= deadline) return false;
        pumpOutput(process, std::min(20, msUntil(deadline)));
    }
    // Reached with exited false when there was no process to wait for, for instance when pid is
    // still -1.
    if (!process->exited) return false;
    // The last output, until both pipes end (a child it left behind may hold them).
    auto drainUntil = deadlineAfter(1000);
    // The drain has its own limit of one second, so the call can last that much longer than
    // timeoutMs.
    while ((process->stdoutFd >= 0 || process->stderrFd >= 0) && Clock::now() < drainUntil)
        pumpOutput(process, 50);
    return true;
}

void killEditor(EditorProcess* process) {
    // An editor already reaped is not signalled, because its pid may have been reused. The second
    // kill covers the case where the process group does not exist.
    if (process->pid > 0 && !process->exited) {
        kill(-process->pid, SIGKILL);
        kill(process->pid, SIGKILL);
        int status;
        if (waitpid(process->pid, &status, 0) == process->pid) {
            process->exited = true;
            process->exitStatus = decodeStatus(status);
        }
    }
    // Collects what is already in the pipes without waiting, so that describe can show it.
    pumpOutput(process, 0);
}

EditorProcess::~EditorProcess() {
    killEditor(this);
    releaseHeldInput();
    closeFd(&stdinFd);
    closeFd(&stdoutFd);
    closeFd(&stderrFd);
}

std::string describe(const EditorProcess& process) {
    std::ostringstream text;
    text << "editor pid " << process.pid;
    if (process.exited)
        text << ", exit status " << process.exitStatus;
    else
        text << ", still running";
    text << "\n--- stdout ---\n" << process.out << "\n--- stderr ---\n" << process.err;
    return text.str();
}

// ---- The window ----------------------------------------------------------------

WindowId waitForEditorWindow(EditorProcess* process, int timeoutMs) {
    auto deadline = deadlineAfter(timeoutMs);
    WindowId window = 0;
    // Anchored at both ends because xdotool treats the name as a regular expression and would
    // otherwise accept a longer title containing it.
    const std::string pattern = std::string("^") + EDITOR_WINDOW_NAME + "$";
    while (window == 0) {
        if (!stillRunning(process) || Clock::now() >= deadline) return 0;
        std::string out;
        // Only a mapped window can take the focus. The window of an editor that
        // has just ended may still be listed for a moment; it cannot be focused.
        if (xdotool({"search", "--onlyvisible", "--name", pattern}, &out, 2000)) {
            std::istringstream ids(out);
            WindowId candidate;
            // Several windows can match; the first one that accepts the focus is taken, and if
            // none does the search is repeated after a short pump.
            while (window == 0 && ids >> candidate)
                if (xdotool({"windowfocus", "--sync", std::to_string(candidate)}, nullptr, 2000))
                    window = candidate;
        }
        if (window == 0) pumpOutput(process, 50);
    }
    // Allegro answers the first movement after start-up by taking the pointer to
    // the window's centre (in mouse_x/mouse_y, and not always on the screen), so
    // one move is spent on that and the second one leaves both in agreement.
    // Both are away from the centre, where the warp would hide itself.
    if (!movePointer(window, 600, 440)) return 0;
    sleepMs(100);
    if (!movePointer(window, 590, 430)) return 0;
    return window;
}

bool windowSize(WindowId window, int* width, int* height) {
    std::string out;
    if (!xdotool({"getwindowgeometry", "--shell", std::to_string(window)}, &out)) return false;
    *width = shellValue(out, "WIDTH", -1);
    *height = shellValue(out, "HEIGHT", -1);
    return *width >= 0 && *height >= 0;
}

bool keyDown(const char* keyName) {
    // Recorded only once xdotool has succeeded, so the list holds just the keys that are down.
    if (!xdotool({"keydown", keyName})) return false;
    heldInput().keys.push_back(keyName);
    return true;
}

bool keyUp(const char* keyName) {
    // Drops one matching entry before calling xdotool, so a release that fails is not tried again
    // by releaseHeldInput.
    auto& keys = heldInput().keys;
    auto it = std::find(keys.begin(), keys.end(), keyName);
    if (it != keys.end()) keys.erase(it);
    return xdotool({"keyup", keyName});
}

bool holdKey(const char* keyName, int holdMs) {
    if (!keyDown(keyName)) return false;
    sleepMs(holdMs);
    bool up = keyUp(keyName);
    sleepMs(50);
    return up;
}

bool holdKeyUntilExit(EditorProcess* process, const char* keyName, int timeoutMs) {
    if (!keyDown(keyName)) return false;
    // The result tells only whether the editor ended; the release afterwards does not affect it.
    bool ended = waitForExit(process, timeoutMs);
    keyUp(keyName); // may fail with BadWindow once the window is gone
    return ended;
}

bool buttonDown(int button) {
    if (!xdotool({"mousedown", std::to_string(button)})) return false;
    heldInput().buttons.push_back(button);
    return true;
}

bool buttonUp(int button) {
    auto& buttons = heldInput().buttons;
    auto it = std::find(buttons.begin(), buttons.end(), button);
    if (it != buttons.end()) buttons.erase(it);
    return xdotool({"mouseup", std::to_string(button)});
}

bool movePointer(WindowId window, int x, int y) {
    int originX, originY;
    // The origin is read once, so the window must not move during the call. With an origin of
    // (100, 50), the target (590, 430) is expected at screen position (690, 480).
    if (!windowOrigin(window, &originX, &originY)) return false;
    // Repeated until the pointer stays put across a pause: the first movement
    // after start-up may be answered by Allegro's warp to the window's centre.
    auto deadline = deadlineAfter(3000);
    int stayed = 0;
    while (Clock::now() < deadline) {
        // The move is sent only while stayed is 0. After a first match the pointer is merely
        // watched for another 100 ms, and success needs two matches in a row; a mismatch starts
        // over with a new move.
        if (stayed == 0 && !xdotool({"mousemove", "--window", std::to_string(window),
                                     std::to_string(x), std::to_string(y)}))
            return false;
        sleepMs(stayed == 0 ? 30 : 100);
        int px, py;
        if (!pointerAt(&px, &py)) return false;
        if (px == originX + x && py == originY + y) {
            if (++stayed == 2) return true;
        } else {
            stayed = 0;
        }
    }
    return false;
}

bool clickAt(WindowId window, int x, int y, int button, int holdMs) {
    // The button is pressed only after the pointer has settled, so the press cannot land at the
    // old position.
    if (!movePointer(window, x, y) || !buttonDown(button)) return false;
    sleepMs(holdMs);
    bool up = buttonUp(button);
    sleepMs(50);
    return up;
}

void releaseHeldInput() {
    // Works on a copy because keyUp and buttonUp erase from the shared lists, which would
    // invalidate the iteration.
    HeldInput held = heldInput();
    for (const std::string& key : held.keys)
        keyUp(key.c_str());
    for (int button : held.buttons)
        buttonUp(button);
}

// ---- Screenshots -----------------------------------------------------------------

bool captureWindow(WindowId window, RgbImage* image, int timeoutMs) {
    auto deadline = deadlineAfter(timeoutMs);
    std::string geometry;
    if (!xdotool({"getdisplaygeometry", "--shell"}, &geometry)) return false;
    int screenW = shellValue(geometry, "WIDTH", 0), screenH = shellValue(geometry, "HEIGHT", 0);
    // Parks the pointer in the last pixel of the screen, for example (1279, 719) on a 1280 x 720
    // display, and does not move it back; a later click has to position it again.
    if (!xdotool({"mousemove", std::to_string(screenW - 1), std::to_string(screenH - 1)}))
        return false;
    sleepMs(100); // the editor draws a frame or two without the cursor
    std::string previous;
    while (Clock::now() < deadline) {
        std::string shot;
        if (runCommand({"import", "-window", std::to_string(window), "-depth", "8", "ppm:-"},
                       msUntil(deadline), &shot) != 0)
            return false;
        // Two byte-identical captures in a row are needed, so at least two are taken, and a window
        // that keeps changing runs into the deadline.
        if (!previous.empty() && shot == previous) return parsePpm(shot, image);
        previous.swap(shot);
    }
    return false;
}

bool writePpm(const RgbImage& image, const std::string& path) {
    // For a 640 x 480 image the header is "P6\n640 480\n255\n", 15 bytes, followed directly by the
    // pixels; parsePpm reads the same layout.
    std::string data =
        "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    data.append(image.pixels.begin(), image.pixels.end());
    return writeFile(path, data);
}

// ---- Tools -------------------------------------------------------------------

int runCommand(const std::vector<std::string>& args, int timeoutMs, std::string* out,
               std::string* err) {
    // execvp wants pointers to writable characters, so the constant arguments are copied; the
    // copies have to stay alive until the child has called it.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& s : copies)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // Standard input is /dev/null, so a command that reads it gets end of file instead of
        // taking the test's own input.
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // If the command cannot be started, the child ends with 127, as in a shell.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The write ends are closed here so that the reads below can reach end of file once the
    // command has finished.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return -1;
    }
    int outFd = outPipe[0], errFd = errPipe[0];
    setNonBlocking(outFd);
    setNonBlocking(errFd);
    std::string outText, errText;
    auto deadline = deadlineAfter(timeoutMs);
    int status = 0;
    bool done = false, timedOut = false;
    while (!done) {
        // Pumping between the checks keeps a command with much output, such as a screenshot, from
        // blocking on a full pipe; the 10 ms limit is also the polling interval for its exit.
        pumpPipes(&outFd, &outText, &errFd, &errText, 10);
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            done = true;
        } else if (Clock::now() >= deadline) {
            // SIGKILL cannot be ignored, so the blocking waitpid that reaps the command returns
            // soon. The status it stores is not used, as timedOut makes the result -1.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            done = timedOut = true;
        }
    }
    // A process it left behind could hold the pipes open: bounded.
    auto drainUntil = deadlineAfter(1000);
    while ((outFd >= 0 || errFd >= 0) && Clock::now() < drainUntil)
        pumpPipes(&outFd, &outText, &errFd, &errText, 50);
    closeFd(&outFd);
    closeFd(&errFd);
    // Filled in on a timeout too, with whatever the command had printed by then.
    if (out) *out = outText;
    if (err) *err = errText;
    if (timedOut) return -1;
    return decodeStatus(status);
}
