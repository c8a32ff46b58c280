/*
 * Keeps every sprite in one list whose order marks its role. sprites_reserve_roost appends blank
 * roost entries, and sprites_mark_objects records where track objects begin. sprite_create appends
 * sprites with a colour split off their name and a texture from the ops table. billboards_read
 * feeds records through sprite_create; billboards_text and billboards_write save the sprites from
 * objects_start on.
 */
#include "track/sprites.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "base/data_file.h"
#include "base/messages.h"
#include "track/terrain.h"

void sprites_init(TrackSprites* s, const sprite_image_ops* ops) {
    s->list.clear();
    s->roost_count = 0;
    s->objects_start = 0;
    s->ops = ops ? *ops : sprite_image_ops{};
}

// The image ops survive the reset: they are copied out before sprites_init overwrites s->ops.
void sprites_free(TrackSprites* s) {
    const sprite_image_ops ops = s->ops;
    sprites_init(s, &ops);
}

// Roost entries are white, have aspect 1 and no image, so billboards_text never writes them. A
// negative count adds none. objects_start moves to the end of the list until sprites_mark_objects
// moves it again.
void sprites_reserve_roost(TrackSprites* s, int count) {
    Sprite blank{};
    blank.aspect = 1;
    for (uint8_t& c : blank.colour) c = 255;
    s->list.insert(s->list.end(), count > 0 ? (size_t)count : 0, blank);
    s->roost_count += count > 0 ? count : 0;
    s->objects_start = (int)s->list.size();
}

void sprites_mark_objects(TrackSprites* s) { s->objects_start = (int)s->list.size(); }

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Example: "#ff8000#tree" gives (255, 128, 0) and name "tree", while "#ff8000#" alone gives an
// empty name. All six digits are checked before `rgb` is written, so on false it is untouched.
bool sprite_colour_prefix(const char* text, uint8_t rgb[3], const char** name) {
    *name = text;
    if (strlen(text) <= 7 || text[0] != '#' || text[7] != '#') return false;
    int digits[6];
    for (int i = 0; i < 6; i++)
        if ((digits[i] = hex_digit(text[1 + i])) < 0) return false;
    for (int i = 0; i < 3; i++) rgb[i] = (uint8_t)(digits[2 * i] * 16 + digits[2 * i + 1]);
    *name = text + 8;
    return true;
}

int sprite_create(TrackSprites* s, const Terrain* ground, float x, float given_height, float z, float size,
                  float aspect, const char* texture) {
    Sprite sp{};
    for (uint8_t& c : sp.colour) c = 255;
    const char* name = texture ? texture : "";
    sprite_colour_prefix(name, sp.colour, &name);
    sp.image = name;
    // A texture is loaded only when a name remains after the prefix and a loader exists; otherwise
    // it stays 0 from `Sprite{}`.
    if (!sp.image.empty() && s->ops.load_texture) sp.texture = s->ops.load_texture(s->ops.self, name);
    sp.position[0] = x;
    sp.position[1] = (ground ? terrain_height(ground, x, z) : 0) + given_height;
    sp.position[2] = z;
    sp.given_height = given_height;
    sp.size = size;
    sp.aspect = aspect;
    s->list.push_back(sp);
    return (int)s->list.size() - 1;
}

int billboards_read(TrackSprites* s, const Terrain* ground, DataStream* stream) {
    static char name[1024];
    int made = 0;
    for (;;) {
        float x, h, z, size, aspect;
        // The trailing space skips whitespace up to the next record. Reading stops at the first
        // record that does not yield all six fields.
        if (data_scanf(stream, "[ %f %f %f ] %f %f %1023s ", &x, &h, &z, &size, &aspect, name) != 6) break;
        // A number that is no number ends the file like a record that does not read.
        if (!isfinite(x) || !isfinite(h) || !isfinite(z) || !isfinite(size) || !isfinite(aspect)) break;
        sprite_create(s, ground, x, h, z, size, aspect, name);
        made++;
    }
    return made;
}

std::string billboards_text(const TrackSprites* s) {
    std::string out;
    char line[2400];
    // given_height is written rather than position[1], so a reread sprite stands on the ground
    // again. The alpha byte is never written.
    for (size_t i = (size_t)s->objects_start; i < s->list.size(); i++) {
        const Sprite& sp = s->list[i];
        if (sp.image.empty()) continue;
        snprintf(line, sizeof line, "[%f %f %f] %f %f ", sp.position[0], sp.given_height, sp.position[2], sp.size,
                 sp.aspect);
        out += line;
        const uint8_t* c = sp.colour;
        if (c[0] == 255 && c[1] == 255 && c[2] == 255) {
            out += sp.image;
            out += "\n";
        } else {
            snprintf(line, sizeof line, "#%02x%02x%02x#", c[0], c[1], c[2]);
            out += line;
            out += sp.image;
            out += "\n";
        }
    }
    return out;
}

static bool write_text(DataStream* stream, void* self) {
    const std::string& text = *(const std::string*)self;
    // True only when every byte was written.
    return data_write(stream, text.data(), (int)text.size()) == (int)text.size();
}

bool billboards_write(const TrackSprites* s, const char* path) {
    std::string text = billboards_text(s);
    if (write_data_file_safely(path, write_text, &text)) return true;
    show_message("Can't open 'billboards'\n");
    return false;
}
