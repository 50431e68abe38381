// allocation_counter.h - counts every heap allocation the test process makes.
//
// Linking allocation_counter.cpp into a test binary replaces malloc, calloc,
// realloc and the aligned allocators for the whole process (the program, the
// C++ runtime's operator new and the shared libraries such as Allegro), each
// forwarding to the C library's own allocator. Under AddressSanitizer, which
// owns malloc itself, the count comes from the sanitizer's allocation hooks
// instead. Either way allocationCount() is the number of allocations since the
// process started; a stretch of code allocated nothing when the count did not
// change across it.
//
// residentBytes() is the resident set size from /proc/self/statm (0 if it
// cannot be read).
#pragma once

long long allocationCount();
long long residentBytes();
