// quit_request.h - the ways of ending the editor other than Escape: SIGINT,
// SIGTERM, SIGHUP and the window's close request.
//
// Each of them only sets a flag (from the signal handler, or from the library's
// thread for the close button), which the production input source answers
// through quitRequested (input.h). The frame loop then ends at the top of the
// next frame, and shutdown saves the level as for Escape but never goes back to
// editing. A signal that comes while the level is being saved, or a second one
// during shutdown, only sets the flag again: the save always runs to its end.
#pragma once

#include <string>

// Called once by main right after allegro_init, which installs the library's
// own handlers for these signals (they end the process, sometimes in SIGABRT,
// with the edits lost); ours replace them. Returns 0, or 1 when a handler could
// not be installed (the editor then runs on with the library's).
int installQuitRequests();

// Called by main once the save is over, before allegro_exit, which puts back
// the handlers the process started with (they would end it, and a late signal
// would change the exit status). Blocks the three signals in the calling
// thread; they are then dropped at the exit.
void holdQuitSignals();

// True once a quit signal or close request has come. Safe from any thread.
bool quitRequestArrived();

// Shows text with allegro_message and waits for it to be dismissed, unless a
// quit request has already come. A quit request that comes while it is shown
// closes it (the xmessage process is ended), so that shutdown goes on without
// anyone there to press OK.
void showMessage(const std::string& text);
