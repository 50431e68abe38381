// level.h - the one level record the editor works on, and the rules shared by
// everyone who reads or writes it.
//
// A Level is plain data: three header values the editor never interprets, a
// size in cells, two tile layers of width * height tile numbers (row-major:
// cell (c, r) is element r * width + c) and two tables of MARKER_SLOTS point
// markers. A zero-initialised Level ({}) is the start state: size 0 x 0, no
// layer elements, every slot free, empty path, no file identity.
//
// This module has no dependency on the graphics library; level/ builds and is
// tested on its own.
#pragma once

#include "durable/file_identity.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

constexpr int CELL_SIZE = 32;     // grid cell in pixels
constexpr int TILE_SIZE = 48;     // tile image in the sheet and on screen
constexpr int SHEET_COLUMNS = 6;  // tile images per sheet row
constexpr int MARKER_SLOTS = 100; // slots per marker table

// The layers' allocator leaves the elements that resize(n) or TileLayer(n) adds
// uninitialised, where a plain vector zeroes them: the reader overwrites every
// element it grows a layer by, and a pass of zeros was 8 % of a load. Every
// other way of sizing a layer (assign, resize(n, v), TileLayer(n, v), a list)
// sets the values as usual.
template <typename T> struct UninitializedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UninitializedAllocator<U>; };
    UninitializedAllocator() = default;
    template <typename U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Tile numbers: 0 is empty, n >= 1 shows sheet image n - 1, negatives draw
// nothing and are saved as 0.
using TileLayer = std::vector<int32_t, UninitializedAllocator<int32_t>>;

// Slot i is (x[i], y[i], kind[i]); kind 0 marks a free slot whose x and y are
// stale but still saved. x and y are level-space pixels of the marker's cell.
struct MarkerTable {
    int32_t x[MARKER_SLOTS];
    int32_t y[MARKER_SLOTS];
    int32_t kind[MARKER_SLOTS];
};

struct Level {
    int32_t headerA, headerB, headerC;
    int32_t width, height;
    TileLayer foreground;
    TileLayer background;
    MarkerTable throwers;
    MarkerTable garbage;
    std::string levelPath;
    FileIdentity levelFile; // where levelPath led when it was loaded or last saved
};

// Level-space pixel coordinate to its cell's edge: truncating division, so
// -1..-31 snap to 0 and -32..-63 to -32. Placing and matching markers both
// use this one rule.
inline int32_t snapToCell(int32_t v) {
    return (v / CELL_SIZE) * CELL_SIZE;
}
