// level-process MODE FILE [OUT IDLE] - one load or one save of a level in a
// process of its own, as a user's launch of the editor does it; cold-bench
// starts it and times the whole process.
//
//   load FILE                    loadLevel, the editor's reader
//   load-fscanf FILE             the fscanf("%d ") reference reader
//   save FILE OUT IDLE           loadLevel, IDLE seconds doing nothing (the user
//                                editing), then saveLevel to OUT
//   save-fprintf FILE OUT IDLE   the same with the fprintf("%d ") reference
//                                writer
//   save-in-place FILE OUT IDLE  save, with OUT given a second hard link first
//                                (OUT.second-link) so that the save goes in
//                                place: its journal, then the copy into OUT
//
// Prints one line: the seconds the load (load modes) or the save (save modes)
// took inside the process, the seconds of it spent in fsync and in rename, the
// peak resident size in bytes, and the level's width and height. Exit status 0
// when the load and save succeeded, 1 otherwise.
#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/reference_io.h"
#include "bench/sync_clock.h"
#include "durable/private_place.h"
#include "level/level_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

static void idle(double seconds) {
    timespec wait;
    wait.tv_sec = static_cast<time_t>(seconds);
    wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
    while (nanosleep(&wait, &wait) != 0) {
    }
}

int main(int argc, char** argv) {
    const bool load = argc == 3 && std::strcmp(argv[1], "load") == 0;
    const bool loadFscanf = argc == 3 && std::strcmp(argv[1], "load-fscanf") == 0;
    const bool save = argc == 5 && std::strcmp(argv[1], "save") == 0;
    const bool saveFprintf = argc == 5 && std::strcmp(argv[1], "save-fprintf") == 0;
    const bool inPlace = argc == 5 && std::strcmp(argv[1], "save-in-place") == 0;
    if (!load && !loadFscanf && !save && !saveFprintf && !inPlace) {
        std::fprintf(
            stderr, "usage: level-process load|load-fscanf FILE\n"
                    "       level-process save|save-fprintf|save-in-place FILE OUT IDLE-SECONDS\n");
        return 1;
    }
    // The journals' place, opened at start-up as the editor opens it; only a
    // save in place uses it.
    PrivatePlace journals;
    if (inPlace) openPrivatePlace(&journals);
    Level level = {};
    double start = monotonicSeconds();
    int result = loadFscanf ? referenceLoad(&level, argv[2]) : loadLevel(&level, argv[2], nullptr);
    double took = monotonicSeconds() - start;
    const double syncBefore = fsyncSecondsSoFar(), renameBefore = renameSecondsSoFar();
    if (result == 0 && inPlace) {
        // A file with two names is written where it is; the first run makes it.
        const std::string second = std::string(argv[3]) + ".second-link";
        if (access(argv[3], F_OK) != 0) result = saveLevel(&level, argv[3], nullptr, nullptr);
        if (result == 0 && link(argv[3], second.c_str()) != 0 && access(second.c_str(), F_OK) != 0)
            result = 1;
    }
    if (result == 0 && (save || saveFprintf || inPlace)) {
        idle(std::atof(argv[4]));
        start = monotonicSeconds();
        result = saveFprintf ? referenceSave(&level, argv[3])
                             : saveLevel(&level, argv[3], &journals, nullptr);
        took = monotonicSeconds() - start;
    }
    if (result != 0) {
        std::fprintf(stderr, "level-process: %s of %s failed\n", argv[1], argv[2]);
        return 1;
    }
    std::printf("%.9f %.9f %.9f %lld %d %d\n", took, fsyncSecondsSoFar() - syncBefore,
                renameSecondsSoFar() - renameBefore, peakResidentBytes(), level.width,
                level.height);
    return 0;
}
