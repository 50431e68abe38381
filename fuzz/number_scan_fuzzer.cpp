// number_scan_fuzzer.cpp - libFuzzer target for the block scan of short numbers
// (text/number_scan.h), the reader's fast path.
//
// The first four bytes of an input choose how many numbers are wanted (1 to
// 4096) and, by the next two bits, whether the bytes are read as a list (CSV's
// or JSON's), the byte that fills the slack
// past the input, and where the scan begins; the rest are the bytes scanned. What must hold for
// every input (a failure aborts, which libFuzzer reports as a crash and saves the input): the scan
// stores the same values and stops at the same place as a plain reading of the bytes, one token at
// a time (number_scan_check.h), and it reads nothing beyond the range and its documented slack,
// which the sanitizers check on a buffer of exactly that size.
#include "tests/support/number_scan_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t want = 1 + ((data[0] | data[1] << 8) & 4095);
    const char fill = static_cast<char>(data[2]);
    const char* bytes = reinterpret_cast<const char*>(data + 4);
    const size_t begin = data[3] % (size - 4 + 1);
    const NumberSeparators separators = data[1] & 0x20   ? NUMBERS_IN_JSON
                                        : data[1] & 0x10 ? NUMBERS_IN_A_LIST
                                                         : NUMBERS_SPACED;
    const std::string difference = scanDifference(bytes, size - 4, begin, want, fill, separators);
    if (!difference.empty()) {
        std::fprintf(stderr, "number_scan_fuzzer: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
