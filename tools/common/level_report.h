// level_report.h - what level-check says about a level file: the one-line
// verdict (which level-render repeats when it cannot render a file) and the
// notes on a level that loads but holds what a designer hardly meant.
//
// reportLevelRead(path, level, line, dataAfterEnd) reads the file with the
// editor's own reader, for reading only (readLevelIgnoringJournal: a file that may not be
// written loads too; the editor, which opens it for writing, passes over it),
// and sets *line to
//   "PATH: ok, W x H, T throwers, G garbage markers"          (loaded)
//   "PATH: not loaded: REASON at line L, column C"            (rejected)
//   "PATH: not loaded: REASON"        (rejected before a byte was read,
//                                      e.g. the file cannot be opened)
// T and G count the used slots (kind other than 0) of each table, with the
// singular for one ("1 thrower"). Returns readLevelIgnoringJournal's result: 0 loaded (*level
// then holds the file), 1 not loaded (*level untouched). When dataAfterEnd is
// not null and the file loaded, it is set to "" or to the note on what follows
// the last garbage value (the reader ignores it).
//
// With journal not null, *journal is also the journal of an interrupted save of
// the file and its state, path "" when there is none (readLevelReportingJournal:
// nothing is changed); journalNote(journal) is the note level-check prints then,
// saying what the editor will do with it (durable/interrupted_save.h):
//   "an interrupted save of this file is kept in JOURNAL; the editor completes
//    it when it loads the file"
//   "an interrupted save of this file is kept in JOURNAL, but the journal
//    PROBLEM: the editor will not load the file until the journal is moved away"
//   "an interrupted save of this file is kept in JOURNAL, but the file has
//    changed since (WHY): the editor moves the journal aside and loads the file
//    as it is"
//   "a journal in JOURNAL has this file's device and inode but may be of
//    another file (WHY): the editor moves it aside and loads the file as it is"
// and journalRefusal(journal) the reason level-render and level-convert give
// when they refuse such a file (it may be torn, new bytes before old ones,
// and still parse):
//   "an interrupted save of this file is kept in JOURNAL; open it in the
//    editor first"
//
// placeText(error) is where a reader's error stands, as the lines above say it:
// " at line L, column C", or "" when no byte was read.
//
// levelNotes(level, sheet, notes) appends a line for each kind of oddity the
// editor accepts without a word:
//   - used marker slots whose cell lies outside the level's area,
//   - used marker slots of a kind other than 1 and 2,
//   - used marker slots not on a cell corner, which the editor's right click
//     cannot remove (offCornerNotes alone gives these, for level-convert),
//   - with a sheet: tile numbers of 1 or more whose 48 x 48 image does not lie
//     wholly inside the sheet (it shows cut off, or not at all).
// Each note counts its cases and names the first. A sheet of 0 x 0 stands for
// no sheet.
#pragma once

#include "durable/interrupted_save.h"
#include "level/level.h"
#include "level/level_file.h"

#include <string>
#include <vector>

std::string journalNote(const PendingJournal& journal);
std::string journalRefusal(const std::string& journal);
int reportLevelRead(const char* path, Level* level, std::string* line,
                    std::string* dataAfterEnd = nullptr, PendingJournal* journal = nullptr);
std::string placeText(const LoadError& error);

struct SheetSize {
    int width, height;
};

void levelNotes(const Level& level, SheetSize sheet, std::vector<std::string>* notes);
void offCornerNotes(const Level& level, std::vector<std::string>* notes);
