/*
 * Keeps a running balance of the bytes allocated and freed while a watch is on, and remembers its
 * highest value.
 */
#include "fuzz/memory_watch.h"

#include <cstddef>
#include <sanitizer/allocator_interface.h>

namespace {

bool watching;
long long inUse, peakInUse;

void onAllocate(const volatile void*, size_t size) {
    if (!watching) return;
    inUse += static_cast<long long>(size);
    if (inUse > peakInUse) peakInUse = inUse;
}

void onFree(const volatile void* pointer) {
    if (!watching || !pointer) return;
    // Freeing a block from before the watch takes the balance below zero, so later allocations
    // must first make that up before the peak rises.
    inUse -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<void*>(pointer)));
}

} // namespace

bool installMemoryWatch() {
    return __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree) != 0;
}

void startMemoryWatch() {
    inUse = peakInUse = 0;
    watching = true;
}

long long stopMemoryWatch() {
    watching = false;
    return peakInUse;
}
