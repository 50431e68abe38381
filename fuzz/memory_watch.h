// memory_watch.h - how much memory a piece of code under a fuzzer takes, from
// the sanitizer's allocation hooks (the fuzzers are built with ASan).
//
// installMemoryWatch() once, in LLVMFuzzerInitialize; false when the hooks
//   cannot be installed.
// startMemoryWatch() before the code, stopMemoryWatch() after it: returns the
//   most bytes the code held at once beyond what was in use when it started.
//   Allocations outside a watch are not counted.
#pragma once

bool installMemoryWatch();
void startMemoryWatch();
long long stopMemoryWatch();
