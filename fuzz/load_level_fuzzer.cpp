// load_level_fuzzer.cpp - libFuzzer target for loadLevel, the reader of the one
// untrusted input a designer passes around.
//
// Each input is written to a real file and loaded into a record in its start
// state. What must hold for every input (a failure aborts, which libFuzzer
// reports as a crash and saves the input):
//   - the result is 0 or 1;
//   - on 1 the record is still exactly its start state, nothing is allocated,
//     and a reason is given;
//   - on 0 the record holds what a second, plain reading of the bytes finds
//     (reference_reader.h), each layer has exactly width * height elements and
//     width * height <= file size / 4; saving gives the canonical text with
//     negative tiles as 0 (in memory too), and loading that again gives the
//     same record;
//   - while loading, the memory in use never grows by more than the two layers
//     the file size allows plus a fixed budget for the reader's buffer and
//     messages, whatever the header claims;
//   - for one input in sixteen, all of this again for the same bytes behind a run
//     of whitespace that puts a 64 KiB boundary inside them, with the same
//     result, so that the reader's buffer edges are fuzzed too.
// Built with -fsanitize=fuzzer,address,undefined, so any read out of bounds,
// leak or undefined behaviour is a failure too.
#include "fuzz/fuzz_scratch.h"
#include "fuzz/memory_watch.h"
#include "fuzz/reference_reader.h"
#include "level/level_file.h"
#include "level/tile_layers.h"
#include "tests/support/level_test_util.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The reader's one fixed buffer (64 KiB today) and its short messages, with room
// to spare; a header that could make the reader allocate by its claim alone
// asks for gigabytes.
constexpr long long FIXED_BUDGET = 8 << 20;

std::string scratchDir, inputPath, savedPath;

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "load_level_fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

// Something outside may remove the scratch directory (a long run outlives many a
// clean-up of /dev/shm): it is made again rather than the input reported as a
// fault of the reader.
void keepScratchDirectory() {
    struct stat st;
    if (stat(scratchDir.c_str(), &st) == 0) return;
    std::fprintf(stderr, "note: the scratch directory %s was removed; making it again\n",
                 scratchDir.c_str());
    if (mkdir(scratchDir.c_str(), 0700) != 0) fail("cannot make the scratch directory again");
}

void writeInput(const uint8_t* data, size_t size) {
    keepScratchDirectory();
    int fd = open(inputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write the input file", inputPath);
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) fail("cannot write the input file", inputPath);
        done += static_cast<size_t>(n);
    }
    close(fd);
}

bool isStartState(const Level& level) {
    static const Level start = {};
    if (!firstDifference(level, start).empty()) return false;
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        if ((level.*layer->member).capacity() != 0) return false;
    return true;
}

void checkRejection(const Level& level, const LoadError& error, const uint8_t* data, size_t size) {
    if (!isStartState(level)) fail("a rejected file changed the record");
    if (error.reason.empty()) fail("a rejected file gives no reason");
    long long lines = 1 + std::count(data, data + size, '\n');
    if (error.line < 0 || error.line > lines || error.column < 0 ||
        error.column > static_cast<long long>(size) + 1 || (error.line == 0) != (error.column == 0))
        fail("the place of a rejection lies outside the file",
             std::to_string(error.line) + ":" + std::to_string(error.column));
}

void checkLoaded(Level& level, const uint8_t* data, size_t size) {
    long long cells = static_cast<long long>(level.width) * level.height;
    if (level.width < 0 || level.height < 0 || cells > static_cast<long long>(size) / 4)
        fail("a loaded size is negative or exceeds what the file can hold");
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        if (static_cast<long long>((level.*layer->member).size()) != cells ||
            static_cast<long long>((level.*layer->member).capacity()) != cells)
            fail("a layer does not have exactly width x height elements");
    if (level.levelPath != inputPath) fail("levelPath is not the path loaded");

    Level expected = {};
    if (referenceRead(data, size, &expected) != 0)
        fail("loaded a file that a plain reading rejects");
    expected.levelPath = inputPath;
    std::string difference = firstDifference(level, expected);
    if (!difference.empty()) fail("the loaded record differs from a plain reading in", difference);

    // Saving clears negative tiles in memory as well as in the file.
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        for (int32_t& tile : expected.*layer->member)
            if (tile < 0) tile = 0;
    std::string reason;
    if (saveLevel(&level, savedPath.c_str(), nullptr, &reason) != 0) fail("cannot save", reason);
    difference = firstDifference(level, expected);
    if (!difference.empty()) fail("saving changed more than negative tiles in", difference);
    if (readFile(savedPath) != canonicalText(expected)) fail("the saved text is not canonical");

    Level again = {};
    LoadError error;
    if (loadLevel(&again, savedPath.c_str(), &error) != 0)
        fail("the saved file does not load", error.reason);
    expected.levelPath = savedPath;
    difference = firstDifference(again, expected);
    if (!difference.empty()) fail("the reloaded record differs in", difference);
}

// All the checks on one file's bytes; returns loadLevel's result.
int checkFile(const uint8_t* data, size_t size) {
    writeInput(data, size);

    Level level = {};
    LoadError error;
    startMemoryWatch();
    int result = loadLevel(&level, inputPath.c_str(), &error);
    const long long peakInUse = stopMemoryWatch();
    if (peakInUse > 2 * static_cast<long long>(size / 4) * 4 + FIXED_BUDGET)
        fail("loading used more memory than the file size allows",
             std::to_string(peakInUse) + " bytes for a file of " + std::to_string(size));

    if (result == 1) {
        checkRejection(level, error, data, size);
        Level expected = {};
        if (referenceRead(data, size, &expected) == 0) fail("rejected a valid file", error.reason);
    } else if (result == 0) {
        checkLoaded(level, data, size);
    } else {
        fail("loadLevel returned neither 0 nor 1", std::to_string(result));
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int result = checkFile(data, size);

    // One input in sixteen runs again behind a run of whitespace (allowed before
    // the magic) that puts a multiple of 64 KiB inside the bytes, at a place
    // taken from the input: the reader's buffer edges, which a small file never
    // reaches, then fall inside a number, a sign or the magic word. (Skipping the
    // whitespace costs as much as a few dozen small inputs, hence not every one.)
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ data[i]) * 1099511628211ull;
    if (hash % 16 != 0) return 0;
    static std::vector<uint8_t> padded;
    size_t edge = (hash >> 8) % (size + 1);
    size_t padding = (64u << 10) - edge % (64u << 10);
    static const char blanks[] = " \t\n\r\v\f";
    padded.resize(padding + size);
    for (size_t i = 0; i < padding; i++)
        padded[i] = static_cast<uint8_t>(blanks[i % 6]);
    std::copy(data, data + size, padded.begin() + static_cast<long>(padding));
    if (checkFile(padded.data(), padded.size()) != result)
        fail("whitespace before the magic changed whether the file loads");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratchDir = makeFuzzScratch("load-level-fuzz");
    if (scratchDir.empty()) fail("cannot make a scratch directory");
    inputPath = scratchPath("input.txt");
    savedPath = scratchPath("saved.txt");
    if (!installMemoryWatch()) fail("cannot install the allocation hooks");
    return 0;
}
