// Cost of one frame's input steps (mouse, scroll, mode) with nothing held,
// through the production source: Allegro's own key[] and mouse_b, which stay
// zero without an input driver.
#include "frame/input_steps.h"
#include "level/tile_layers.h"
#include "tools/common/headless.h"

#include <benchmark/benchmark.h>

static void inputStepsNothingHeld(benchmark::State& state) {
    static Editor editor = {};
    editor.level.width = 20;
    editor.level.height = 15;
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        (editor.level.*layer->member).assign(300, 0);
    editor.mode = EditMode(state.range(0));
    editor.input = allegroInput();
    for (auto _ : state) {
        mouseStep(editor);
        scrollStep(editor);
        modeStep(editor);
        benchmark::DoNotOptimize(editor.viewX);
    }
    state.SetLabel(editModeLabel(editor.mode));
}
BENCHMARK(inputStepsNothingHeld)->DenseRange(0, EDIT_MODE_COUNT - 1)->Iterations(1000000);

int main(int argc, char** argv) {
    if (startHeadlessAllegro() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
