/*
 * Keeps the constant table of output forms and answers questions about it by walking its rows:
 * which form a file name asks for, and how names and extensions read in a message. Searches and
 * lists follow table order, while the level row is also fetched by its enum value, so compile-time
 * checks hold rows in place.
 */
#include "tools/convert/output_forms.h"

#include "tools/common/tool_options.h"
#include "tools/convert/level_rows.h"
#include "tools/convert/map_json.h"
#include "tools/convert/map_tmx.h"

#include <iterator>
#include <vector>

// The header's extern declaration gives this table external linkage; constexpr alone would keep it
// private to this file.
constexpr OutputForm OUTPUT_FORMS[CONVERT_FORM_COUNT] = {
    {FORM_LEVEL, "level", {".txt", nullptr}, "the level file", nullptr, false},
    {FORM_ROWS, "rows", {nullptr, nullptr}, "the level's rows", putLevelRows, false},
    {FORM_TMX, "tmx", {".tmx", nullptr}, "the TMX map", putTmx, true},
    {FORM_JSON, "json", {".tmj", ".json"}, "the JSON map", putJson, true},
    {FORM_TEXTCONV, "textconv", {nullptr, nullptr}, "the file as git sees it", nullptr, false},
};

namespace {

// The table is checked where it is defined: every row filled, each in its place.
constexpr bool formsInOrder() {
    for (int k = 0; k < CONVERT_FORM_COUNT; k++)
        if (OUTPUT_FORMS[k].form != k || !OUTPUT_FORMS[k].name || !OUTPUT_FORMS[k].description)
            return false;
    return true;
}
static_assert(std::size(OUTPUT_FORMS) == CONVERT_FORM_COUNT, "a row for every ConvertForm");
// A row left out is zero-filled, so its null name fails here.
static_assert(formsInOrder(), "row k of OUTPUT_FORMS is the form of value k, named and described");

// "TMX map" of "the TMX map".
std::string withoutArticle(const char* description) {
    const std::string text = description;
    // compare stops at the text's end, so a description under four characters is returned whole.
    return text.compare(0, 4, "the ") == 0 ? text.substr(4) : text;
}

std::string extensionsOf(const OutputForm& form) {
    std::string text;
    // Extensions fill the pair from the front: a second one implies the first, as appending null
    // is undefined.
    const int count = form.extensions[1] ? 2 : form.extensions[0] ? 1 : 0;
    for (int k = 0; k < count; k++) {
        if (k > 0) text += " or ";
        text += form.extensions[k];
    }
    return text + " (" + withoutArticle(form.description) + ")";
}

} // namespace

ConvertForm outputFormOfPath(const char* path) {
    // Null extensions are skipped, so rows and textconv are never chosen by file name.
    for (const OutputForm& form : OUTPUT_FORMS)
        for (const char* extension : form.extensions)
            if (extension && hasExtension(path, extension)) return form.form;
    return FORM_LEVEL;
}

std::string outputFormNames(const char* separator) {
    std::string names;
    for (const OutputForm& form : OUTPUT_FORMS)
        names += (names.empty() ? "" : separator) + std::string(form.name);
    return names;
}

std::string outputFormExtensions() {
    std::vector<std::string> entries;
    for (const OutputForm& form : OUTPUT_FORMS)
        if (form.form != FORM_LEVEL && form.extensions[0]) entries.push_back(extensionsOf(form));
    entries.push_back(extensionsOf(OUTPUT_FORMS[FORM_LEVEL]));
    std::string text;
    for (size_t k = 0; k < entries.size(); k++) {
        // With three entries, k = 1 adds a comma (2 < 3) and k = 2 adds " or ".
        if (k > 0) text += k + 1 < entries.size() ? ", " : " or ";
        text += entries[k];
    }
    return text;
}
