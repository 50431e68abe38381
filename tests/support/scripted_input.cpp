/*
 * Plays a scripted timeline through the callbacks of an InputSource. startScript resets the record
 * and stores its address as the context, so it has to run before any read. Each callback calls
 * advance once, which charges the read to the budget and steps the timeline, and then logs the
 * answer it gives. readTrace and readCount work from that log alone, while the budget has a
 * counter of its own.
 */
#include "tests/support/scripted_input.h"

#include <algorithm>
#include <gtest/gtest.h>

static const InputMoment nothingHeld = {1, 0, 0, 0, {}};

static ScriptedInput& scriptOf(void* context) {
    return *static_cast<ScriptedInput*>(context);
}

// The moment answering this read; then one read of it is used up.
static const InputMoment& advance(ScriptedInput& s) {
    // The read that reaches the budget is still answered normally; with a budget of 3 the fourth
    // read is the first to fail. The failure is added once, however many reads follow. Its trace
    // lacks the current read, because callbacks log only after advance returns.
    if (++s.reads > s.readBudget) {
        if (!s.overran)
            ADD_FAILURE() << "input read " << s.reads << " exceeds the budget of " << s.readBudget
                          << " reads: a wait that never ends? Reads so far: "
                          << readTrace(s).substr(0, 400);
        s.overran = true;
    }
    if (s.moments.empty()) return nothingHeld;
    // Taken before current moves on, so the last read of a moment is still answered by that
    // moment.
    const InputMoment& m = s.moments[s.current];
    // With reads = 3, readsLeft goes 3, 2, 1, 0 and the third read switches to the next moment. A
    // moment given 0 reads still answers one, and the last moment is never counted down.
    if (s.current + 1 < s.moments.size() && --s.readsLeft <= 0) {
        s.current++;
        s.readsLeft = s.moments[s.current].reads;
    }
    return m;
}

static bool scriptKeyHeld(void* context, int scancode) {
    ScriptedInput& s = scriptOf(context);
    const InputMoment& m = advance(s);
    const bool held =
        !s.overran && std::find(m.keys.begin(), m.keys.end(), scancode) != m.keys.end();
    s.log.push_back({READ_KEY, scancode, held ? 1 : 0});
    return held;
}

static int scriptMouseButtons(void* context) {
    ScriptedInput& s = scriptOf(context);
    const InputMoment& m = advance(s);
    const int buttons = s.overran ? 0 : m.buttons;
    s.log.push_back({READ_BUTTONS, 0, buttons});
    return buttons;
}

static int scriptMouseX(void* context) {
    ScriptedInput& s = scriptOf(context);
    // The pointer keeps its scripted position even after an overrun; only keys, buttons and the
    // quit request are blanked.
    const int x = advance(s).x;
    s.log.push_back({READ_X, 0, x});
    return x;
}

static int scriptMouseY(void* context) {
    ScriptedInput& s = scriptOf(context);
    const int y = advance(s).y;
    s.log.push_back({READ_Y, 0, y});
    return y;
}

static bool scriptQuitRequested(void* context) {
    ScriptedInput& s = scriptOf(context);
    const InputMoment& m = advance(s);
    const bool quit = !s.overran && m.quit;
    s.log.push_back({READ_QUIT, 0, quit ? 1 : 0});
    return quit;
}

const InputSource* startScript(ScriptedInput& script, std::vector<InputMoment> moments,
                               long readBudget) {
    script.moments = std::move(moments);
    script.current = 0;
    // The 1 for an empty script is never counted down, as advance returns nothingHeld before it
    // gets there.
    script.readsLeft = script.moments.empty() ? 1 : script.moments[0].reads;
    script.readBudget = readBudget;
    script.reads = 0;
    script.overran = false;
    script.log.clear();
    script.source = {scriptKeyHeld, scriptMouseButtons,  scriptMouseX,
                     scriptMouseY,  scriptQuitRequested, &script};
    return &script.source;
}

static std::string readName(const InputRead& r) {
    switch (r.kind) {
    case READ_BUTTONS:
        return "b";
    case READ_X:
        return "x";
    case READ_Y:
        return "y";
    case READ_QUIT:
        return "Quit";
    case READ_KEY:
        break;
    }
    switch (r.scancode) {
    case INPUT_KEY_LEFT:
        return "Left";
    case INPUT_KEY_RIGHT:
        return "Right";
    case INPUT_KEY_UP:
        return "Up";
    case INPUT_KEY_DOWN:
        return "Down";
    case INPUT_KEY_C:
        return "C";
    case INPUT_KEY_ESC:
        return "Esc";
    }
    return "key" + std::to_string(r.scancode);
}

std::string readTrace(const ScriptedInput& script) {
    std::string text;
    const std::vector<InputRead>& log = script.log;
    // Runs are joined by kind and scancode, not by answer: a key read once as held and once as
    // released is still "Left*2".
    for (size_t i = 0; i < log.size();) {
        size_t run = 1;
        while (i + run < log.size() && log[i + run].kind == log[i].kind &&
               log[i + run].scancode == log[i].scancode)
            run++;
        if (!text.empty()) text += ' ';
        text += readName(log[i]);
        if (run > 1) text += "*" + std::to_string(run);
        i += run;
    }
    return text;
}

long readCount(const ScriptedInput& script, InputReadKind kind) {
    return long(std::count_if(script.log.begin(), script.log.end(),
                              [kind](const InputRead& r) { return r.kind == kind; }));
}

bool scriptAtEnd(const ScriptedInput& script) {
    // A script of one moment is at its end from the start, before any read.
    return script.moments.empty() || script.current + 1 == script.moments.size();
}

void clearReadLog(ScriptedInput& script) {
    // reads and the budget are left alone, so clearing the log in a loop does not keep a wait that
    // never ends from being caught.
    script.log.clear();
}
