// The digest that race servers and their clients compare to know they race
// on the same track: RIPEMD-160 over a track folder's files in a fixed
// order, then every distinct collision shape its statues name (the start
// gates' first). Reads files only (through the data files): no ground, no
// physics, so the race server computes it the same way as the race reset.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

enum { TRACK_FILES_DIGEST_BYTES = 20 };

// The data-file name of `file` in the track folder `folder` ("@folder/file",
// or "folder/file" for an absolute folder).
std::string track_file_name(const char* folder, const char* file);
// The shape names of a "statues" file's records, in file order, as the
// statue reader takes them ("" and "null" name nothing).
std::vector<std::string> track_statue_shapes(const char* folder);
// The whole digest of `folder`: its files, then the distinct shapes of
// `gate_shapes` (the start gates' statues, in slot order) followed by those
// of the statues file.
void track_files_digest(const char* folder, const std::vector<std::string>& gate_shapes,
                        uint8_t out[TRACK_FILES_DIGEST_BYTES]);
