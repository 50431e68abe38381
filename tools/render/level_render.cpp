// level-render [--mode MODE] [--window [--view X Y]] [--tiles SHEET.bmp] LEVEL OUT.png
//
// Draws a level with the editor's own drawing steps, headless (no display), and
// writes the picture as a PNG. By default the whole level in one image, in
// Preview, without status text (see level_image.h for its size); with --window
// the 640 x 480 frame the editor shows at view X Y (default 0 0), status text
// included, pointer at (0, 0). The tile sheet is read like the editor reads it
// ("Tiles.bmp" in the working directory unless --tiles names another), checked
// first (sheet/sheet_check.h).
//
// Exit status 0 when the image was written; 1 when the output is the level or
// the sheet (compared as files, not names; nothing is written), the level does
// not load (the message is level-check's line) or has a pending journal of
// an interrupted save (it may be torn: "PATH: an interrupted save of this file
// is kept in JOURNAL; open it in the editor first"), the sheet cannot be loaded, the
// image is too large or the output cannot be written; 2 for a malformed command
// line (an output name not ending in .png among them).
#include "sheet/tile_sheet.h"
#include "text/quote_text.h"
#include "tools/common/headless.h"
#include "tools/common/level_report.h"
#include "tools/common/output_check.h"
#include "tools/common/standard_output.h"
#include "tools/render/level_image.h"
#include "tools/render/png_file.h"
#include "tools/render/render_options.h"

#include <allegro.h>
#include <cstdio>

static int fail(const std::string& message) {
    std::fprintf(stderr, "level-render: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    RenderOptions options;
    holdStandardStreams();
    const int exitNow = parseRenderOptions(argc, argv, &options);
    if (exitNow >= 0) return exitNow;
    std::string reason;

    // Checked before anything is read or drawn: the image never replaces the
    // level or the sheet it is drawn from.
    const char* const inputs[] = {options.levelPath, options.sheetPath};
    if (outputIsAnInput(options.outputPath, inputs, 2, &reason) != 0)
        return fail("will not write over an input: " + reason);

    static Editor editor = {};
    std::string report;
    PendingJournal journal;
    const int read = reportLevelRead(options.levelPath, &editor.level, &report, nullptr, &journal);
    // A file whose save was cut short may be torn and parse all the same.
    if (!journal.path.empty())
        return fail(quoteText(options.levelPath) + ": " + journalRefusal(journal.path));
    if (read != 0) return fail(report);

    if (startHeadlessAllegro() != 0) return fail("cannot start Allegro");
    editor.tileSheet = loadFrameSheet(options.sheetPath, &reason);
    if (!editor.tileSheet) return fail(reason);
    editor.mode = options.mode;

    BITMAP* frame = options.window ? drawWindowFrame(editor, options.viewX, options.viewY, &reason)
                                   : drawWholeLevel(editor, &reason);
    int status = 0;
    if (!frame) {
        status = fail(reason);
    } else {
        if (writeOpaquePng(frame, options.outputPath, &reason) != 0)
            status = fail("cannot write " + quoteText(options.outputPath) + ": " + reason);
        destroy_bitmap(frame);
    }
    destroy_bitmap(editor.tileSheet);
    return endStandardOutput("level-render", status, 1);
}
END_OF_MAIN()
