// crash_rescue.h - a fault in the editor or a library does not take the level
// with it.
//
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS and SIGTRAP (a fault, an
// assertion, a bad system call) end the process; on the way out the handler
// writes the level, in the saved form, into the rescue place (rescue_copy.h)
// that was found when editing began, and says so on stderr in one line:
//   "The editor crashed (SIGSEGV). Your edits are kept in RESCUE."
// Then it puts back the default action and raises the signal again, so a core
// dump and the exit status stay what they would have been.
//
// The handler may run at any moment, with the heap or stdio in any state, so
// everything it needs is made before the loop starts: the directory's
// descriptor (kept open for the run), the file names and the messages, and a
// write buffer (level_file.h, writeLevelFromBuffer). It makes only calls that
// are safe in a signal handler: openat, write, fsync, linkat, unlinkat, close,
// sigaction, raise. The copy is written to a temporary beside it and linked
// to the rescue name only when whole, so a rescue file is never half a level;
// a name taken meanwhile (by a failed save's rescue copy) gets "-2" and on.
// A second thread that faults while the copy is written waits for its end.
#pragma once

#include "frame/editor_state.h"

// Called once by main before the frame loop, with the record it edits (which
// must stay where it is for the run). When no rescue place can be used the
// handlers are still installed, and a crash says why no copy was kept; *reason
// says it then too and the result is 1. Returns 0 otherwise.
int installCrashRescue(Editor* editor, std::string* reason);
