// make-bench-level WIDTH HEIGHT OUTPUT - writes a benchmark level file.
//
// The level is makeBenchLevel(WIDTH, HEIGHT, seed) with a seed fixed by the size,
// written one number at a time as held, so its few negative tile numbers stay in
// the file (the editor's own save would turn them into 0). Exit status 0 on
// success, 1 on bad arguments or when the file could not be written.
#include "bench/bench_level.h"
#include "bench/reference_io.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-bench-level WIDTH HEIGHT OUTPUT\n");
        return 1;
    }
    const long width = std::strtol(argv[1], nullptr, 10);
    const long height = std::strtol(argv[2], nullptr, 10);
    if (width < 1 || height < 1 || width > 20000 || height > 20000) {
        std::fprintf(stderr, "make-bench-level: width and height must be 1 to 20000\n");
        return 1;
    }
    const Level level = makeBenchLevel(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                       static_cast<uint64_t>(width) << 32 | height);
    FILE* file = std::fopen(argv[3], "wb");
    if (!file) {
        std::perror(argv[3]);
        return 1;
    }
    int result = writeReferenceText(level, file);
    if (std::fclose(file) != 0) result = 1;
    if (result != 0) std::fprintf(stderr, "make-bench-level: cannot write %s\n", argv[3]);
    return result;
}
