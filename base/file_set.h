// Files replaced together, all or nothing: a track's ground, objects and
// gradients must never be left half old and half new (a new height header
// over an old height image rescales every height). Each file is written into
// a finished temporary beside it; only when every one is complete are they
// renamed into place, and a rename failing part-way puts the files already
// replaced back. Main thread only.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

struct DataStream;

// Faults for tests: the file with this index (0-based, in the order added)
// fails to write, or fails to be renamed into place; -1 = none.
struct FileSetFault {
    int write_at = -1;
    int rename_at = -1;
};

struct FileSetEntry {
    std::string path;  // target
    std::string temp;  // finished new content
};

struct FileSet {
    std::vector<FileSetEntry> files;
    bool failed = false;  // a write failed: committing does nothing
    FileSetFault fault;
};

// Writes the new content of `name` (data name or path) into a temporary.
// False when it failed; the set is then failed.
bool file_set_write(FileSet* set, const char* name, bool (*write)(DataStream* s, void* self), void* self);
bool file_set_write_bytes(FileSet* set, const char* name, const void* bytes, size_t size);
// Renames every temporary into place; false (every file as it was before,
// no temporaries left) when the set failed or a rename failed.
[[nodiscard]] bool file_set_commit(FileSet* set);
// Removes the temporaries; no file changes.
void file_set_abandon(FileSet* set);
