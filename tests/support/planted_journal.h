// planted_journal.h - the journal of an interrupted save in place, made for real
// for the tests of what each program does with one.
//
// plantJournal(stateHome, path, text) leaves, in the private place under the
// XDG_STATE_HOME stateHome, the journal of a save in place of text over the
// existing file at path: a real save in place (the file is given a second link
// for the while, so a rename would not do), in a child killed at its first copy
// from the whole journal into the file, so the file is as it was and the
// journal whole. The environment of the calling process is left as it was.
//
// The library takes over copy_file_range for the binary that links it (its
// link option -Wl,--wrap=copy_file_range comes with it); only the child that
// plants the journal is killed there, every other call is passed on.
#pragma once

#include <string>

void plantJournal(const std::string& stateHome, const std::string& path, const std::string& text);
