// The fixed-file digest: RIPEMD-160 over the seven bike collision shapes
// every rider is built from, read through the data files. Clients refuse to
// race online on shapes the program does not accept, and the race server
// compares a client's digest with its own.
#pragma once
#include <stdint.h>

#include <string>

#include "net/wire.h"

// The digest of "@generic_frame.shp", "@generic_fork_upper.shp",
// "@generic_fork_lower.shp", "@generic_swingarm.shp", "@front_wheel.shp",
// "@rear_wheel.shp" and "@generic_rider.shp", in that order, each read in
// blocks of up to 1024 bytes; a file that cannot be opened adds nothing.
void fixed_files_digest(uint8_t out[NET_DIGEST_BYTES]);
// 40 lower-case hex digits.
std::string fixed_files_digest_text(const uint8_t digest[NET_DIGEST_BYTES]);
// True for a digest of a shape set the program accepts.
bool fixed_files_accepted(const std::string& hex);
// The digest of the shapes the content generator writes.
extern const char* const GENERATED_FIXED_DIGEST;
