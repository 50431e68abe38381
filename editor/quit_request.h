// quit_request.h - the ways of ending the editor other than Escape: the window's
// close request and every signal whose default action would end the process.
//
// Each of them only sets a flag (from the signal handler, or from the library's
// thread for the close button), which the production input source answers
// through quitRequested (input.h). The frame loop then ends at the top of the
// next frame, and shutdown saves the level as for Escape. A signal that comes
// while the level is being saved, or a second one during shutdown, only sets
// the flag again: the save always runs to its end.
//
// The quit signals are SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR, SIGIO, SIGSTKFLT and
// the real-time signals that the C library leaves to programs. A SIGXFSZ that
// the kernel raises on the editor's own write past the file-size limit
// (ulimit -f) is not a quit request: that write fails with EFBIG, and the save
// fails as any other does (shutdown.h); only one sent by another process is.
// The signals of a fault (SIGSEGV and the like) are crash_rescue.h's; SIGPIPE
// is ignored from the start (standard_streams.h).
#pragma once

#include <string>

// Called once by main right after allegro_init, which installs the library's
// own handlers for some of these signals (they end the process, sometimes in
// SIGABRT, with the edits lost); ours replace them. Returns 0, or 1 when a
// handler could not be installed (the editor then runs on with the default).
int installQuitRequests();

// Called by main once the save is over, before allegro_exit, which puts back
// the handlers the process started with (they would end it, and a late signal
// would change the exit status). Blocks the quit signals in the calling
// thread; they are then dropped at the exit.
void holdQuitSignals();

// True once a quit signal or close request has come. Safe from any thread.
bool quitRequestArrived();

// True once a quit signal has come (a close request alone does not count).
bool quitSignalArrived();

// Forgets a close request, so that editing can go on after it (shutdown.h, when
// the edits could be kept nowhere). A signal is never forgotten.
void forgetCloseRequest();

// Shows text with allegro_message and waits for it to be dismissed, unless a
// quit request has already come. A quit request that comes while it is shown
// closes it (the xmessage process is ended), so that shutdown goes on without
// anyone there to press OK.
void showMessage(const std::string& text);
