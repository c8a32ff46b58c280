/*
 * Computes one RIPEMD-160 digest (through nettle) over the seven fixed shape files and formats it
 * as hex, then matches the hex against a null-terminated list of accepted digests. All files feed
 * one running context, so only the concatenated bytes matter, not where one file ends.
 * fixed_files_accepted compares text, so it expects the output of fixed_files_digest_text.
 */
#include "net/fixed_files.h"

#include <nettle/ripemd160.h>
#include <stdio.h>

#include "base/data_file.h"

// Changing this order changes the digest.
static const char* const FIXED_FILES[] = {"@generic_frame.shp",    "@generic_fork_upper.shp", "@generic_fork_lower.shp",
                                          "@generic_swingarm.shp", "@front_wheel.shp",        "@rear_wheel.shp",
                                          "@generic_rider.shp"};

const char* const GENERATED_FIXED_DIGEST = "d4a28c8316a174dc0dd14a8a83be046a6ecdbfa5";

// Three older shape sets, and the one the content generator writes.
static const char* const* accepted() {
    static const char* const list[] = {"ee2bd2db0c54d7bd8fc462236101c0e504397245",
                                       "b415fe951efef9ad61196884906535c832dbc6f4",
                                       "c3a9426047a7a18c235dae0208b6f22a206890a3", GENERATED_FIXED_DIGEST, nullptr};
    // The null entry ends the search loop.
    return list;
}

void fixed_files_digest(uint8_t out[NET_DIGEST_BYTES]) {
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    for (const char* name : FIXED_FILES) {
        DataStream* s = open_data_file(name, "rb");
        // A missing file is skipped silently, and the digest covers the rest.
        if (!s) continue;
        uint8_t block[1024];
        int got;
        while ((got = data_read(s, block, (int)sizeof block)) > 0) ripemd160_update(&ctx, (size_t)got, block);
        close_data_file(s);
    }
    ripemd160_digest(&ctx, NET_DIGEST_BYTES, out);
}

std::string fixed_files_digest_text(const uint8_t digest[NET_DIGEST_BYTES]) {
    char text[2 * NET_DIGEST_BYTES + 1];
    // Each byte becomes two lower-case digits. A size of 3 leaves room for the terminator, and the
    // last call writes it at text[40].
    for (int i = 0; i < NET_DIGEST_BYTES; i++) snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// The comparison is exact, so upper-case hex never matches.
bool fixed_files_accepted(const std::string& hex) {
    for (const char* const* a = accepted(); *a; a++)
        if (hex == *a) return true;
    return false;
}
