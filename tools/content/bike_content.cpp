/*
 * Turns each bike catalogue row into the packed files its file list names. Picture names go to
 * add_picture_set, which writes the base look and its alternatives and reuses bytes already
 * painted for the same colour scheme through the painted map. Model and shape names gain derived
 * level-of-detail names and are built by model_text or shape_text from that row's BikeInfo. The
 * done set is shared across all rows, so a name listed by several bikes is built once, from the
 * first row that lists it.
 */
#include "tools/content/bike_content.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "sim/bike_info.h"
#include "tools/content/bike_models.h"
#include "tools/content/bike_textures.h"

// Checks the length first, so a tail longer than s yields false instead of an out-of-range
// compare.
static bool ends_with(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

static Vec3 v3(const float* p) { return {p[0], p[1], p[2]}; }

// Body-local spheres from points given in bike coordinates.
static std::vector<ShapeBall> balls_around(Vec3 origin, std::vector<ShapeBall> balls) {
    // Subtracts origin from each centre. The vector is taken by value, so the caller's list is
    // left as it was and the shifted copy is returned.
    for (ShapeBall& b : balls) b.centre = b.centre - origin;
    return balls;
}

// Contact constants: body parts are hard and slippery (the pairwise rule
// caps k e at 2500 lb anyway); the rider is softer and grips; tires match
// the tire-against-sphere rule (friction 1, k 25000, c 2500).
static const float BIKE_FRICTION = 0.5f, BIKE_K = 10000, BIKE_C = 250;
// The frame, fork and swingarm spheres below use the hard BIKE constants; only the rider's spheres
// use these softer ones, and the wheels carry their own numbers.
static const float RIDER_FRICTION = 0.8f, RIDER_K = 5000, RIDER_C = 200;

// Matches whole names; an unknown name yields an empty string, which add_bike_content reports as a
// catalogue file without a builder.
static std::string shape_text(const std::string& name, const BikeInfo& bike) {
    auto hard = [](Vec3 c, float r) { return ShapeBall{c, r, BIKE_FRICTION, BIKE_K, BIKE_C}; };
    // Ten hard spheres on the frame, most of the side ones in ±x pairs, measured from
    // frame_position, the same point bike_frame_model shifts by.
    if (name == "generic_frame.shp")
        return shp_text(balls_around(v3(bike.frame_position),
                                     {hard({0, 1.15f, 3.2f}, 0.3f), hard({0, 1.5f, 2.5f}, 0.35f), hard({0, 2.8f, 3.05f}, 0.4f),
                                      hard({0, 3.1f, 5.3f}, 0.3f), hard({0, 3.3f, 6.8f}, 0.25f),
                                      hard({0.35f, 2.15f, 2.5f}, 0.25f), hard({-0.35f, 2.15f, 2.5f}, 0.25f),
                                      hard({0.7f, 1.42f, 4.18f}, 0.12f), hard({-0.7f, 1.42f, 4.18f}, 0.12f),
                                      hard({0.42f, 2.7f, 5.6f}, 0.25f)}));
    if (name == "generic_fork_upper.shp") {
        // right_grip is an offset from the fork head, as bike_fork_upper_model also treats it; the
        // left grip is its x mirror.
        Vec3 head = v3(bike.fork_upper_position), grip = head + v3(bike.rider_points.right_grip);
        // The third sphere sits at the height and depth of bar_centre in bike_fork_upper_model:
        // grip.y - 0.3 and grip.z - 0.2.
        return shp_text(balls_around(head, {hard(grip, 0.12f), hard({-grip.x, grip.y, grip.z}, 0.12f),
                                            hard({0, grip.y - 0.3f, grip.z - 0.2f}, 0.2f), hard(head, 0.3f)}));
    }
    if (name == "generic_fork_lower.shp") {
        Vec3 axle = v3(bike.front_wheel.position);
        // top is the tire's outer radius. The sphere 0.14 above it sits at the reach of the front
        // fender in bike_fork_lower_model.
        float leg = bike.fork_leg_spacing / 2, top = bike.front_wheel.tire_major_radius + bike.front_wheel.tire_tube_radius;
        return shp_text(balls_around(v3(bike.fork_lower_position),
                                     {hard(axle + Vec3{leg, 0, 0}, 0.15f), hard(axle + Vec3{-leg, 0, 0}, 0.15f),
                                      hard(axle + Vec3{0, top + 0.14f, 0}, 0.25f)}));
    }
    if (name == "generic_swingarm.shp") {
        Vec3 pivot = v3(bike.swingarm_pivot), axle = v3(bike.rear_wheel.position);
        float side = bike.frame_box[0] / 2;
        std::vector<ShapeBall> balls;
        // Four spheres: at 35% and 70% of the way from pivot to axle, with one on each side at
        // half the frame_box width.
        for (float t : {0.35f, 0.7f})
            for (float s : {-side, side}) balls.push_back(hard(pivot + (axle - pivot) * t + Vec3{s, 0, 0}, 0.15f));
        return shp_text(balls_around(v3(bike.swingarm_position), balls));
    }
    if (name == "front_wheel.shp" || name == "rear_wheel.shp") {
        // Only the first letter tells the two names apart.
        const BikeWheelInfo& w = name[0] == 'f' ? bike.front_wheel : bike.rear_wheel;
        // Already body-local: one sphere at the wheel centre, with the tire's outer radius and the
        // tire contact constants.
        return shp_text({{{0, 0, 0}, w.tire_major_radius + w.tire_tube_radius, 1, 25000, 2500}});
    }
    if (name == "generic_rider.shp") {
        // The rider's spheres are not shifted by balls_around; they stay in the rider points' own
        // coordinates, on the centre line at the left shoulder's and left hip's height and depth.
        const BikeRiderPoints& rp = bike.rider_points;
        Vec3 head = v3(rp.head), shoulders = {0, rp.left_shoulder[1], rp.left_shoulder[2]},
             hips = {0, rp.left_hip[1], rp.left_hip[2]};
        auto soft = [](Vec3 c, float r) { return ShapeBall{c, r, RIDER_FRICTION, RIDER_K, RIDER_C}; };
        // The head sphere sits 0.34 above the head point, and the third sphere halfway between
        // shoulders and hips.
        return shp_text({soft(head + Vec3{0, 0.34f, 0}, 0.45f), soft(shoulders, 0.45f), soft((shoulders + hips) * 0.5f, 0.42f),
                         soft(hips, 0.45f)});
    }
    return "";
}

// Exact names are tested before the suffix rules. A name ending in "_frame_lod1.jm" does not end
// with "_frame.jm", so each suffix picks exactly one level. The farthest level of each part is
// passed through one_lit_part.
static std::string model_text(const std::string& name, const BikeInfo& bike) {
    const BikeRiderPoints& rp = bike.rider_points;
    if (name == "front_wheel.jm") return jm_text(bike_wheel_model(bike.front_wheel, false));
    if (name == "rear_wheel.jm") return jm_text(bike_wheel_model(bike.rear_wheel, true));
    // Wheels and head beyond 16 ft: the coarse levels of detail; beyond
    // 32 ft coarser; beyond 64 ft, far down the field, coarser still and of
    // one material (one draw), as are the bike's parts and the rider there.
    if (name == "front_wheel_lod4.jm") return jm_text(bike_wheel_model(bike.front_wheel, false, 1));
    // Level names map to builder numbers: wheel and head lod4, lod5 and lod6 pass 1, 2 and 3.
    if (name == "rear_wheel_lod4.jm") return jm_text(bike_wheel_model(bike.rear_wheel, true, 1));
    if (name == "front_wheel_lod5.jm") return jm_text(bike_wheel_model(bike.front_wheel, false, 2));
    if (name == "rear_wheel_lod5.jm") return jm_text(bike_wheel_model(bike.rear_wheel, true, 2));
    if (name == "front_wheel_lod6.jm") return jm_text(one_lit_part(bike_wheel_model(bike.front_wheel, false, 3)));
    if (name == "rear_wheel_lod6.jm") return jm_text(one_lit_part(bike_wheel_model(bike.rear_wheel, true, 3)));
    // Body detail runs the other way: 1 for the plain name, 0 for lod1, -1 for lod5 and -2 for
    // lod6; the first-person body is detail 1 with true.
    if (name == "rider_body.jm") return jm_text(rider_body_model(rp, 1, false));
    if (name == "rider_body_lod1.jm") return jm_text(rider_body_model(rp, 0, false));
    if (name == "rider_body_lod5.jm") return jm_text(rider_body_model(rp, -1, false));
    if (name == "rider_body_lod6.jm") return jm_text(rider_body_model(rp, -2, false));
    if (name == "rider_body_fp.jm") return jm_text(rider_body_model(rp, 1, true));
    if (name == "rider_head.jm") return jm_text(rider_head_model());
    if (name == "rider_head_lod4.jm") return jm_text(rider_head_model(1));
    if (name == "rider_head_lod5.jm") return jm_text(rider_head_model(2));
    if (name == "rider_head_lod6.jm") return jm_text(one_lit_part(rider_head_model(3)));
    if (name == "rider_plate.jm") return jm_text(rider_plate_model());
    // Frame, forks, swingarm and plates accept any prefix, so every bike's own names reach the one
    // shared builder, fed from that bike's BikeInfo.
    if (ends_with(name, "_frame.jm")) return jm_text(bike_frame_model(bike, 1));
    if (ends_with(name, "_frame_lod1.jm")) return jm_text(bike_frame_model(bike, 0));
    if (ends_with(name, "_frame_lod5.jm")) return jm_text(bike_frame_model(bike, -1));
    if (ends_with(name, "_frame_lod6.jm")) return jm_text(one_lit_part(bike_frame_model(bike, -2)));
    if (ends_with(name, "_fork_upper.jm")) return jm_text(bike_fork_upper_model(bike));
    if (ends_with(name, "_fork_upper_lod4.jm")) return jm_text(bike_fork_upper_model(bike, 1));
    if (ends_with(name, "_fork_upper_lod6.jm")) return jm_text(one_lit_part(bike_fork_upper_model(bike, 2)));
    if (ends_with(name, "_fork_lower.jm")) return jm_text(bike_fork_lower_model(bike));
    if (ends_with(name, "_fork_lower_lod4.jm")) return jm_text(bike_fork_lower_model(bike, 1));
    if (ends_with(name, "_fork_lower_lod6.jm")) return jm_text(one_lit_part(bike_fork_lower_model(bike, 2)));
    if (ends_with(name, "_swingarm.jm")) return jm_text(bike_swingarm_model(bike));
    if (ends_with(name, "_swingarm_lod4.jm")) return jm_text(bike_swingarm_model(bike, 1));
    if (ends_with(name, "_swingarm_lod6.jm")) return jm_text(one_lit_part(bike_swingarm_model(bike, 2)));
    if (ends_with(name, "_side_plates.jm")) return jm_text(bike_side_plates_model(bike));
    if (ends_with(name, "_front_plate.jm")) return jm_text(bike_front_plate_model(bike));
    return "";
}

// Three fixed bases have their own painters; every other base is taken as a bike picture name.
static std::string paint_texture(const std::string& base, int variant) {
    if (base == "wheels") return wheel_texture_png(variant);
    if (base == "rider_body") return rider_body_texture_png(variant);
    if (base == "rider_head") return rider_head_texture_png(variant);
    return bike_texture_png(base.c_str(), variant);
}

// A picture and its alternative looks ("name-altN.png"). Bikes painted
// alike get the same bytes, painted once.
static void add_picture_set(ContentFiles* files, std::set<std::string>* done, std::map<std::string, std::string>* painted,
                            const std::string& base, int alternatives) {
    // Pictures are keyed by colour scheme, so bases that share a scheme get the bytes painted for
    // whichever of them came first.
    std::string scheme = base == "wheels" || base == "rider_body" || base == "rider_head" ? base : bike_colour_scheme(base.c_str());
    // alternatives counts the extra looks: 2 gives base.png, base-alt1.png and base-alt2.png.
    for (int v = 0; v <= alternatives; v++) {
        std::string tail = v == 0 ? ".png" : "-alt" + std::to_string(v) + ".png";
        // A name already written is skipped, together with its normal map.
        if (!done->insert(base + tail).second) continue;
        auto picture = painted->find(scheme + tail);
        if (picture == painted->end()) picture = painted->emplace(scheme + tail, paint_texture(base, v)).first;
        content_add(files, base + tail, picture->second);
        // Every wheel look gets a normal map named after the look, painted once under the
        // "wheels_norm" key: ".png" gives wheels_norm.png and "-alt1.png" gives
        // wheels-alt1_norm.png.
        if (scheme == "wheels") {
            auto normals = painted->find("wheels_norm");
            if (normals == painted->end()) normals = painted->emplace("wheels_norm", wheel_normal_png()).first;
            content_add(files, base + tail.substr(0, tail.size() - 4) + "_norm.png", normals->second);
        }
    }
}

void add_bike_content(ContentFiles* files) {
    std::set<std::string> done;
    std::map<std::string, std::string> painted;  // colour scheme and look -> PNG bytes
    for (int row = 0; row < BIKE_CATALOGUE_ROWS; row++) {
        const BikeInfo& bike = *bike_catalogue_row(row);
        for (int f = 0; f < BIKE_FILE_COUNT; f++) {
            // A leading '@' is dropped; the rest of the name is used as it stands.
            std::string name = bike.files[f][0] == '@' ? bike.files[f] + 1 : bike.files[f];
            if (ends_with(name, ".png")) {
                std::string base = name.substr(0, name.size() - 4);
                // Rider body and head get four looks; every other picture gets three.
                add_picture_set(files, &done, &painted, base, base == "rider_body" || base == "rider_head" ? 3 : 2);
                continue;
            }
            std::vector<std::string> names = {name};
            // Drops the last three characters, which are ".jm" for every name the level rules
            // below match.
            const std::string stem = name.substr(0, name.size() - 3);
            // Frame and body get lod1, lod5 and lod6, the levels model_text builds for them.
            if (ends_with(name, "_frame.jm") || name == "rider_body.jm") {
                names.push_back(stem + "_lod1.jm");
                names.push_back(stem + "_lod5.jm");
                names.push_back(stem + "_lod6.jm");
            }
            // Wheels and head get lod4, lod5 and lod6; forks and swingarm get lod4 and lod6, again
            // matching model_text.
            const bool round = name == "front_wheel.jm" || name == "rear_wheel.jm" || name == "rider_head.jm";
            if (round || ends_with(name, "_fork_upper.jm") || ends_with(name, "_fork_lower.jm") ||
                ends_with(name, "_swingarm.jm")) {
                names.push_back(stem + "_lod4.jm");
                if (round) names.push_back(stem + "_lod5.jm");
                names.push_back(stem + "_lod6.jm");
            }
            for (const std::string& n : names) {
                // Checked before building, so a shared name such as front_wheel.jm is made only
                // once.
                if (done.count(n)) continue;
                std::string text = ends_with(n, ".shp") ? shape_text(n, bike) : model_text(n, bike);
                // With assertions off, the name is reported and skipped, and the remaining names
                // are still built.
                if (text.empty()) {
                    fprintf(stderr, "rw_content: nothing builds '%s'\n", n.c_str());
                    assert(!"a catalogue file without a builder");
                    continue;
                }
                // Recorded only after a successful build.
                done.insert(n);
                content_add(files, n, text);
            }
        }
    }
}
