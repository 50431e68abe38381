#include "editor/quit_request.h"

#include <allegro.h>
#include <csignal>
#include <initializer_list>

static volatile sig_atomic_t quitRequest = 0;

static void onQuitSignal(int) {
    quitRequest = 1;
}

// Called by the library from its own thread.
static void onCloseButton() {
    quitRequest = 1;
}

int installQuitRequests() {
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: a handler that only sets a flag must not
    // make a write in progress fail.
    action.sa_flags = SA_RESTART;
    int failed = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        failed |= sigaction(signal, &action, nullptr) != 0;
    failed |= set_close_button_callback(onCloseButton) != 0;
    return failed;
}

bool quitRequestArrived() {
    return quitRequest != 0;
}
