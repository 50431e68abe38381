// crafted_sheets.h - tile sheets made byte by byte for the tests of the sheet
// check: BMP files in every form the check lets through, and one table of
// hostile sheets (each a fault once seen in load_bmp, or a rule of the check),
// shared by the check's unit test, the editor's window test, level-render's
// test and the fuzzer's corpus. No Allegro here.
//
// Contract:
// - encodeSheet writes a bottom-up BMP of the given form whose pixel (x, y) has
//   sheetColour(form, x, y); every colour is made of 0 and 255 components, which
//   each form holds exactly (paletted entries are written as 252, which Allegro's
//   6-bit palette reads back as 255).
// - hostileSheets(own) builds the table from `own`, the bytes of the committed
//   Tiles.bmp. A case with reason "" may pass or be refused (the random header
//   changes); otherwise the check must refuse it with a reason containing
//   `reason`.
// - placeSheet puts a case at path: the bytes as a file, or a FIFO or a
//   directory for the cases that are not regular files. False when it could not.
#pragma once

#include "tests/support/rgb.h"

#include <cstdint>
#include <string>
#include <vector>

struct SheetForm {
    const char* name;
    uint32_t headerSize;       // 40 (Windows) or 12 (OS/2)
    int bits;                  // 1, 4, 8, 16, 24, 32
    uint32_t compression;      // 0, or 3 for bit fields
    uint32_t red, green, blue; // the masks of a bit-field form
};

// Every form the check accepts.
extern const std::vector<SheetForm> SHEET_FORMS;

Rgb sheetColour(const SheetForm& form, int x, int y);
std::string encodeSheet(const SheetForm& form, int width, int height);

enum class SheetKind { Bytes, Fifo, Directory };

struct CraftedSheet {
    std::string name;
    std::string bytes;
    SheetKind kind = SheetKind::Bytes;
    std::string reason; // a part of the expected reason; "" when either outcome is right
};

// The random header changes: this many, from this seed, each setting one to
// three of the bytes 14-53 (the Windows header) of the sheet to random values.
constexpr int HEADER_CHANGES = 150;
constexpr uint32_t HEADER_CHANGE_SEED = 20261218;

std::vector<CraftedSheet> hostileSheets(const std::string& own);

[[nodiscard]] bool placeSheet(const CraftedSheet& sheet, const std::string& path);
