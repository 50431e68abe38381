// standard_streams.h - standard input, output and error that can always be
// written to, or written off, without harm.
//
// A process started with one of descriptors 0, 1 and 2 closed (`2>&-`) would
// get its X connection on it, and every message would then be written into
// the X protocol stream (a bad sheet hung the editor, a failed save deadlocked
// it). And a message into a pipe whose reader has gone would end the editor
// with SIGPIPE before it could save.
//
// main calls prepareStandardStreams first thing: every one of 0, 1 and 2 that
// is closed is opened on /dev/null, and SIGPIPE is ignored, so a message that
// cannot be written fails with EPIPE and is dropped. Children (xmessage)
// inherit the ignored SIGPIPE. Nothing here can fail in a way main could mend:
// a descriptor that cannot be opened stays closed.
#pragma once

void prepareStandardStreams();
