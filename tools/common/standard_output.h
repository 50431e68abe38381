// standard_output.h - a tool's standard output, whose loss is never success.
//
// A report written to a full disk (`> /dev/full`) or to a closed descriptor
// (`>&-`) is lost, and the tool must not end with status 0 as if it had been
// read. Every tool calls:
//
// holdStandardStreams() first thing in main: any of descriptors 0, 1 and 2
//   that is closed is opened on /dev/null, 1 and 2 read-only, so that no file
//   the tool opens later (a level opened for writing, an output's temporary)
//   takes the number and receives the report; a write to standard output then
//   fails with EBADF and is reported by endStandardOutput.
//
// endStandardOutput(tool, status, lostStatus) as the last thing before it
//   returns status: flushes and closes standard output. When everything written
//   to it got out (or nothing was written), returns status; otherwise prints
//   "TOOL: cannot write to standard output: REASON" on standard error and
//   returns the larger of status and lostStatus (1 for a report, 2 for --help
//   and --version, whose status is that of the command line). Nothing may be
//   written to standard output after it.
#pragma once

void holdStandardStreams();
int endStandardOutput(const char* tool, int status, int lostStatus);
