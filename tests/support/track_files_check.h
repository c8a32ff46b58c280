// Reading a written track folder in tests: every file's bytes, and the way
// the game reads it (a data file's bytes, the statues' collision shapes from
// the simulation's cache as the track load takes them, the statues file read
// to its end).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/alloc.h"
#include "base/data_file.h"
#include "sim/shape.h"
#include "track/statues.h"

// Every file below `root` by its path relative to it, with its bytes.
inline std::map<std::string, std::string> read_tree(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        files[fs::relative(entry.path(), root).string()] = ss.str();
    }
    return files;
}

// The whole data file, or empty.
inline std::string data_text(const std::string& name) {
    size_t size = 0;
    char* bytes = file_to_buffer(name.c_str(), &size);
    std::string out = bytes ? std::string(bytes, size) : std::string();
    mem_free(bytes);
    return out;
}

inline const void* load_statue_shape(void*, const char* name, float* radius) {
    Shape* s = load_shape(name);
    if (s) *radius = s->bounding_radius;
    return s;
}
inline void free_statue_shape(void*, const void* shape) { shape_free((Shape*)shape); }

// Reads `prefix` + "statues" into `statues` (initialised here, with shapes):
// every "[x h z]" record reads and every statue's shape loads.
inline void expect_statues_read_whole(const std::string& prefix, TrackStatues* statues) {
    statue_asset_ops shapes{};
    shapes.load_shape = load_statue_shape;
    shapes.free_shape = free_statue_shape;
    statues_init(statues, &shapes);
    const std::string text = data_text(prefix + "statues");
    const int records = int(std::count(text.begin(), text.end(), '['));
    EXPECT_GT(records, 0);
    DataStream* s = open_data_file((prefix + "statues").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(statues_read(statues, nullptr, s), records);
    close_data_file(s);
    for (const Statue& st : statues->statues) EXPECT_NE(st.shape, nullptr) << st.shape_name;
}
