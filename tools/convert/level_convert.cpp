// level-convert IN [OUT] [--to level|rows|tmx|json|textconv] [--tiles SHEET]
// level-convert --new W H [OUT] [--to level|rows|tmx|json] [--tiles SHEET]
//
// Converts between the editor's level file, its row form and Tiled's TMX and
// JSON maps (see convert_options.h for the command line, map_level.h for the
// map layout, level_rows.h for the row form). IN is recognised by its content:
// the magic word of a level file, '<' of XML, '{' of JSON. A level read from a
// file and written as a map and back comes out byte for byte as saveLevel
// writes it. With --new the level is an empty one of the size given, for a
// level to be started in Tiled.
//
// Exit status 0 when OUT was written (with a note on standard error for each
// kind of what a map held that a level cannot, map_level.h); 1 when IN does
// not convert (one line on standard error with the reason and its place: line
// and column of a level file, the XML line or JSON pointer of a map), needs
// more memory than there is, or OUT cannot be written, and when IN has a
// pending journal of an interrupted save (it may be torn); 2 for a malformed
// command line. --to textconv is git's view of any file and fails only when
// its output cannot be written (level_textconv.h).
#include "durable/interrupted_save.h"
#include "durable/unique_fd.h"
#include "level/level_file.h"
#include "level/page_commit.h"
#include "level/tile_layers.h"
#include "sheet/sheet_check.h"
#include "text/quote_text.h"
#include "tools/common/level_report.h"
#include "tools/common/standard_output.h"
#include "tools/convert/convert_options.h"
#include "tools/convert/convert_output.h"
#include "tools/convert/level_textconv.h"
#include "tools/convert/map_json.h"
#include "tools/convert/map_tmx.h"
#include "tools/convert/map_write.h"
#include "tools/convert/output_forms.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sheet's size, read by the check every sheet passes before the editor
// loads it, for the tileset's image size and tile count. A sheet that is not
// there leaves the size unknown without a word (maps are often made where the
// sheet is not); one that is there but fails the check is noted.
void sheetSize(const char* path, MapSheet* sheet) {
    std::vector<unsigned char> bytes;
    SheetLayout layout;
    std::string reason;
    if (readSheetFile(path, &bytes, &layout, &reason) == 0) {
        sheet->width = layout.width;
        sheet->height = layout.height;
        // Tiled cuts a sheet into as many columns as its width holds; the
        // editor always into SHEET_COLUMNS.
        const int columns = layout.width / TILE_SIZE;
        if (columns != SHEET_COLUMNS)
            std::fprintf(stderr,
                         "level-convert: note: %s is %d pixels wide, so Tiled cuts it into %d "
                         "columns where the editor cuts %d: Tiled will show other tiles than the "
                         "editor\n",
                         quoteText(path).c_str(), int(layout.width), columns, SHEET_COLUMNS);
        return;
    }
    struct stat info;
    if (stat(path, &info) == 0)
        std::fprintf(stderr,
                     "level-convert: note: %s %s; the tileset states no image size, and its "
                     "tile count is the largest tile number\n",
                     quoteText(path).c_str(), reason.c_str());
}

enum InputForm { INPUT_LEVEL, INPUT_TMX, INPUT_JSON, INPUT_UNKNOWN };

int fail(const std::string& message) {
    std::fprintf(stderr, "level-convert: %s\n", message.c_str());
    return 1;
}

// Appends the rest of an open file to *text, or only up to its first byte that
// is not whitespace when whole is false (enough to tell a level file, which
// the level reader reads itself, from a map). False on a read error.
// The room the caller reserved is mapped a step ahead of the text.
bool readInput(int fd, bool whole, std::string* text) {
    char chunk[1 << 16];
    size_t committed = text->size();
    for (;;) {
        if (!whole && text->find_first_not_of(" \t\n\r\v\f") != std::string::npos) return true;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (whole && text->size() + size_t(n) > committed) {
            const size_t to = std::min(text->capacity(), committed + COMMIT_STEP_BYTES);
            commitPages(&(*text)[0] + committed, &(*text)[0] + to);
            committed = to;
        }
        text->append(chunk, size_t(n));
    }
}

// By the first bytes after whitespace (and a UTF-8 byte-order mark, which
// Tiled does not write but editors may).
InputForm formOfText(const std::string& head) {
    size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < head.size() && std::strchr(" \t\n\r\v\f", head[i]))
        i++;
    if (head.compare(i, 5, "VORNA") == 0) return INPUT_LEVEL;
    if (i < head.size() && head[i] == '<') return INPUT_TMX;
    if (i < head.size() && head[i] == '{') return INPUT_JSON;
    return INPUT_UNKNOWN;
}

struct Output {
    Level* level;
    LevelForm form; // the map or rows; null for the level file itself
    MapSheet sheet;
};

int writeOutput(int fd, const char* temporary, void* context, std::string* reason) {
    Output& output = *static_cast<Output*>(context);
    // No exception may pass through the file replacement, which then removes
    // its temporary.
    try {
        if (!output.form) return writeLevelFile(fd, temporary, output.level, reason);
        return writeLevelForm(fd, nullptr, output.form, output.level, output.sheet, reason);
    } catch (const std::bad_alloc&) {
        *reason = "not enough memory to write the output";
        return 1;
    }
}

// The whole text of the file at path into *text, with *input its fstat and
// *form what it holds. Returns 0, or 1 when it has said on stderr why not.
int readInputText(const char* path, struct stat* input, std::string* text, InputForm* form) {
    const std::string inPath = quoteText(path);
    UniqueFd opened;
    std::string reason;
    if (openLevelFile(path, O_RDONLY, &opened, &reason) != 0) return fail(inPath + ": " + reason);
    const int fd = opened.get();
    // A file whose save in place was cut short may be torn (new bytes before
    // old ones) and parse all the same, as a level or a map.
    const std::string journal = pendingJournal(fd);
    if (!journal.empty()) return fail(inPath + ": " + journalRefusal(journal));
    if (fstat(fd, input) != 0) return fail(inPath + ": cannot read: " + std::strerror(errno));
    bool read = readInput(fd, false, text);
    *form = formOfText(*text);
    if (read && (*form == INPUT_TMX || *form == INPUT_JSON)) {
        // Room for the whole map at once: grown by doubling, the text would be
        // copied over and over. The file's own size, no more; it may still
        // change while it is read.
        text->reserve(size_t(input->st_size) + 1);
        read = readInput(fd, true, text);
    }
    const int readErrno = errno;
    if (!read) return fail(inPath + ": cannot read: " + std::strerror(readErrno));
    return 0;
}

// The level of a TMX or JSON map's text, its notes said on stderr. Returns 0,
// or 1 when it has said why not.
int levelFromMapText(const char* path, InputForm form, std::string& text, Level* level) {
    const std::string inPath = quoteText(path);
    MapError error;
    std::vector<MapError> notes;
    const int result = form == INPUT_TMX
                           ? levelFromTmxInPlace(&text[0], text.size(), level, &error, &notes, path)
                           : levelFromJson(text.data(), text.size(), level, &error, &notes, path);
    if (result != 0)
        return fail(inPath + ": " + (error.place.empty() ? "" : error.place + ": ") + error.reason);
    for (const MapError& note : notes)
        std::fprintf(stderr, "level-convert: %s: %s%s\n", inPath.c_str(),
                     note.place.empty() ? "" : (note.place + ": ").c_str(), note.reason.c_str());
    // A map moved in Tiled can put markers where the editor cannot reach them.
    std::vector<std::string> offCorner;
    offCornerNotes(*level, &offCorner);
    for (const std::string& note : offCorner)
        std::fprintf(stderr, "level-convert: %s: note: %s\n", inPath.c_str(), note.c_str());
    return 0;
}

// The level in the file at path, whatever its form, with *input its fstat.
// Returns 0, or 1 when it has said on stderr why not.
int readInputLevel(const char* path, Level* level, struct stat* input) {
    std::string text;
    InputForm form = INPUT_UNKNOWN;
    if (readInputText(path, input, &text, &form) != 0) return 1;
    switch (form) {
    case INPUT_LEVEL: {
        std::string line;
        if (reportLevelRead(path, level, &line) != 0) return fail(line);
        return 0;
    }
    case INPUT_TMX:
    case INPUT_JSON:
        return levelFromMapText(path, form, text, level);
    case INPUT_UNKNOWN:
        break;
    }
    return fail(quoteText(path) + ": neither a level file (VORNA ...) nor a TMX or JSON map");
}

// --new: an empty level, for a map that OUT does not hold yet (a level in the
// making is never written over). Returns 0, or 1 when it has said why not.
int newLevel(const ConvertOptions& options, Level* level) {
    struct stat st;
    if (std::strcmp(options.outPath, "-") != 0 && lstat(options.outPath, &st) == 0)
        return fail(quoteText(options.outPath) +
                    " exists; --new never writes over a file (remove it or choose another name)");
    const size_t cells = size_t(options.newWidth) * size_t(options.newHeight);
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        (level->*layer->member).assign(cells, 0);
    level->width = options.newWidth;
    level->height = options.newHeight;
    return 0;
}

int convertFile(const ConvertOptions& options) {
    std::string reason;

    if (options.form == FORM_TEXTCONV)
        return levelTextconv(options.inPath, options.outPath, &reason) == 0 ? 0 : fail(reason);

    Level level = {};
    struct stat input = {};
    const std::string inPath = options.inPath ? quoteText(options.inPath) : "--new";
    if (options.makeNew) {
        if (newLevel(options, &level) != 0) return 1;
    } else if (readInputLevel(options.inPath, &level, &input) != 0) {
        return 1;
    }

    const OutputForm& form = OUTPUT_FORMS[options.form];
    Output output = {&level, form.writer, {"", 0, 0}};
    if (form.isMap) {
        if (mapSheetSource(options.sheetPath, options.outPath, &output.sheet.source, &reason) != 0)
            return fail(reason);
        sheetSize(options.sheetPath, &output.sheet);
        if (mapGidCheck(level, &reason) != 0) return fail(inPath + ": " + reason);
    }
    if (writeConvertOutput(options.outPath, options.inPath, options.inPath ? &input : nullptr,
                           FileWriter{writeOutput, &output, nullptr}, form.description,
                           &reason) != 0)
        return fail(reason);
    return endStandardOutput("level-convert", 0, 1);
}

} // namespace

int main(int argc, char** argv) {
    holdStandardStreams();
    ConvertOptions options;
    const int exitNow = parseConvertOptions(argc, argv, &options);
    if (exitNow >= 0) return exitNow;
    // Memory is the one thing a map may ask for that cannot be checked before
    // it is taken: running out ends the conversion with a reason, never an
    // abort.
    try {
        return convertFile(options);
    } catch (const std::bad_alloc&) {
        return fail((options.inPath ? quoteText(options.inPath) : std::string("--new")) +
                    ": not enough memory to convert it; nothing was written");
    }
}
