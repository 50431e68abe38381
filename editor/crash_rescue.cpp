#include "editor/crash_rescue.h"

#include "durable/private_place.h"
#include "editor/rescue_copy.h"
#include "editor/run_private_place.h"
#include "level/level_file.h"
#include "text/quote_text.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <errno.h>
#include <string>
#include <unistd.h>

namespace {

const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// Names tried for the copy, the first free one taken: NAME, NAME-2, ... NAME-9.
constexpr int NAME_TRIES = 9;

// Made before the loop; the handler only reads them.
Editor* crashEditor = nullptr;
int rescueDirectory = -1;
std::string temporaryName;
std::string names[NAME_TRIES], paths[NAME_TRIES];
std::string shownPaths[NAME_TRIES]; // paths as messages show them (quote_text.h)
std::string noPlaceReason;          // why no rescue place could be used, when none
char writeBuffer[LEVEL_WRITE_BUFFER_SIZE];
char alternateStack[1 << 16]; // a stack overflow's SIGSEGV needs a stack to run on
std::atomic<bool> crashing{false};

// One line of text assembled without allocating; longer text is cut.
struct Line {
    char text[8192];
    size_t length = 0;
    void add(const char* s) {
        for (; *s && length < sizeof text - 2; s++)
            text[length++] = *s;
    }
    void send() {
        text[length++] = '\n';
        writeWhole(2, text, length); // nowhere to say it: dropped
    }
};

// "SIGSEGV"; the C library's table of names is static data.
void addSignalName(Line* line, int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    line->add("SIG");
    line->add(abbreviation ? abbreviation : "?");
}

void addErrorName(Line* line, int error) {
    const char* name = strerrorname_np(error);
    line->add(name ? name : "an error");
}

// Writes the copy and says where it went, or why it went nowhere.
void keepTheLevel(int signal) {
    Line line;
    line.add("The editor crashed (");
    addSignalName(&line, signal);
    if (rescueDirectory < 0) {
        line.add("). No copy of the level could be kept: ");
        line.add(noPlaceReason.c_str());
        line.add(".");
        line.send();
        return;
    }
    const int directory = rescueDirectory;
    const char* temporary = temporaryName.c_str();
    unlinkat(directory, temporary, 0); // left by an earlier crash's own crash
    int error = 0;
    const int fd = createPrivateFile(directory, temporary);
    if (fd < 0) {
        error = errno;
    } else {
        error = writeLevelFromBuffer(fd, &crashEditor->level, writeBuffer);
        if (!error && fsync(fd) != 0) error = errno;
        close(fd);
    }
    int taken = -1;
    for (int i = 0; !error && taken < 0 && i < NAME_TRIES; i++) {
        if (linkat(directory, temporary, directory, names[i].c_str(), 0) == 0)
            taken = i;
        else if (errno != EEXIST)
            error = errno;
    }
    if (!error && taken < 0) error = EEXIST;
    if (fd >= 0) unlinkat(directory, temporary, 0);
    if (taken >= 0) {
        fsync(directory);
        line.add("). Your edits are kept in ");
        line.add(shownPaths[taken].c_str());
        line.add(".");
    } else {
        line.add("). No copy of the level could be kept: cannot write ");
        line.add(shownPaths[0].c_str());
        line.add(": ");
        addErrorName(&line, error);
        line.add(".");
    }
    line.send();
}

void onCrash(int signal) {
    // Every crash signal is blocked while this runs (a fault in it ends the
    // process with the default action); a fault of another thread waits here
    // for the first to end the process.
    if (crashing.exchange(true)) {
        for (;;)
            pause();
    }
    keepTheLevel(signal);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Delivered when the handler returns (a fault's instruction runs again and
    // faults the same way).
    raise(signal);
}

} // namespace

int installCrashRescue(Editor* editor, std::string* reason) {
    crashEditor = editor;
    std::string path, name;
    int failed = 0;
    if (findRescuePlace(runPrivatePlace(), editor->level.levelPath, &rescueDirectory, &path, &name,
                        reason) == 0) {
        const std::string directory = path.substr(0, path.size() - name.size());
        temporaryName = "." + name + ".crash-saving";
        for (int i = 0; i < NAME_TRIES; i++) {
            names[i] = i == 0 ? name : name + "-" + std::to_string(i + 1);
            paths[i] = directory + names[i];
            shownPaths[i] = quoteText(paths[i]);
        }
    } else {
        rescueDirectory = -1;
        noPlaceReason = *reason;
        failed = 1;
    }

    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    for (int s : CRASH_SIGNALS)
        sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_ONSTACK | SA_RESTART;
    for (int s : CRASH_SIGNALS) {
        if (sigaction(s, &action, nullptr) != 0) {
            *reason = "a crash signal cannot be caught: a crash would lose the edits";
            failed = 1;
        }
    }
    return failed;
}
