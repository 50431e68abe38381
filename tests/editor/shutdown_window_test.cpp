// Every way of ending the editor keeps the edits, in the real window: SIGTERM,
// SIGINT, SIGHUP and the window's close request save like Escape (status 0);
// when the save fails they leave a rescue copy in canonical form, say so on
// stderr without a dialogue and end with status 1. More signals during the save
// do not cut it short, and the SIGXFSZ of a write past the file-size limit is no
// quit request. When the X server goes away the level is saved (or
// rescued) before the process ends; that runs on a private Xvfb of its own.
// A crash's copy takes the next free name when its first was taken since
// start-up, and is flushed before it is linked to that name (seen with strace).
//
// Expected file contents are built here from plain numbers, independently of
// the level module.
#include "tests/support/window_harness.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string LEVEL_PATH = "levels/level.txt"; // as the editor is given it

// A level's numbers after the magic word: header, size, foreground tiles 1 to 5
// everywhere, background and both marker tables all 0.
std::vector<int> levelNumbers(int width, int height) {
    std::vector<int> numbers = {0, 0, 0, width, height};
    for (long long i = 0; i < 1LL * width * height; i++)
        numbers.push_back(1 + int(i % 5));
    numbers.resize(numbers.size() + size_t(width) * height + 600, 0);
    return numbers;
}

// The text of a level: "\n" between the numbers is a form the editor reads but
// never writes, " " after each one is the form it saves.
std::string levelText(const std::vector<int>& numbers, char separator) {
    std::string text = "VORNA";
    text.reserve(numbers.size() * 3 + 8);
    for (int n : numbers) {
        text += separator;
        text += std::to_string(n);
    }
    return text + separator;
}

// The edit the tests make: the tile of cell (2, 1) of a 20-wide level steps up.
constexpr int EDIT_X = 70, EDIT_Y = 40, EDITED_NUMBER = 5 + 1 * 20 + 2;

// The rescue file a failure message names ("... Your edits are kept in PATH.").
std::string rescueNamedIn(const std::string& err) {
    const std::string kept = "Your edits are kept in ";
    const size_t at = err.find(kept);
    if (at == std::string::npos) return "";
    const size_t end = err.find(".\n", at);
    return err.substr(at + kept.size(), end - at - kept.size());
}

// The close button's request as a window manager sends it.
bool sendCloseRequest(WindowId window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

// The level's directory, made read-only under the running editor with a tmpfs
// remounted read-only (which binds root too).
struct LevelDirectory {
    std::string path;
    bool mounted = false;
    ~LevelDirectory() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    bool mount() {
        mounted = mkdir(path.c_str(), 0755) == 0 &&
                  ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
        return mounted;
    }
    bool makeReadOnly() {
        return ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
};

// An editor running on a 20 x 15 level in levels/ (a tmpfs of its own when it is
// to be made read-only later), with XDG_STATE_HOME in the scratch directory and
// one edit made in the window.
struct EditedLevel {
    ScratchDir dir;
    LevelDirectory levels{dir.file("levels")};
    std::vector<int> numbers = levelNumbers(20, 15); // as the edit left them
    const std::string oldText = levelText(numbers, '\n');
    const std::string state = dir.file("state");
    // The editor's environment: the rescue place in the scratch directory,
    // unless a test says otherwise.
    std::vector<std::pair<std::string, std::string>> env = {{"XDG_STATE_HOME", state}};
    EditorProcess editor;
    WindowId window = 0;
};

// wrapper: a program and its arguments that run the editor (strace), if any.
bool startEdited(EditedLevel* s, bool onItsOwnMount, const std::vector<std::string>& wrapper = {}) {
    if (!copyTilesInto(s->dir.path)) return false;
    if (!(onItsOwnMount ? s->levels.mount() : mkdir(s->levels.path.c_str(), 0755) == 0))
        return false;
    if (!writeFile(s->dir.file(LEVEL_PATH), s->oldText)) return false;
    EditorLaunch launch = editorLaunch(s->dir.path, {LEVEL_PATH});
    if (!wrapper.empty()) {
        launch.executable = wrapper[0];
        launch.args.assign(wrapper.begin() + 1, wrapper.end());
        launch.args.insert(launch.args.end(), {LEVEL_EDITOR_PATH, LEVEL_PATH});
    }
    launch.setEnv = s->env;
    if (!startEditor(&s->editor, launch)) return false;
    s->window = waitForEditorWindow(&s->editor);
    if (s->window == 0 || !clickAt(s->window, EDIT_X, EDIT_Y, 1)) return false;
    s->numbers[EDITED_NUMBER]++;
    return true;
}

struct Ender {
    const char* name;
    bool (*end)(EditorProcess* editor, WindowId window);
};

template <int SIGNAL> bool sendSignal(EditorProcess* e, WindowId) {
    return kill(e->pid, SIGNAL) == 0;
}

// Every signal whose default action ends the process, but a fault's.
const Ender enders[] = {
    {"SIGTERM", sendSignal<SIGTERM>},
    {"SIGINT", sendSignal<SIGINT>},
    {"SIGHUP", sendSignal<SIGHUP>},
    {"SIGQUIT", sendSignal<SIGQUIT>},
    {"SIGUSR1", sendSignal<SIGUSR1>},
    {"SIGUSR2", sendSignal<SIGUSR2>},
    {"SIGALRM", sendSignal<SIGALRM>},
    {"SIGXCPU", sendSignal<SIGXCPU>},
    {"SIGXFSZ", sendSignal<SIGXFSZ>},
    {"SIGVTALRM", sendSignal<SIGVTALRM>},
    {"SIGPROF", sendSignal<SIGPROF>},
    {"SIGPWR", sendSignal<SIGPWR>},
    {"SIGIO", sendSignal<SIGIO>},
    {"SIGSTKFLT", sendSignal<SIGSTKFLT>},
    {"SIGRTMIN", [](EditorProcess* e, WindowId) { return kill(e->pid, SIGRTMIN) == 0; }},
    {"SIGRTMAX", [](EditorProcess* e, WindowId) { return kill(e->pid, SIGRTMAX) == 0; }},
    {"CloseRequest", [](EditorProcess*, WindowId w) { return sendCloseRequest(w); }},
};

void PrintTo(const Ender& ender, std::ostream* os) {
    *os << ender.name;
}

struct Ending : testing::TestWithParam<std::tuple<Ender, bool>> {};

TEST_P(Ending, SavesTheEditsOrLeavesARescueCopy) {
    SKIP_WITHOUT_DISPLAY();
    const Ender& ender = std::get<0>(GetParam());
    const bool saveFails = std::get<1>(GetParam());
    if (saveFails && geteuid() != 0)
        GTEST_SKIP() << "making the level's directory read-only needs root (a tmpfs mount)";
    EditedLevel s;
    ASSERT_TRUE(startEdited(&s, saveFails)) << describe(s.editor);
    EditorProcess& editor = s.editor;
    if (saveFails) {
        ASSERT_TRUE(s.levels.makeReadOnly());
    }

    ASSERT_TRUE(ender.end(&editor, s.window));
    // A dialogue would wait for someone to dismiss it: the editor would not end.
    ASSERT_TRUE(waitForExit(&editor, 10000)) << describe(editor);
    EXPECT_EQ(editor.out, "") << "nothing is shown with allegro_message";
    if (!saveFails) {
        EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
        EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), levelText(s.numbers, ' '));
        EXPECT_EQ(editor.err, "");
        // The rescue place is made ready when editing begins; it stays empty.
        EXPECT_EQ(countEntries(s.state + "/level-editor"), 0)
            << "a rescue copy of a level that was saved";
        return;
    }
    EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), s.oldText);
    EXPECT_EQ(countEntries(s.levels.path), 1) << "something was left beside the level";
    EXPECT_EQ(editor.err.rfind("Failed to save level to " + LEVEL_PATH + ": ", 0), 0u)
        << editor.err;
    EXPECT_NE(editor.err.find("Read-only file system. Your edits are kept in "), std::string::npos)
        << editor.err;
    const std::string rescue = rescueNamedIn(editor.err);
    EXPECT_EQ(rescue.rfind(s.state + "/level-editor/level.txt.rescue-", 0), 0u) << rescue;
    EXPECT_EQ(readFile(rescue), levelText(s.numbers, ' ')) << rescue;
    EXPECT_EQ(countEntries(s.state + "/level-editor"), 1);
}

INSTANTIATE_TEST_SUITE_P(Enders, Ending,
                         testing::Combine(testing::ValuesIn(enders), testing::Values(false, true)),
                         [](const testing::TestParamInfo<std::tuple<Ender, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_SaveFails" : "_Saved");
                         });

// ---- A signal while the failure's dialogue is open ---------------------------------

bool dialogueOpen() {
    std::string out;
    return runCommand({"xdotool", "search", "--onlyvisible", "--name", "^xmessage$"}, 3000, &out) ==
               0 &&
           !out.empty();
}

// After a failed Escape the message waits in a dialogue for someone to dismiss
// it; a signal closes it (the rescue copy is written by then) and ends the editor.
TEST(EndingBySignal, ClosesTheDialogueOfAFailedSave) {
    SKIP_WITHOUT_DISPLAY();
    if (geteuid() != 0)
        GTEST_SKIP() << "making the level's directory read-only needs root (a tmpfs mount)";
    EditedLevel s;
    ASSERT_TRUE(startEdited(&s, true)) << describe(s.editor);
    EditorProcess& editor = s.editor;
    ASSERT_TRUE(s.levels.makeReadOnly());
    ASSERT_TRUE(holdKey("Escape", 300));
    ASSERT_TRUE(waitForStderr(&editor, "Failed to save level to ", 10000)) << describe(editor);
    bool open = false;
    for (int i = 0; i < 100 && !open; i++) {
        sleepMs(100);
        open = dialogueOpen();
    }
    ASSERT_TRUE(open) << "no dialogue\n" << describe(editor);

    ASSERT_EQ(kill(editor.pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit(&editor, 10000)) << "the dialogue kept the editor\n"
                                             << describe(editor);
    EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
    EXPECT_FALSE(dialogueOpen());
    const std::string rescue = rescueNamedIn(editor.err);
    EXPECT_EQ(readFile(rescue), levelText(s.numbers, ' ')) << describe(editor);
}

// ---- More signals while a large level is being saved ----------------------------

TEST(EndingBySignal, MoreSignalsDuringTheSaveDoNotCutItShort) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir dir;
    ASSERT_TRUE(copyTilesInto(dir.path));
    const std::vector<int> numbers = levelNumbers(3000, 3000);
    ASSERT_TRUE(writeFile(dir.file("big.txt"), levelText(numbers, '\n')));
    EditorProcess editor;
    ASSERT_TRUE(startEditor(&editor, editorLaunch(dir.path, {"big.txt"})));
    ASSERT_NE(waitForEditorWindow(&editor, 30000), 0u) << describe(editor);
    ASSERT_EQ(kill(editor.pid, SIGTERM), 0);
    int sent = 1;
    for (int round = 0; round < 100 && stillRunning(&editor); round++) {
        sleepMs(10);
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            sent += kill(editor.pid, signal) == 0;
    }
    ASSERT_TRUE(waitForExit(&editor, 60000)) << describe(editor);
    RecordProperty("signals_sent", sent);
    EXPECT_GT(sent, 3) << "the save ended before a second signal could come";
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_TRUE(readFile(dir.file("big.txt")) == levelText(numbers, ' '))
        << "the file is not the whole new one";
    EXPECT_EQ(countEntries(dir.path), 2) << "something was left beside Tiles.bmp and big.txt";
}

// ---- The X server going away ------------------------------------------------------

// An Xvfb of the test's own, which it can kill; DISPLAY points at it from then
// on (each test runs in a process of its own).
struct PrivateXvfb {
    pid_t pid = -1;
    bool start(std::string* why) {
        int ready[2];
        if (pipe(ready) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", nullptr);
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (pid < 0 || number.empty()) {
            *why = "Xvfb did not start";
            return false;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~PrivateXvfb() { stop(); }
};

struct DisplayLoss {
    const char* name;
    bool buttonHeld; // the main thread waits for a release when the server goes
    bool saveFails;
};

void PrintTo(const DisplayLoss& loss, std::ostream* os) {
    *os << loss.name;
}

const DisplayLoss displayLosses[] = {
    {"Idle", false, false},
    {"ButtonHeld", true, false},
    {"SaveFails", false, true},
};

struct DisplayLost : testing::TestWithParam<DisplayLoss> {};

TEST_P(DisplayLost, TheLevelIsSavedBeforeTheProcessEnds) {
    const DisplayLoss& loss = GetParam();
    if (loss.saveFails && geteuid() != 0)
        GTEST_SKIP() << "making the level's directory read-only needs root (a tmpfs mount)";
    PrivateXvfb server;
    std::string why;
    if (!server.start(&why)) GTEST_SKIP() << why;
    EditedLevel s;
    ASSERT_TRUE(startEdited(&s, loss.saveFails)) << describe(s.editor);
    EditorProcess& editor = s.editor;
    if (loss.buttonHeld) {
        ASSERT_TRUE(movePointer(s.window, 135, 70));
        ASSERT_TRUE(buttonDown(1)); // never released: that click never acts
        sleepMs(200);
    }
    if (loss.saveFails) {
        ASSERT_TRUE(s.levels.makeReadOnly());
    }

    server.stop();
    ASSERT_TRUE(waitForExit(&editor, 10000)) << describe(editor);
    if (!loss.saveFails) {
        EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
        EXPECT_EQ(editor.err, "Lost the connection to the display; the level was saved to " +
                                  LEVEL_PATH + ".\n");
        EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), levelText(s.numbers, ' '));
        EXPECT_EQ(countEntries(s.levels.path), 1) << "something was left beside the level";
        return;
    }
    EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), s.oldText);
    EXPECT_EQ(editor.err.rfind(
                  "Lost the connection to the display. Failed to save level to " + LEVEL_PATH, 0),
              0u)
        << editor.err;
    EXPECT_NE(editor.err.find("Read-only file system. Your edits are kept in "), std::string::npos)
        << editor.err;
    const std::string rescue = rescueNamedIn(editor.err);
    EXPECT_EQ(readFile(rescue), levelText(s.numbers, ' ')) << rescue;
}

INSTANTIATE_TEST_SUITE_P(Moments, DisplayLost, testing::ValuesIn(displayLosses),
                         [](const testing::TestParamInfo<DisplayLoss>& info) {
                             return std::string(info.param.name);
                         });

// ---- A crash ----------------------------------------------------------------------

struct Crash : testing::TestWithParam<int> {};

// The rescue copy is written, one line names it, and the process then ends by
// the signal itself, as it would have without the editor's handler.
TEST_P(Crash, LeavesARescueCopyAndEndsByTheSignal) {
    SKIP_WITHOUT_DISPLAY();
    const int signal = GetParam();
    const rlimit noCore = {0, 0}; // the editor inherits it: no core file is left
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    EditedLevel s;
    ASSERT_TRUE(startEdited(&s, false)) << describe(s.editor);
    ASSERT_EQ(kill(s.editor.pid, signal), 0);
    ASSERT_TRUE(waitForExit(&s.editor, 10000)) << describe(s.editor);
    EXPECT_EQ(s.editor.exitStatus, 128 + signal) << describe(s.editor);
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), s.oldText) << "a crash saves only the copy";
    const std::string rescue = rescueNamedIn(s.editor.err);
    EXPECT_EQ(s.editor.err, std::string("The editor crashed (SIG") + sigabbrev_np(signal) +
                                "). Your edits are kept in " + rescue + ".\n");
    EXPECT_EQ(rescue.rfind(s.state + "/level-editor/level.txt.rescue-", 0), 0u) << rescue;
    EXPECT_EQ(readFile(rescue), levelText(s.numbers, ' '));
    EXPECT_EQ(countEntries(s.state + "/level-editor"), 1) << "the copy's temporary was left";
}

INSTANTIATE_TEST_SUITE_P(Signals, Crash,
                         testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string("SIG") + sigabbrev_np(info.param);
                         });

// With no rescue place to be had, the line says why and the signal still ends it.
TEST(CrashWithNoRescuePlace, SaysWhyAndEndsByTheSignal) {
    SKIP_WITHOUT_DISPLAY();
    const rlimit noCore = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    EditedLevel s;
    const std::string file = s.dir.file("a-file");
    ASSERT_TRUE(writeFile(file, "x"));
    s.env = {{"XDG_STATE_HOME", file}, {"HOME", file}, {"TMPDIR", file}};
    ASSERT_TRUE(startEdited(&s, false)) << describe(s.editor);
    ASSERT_EQ(kill(s.editor.pid, SIGSEGV), 0);
    ASSERT_TRUE(waitForExit(&s.editor, 10000)) << describe(s.editor);
    EXPECT_EQ(s.editor.exitStatus, 128 + SIGSEGV) << describe(s.editor);
    // Each place tried, and why it was passed over.
    EXPECT_EQ(s.editor.err.rfind("The editor crashed (SIGSEGV). No copy of the level could be "
                                 "kept: " +
                                     file + " is not a directory; " + file +
                                     " is not a directory; " + file + " is not a directory.",
                                 0),
              0u)
        << s.editor.err;
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), s.oldText);
}

// ---- A crash whose rescue names were taken after start-up -----------------------------

// The first rescue copy's name of a level started between from and to: one for
// each second, as the editor names it from the local time when editing began.
std::vector<std::string> rescueNamesBetween(time_t from, time_t to) {
    std::vector<std::string> names;
    for (time_t t = from; t <= to; t++) {
        struct tm local = {};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, ".rescue-%Y%m%d-%H%M%S", &local);
        names.push_back(std::string("level.txt") + stamp);
    }
    return names;
}

// The private place's name holds a newline and a colour escape, which the
// crash's line must show quoted (the last line it writes is its only one).
const std::string HOSTILE_STATE = "state\nforged\x1b[31m";
const std::string HOSTILE_STATE_SHOWN = "state\\x0aforged\\x1b[31m";

struct TakenNames {
    const char* name;
    int taken; // of the names tried, NAME, NAME-2, ... NAME-9, how many another made
};

void PrintTo(const TakenNames& c, std::ostream* os) {
    *os << c.name;
}

struct CrashWithNamesTaken : testing::TestWithParam<TakenNames> {};

// The names were free when editing began, and another program made files of
// them since: the copy goes to the first free one, the others' files stay as
// they were; when every name is taken, the line says why no copy was kept.
TEST_P(CrashWithNamesTaken, TakesTheNextFreeNameOrSaysWhy) {
    SKIP_WITHOUT_DISPLAY();
    const TakenNames& c = GetParam();
    const rlimit noCore = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    EditedLevel s;
    const std::string state = s.dir.file(HOSTILE_STATE), place = state + "/level-editor";
    s.env = {{"XDG_STATE_HOME", state}};
    const time_t before = time(nullptr);
    ASSERT_TRUE(startEdited(&s, false)) << describe(s.editor);
    const std::vector<std::string> firsts = rescueNamesBetween(before - 1, time(nullptr) + 1);
    std::set<std::string> others;
    for (const std::string& first : firsts)
        for (int n = 1; n <= c.taken; n++)
            others.insert(n == 1 ? first : first + "-" + std::to_string(n));
    for (const std::string& name : others)
        ASSERT_TRUE(writeFile(place + "/" + name, "another program's")) << name;

    ASSERT_EQ(kill(s.editor.pid, SIGSEGV), 0);
    ASSERT_TRUE(waitForExit(&s.editor, 10000)) << describe(s.editor);
    EXPECT_EQ(s.editor.exitStatus, 128 + SIGSEGV) << describe(s.editor);
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), s.oldText);
    const std::string& err = s.editor.err;
    EXPECT_EQ(firstUnprintable(err), std::string::npos) << err;
    const std::string shownPlace = "'" + s.dir.file(HOSTILE_STATE_SHOWN) + "/level-editor/";
    std::set<std::string> names = namesIn(place);
    for (const std::string& name : others) {
        EXPECT_EQ(readFile(place + "/" + name), "another program's") << name;
        names.erase(name);
    }
    if (c.taken == 9) {
        EXPECT_EQ(names.size(), 0u) << "a copy or its temporary was left";
        const std::string start = "The editor crashed (SIGSEGV). No copy of the level could be "
                                  "kept: cannot write " +
                                  shownPlace;
        ASSERT_EQ(err.rfind(start, 0), 0u) << err;
        const std::string first =
            err.substr(start.size(), err.find('\'', start.size()) - start.size());
        EXPECT_NE(std::find(firsts.begin(), firsts.end(), first), firsts.end()) << err;
        EXPECT_EQ(err.substr(start.size() + first.size()), "': EEXIST.\n");
        return;
    }
    ASSERT_EQ(names.size(), 1u) << "not one copy, or its temporary was left";
    const std::string copy = *names.begin();
    const std::string suffix = "-" + std::to_string(c.taken + 1);
    ASSERT_GT(copy.size(), suffix.size());
    EXPECT_EQ(copy.substr(copy.size() - suffix.size()), suffix) << copy;
    EXPECT_TRUE(others.count(copy.substr(0, copy.size() - suffix.size()))) << copy;
    EXPECT_EQ(err,
              "The editor crashed (SIGSEGV). Your edits are kept in " + shownPlace + copy + "'.\n");
    EXPECT_EQ(readFile(place + "/" + copy), levelText(s.numbers, ' '));
}

const TakenNames takenNames[] = {
    {"FirstTaken", 1},
    {"EightTaken", 8},
    {"AllTaken", 9},
};

INSTANTIATE_TEST_SUITE_P(Names, CrashWithNamesTaken, testing::ValuesIn(takenNames),
                         [](const testing::TestParamInfo<TakenNames>& info) {
                             return std::string(info.param.name);
                         });

// ---- The order of a crash's flushes ---------------------------------------------------

// The system calls in the strace log of one thread (strace -ff): "call(...) =
// result" a line, strace padding short calls with spaces before " = ".
struct TracedCall {
    std::string text; // the call and its arguments
    long result;
};

std::vector<TracedCall> tracedCalls(const std::string& log) {
    std::vector<TracedCall> calls;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        const size_t equals = line.rfind(" = ");
        const size_t close =
            equals == std::string::npos ? equals : line.find_last_not_of(' ', equals);
        if (close == std::string::npos || line[close] != ')') continue;
        calls.push_back(
            {line.substr(0, close + 1), std::strtol(line.c_str() + equals + 3, nullptr, 10)});
    }
    return calls;
}

// The first call at or after from whose text starts with start and holds every
// piece of inside; calls.size() when there is none.
size_t findCall(const std::vector<TracedCall>& calls, size_t from, const std::string& start,
                const std::vector<std::string>& inside = {}) {
    for (size_t i = from; i < calls.size(); i++) {
        bool all = calls[i].text.rfind(start, 0) == 0;
        for (const std::string& piece : inside)
            all = all && calls[i].text.find(piece) != std::string::npos;
        if (all) return i;
    }
    return calls.size();
}

// The crash's copy is written to a temporary, which is flushed before it is
// linked to the rescue name, and the directory is flushed after the link: as
// in the atomic save, a power cut never leaves a rescue name on a copy that
// is not on the disk. Seen in the system calls of the real editor (strace).
TEST(CrashFlushes, TheCopyIsFlushedBeforeItIsLinkedAndTheDirectoryAfter) {
    SKIP_WITHOUT_DISPLAY();
    const char* const STRACE = "/usr/bin/strace";
    if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    const rlimit noCore = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    EditedLevel s;
    const std::string traces = s.dir.file("traces");
    ASSERT_EQ(mkdir(traces.c_str(), 0755), 0);
    ASSERT_TRUE(
        startEdited(&s, false,
                    {STRACE, "-ff", "--seccomp-bpf", "-qq", "-s", "512", "-o", traces + "/thread",
                     "-e", "trace=openat,write,fsync,fdatasync,linkat,renameat,renameat2", "--"}))
        << describe(s.editor);
    // The editor is strace's one child.
    const std::string tracer = std::to_string(s.editor.pid);
    const std::string children = readFile("/proc/" + tracer + "/task/" + tracer + "/children");
    const pid_t editorPid = pid_t(std::atol(children.c_str()));
    ASSERT_GT(editorPid, 0) << children;
    ASSERT_EQ(kill(editorPid, SIGSEGV), 0);
    ASSERT_TRUE(waitForExit(&s.editor, 20000)) << describe(s.editor);
    EXPECT_EQ(s.editor.exitStatus, 128 + SIGSEGV) << describe(s.editor); // strace's the same
    const std::string rescue = rescueNamedIn(s.editor.err);
    ASSERT_EQ(readFile(rescue), levelText(s.numbers, ' ')) << describe(s.editor);
    const std::string name = rescue.substr(rescue.rfind('/') + 1);
    const std::string temporary = "\"." + name + ".crash-saving\"";

    // The thread the signal ran its handler on (any of the editor's).
    std::vector<TracedCall> calls;
    for (const std::string& thread : namesIn(traces)) {
        std::vector<TracedCall> its = tracedCalls(readFile(traces + "/" + thread));
        if (findCall(its, 0, "openat(", {temporary}) < its.size()) calls = its;
    }
    const size_t made = findCall(calls, 0, "openat(", {temporary, "O_CREAT"});
    ASSERT_LT(made, calls.size()) << "the temporary is not made";
    const std::string fd = std::to_string(calls[made].result);
    const size_t written = findCall(calls, made, "write(" + fd + ",");
    const size_t flushed = std::min(findCall(calls, made, "fsync(" + fd + ")"),
                                    findCall(calls, made, "fdatasync(" + fd + ")"));
    const size_t linked = findCall(calls, made, "linkat(", {temporary, "\"" + name + "\""});
    ASSERT_LT(linked, calls.size()) << "the copy is not linked to its name";
    EXPECT_EQ(calls[linked].result, 0);
    const std::string directory =
        calls[linked].text.substr(7, calls[linked].text.find(',') - 7); // linkat(DIR, ...
    const size_t directoryFlushed = findCall(calls, linked, "fsync(" + directory + ")");
    EXPECT_LT(written, flushed) << "the copy is not written before its flush";
    EXPECT_LT(flushed, linked) << "the copy is not flushed before it is linked into place";
    EXPECT_LT(directoryFlushed, calls.size()) << "the directory is not flushed after the link";
    EXPECT_EQ(findCall(calls, made, "rename"), calls.size()) << "a copy is never renamed";
}

// ---- Another client destroys the window ----------------------------------------------

struct WindowDestroyed : testing::TestWithParam<bool> {};

// xdotool windowclose destroys the window under the editor; its next drawing
// request fails with BadDrawable. The level is saved (or rescued) as for a lost
// display.
TEST_P(WindowDestroyed, SavesAsALostDisplayDoes) {
    SKIP_WITHOUT_DISPLAY();
    const bool saveFails = GetParam();
    if (saveFails && geteuid() != 0)
        GTEST_SKIP() << "making the level's directory read-only needs root (a tmpfs mount)";
    EditedLevel s;
    ASSERT_TRUE(startEdited(&s, saveFails)) << describe(s.editor);
    if (saveFails) {
        ASSERT_TRUE(s.levels.makeReadOnly());
    }
    ASSERT_EQ(runCommand({"xdotool", "windowclose", std::to_string(s.window)}, 5000), 0);
    ASSERT_TRUE(waitForExit(&s.editor, 10000)) << describe(s.editor);
    const std::string error =
        "X error BadDrawable (invalid Pixmap or Window parameter) in request ";
    EXPECT_EQ(s.editor.err.rfind(error, 0), 0u) << s.editor.err;
    if (!saveFails) {
        EXPECT_EQ(s.editor.exitStatus, 0) << describe(s.editor);
        EXPECT_NE(s.editor.err.find("; the level was saved to " + LEVEL_PATH + ".\n"),
                  std::string::npos)
            << s.editor.err;
        EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), levelText(s.numbers, ' '));
        return;
    }
    EXPECT_EQ(s.editor.exitStatus, 1) << describe(s.editor);
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), s.oldText);
    EXPECT_NE(s.editor.err.find(". Failed to save level to " + LEVEL_PATH), std::string::npos)
        << s.editor.err;
    EXPECT_EQ(readFile(rescueNamedIn(s.editor.err)), levelText(s.numbers, ' ')) << s.editor.err;
}

INSTANTIATE_TEST_SUITE_P(Saves, WindowDestroyed, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SaveFails" : "Saved");
                         });

// ---- Nowhere to keep the edits --------------------------------------------------------

// The level's directory moved away under the editor (its save fails, with no
// root needed) and every rescue place a regular file: the edits are kept
// nowhere. Then Escape and the close button leave the editor open with the
// message; putting the directory back and pressing Escape saves the level,
// and a signal ends it with status 1 and the reasons.
struct NoPlaceCase {
    const char* name;
    bool closeButton; // else Escape
    bool thenSignal;  // else the directory is put back and Escape saves
};

void PrintTo(const NoPlaceCase& c, std::ostream* os) {
    *os << c.name;
}

struct NowhereToKeep : testing::TestWithParam<NoPlaceCase> {};

TEST_P(NowhereToKeep, TheEditorStaysOpenUntilASignal) {
    SKIP_WITHOUT_DISPLAY();
    const NoPlaceCase& c = GetParam();
    EditedLevel s;
    const std::string file = s.dir.file("a-file"), away = s.dir.file("away");
    ASSERT_TRUE(writeFile(file, "x"));
    s.env = {{"XDG_STATE_HOME", file},
             {"HOME", file},
             {"TMPDIR", file},
             pathWithoutXmessage(s.dir)}; // allegro_message prints and returns
    ASSERT_TRUE(startEdited(&s, false)) << describe(s.editor);
    EditorProcess& editor = s.editor;
    ASSERT_EQ(rename(s.levels.path.c_str(), away.c_str()), 0);

    if (c.closeButton) {
        ASSERT_TRUE(sendCloseRequest(s.window));
    } else {
        ASSERT_TRUE(holdKey("Escape", 300));
    }
    const std::string nowhere = "No rescue copy could be written either: ";
    ASSERT_TRUE(waitForStderr(&editor, nowhere, 10000)) << describe(editor);
    ASSERT_TRUE(waitForStdout(&editor, nowhere, 10000)) << "the message is not shown\n"
                                                        << describe(editor);
    sleepMs(1000);
    ASSERT_TRUE(stillRunning(&editor)) << "the editor quit with the edits kept nowhere\n"
                                       << describe(editor);

    if (c.thenSignal) {
        ASSERT_EQ(kill(editor.pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit(&editor, 10000)) << describe(editor);
        EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
        const size_t first = editor.err.find(nowhere);
        EXPECT_NE(editor.err.find(nowhere, first + 1), std::string::npos)
            << "the signal's save does not say why\n"
            << editor.err;
        EXPECT_EQ(readFile(away + "/level.txt"), s.oldText);
        return;
    }
    ASSERT_EQ(rename(away.c_str(), s.levels.path.c_str()), 0);
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape")) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), levelText(s.numbers, ' '));
}

const NoPlaceCase noPlaceCases[] = {
    {"CloseButtonThenSignal", true, true},
    {"CloseButtonThenSaved", true, false},
    {"EscapeThenSignal", false, true},
};

INSTANTIATE_TEST_SUITE_P(Endings, NowhereToKeep, testing::ValuesIn(noPlaceCases),
                         [](const testing::TestParamInfo<NoPlaceCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- A file-size limit ------------------------------------------------------------

// The editor runs under a file-size limit smaller than the level (prlimit
// --fsize, set on the running process): each write of the save, and of its
// rescue copy, past the limit raises SIGXFSZ on the editor itself and then
// fails with EFBIG. That signal is no quit request: the save fails as any other
// does, and with the edits kept nowhere Escape and the close button leave the
// editor open with the message. Once the limit is raised, Escape saves; a
// SIGXFSZ that another process sends still ends the editor, as any quit signal.
struct FileSizeCase {
    const char* name;
    bool closeButton; // else Escape
    bool thenSignal;  // SIGXFSZ from the test; else the limit is raised and Escape saves
};

void PrintTo(const FileSizeCase& c, std::ostream* os) {
    *os << c.name;
}

// Sets the soft limit only, at most to the hard one, which stays: raising it
// again needs no privilege.
bool limitFileSize(pid_t pid, rlim_t bytes) {
    rlimit limit;
    if (prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0) return false;
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    return prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

struct FileSizeLimit : testing::TestWithParam<FileSizeCase> {};

TEST_P(FileSizeLimit, TheSavesOwnSignalIsNoQuitRequest) {
    SKIP_WITHOUT_DISPLAY();
    const FileSizeCase& c = GetParam();
    EditedLevel s;
    s.env.push_back(pathWithoutXmessage(s.dir)); // allegro_message prints and returns
    ASSERT_TRUE(startEdited(&s, false)) << describe(s.editor);
    EditorProcess& editor = s.editor;
    const std::string newText = levelText(s.numbers, ' ');
    ASSERT_GT(newText.size(), 1024u);
    ASSERT_TRUE(limitFileSize(editor.pid, 1024)) << std::strerror(errno);

    if (c.closeButton) {
        ASSERT_TRUE(sendCloseRequest(s.window));
    } else {
        ASSERT_TRUE(holdKey("Escape", 300));
    }
    const std::string failure = "Failed to save level to " + LEVEL_PATH + ": ";
    const std::string nowhere = "No rescue copy could be written either: ";
    ASSERT_TRUE(waitForStderr(&editor, nowhere, 10000)) << describe(editor);
    ASSERT_TRUE(waitForStdout(&editor, nowhere, 10000)) << "the message is not shown\n"
                                                        << describe(editor);
    sleepMs(1000);
    ASSERT_TRUE(stillRunning(&editor)) << "the save's own SIGXFSZ ended the editor\n"
                                       << describe(editor);
    const std::string line = editor.err.substr(0, editor.err.find('\n'));
    EXPECT_EQ(line.rfind(failure, 0), 0u) << line;
    EXPECT_NE(line.find(std::strerror(EFBIG)), std::string::npos) << line;
    EXPECT_NE(line.find(nowhere), std::string::npos) << line;
    EXPECT_NE(line.find(std::strerror(EFBIG), line.find(nowhere)), std::string::npos)
        << "the rescue copy's reason\n"
        << line;
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), s.oldText);
    EXPECT_EQ(countEntries(s.levels.path), 1) << "something was left beside the level";
    EXPECT_EQ(countEntries(s.state + "/level-editor"), 0) << "a cut rescue copy was left";

    if (c.thenSignal) {
        ASSERT_EQ(kill(editor.pid, SIGXFSZ), 0);
        ASSERT_TRUE(waitForExit(&editor, 10000)) << "another's SIGXFSZ is a quit request\n"
                                                 << describe(editor);
        EXPECT_EQ(editor.exitStatus, 1) << describe(editor);
        EXPECT_NE(editor.err.find(failure, line.size()), std::string::npos)
            << "the signal's save does not say why\n"
            << editor.err;
        EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), s.oldText);
        return;
    }
    ASSERT_TRUE(limitFileSize(editor.pid, RLIM_INFINITY)) << std::strerror(errno);
    ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape")) << describe(editor);
    EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
    EXPECT_EQ(readFile(s.dir.file(LEVEL_PATH)), newText);
    EXPECT_EQ(countEntries(s.levels.path), 1) << "something was left beside the level";
}

const FileSizeCase fileSizeCases[] = {
    {"EscapeThenSaved", false, false},
    {"CloseButtonThenSaved", true, false},
    {"EscapeThenSignal", false, true},
};

INSTANTIATE_TEST_SUITE_P(Endings, FileSizeLimit, testing::ValuesIn(fileSizeCases),
                         [](const testing::TestParamInfo<FileSizeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
