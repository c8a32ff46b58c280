// Usage: png_probe <file.png> <x0> <y0> <x1> <y1> [level]
// Prints how many pixels of the rectangle (x0..x1-1, y0..y1-1, from the
// top-left) are at least `level` (default 200) in every channel: the end-to-end runs look for
// HUD text in the program's screenshots with it.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "base/image.h"

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        fprintf(stderr, "usage: png_probe file x0 y0 x1 y1 [level]\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "can't open %s\n", argv[1]);
        return 1;
    }
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    Image im;
    const char* error = nullptr;
    if (!decode_png(bytes.data(), bytes.size(), &im, &error)) {
        fprintf(stderr, "%s\n", error ? error : "not a PNG");
        return 1;
    }
    const int x0 = atoi(argv[2]), y0 = atoi(argv[3]), x1 = atoi(argv[4]), y1 = atoi(argv[5]);
    const int level = argc == 7 ? atoi(argv[6]) : 200;
    int count = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < im.height; y++)
        for (int x = x0 < 0 ? 0 : x0; x < x1 && x < im.width; x++) {
            const unsigned char* p = &im.pixels[((size_t)y * im.width + x) * im.bytes_per_pixel];
            bool white = true;
            for (int c = 0; c < 3 && c < im.bytes_per_pixel; c++) white = white && p[c] >= level;
            count += white;
        }
    printf("%d\n", count);
    return 0;
}
