// write_map_corpus - the two halves of making the map fuzzers' seeds around
// Tiled (fuzz/write_map_corpus.sh runs them with tiled --export-map between):
//
// write_map_corpus maps MAP.tmx DIRECTORY
//   From a TMX map written by level-convert: DIRECTORY/NAME-FORMAT.tmx for
//   every layer format Tiled keeps (csv, base64, zlib, gzip, zstd, xml), with
//   the hidden placeholder objects but the first of each table left out so
//   that the seeds stay small; NAME-extras.tmx with what a designer adds in
//   Tiled (an object's name and type, an object without a slot, a string map
//   property, a translucent locked layer), and NAME-ellipse.tmx with an object
//   that is not a point.
// write_map_corpus layers DIRECTORY MAP.tmx...
//   The layer data of each map as the layer fuzzer's inputs: a line
//   "FORMAT CELLS" and the text between <data> and </data>.
// Exit status 1 when a map cannot be read or a file cannot be written.
#include "tests/support/layer_encoding.h"
#include "tests/support/test_files.h"

#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <sstream>
#include <string>

namespace {

std::string baseName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

std::vector<uint32_t> csvGids(const char* text) {
    std::vector<uint32_t> gids;
    std::stringstream in(text);
    for (std::string cell; std::getline(in, cell, ',');)
        gids.push_back(uint32_t(std::strtoul(cell.c_str(), nullptr, 10)));
    return gids;
}

void setLayerFormat(pugi::xml_node data, const std::string& format) {
    const std::vector<uint32_t> gids = csvGids(data.text().get());
    data.remove_attribute("encoding");
    while (data.first_child())
        data.remove_child(data.first_child());
    if (format == "xml") {
        for (uint32_t gid : gids)
            data.append_child("tile").append_attribute("gid") = gid;
        return;
    }
    if (format == "csv") {
        data.append_attribute("encoding") = "csv";
        data.text() = csvLayerText(gids).c_str();
        return;
    }
    data.append_attribute("encoding") = "base64";
    const std::string compression = format == "base64" ? "" : format;
    if (!compression.empty()) data.append_attribute("compression") = compression.c_str();
    data.text() = base64LayerText(gids, compression).c_str();
}

// Every hidden object but the first of its table goes.
void trimPlaceholders(pugi::xml_node map) {
    for (pugi::xml_node group : map.children("objectgroup")) {
        bool kept = false;
        for (pugi::xml_node object = group.child("object"); object;) {
            pugi::xml_node next = object.next_sibling("object");
            if (std::string(object.attribute("visible").value()) == "0") {
                if (kept) group.remove_child(object);
                kept = true;
            }
            object = next;
        }
    }
}

void addExtras(pugi::xml_node map) {
    pugi::xml_node property = map.child("properties").append_child("property");
    property.append_attribute("name") = "difficulty";
    property.append_attribute("value") = "hard";
    pugi::xml_node layer = map.child("layer");
    layer.append_attribute("opacity") = "0.5";
    layer.append_attribute("locked") = "1";
    pugi::xml_node group = map.child("objectgroup");
    pugi::xml_node named = group.append_child("object");
    named.append_attribute("id") = 900;
    named.append_attribute("name") = "boss";
    named.append_attribute("type") = "thrower";
    named.append_attribute("x") = 64;
    named.append_attribute("y") = 32;
    named.append_child("point");
}

void addEllipse(pugi::xml_node map) {
    pugi::xml_node ellipse = map.last_child().append_child("object");
    ellipse.append_attribute("id") = 901;
    ellipse.append_attribute("x") = 32;
    ellipse.append_attribute("y") = 32;
    ellipse.append_attribute("width") = 32;
    ellipse.append_attribute("height") = 32;
    ellipse.append_child("ellipse");
}

int writeMaps(const std::string& mapPath, const std::string& directory) {
    const char* formats[] = {"csv", "base64", "zlib", "gzip", "zstd", "xml", "extras", "ellipse"};
    for (const char* format : formats) {
        pugi::xml_document document;
        if (!document.load_file(mapPath.c_str())) {
            std::fprintf(stderr, "write_map_corpus: cannot read %s\n", mapPath.c_str());
            return 1;
        }
        pugi::xml_node map = document.child("map");
        trimPlaceholders(map);
        if (std::string(format) == "extras")
            addExtras(map);
        else if (std::string(format) == "ellipse")
            addEllipse(map);
        else
            for (pugi::xml_node layer : map.children("layer"))
                setLayerFormat(layer.child("data"), format);
        const std::string out = directory + "/" + baseName(mapPath) + "-" + format + ".tmx";
        if (!document.save_file(out.c_str(), " ")) {
            std::fprintf(stderr, "write_map_corpus: cannot write %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
}

int writeLayers(const std::string& directory, int count, char** maps) {
    for (int m = 0; m < count; m++) {
        pugi::xml_document document;
        if (!document.load_file(maps[m])) {
            std::fprintf(stderr, "write_map_corpus: cannot read %s\n", maps[m]);
            return 1;
        }
        int n = 0;
        for (pugi::xml_node layer : document.child("map").children("layer")) {
            const pugi::xml_node data = layer.child("data");
            std::string format = data.attribute("encoding").value();
            if (format == "base64" && *data.attribute("compression").value())
                format = data.attribute("compression").value();
            if (format != "csv" && format != "base64" && format != "zlib" && format != "gzip" &&
                format != "zstd")
                continue;
            const unsigned long long cells =
                layer.attribute("width").as_ullong() * layer.attribute("height").as_ullong();
            const std::string out =
                directory + "/" + baseName(maps[m]) + "-" + std::to_string(n++) + ".txt";
            if (!writeFile(out, format + " " + std::to_string(cells) + "\n" + data.text().get())) {
                std::fprintf(stderr, "write_map_corpus: cannot write %s\n", out.c_str());
                return 1;
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "maps") return writeMaps(argv[2], argv[3]);
    if (argc >= 3 && std::string(argv[1]) == "layers")
        return writeLayers(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: write_map_corpus maps MAP.tmx DIRECTORY\n"
                         "       write_map_corpus layers DIRECTORY MAP.tmx...\n");
    return 2;
}
