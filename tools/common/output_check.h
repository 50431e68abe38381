// output_check.h - a tool's guard against writing its output over one of its
// own inputs.
//
// Every tool that writes a file asks this before it writes, with the paths of
// every file it reads, and refuses (exit status 1, the reason on stderr) when
// the answer is 1. Files are compared by device and inode, never by name, so a
// hard link, a symbolic link or another spelling of an input's path is found
// as that input.
//
// outputIsAnInput(out, inputs, count, reason)
//   Returns 1 when the file at out exists and is the same file as one of
//   inputs[0, count), symbolic links followed on both sides; *reason (if not
//   null) then says "OUT is the same file as INPUT". Returns 0 otherwise: when
//   nothing exists at out yet, when it is another file, and when out cannot be
//   looked at (the write that follows fails there too and says why). An input
//   that cannot be looked at is passed over: the tool cannot read it either.
#pragma once

#include <string>

int outputIsAnInput(const char* out, const char* const* inputs, int count, std::string* reason);
