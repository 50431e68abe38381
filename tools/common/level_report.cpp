/*
 * Puts into words what reading a level file found: a verdict line, notes on oddities, and
 * sentences about an interrupted save. report loads the level and writes the verdict; levelNotes
 * then goes over the loaded level and appends to the caller's list one sentence for each kind of
 * oddity, with a count and the first example. A marker slot of kind 0 is free and is passed over
 * throughout. Slots are numbered from 0 in the code and from 1 in the text.
 */
#include "tools/common/level_report.h"

#include "level/level_file.h"
#include "level/tile_layers.h"
#include "text/quote_text.h"

#include <cstdint>

namespace {

// "1 thrower", "2 throwers".
std::string counted(long long n, const char* word) {
    // Only an "s" is added, so the word must be one whose plural is formed that way at its end.
    // Zero takes the plural: "0 throwers".
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

int usedSlots(const MarkerTable& table) {
    int used = 0;
    for (int s = 0; s < MARKER_SLOTS; s++)
        if (table.kind[s] != 0) used++;
    return used;
}

std::string point(int64_t x, int64_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Adds at most two notes for one marker table, however many markers are odd. A marker can count in
// both, since its place and its kind are tested separately.
void markerNotes(const Level& level, const MarkerTable& table, const char* word,
                 std::vector<std::string>* notes) {
    // Widened before multiplying, so that a large level's size in pixels does not overflow 32
    // bits.
    const int64_t areaW = int64_t(level.width) * CELL_SIZE;
    const int64_t areaH = int64_t(level.height) * CELL_SIZE;
    int outside = 0, firstOutside = 0, oddKind = 0, firstOdd = 0;
    for (int s = 0; s < MARKER_SLOTS; s++) {
        if (table.kind[s] == 0) continue;
        const int32_t x = table.x[s], y = table.y[s];
        // The increment stands last in the condition, so it runs only for a marker that is
        // outside, and only the first such marker sets firstOutside. The same pattern serves the
        // other counts below.
        if ((x < 0 || y < 0 || x >= areaW || y >= areaH) && outside++ == 0) firstOutside = s;
        if (table.kind[s] != 1 && table.kind[s] != 2 && oddKind++ == 0) firstOdd = s;
    }
    const std::string slot = " of " + std::to_string(MARKER_SLOTS);
    if (outside) {
        // Without cells every used marker is outside, and the range would read "x 0 to -1", so the
        // text says why instead.
        const std::string area =
            areaW == 0 || areaH == 0
                ? std::string("the level has no cells")
                : "x 0 to " + std::to_string(areaW - 1) + ", y 0 to " + std::to_string(areaH - 1);
        notes->push_back(counted(outside, word) + " outside the level's area (" + area +
                         "), the first: slot " + std::to_string(firstOutside + 1) + slot + ", at " +
                         point(table.x[firstOutside], table.y[firstOutside]));
    }
    if (oddKind)
        notes->push_back(
            counted(oddKind, word) + " of a kind other than 1 and 2, the first: slot " +
            std::to_string(firstOdd + 1) + slot + ", kind " + std::to_string(table.kind[firstOdd]));
}

// The editor's right click frees the markers at the clicked cell's top-left
// corner, so one anywhere else stays until the level is edited otherwise.
void offCornerNote(const MarkerTable& table, const char* word, std::vector<std::string>* notes) {
    int off = 0, first = 0;
    for (int s = 0; s < MARKER_SLOTS; s++)
        if (table.kind[s] != 0 &&
            (snapToCell(table.x[s]) != table.x[s] || snapToCell(table.y[s]) != table.y[s]) &&
            off++ == 0)
            first = s;
    if (off)
        notes->push_back(counted(off, word) + " not on a cell corner (x and y multiples of " +
                         std::to_string(CELL_SIZE) +
                         "), which the editor's right click cannot remove, the first: slot " +
                         std::to_string(first + 1) + " of " + std::to_string(MARKER_SLOTS) +
                         ", at " + point(table.x[first], table.y[first]));
}

// Counts the cells, over all layers in file order, whose tile number has no whole image in the
// sheet. A number used in several cells counts once for each.
void tileNotes(const Level& level, SheetSize sheet, std::vector<std::string>* notes) {
    long long cut = 0;
    const char* firstLayer = nullptr;
    long long firstAt = 0;
    int32_t firstTile = 0;
    for (const TileLayerKind* kind : TILE_LAYERS_IN_FILE_ORDER) {
        const TileLayer& layer = level.*kind->member;
        for (size_t i = 0; i < layer.size(); i++) {
            const int32_t n = layer[i];
            // Numbers below 1 name no image and are not counted.
            if (n < 1) continue;
            // Tile numbers start at 1 and images at 0, laid out row by row: number 1 is the image
            // at (0, 0), and number SHEET_COLUMNS + 1 is the first of the second row. The 64-bit
            // type keeps the pixel position of a huge number from overflowing.
            const int64_t image = int64_t(n) - 1;
            const int64_t sx = TILE_SIZE * (image % SHEET_COLUMNS);
            const int64_t sy = TILE_SIZE * (image / SHEET_COLUMNS);
            if (sx + TILE_SIZE <= sheet.width && sy + TILE_SIZE <= sheet.height) continue;
            if (cut++ == 0) {
                firstLayer = kind->name;
                firstAt = static_cast<long long>(i);
                firstTile = n;
            }
        }
    }
    if (!cut) return;
    const long long width = level.width; // cells exist, so width > 0
    // Cells are stored row by row, so in a level 10 cells wide index 23 is shown as (3, 2).
    notes->push_back(counted(cut, "tile number") + " without a whole image in the " +
                     std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
                     " sheet, the first: " + std::to_string(firstTile) + " in the " + firstLayer +
                     " at cell " + point(firstAt % width, firstAt / width));
}

} // namespace

// A line of 0 or less means that the error has no place in the file, and the result is then empty,
// so callers can append it unconditionally.
std::string placeText(const LoadError& error) {
    if (error.line <= 0) return "";
    return " at line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
}

// With a journal to fill in, the read always goes through readLevelReportingJournal and load is
// not called; load matters only when journal is null. The result of the read is returned
// unchanged, 0 for a loaded level.
static int report(int (*load)(Level*, const char*, LoadError*), const char* path, Level* level,
                  std::string* line, std::string* dataAfterEnd, PendingJournal* journal) {
    LoadError error;
    std::string journalPath;
    const int result = journal
                           ? readLevelReportingJournal(level, path, &error, &journalPath, journal)
                           : load(level, path, &error);
    *line = quoteText(path) + ": ";
    if (result == 0) {
        *line += "ok, " + std::to_string(level->width) + " x " + std::to_string(level->height) +
                 ", " + counted(usedSlots(level->throwers), "thrower") + ", " +
                 counted(usedSlots(level->garbage), "garbage marker");
        // After a successful read, a line in error is the place where extra data begins, not a
        // failure. The caller's string is cleared first, so that empty means no such data; when
        // the read fails it is left untouched.
        if (dataAfterEnd) {
            dataAfterEnd->clear();
            if (error.line > 0)
                *dataAfterEnd = "data after the last garbage value," + placeText(error) +
                                " (the editor ignores it, and a save drops it)";
        }
    } else {
        *line += "not loaded: " + error.reason + placeText(error);
    }
    return result;
}

int reportLevelRead(const char* path, Level* level, std::string* line, std::string* dataAfterEnd,
                    PendingJournal* journal) {
    return report(readLevelIgnoringJournal, path, level, line, dataAfterEnd, journal);
}

// Words the note by the journal's state. PENDING_NONE shares the last sentence with
// PENDING_COMPLETES, so call this only when a journal was found, as level-check does by testing
// that its path is not empty.
std::string journalNote(const PendingJournal& journal) {
    const std::string kept =
        "an interrupted save of this file is kept in " + quoteText(journal.path);
    switch (journal.state) {
    case PENDING_UNUSABLE:
        return kept + ", but the journal " + journal.problem +
               ": the editor will not load the file until the journal is moved away";
    case PENDING_CHANGED_SINCE:
        return kept + ", but the file has changed since (" + journal.problem +
               "): the editor moves the journal aside and loads the file as it is";
    case PENDING_OTHER_FILE:
        return "a journal in " + quoteText(journal.path) +
               " has this file's device and inode but may be of another file (" + journal.problem +
               "): the editor moves it aside and loads the file as it is";
    case PENDING_NONE:
    case PENDING_COMPLETES:
        break;
    }
    return kept + "; the editor completes it when it loads the file";
}

std::string journalRefusal(const std::string& journal) {
    return "an interrupted save of this file is kept in " + quoteText(journal) +
           "; open it in the editor first";
}

void offCornerNotes(const Level& level, std::vector<std::string>* notes) {
    offCornerNote(level.throwers, "thrower", notes);
    offCornerNote(level.garbage, "garbage marker", notes);
}

// Notes are appended after whatever the list already holds, those on markers before those on
// tiles. A sheet of 0 x 0 stands for none given and skips the tile check, which would otherwise
// count every tile number from 1 up.
void levelNotes(const Level& level, SheetSize sheet, std::vector<std::string>* notes) {
    markerNotes(level, level.throwers, "thrower", notes);
    markerNotes(level, level.garbage, "garbage marker", notes);
    offCornerNotes(level, notes);
    if (sheet.width > 0 || sheet.height > 0) tileNotes(level, sheet, notes);
}
