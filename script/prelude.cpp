// The prelude every track script runs after: the defaults of the handlers,
// the constants, and the helpers written in the script language itself.
#include "script/script_host.h"

// Installs empty default handlers and reads host limits once into properties. The host calls the
// underscore handlers with tics, which are converted to rw.seconds before the user's handler is
// called. index_to_lap returns 0 before the end of the first lap, and also when normal_lap_length
// is 0, which avoids dividing by zero; with first 10 and normal 8, index 18 gives 1 + floor(8 / 8)
// = 2. The position and velocity wrappers return null when the host call fails.
// cache_pose_sequence passes a negative handle back unchanged, and otherwise copies 3 numbers per
// bone for rest centres and 3 plus 9 numbers per bone for each frame.
const char* const script_prelude = R"js(
rw.frame_handler = function (seconds) {};
rw.tic_handler = function (seconds) {};
rw.script_message_handler = function (msg) {};

rw.max_slots = rw.get_max_slots();
rw.first_lap_length = rw.get_first_lap_length();
rw.normal_lap_length = rw.get_normal_lap_length();
rw.seconds_per_tic = rw.get_seconds_per_tic();
rw.tics_per_second = 1 / rw.seconds_per_tic;

rw.get_running_order = function () {
    var order = [];
    var count = rw.get_running_count();
    for (var i = 0; i < count; i++)
        order.push({slot: rw.get_running_order_slot(i),
                    position: rw.get_running_order_position(i),
                    time: rw.get_running_order_time(i) * rw.seconds_per_tic});
    return order;
};

rw.frame_handler_ = function (tics) {
    rw.seconds = tics * rw.seconds_per_tic;
    if ('frame_handler' in rw) rw.frame_handler(rw.seconds);
};
rw.tic_handler_ = function (tics) {
    rw.seconds = tics * rw.seconds_per_tic;
    if ('tic_handler' in rw) rw.tic_handler(rw.seconds);
};
rw.script_message_handler_ = function (msg) {
    if ('script_message_handler' in rw) rw.script_message_handler(msg);
};

rw.lap_to_index = function (lap) {
    if (lap == 0) return 0;
    return rw.first_lap_length + rw.normal_lap_length * (lap - 1) - 1;
};
rw.index_to_lap = function (index) {
    if (rw.normal_lap_length == 0 || index < rw.first_lap_length) return 0;
    return 1 + Math.floor((index - rw.first_lap_length) / rw.normal_lap_length);
};

rw.get_position = function (slot) {
    var a = [];
    return rw.get_position_(slot, a) ? a : null;
};
rw.get_velocity = function (slot) {
    var a = [];
    return rw.get_velocity_(slot, a) ? a : null;
};

rw.cache_pose_sequence = function (anim) {
    var frames = anim.frame_count, bones = anim.bone_count;
    var seq = rw.create_pose_sequence(frames, bones);
    if (seq < 0) return seq;
    var b, f;
    for (b = 0; b < bones; b++)
        rw.set_pose_sequence_rest(seq, b, anim.rest_centers.slice(3 * b, 3 * b + 3));
    for (f = 0; f < frames; f++) {
        var pose = anim.poses[f];
        for (b = 0; b < bones; b++)
            rw.set_pose_sequence_frame(seq, f, b, pose.centers.slice(3 * b, 3 * b + 3),
                                       pose.rotations.slice(9 * b, 9 * b + 9));
    }
    return seq;
};
)js";
