// quit_request.h - the ways of ending the editor other than Escape: SIGINT,
// SIGTERM, SIGHUP and the window's close request.
//
// main calls installQuitRequests once, right after allegro_init (which installs
// the library's own handlers for these signals; ours must replace them). Each of
// them only sets a flag, which the production input source answers through
// quitRequested (input.h); the frame loop ends at the top of the next frame and
// shutdown saves the level as for Escape, but never goes back to editing. A
// signal that comes while the level is being saved, or a second one during
// shutdown, only sets the flag again: the save always runs to its end. Returns
// 0, or 1 when a handler could not be installed (the editor then runs on with
// the library's handlers).
#pragma once

#include <string>

int installQuitRequests();

// True once a quit signal or close request has come. Safe from any thread.
bool quitRequestArrived();

// Shows the text with allegro_message. A quit request that comes while its
// dialogue (xmessage) is open closes it, since nobody may be there to dismiss
// it, so that shutdown goes on; after a request no dialogue opens at all.
void showMessage(const std::string& text);
