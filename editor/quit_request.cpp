#include "editor/quit_request.h"

#include <allegro.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

// Set from a signal handler and from the library's thread, read by the main
// thread: lock-free atomics are safe in both.
static std::atomic<bool> quitSignal{false};
static std::atomic<bool> closeRequest{false};
static std::atomic<bool> dialogueOpen{false};
static std::atomic<pid_t> dialogueThread{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the quit flags are used in a signal handler");

// Ends the processes that the thread showing the dialogue has started: the one
// xmessage allegro_message runs (the editor starts no other). Only calls that
// are safe in a signal handler; the thread's children are listed by the kernel.
static void closeDialogue() {
    char path[64] = "/proc/self/task/";
    size_t at = 16;
    char digits[16];
    int n = 0;
    for (pid_t tid = dialogueThread.load(); tid > 0 && n < 16; tid /= 10)
        digits[n++] = char('0' + tid % 10);
    while (n > 0)
        path[at++] = digits[--n];
    for (const char* s = "/children"; *s; s++)
        path[at++] = *s;
    path[at] = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char list[256];
    const ssize_t got = read(fd, list, sizeof list - 1);
    close(fd);
    pid_t child = 0;
    for (ssize_t i = 0; i <= got; i++) {
        if (i < got && list[i] >= '0' && list[i] <= '9') {
            child = child * 10 + (list[i] - '0');
        } else if (child > 0) {
            kill(child, SIGTERM);
            child = 0;
        }
    }
}

// The kernel answers a write past the file-size limit (RLIMIT_FSIZE) with a
// SIGXFSZ to the writer itself, as if it had sent it: si_code SI_USER and
// si_pid its own. No other process can send that (the kernel fills in the
// sender of kill, and refuses a forged SI_USER from sigqueue), and the editor
// never sends itself SIGXFSZ: it is a save that went too far, and the write
// fails with EFBIG like any failed save. One sent by anyone else asks to quit.
static bool ownFileSizeSignal(int signal, const siginfo_t* info) {
    return signal == SIGXFSZ && info && info->si_code == SI_USER && info->si_pid == getpid();
}

static void onQuitSignal(int signal, siginfo_t* info, void*) {
    if (ownFileSizeSignal(signal, info)) return;
    quitSignal = true;
    if (dialogueOpen) closeDialogue();
}

// Called by the library from its own thread.
static void onCloseButton() {
    closeRequest = true;
    if (dialogueOpen) closeDialogue();
}

// Every signal whose default action ends the process, but those of a fault
// (crash_rescue.h) and those that cannot be caught. The C library keeps the
// real-time signals below SIGRTMIN for itself.
static sigset_t quitSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,
                  SIGVTALRM, SIGPROF, SIGPWR, SIGIO, SIGSTKFLT})
        sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; s++)
        sigaddset(&set, s);
    return set;
}

int installQuitRequests() {
    struct sigaction action = {};
    action.sa_sigaction = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: a handler that only sets a flag must not
    // make a write in progress fail.
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    const sigset_t set = quitSignals();
    int failed = 0;
    for (int s = 1; s <= SIGRTMAX; s++)
        if (sigismember(&set, s) == 1) failed |= sigaction(s, &action, nullptr) != 0;
    failed |= set_close_button_callback(onCloseButton) != 0;
    return failed;
}

void holdQuitSignals() {
    const sigset_t set = quitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool quitRequestArrived() {
    return quitSignal || closeRequest;
}

bool quitSignalArrived() {
    return quitSignal;
}

void forgetCloseRequest() {
    closeRequest = false;
}

void showMessage(const std::string& text) {
    dialogueThread = gettid();
    dialogueOpen = true;
    if (!quitRequestArrived()) allegro_message("%s", text.c_str());
    std::fflush(stdout); // without xmessage the text went there
    dialogueOpen = false;
}
