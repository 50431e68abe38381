// scripted_input.h - a scripted timeline behind the input seam (frame/input.h),
// for tests of the steps that read the keyboard and the mouse.
//
// A script is a list of moments. Each moment is a whole input state (buttons
// held, pointer position, keys held) that lasts a number of reads; the last one
// lasts for ever. Every read through the source - of a key, of the buttons, of
// the pointer's x or y - answers from the current moment and then uses up one
// read of it. So "left held for 3 reads, then released at (70, 40)" is a
// two-moment script, and a step that read the pointer before the release would
// see the first moment's position. Nothing here sleeps or starts a thread.
//
// Every read is logged in order (readTrace renders the log as text), so tests
// can check which reads a step made. A wait that never ends is caught by the
// read budget: the read that exceeds it fails the running test (ADD_FAILURE)
// and marks the script overran; from then on every read answers "nothing
// held", so the busy loop ends and the test can finish.
#pragma once

#include "frame/input.h"

#include <string>
#include <vector>

struct InputMoment {
    int reads;             // reads this moment lasts (at least 1; the last lasts for ever)
    int buttons;           // InputButton bits held
    int x, y;              // pointer, screen pixels
    std::vector<int> keys; // scancodes held (INPUT_KEY_*)
    bool quit = false;     // a quit signal or close request has come
};

enum InputReadKind { READ_KEY, READ_BUTTONS, READ_X, READ_Y, READ_QUIT };

struct InputRead {
    InputReadKind kind;
    int scancode; // READ_KEY only
    int value;    // what the read answered (1/0 for a key and a quit request)
};

struct ScriptedInput {
    std::vector<InputMoment> moments;
    size_t current;  // moment answering the next read
    int readsLeft;   // reads left in the current moment
    long reads;      // reads since the start, kept by clearReadLog
    long readBudget; // reads allowed before the script counts as a wait that never ends
    bool overran;    // the budget was exceeded
    std::vector<InputRead> log;
    InputSource source; // context points at this record: do not copy or move it once started
};

constexpr long DEFAULT_READ_BUDGET = 1000000;

// Starts (or restarts) the script at its first moment with an empty log and
// returns the source to put in Editor::input. An empty list means nothing is
// ever held, with the pointer at (0, 0).
const InputSource* startScript(ScriptedInput& script, std::vector<InputMoment> moments,
                               long readBudget = DEFAULT_READ_BUDGET);

// The reads so far as text: "b" for the buttons, "x", "y" for the pointer,
// "Quit" for the quit request and the key's name for a key ("Left", "Right", "Up", "Down", "C",
// "Esc", else "key<N>"), separated by blanks; a run of n equal reads is written "b*n".
std::string readTrace(const ScriptedInput& script);

// Number of reads of one kind so far.
long readCount(const ScriptedInput& script, InputReadKind kind);

// True once the script has reached its last moment.
bool scriptAtEnd(const ScriptedInput& script);

// Drops the log and keeps the timeline where it is (for checking one frame of several).
void clearReadLog(ScriptedInput& script);
