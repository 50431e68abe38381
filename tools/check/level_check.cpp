// level-check [--strict] [--tiles SHEET.bmp] [--] FILE...
//
// Reads each file with the editor's reader (for reading only) and prints one
// line per file, in the order given (see level_report.h for its forms),
// followed by a line "PATH: note: ..." for each oddity of a file that loads,
// a file the editor would pass over because it may not be written among them. Exit status 0 when
// every file loads, 1 when any does not (or, with --strict, has a note, or the
// sheet cannot be read), 2 for a malformed command line.
#include "durable/unique_fd.h"
#include "level/level_file.h"
#include "sheet/tile_sheet.h"
#include "text/quote_text.h"
#include "tools/common/headless.h"
#include "tools/common/level_report.h"
#include "tools/common/standard_output.h"
#include "tools/common/tool_options.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

static const char* const USAGE =
    "usage: level-check [--strict] [--tiles SHEET.bmp] [--] FILE...\n"
    "Says whether each level file loads in the editor, and if not, why and where.\n"
    "\n"
    "  --tiles SHEET.bmp  also note tile numbers whose image is not wholly in SHEET.bmp\n"
    "  --strict           a note fails the check too (exit status 1)\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Exit status: 0 every file loads, 1 a file does not load (or has a note, with\n"
    "--strict), 2 a malformed command line.\n";

// The size of the sheet --tiles names, read as the editor reads it.
static int sheetSize(const char* path, SheetSize* size) {
    if (startHeadlessAllegro() != 0) {
        std::fprintf(stderr, "level-check: cannot start Allegro to read the tile sheet\n");
        return 1;
    }
    std::string reason;
    BITMAP* sheet = loadFrameSheet(path, &reason);
    if (!sheet) {
        std::fprintf(stderr, "level-check: %s\n", reason.c_str());
        return 1;
    }
    *size = {sheet->w, sheet->h};
    destroy_bitmap(sheet);
    return 0;
}

// Whether the editor's open for reading and writing would fail for want of
// the right to write: permission bits and ACLs, a read-only mount, a running
// program, and the inode's own flags. An immutable file refuses access() with
// EPERM; an append-only one passes access() (for root, all of it) and refuses
// only an open for writing that is not for appending, as the editor's is, so
// its flag is read. Nothing is opened for writing: that alone would wake what
// watches the file for a write.
static bool readOnlyForYou(const char* path) {
    if (access(path, W_OK) != 0 &&
        (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EPERM))
        return true;
    UniqueFd fd;
    std::string ignored;
    int flags = 0;
    return openLevelFile(path, O_RDONLY, &fd, &ignored) == 0 &&
           ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

enum { STRICT = OPTION_OWN, TILES };
static const option OPTIONS[] = {{"strict", no_argument, nullptr, STRICT},
                                 {"tiles", required_argument, nullptr, TILES},
                                 HELP_OPTION,
                                 VERSION_OPTION,
                                 {}};

// -1 with the files and options read, or the exit status of the command line.
static int readCommandLine(int argc, char** argv, bool* strict, const char** sheetPath,
                           std::vector<const char*>* files) {
    OptionScan scan;
    startOptionScan(&scan, argc, argv, OPTIONS);
    for (int result; (result = nextOption(&scan)) != OPTIONS_DONE;) {
        if (result == OPTION_OPERAND)
            files->push_back(scan.value);
        else if (result == STRICT)
            *strict = true;
        else if (result == TILES)
            *sheetPath = scan.value;
        else if (result == OPTION_NO_VALUE)
            return usageError("level-check", "--tiles takes the path of a tile sheet");
        else if (result != OPTIONS_END)
            return commonOption("level-check", USAGE, result, scan.argument);
    }
    return -1;
}

int main(int argc, char** argv) {
    holdStandardStreams();
    bool strict = false;
    const char* sheetPath = nullptr;
    std::vector<const char*> files;
    if (const int status = readCommandLine(argc, argv, &strict, &sheetPath, &files); status >= 0)
        return status;
    if (files.empty()) return usageError("level-check", "no level file given");

    SheetSize sheet = {0, 0};
    if (sheetPath && sheetSize(sheetPath, &sheet) != 0) return 1;

    int status = 0;
    for (const char* path : files) {
        // A fresh record per file: the reader only loads into a start-state level,
        // and each level's layers are released before the next is read.
        Level level = {};
        std::string line, dataAfterEnd;
        PendingJournal journal;
        const int result = reportLevelRead(path, &level, &line, &dataAfterEnd, &journal);
        std::printf("%s\n", line.c_str());
        // A file whose save was cut short may be torn: said whether it loads or not.
        if (!journal.path.empty())
            std::printf("%s: note: %s\n", quoteText(path).c_str(), journalNote(journal).c_str());
        if (result != 0) {
            status = 1;
            continue;
        }
        std::vector<std::string> notes;
        levelNotes(level, sheet, &notes);
        if (!dataAfterEnd.empty()) notes.push_back(dataAfterEnd);
        // The editor opens a level for reading and writing, and passes over one
        // it may not write.
        if (readOnlyForYou(path))
            notes.push_back("the editor opens levels for writing too, and this file is read-only "
                            "for you");
        if (strict && !journal.path.empty()) status = 1;
        for (const std::string& note : notes)
            std::printf("%s: note: %s\n", quoteText(path).c_str(), note.c_str());
        if (strict && !notes.empty()) status = 1;
    }
    return endStandardOutput("level-check", status, 1);
}
END_OF_MAIN()
