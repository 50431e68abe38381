// Placeholder until the editing input lands: the steps do nothing.
#include "editor/input_steps.h"

void mouseStep(Editor&) {}
void scrollStep(Editor&) {}
void modeStep(Editor&) {}
int cellAt(const Editor&, int, int) { return -1; }
