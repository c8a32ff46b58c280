/*
 * Each file of a set is written into a finished temporary, and committing renames the temporaries
 * into place in the order they were added. Each target's previous content stays linked under
 * path.old until every rename is done. A failed write marks the set failed, so later writes refuse
 * and the commit only cleans up. A failed rename undoes the renames already done, newest first,
 * and removes the leftover temporaries.
 */
#include "base/file_set.h"

#include "base/data_file.h"
#include "platform/files.h"

bool file_set_write(FileSet* set, const char* name, bool (*write)(DataStream* s, void* self), void* self) {
    if (set->failed) return false;
    FileSetEntry e;
    // The fault index counts the files already added, so write_at 0 fails the first write.
    const bool injected = set->fault.write_at == (int)set->files.size();
    if (injected || !write_data_file_temp(name, write, self, &e.path, &e.temp)) {
        set->failed = true;
        return false;
    }
    set->files.push_back(e);
    return true;
}

namespace {
struct Bytes {
    const void* data;
    size_t size;
};
}  // namespace

static bool write_bytes(DataStream* s, void* self) {
    const Bytes* b = (const Bytes*)self;
    const char* p = (const char*)b->data;
    size_t left = b->size;
    while (left > 0) {
        // data_write takes an int length, so a large buffer goes out in pieces of at most 2^30
        // bytes: 3 GiB takes three writes.
        int chunk = left > (1u << 30) ? (1 << 30) : (int)left;
        if (data_write(s, p, chunk) != chunk) return false;
        p += chunk;
        left -= (size_t)chunk;
    }
    return true;
}

bool file_set_write_bytes(FileSet* set, const char* name, const void* bytes, size_t size) {
    Bytes b = {bytes, size};
    return file_set_write(set, name, write_bytes, &b);
}

void file_set_abandon(FileSet* set) {
    for (const FileSetEntry& e : set->files) platform_remove_file(e.temp.c_str());
    set->files.clear();
}

// The old content of a target is kept under a second name until every new
// file is in place; "" when the target did not exist.
static std::string keep_old(const std::string& path) {
    std::string old = path + ".old";
    platform_remove_file(old.c_str());
    return platform_link_file(path.c_str(), old.c_str()) ? old : std::string();
}

bool file_set_commit(FileSet* set) {
    if (set->failed) {
        file_set_abandon(set);
        return false;
    }
    std::vector<std::string> old(set->files.size());
    size_t done = 0;
    bool ok = true;
    for (; done < set->files.size(); done++) {
        const FileSetEntry& e = set->files[done];
        old[done] = keep_old(e.path);
        if (set->fault.rename_at == (int)done || !platform_rename(e.temp.c_str(), e.path.c_str())) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        // Put back what was replaced, newest first; remove what was new.
        for (size_t i = done + 1; i-- > 0;) {
            const FileSetEntry& e = set->files[i];
            // Entries below done were renamed, so each gets its kept content back, or is removed
            // when none existed. Entry done was not renamed, so only its .old name goes. With
            // three files and the second rename failing, the second's .old is removed and the
            // first is restored.
            if (i < done) {
                if (!old[i].empty()) (void)platform_rename(old[i].c_str(), e.path.c_str());
                else platform_remove_file(e.path.c_str());
            } else if (!old[i].empty()) {
                platform_remove_file(old[i].c_str());
            }
        }
        // Temporaries from done onward were never moved; the earlier ones have already become
        // their targets.
        for (size_t i = done; i < set->files.size(); i++) platform_remove_file(set->files[i].temp.c_str());
        set->files.clear();
        return false;
    }
    for (const std::string& o : old)
        if (!o.empty()) platform_remove_file(o.c_str());
    set->files.clear();
    return true;
}
