#include "base/file_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

std::vector<std::string> names(const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Two files that exist and one that does not, replaced together: a fault at
// any file, in the writing or in the renaming, leaves the folder as it was.
TEST(FileSet, AllOrNothingWithNewAndExistingFiles) {
    struct Case {
        const char* name;
        int write_at, rename_at;
        bool committed;
    } cases[] = {
        {"no fault", -1, -1, true},        {"first write", 0, -1, false},  {"last write", 2, -1, false},
        {"first rename", -1, 0, false},    {"middle rename", -1, 1, false}, {"last rename (the new file)", -1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("a", "old a");
        dir.write("b", "old b");
        FileSet set;
        set.fault.write_at = c.write_at;
        set.fault.rename_at = c.rename_at;
        bool written = true;
        for (const char* f : {"a", "b", "new"}) {
            const std::string text = std::string("new ") + f;
            written = file_set_write_bytes(&set, (dir.path + "/" + f).c_str(), text.data(), text.size()) && written;
        }
        EXPECT_EQ(written, c.write_at < 0);
        EXPECT_EQ(file_set_commit(&set), c.committed);
        if (c.committed) {
            EXPECT_EQ(dir.read("a"), "new a");
            EXPECT_EQ(dir.read("new"), "new new");
            EXPECT_EQ(names(dir), (std::vector<std::string>{"a", "b", "new"}));
        } else {
            EXPECT_EQ(dir.read("a"), "old a");
            EXPECT_EQ(dir.read("b"), "old b");
            EXPECT_EQ(names(dir), (std::vector<std::string>{"a", "b"}));  // no temporaries, no new file
        }
    }
}

TEST(FileSet, AbandonedSetChangesNothing) {
    TempDir dir;
    dir.write("a", "old");
    FileSet set;
    ASSERT_TRUE(file_set_write_bytes(&set, (dir.path + "/a").c_str(), "new", 3));
    file_set_abandon(&set);
    EXPECT_EQ(dir.read("a"), "old");
    EXPECT_EQ(names(dir), std::vector<std::string>{"a"});
    // A folder that cannot be made fails the write and the set.
    dir.write("blocker", "a file");
    FileSet blocked;
    EXPECT_FALSE(file_set_write_bytes(&blocked, (dir.path + "/blocker/x").c_str(), "x", 1));
    EXPECT_FALSE(file_set_commit(&blocked));
}
