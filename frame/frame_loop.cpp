/*
 * Runs the editor's frames: the input steps change the state first, so the drawing steps show an
 * edit in the same frame.
 */
#include "frame/frame_loop.h"

#include "frame/draw_steps.h"
#include "frame/input_steps.h"

void runFrame(Editor& editor) {
    mouseStep(editor);
    scrollStep(editor);
    modeStep(editor);
    contentStep(editor);
    gridStep(editor);
    statusStep(editor);
    // Last, because it shows the finished back buffer.
    presentStep(editor);
}

bool escapeHeld(const Editor& editor) {
    return editor.input->keyHeld(editor.input->context, INPUT_KEY_ESC);
}

bool quitRequested(const Editor& editor) {
    return editor.input->quitRequested(editor.input->context);
}

void runUntilEnd(Editor& editor) {
    while (!quitRequested(editor) && !escapeHeld(editor))
        runFrame(editor);
}
