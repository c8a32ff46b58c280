// rutwise-trackgen: makes a new track from a seed and puts it where the game
// lists tracks (the home folder), or into --out DIR. The folder is written
// under a temporary name beside its place and renamed into place only when
// complete, so a failed run leaves nothing half-written.
// Exit status: 0 done, 1 the track could not be made or written, 2 bad arguments.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/data_index.h"
#include "tools/content/content.h"
#include "tools/content/image.h"
#include "tools/content/track_files.h"
#include "tools/trackgen/trackgen.h"

namespace fs = std::filesystem;

static const char USAGE[] =
    "usage: rutwise-trackgen NAME [--seed N] [--size 513|1025|2049] [--style outdoor|stadium] [--length FT]\n"
    "                        [--out DIR] [--picture FILE] [--force]\n";

static int usage(const char* problem, const char* what = nullptr) {
    if (problem) fprintf(stderr, "rutwise-trackgen: %s%s%s\n", problem, what ? ": " : "", what ? what : "");
    fputs(USAGE, stderr);
    return 2;
}

static bool parse_unsigned(const char* text, unsigned long max, unsigned long* out) {
    if (!text || !*text || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long v = strtoul(text, &end, 10);
    if (errno || *end || v > max) return false;
    *out = v;
    return true;
}

// Ctrl-C and friends only raise this flag: the run stops at the next stage
// and removes its temporary folder (the game would list a half-written one).
static volatile sig_atomic_t interrupted = 0;
static void on_signal(int) { interrupted = 1; }

// Temporary folders of this name left by runs that were killed outright.
static void remove_stale_partials(const fs::path& out_dir, const std::string& name) {
    std::error_code ec;
    const std::string prefix = "." + name + ".partial-";
    for (fs::directory_iterator it(out_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.compare(0, prefix.size(), prefix) != 0) continue;
        unsigned long pid = 0;
        char* tail = nullptr;
        pid = strtoul(entry.c_str() + prefix.size(), &tail, 10);
        if (*tail || pid == 0 || pid > 0x7fffffff) continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // still running
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

static void print_progress(void*, const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}

// The course map with a margin round the course, as the README shows it.
static std::string course_picture(const Track& track, int width) {
    float x0 = 1e30f, z0 = 1e30f, x1 = -1e30f, z1 = -1e30f;
    for (const CourseSample& s : track.course.samples) {
        x0 = std::min(x0, s.x), x1 = std::max(x1, s.x);
        z0 = std::min(z0, s.z), z1 = std::max(z1, s.z);
    }
    const float margin = 120;
    x0 -= margin, z0 -= margin, x1 += margin, z1 += margin;
    const int height = std::max(16, int(float(width) * (z1 - z0) / (x1 - x0)));
    return png_encode(track_map_with_objects(track, x0, z0, x1, z1, width, height));
}

// Writes `bytes` to `path` through a temporary file renamed over it.
static bool write_file_safely(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".partial-" + std::to_string(getpid());
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    remove(temp.c_str());
    return false;
}

int main(int argc, char** argv) {
    TrackgenParams params = trackgen_default_params();
    bool have_name = false, force = false;
    std::string out_dir, picture;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long v = 0;
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(USAGE, stdout);
            return 0;
        } else if (strcmp(a, "--force") == 0) {
            force = true;
        } else if (strcmp(a, "--seed") == 0) {
            if (!parse_unsigned(value, 4294967295ul, &v)) return usage("--seed wants a number from 0 to 4294967295");
            params.seed = uint32_t(v);
            i++;
        } else if (strcmp(a, "--size") == 0) {
            if (!parse_unsigned(value, 100000, &v) || (v != 513 && v != 1025 && v != 2049))
                return usage("--size wants 513, 1025 or 2049");
            params.size = int(v);
            i++;
        } else if (strcmp(a, "--style") == 0) {
            if (value && strcmp(value, "outdoor") == 0) params.style = TRACKGEN_OUTDOOR;
            else if (value && strcmp(value, "stadium") == 0) params.style = TRACKGEN_STADIUM;
            else return usage("--style wants outdoor or stadium");
            i++;
        } else if (strcmp(a, "--length") == 0) {
            if (!parse_unsigned(value, 30000, &v) || v < 800) return usage("--length wants feet from 800 to 30000");
            params.length = float(v);
            i++;
        } else if (strcmp(a, "--out") == 0) {
            if (!value || !*value) return usage("--out wants a folder");
            out_dir = value;
            i++;
        } else if (strcmp(a, "--picture") == 0) {
            if (!value || !*value) return usage("--picture wants a file name");
            picture = value;
            i++;
        } else if (a[0] == '-' && a[1] != '\0') {
            return usage("unknown option", a);
        } else if (!have_name) {
            params.name = a;
            have_name = true;
        } else {
            return usage("more than one name", a);
        }
    }
    if (!have_name) return usage("no track name");
    if (const char* problem = trackgen_name_problem(params.name)) return usage(problem, params.name.c_str());
    if (params.size == 0) params.size = trackgen_default_size(params.style);

    if (out_dir.empty()) {
        const char* home = home_folder();
        if (!home) {
            fprintf(stderr, "rutwise-trackgen: no home folder (set HOME or XDG_DATA_HOME), or give --out DIR\n");
            return 1;
        }
        out_dir = home;
    }
    std::error_code ec;
    const fs::path target = fs::path(out_dir) / params.name;
    if (fs::exists(fs::symlink_status(target, ec)) && !force) {
        fprintf(stderr, "rutwise-trackgen: '%s' already exists; --force replaces it\n", target.c_str());
        return 1;
    }
    struct sigaction action{};
    action.sa_handler = on_signal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    remove_stale_partials(out_dir, params.name);
    // The temporary folder first: an unwritable place fails before the work.
    const fs::path temp = fs::path(out_dir) / ("." + params.name + ".partial-" + std::to_string(getpid()));
    fs::create_directories(out_dir, ec);
    if (ec || !fs::create_directory(temp, ec) || ec) {
        fprintf(stderr, "rutwise-trackgen: can't write in '%s': %s\n", out_dir.c_str(),
                ec ? ec.message().c_str() : "the folder is in the way");
        return 1;
    }

    const float length = params.length > 0 ? params.length : trackgen_default_length(params.style, params.size);
    printf("Making '%s': %s, %dx%d grid, seed %u, lap of about %.0f ft\n", params.name.c_str(),
           params.style == TRACKGEN_STADIUM ? "stadium" : "outdoor", params.size, params.size, params.seed, length);
    TrackgenResult result;  // built in place: the track points into it
    if (!trackgen_build(params, &result, print_progress, nullptr)) {
        fprintf(stderr, "rutwise-trackgen: no track kept the limits in %d attempts; the last broke '%s': %s\n",
                params.attempts, result.last_failure.limit, result.last_failure.detail.c_str());
        fs::remove_all(temp, ec);
        return 1;
    }
    printf("Writing the track files\n");
    fflush(stdout);
    bool ok = !interrupted && content_write_track_folder(result.track, temp.string());
    if (interrupted) {
        fs::remove_all(temp, ec);
        fprintf(stderr, "rutwise-trackgen: interrupted; nothing written\n");
        return 1;
    }
    if (ok && fs::exists(fs::symlink_status(target, ec))) {
        // --force: the old folder steps aside first and goes once the new one is in place.
        const fs::path old = fs::path(out_dir) / ("." + params.name + ".old-" + std::to_string(getpid()));
        fs::rename(target, old, ec);
        if (!ec) fs::rename(temp, target, ec);
        if (ec) {
            fs::rename(old, target, ec);  // put it back
            ok = false;
        } else {
            fs::remove_all(old, ec);
        }
    } else if (ok) {
        // Never over a track that appeared meanwhile.
        int moved = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL && !fs::exists(fs::symlink_status(target, ec)))
            moved = rename(temp.c_str(), target.c_str());  // a file system without the flag
        ok = moved == 0;
    }
    if (!ok) {
        fprintf(stderr, "rutwise-trackgen: can't write the track into '%s'\n", target.c_str());
        fs::remove_all(temp, ec);
        return 1;
    }
    if (!picture.empty() && !write_file_safely(picture, course_picture(result.track, 1024))) {
        fprintf(stderr, "rutwise-trackgen: can't write the picture '%s'\n", picture.c_str());
        return 1;
    }
    printf("Lap length: %.0f ft\n", result.track.course.length);
    printf("Features: %s\n", trackgen_feature_summary(result.design).c_str());
    printf("Written to %s\n", target.c_str());
    if (!picture.empty()) printf("Course map: %s\n", picture.c_str());
    return 0;
}
