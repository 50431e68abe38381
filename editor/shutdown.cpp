#include "editor/shutdown.h"

#include "durable/replace_file.h"
#include "editor/quit_request.h"
#include "editor/rescue_copy.h"
#include "editor/run_private_place.h"
#include "frame/frame_loop.h"
#include "level/level_file.h"
#include "level/new_level.h"
#include "text/quote_text.h"

#include <cstdio>
#include <mutex>

static std::mutex saving;

int saveOrRescue(Editor& editor, std::string* message) {
    std::lock_guard<std::mutex> hold(saving);
    // A new level never writes over a file of that name: it gets a free one.
    std::string newName;
    claimNewLevelFile(&editor.level, &newName);
    const std::string& path = editor.level.levelPath;
    std::string reason;
    const PrivatePlace& place = runPrivatePlace(); // the journals', and the rescue copy's
    const int saved = saveLevel(&editor.level, path.c_str(), &place, &reason);
    if (saved == 0) {
        if (!newName.empty()) std::printf("%s\n", newName.c_str());
        return 0;
    }
    // A file another program saved is not a failure of this one: the reason
    // leads the message.
    const bool changed = saved == REPLACE_FILE_CHANGED;
    *message = changed ? reason : "Failed to save level to " + quoteText(path) + ": " + reason;
    std::string rescueReason;
    if (writeRescueCopy(runPrivatePlace(), &editor.level, &editor.rescuePath, &rescueReason) == 0) {
        *message += (changed ? "; your edits are kept in " : ". Your edits are kept in ") +
                    quoteText(editor.rescuePath) + ".";
        return 1;
    }
    *message += (changed ? "; no rescue copy could be written: "
                         : ". No rescue copy could be written either: ") +
                rescueReason + ".";
    return 2;
}

int saveOnExit(Editor& editor) {
    for (;;) {
        std::string message;
        const int saved = saveOrRescue(editor, &message);
        if (saved == 0) return 0;
        std::fprintf(stderr, "%s\n", message.c_str());
        if (quitRequested(editor)) {
            // The close button with the edits kept nowhere: the user is there
            // to read why, and may mend it and try again.
            if (saved == 1 || quitSignalArrived()) return 1;
            forgetCloseRequest();
        }
        showMessage(message);
        while (escapeHeld(editor) && !quitRequested(editor)) {
        }
        runUntilEnd(editor);
    }
}
