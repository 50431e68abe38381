// json_map_fuzzer.cpp - libFuzzer target for the JSON map reader (levelFromJson), fed the bytes of
// a map file as level-convert reads them. Every input is checked by checkMapInput
// (map_round_trip.h): a refused map leaves the record alone with a reason; an accepted one converts
// to TMX and to JSON maps that read back as the same level. Built with
// -fsanitize=fuzzer,address,undefined, so any read out of bounds, leak or
// undefined behaviour is a failure too.
#include "fuzz/map_round_trip.h"
#include "tools/convert/map_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkMapInput("json_map_fuzzer", levelFromJson, data, size);
    return 0;
}
