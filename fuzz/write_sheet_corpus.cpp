// write_sheet_corpus DIRECTORY - writes the sheet fuzzer's corpus: DIRECTORY/seeds
// (a small sheet in every form the check accepts) and DIRECTORY/regressions (the
// hostile sheets of the tests, made from a small 48 x 48 sheet so that they stay
// small, and the first few random header changes). Exit status 1 when a file
// cannot be written.
#include "tests/support/crafted_sheets.h"
#include "tests/support/test_files.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

static std::string fileName(const std::string& caseName) {
    std::string name;
    for (char c : caseName) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name + ".bmp";
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_sheet_corpus DIRECTORY\n");
        return 2;
    }
    const std::string seeds = std::string(argv[1]) + "/seeds";
    const std::string regressions = std::string(argv[1]) + "/regressions";
    mkdir(argv[1], 0755);
    mkdir(seeds.c_str(), 0755);
    mkdir(regressions.c_str(), 0755);
    bool ok = true;
    for (const SheetForm& form : SHEET_FORMS)
        ok = writeFile(seeds + "/" + fileName(form.name), encodeSheet(form, 33, 5)) && ok;
    const SheetForm base = {"", 40, 24, 0, 0, 0, 0};
    constexpr int CHANGES_KEPT = 10;
    int changes = 0;
    for (const CraftedSheet& c : hostileSheets(encodeSheet(base, 48, 48))) {
        if (c.kind != SheetKind::Bytes || c.bytes.empty()) continue;
        if (c.reason.empty() && changes++ >= CHANGES_KEPT) continue;
        ok = writeFile(regressions + "/" + fileName(c.name), c.bytes) && ok;
    }
    if (!ok) std::fprintf(stderr, "write_sheet_corpus: a file could not be written\n");
    return ok ? 0 : 1;
}
