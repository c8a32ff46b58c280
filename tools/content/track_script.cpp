// The track script of backyard: it greets the player, counts the leader's
// laps, sends the course marshal to a fallen rider and answers "ping".
#include <string.h>

#include <string>

#include "tools/content/track_files.h"

// On each tic the lap counter runs on ticks that are multiples of 64 and the marshal on ticks 16
// past a multiple of 32, so the two never share a tic. The leader's lap is its lap index plus one,
// held at the lap count (lap 6 of 5 shows 5). The marshal stands 4 ft off the first fallen rider
// in running order, then returns to the origin in white.
static const char* const BACKYARD_SCRIPT = R"js(// backyard: lap counter, course marshal, ping
rw.message("Backyard track script running");

var marshal = rw.add_billboard(0, 0, 0, 6, 0.5, "@flaggers/flagger-1.png");
var marshal_at = -1;   // the slot the marshal stands by, -1 at the side of the track
var shown_lap = 0;

function lap_counter() {
    if (rw.get_gate_drop_time() < 0) return;
    var order = rw.get_running_order();
    if (order.length == 0) return;
    var laps = rw.get_finish_laps();
    var lap = rw.index_to_lap(order[0].position) + 1;
    if (laps > 0 && lap > laps) lap = laps;
    if (lap != shown_lap) {
        shown_lap = lap;
        rw.message("Leader on lap " + lap + " of " + laps);
    }
}

function course_marshal() {
    if (marshal < 0) return;
    var order = rw.get_running_order();
    for (var i = 0; i < order.length; i++) {
        var slot = order[i].slot;
        if (!rw.get_rider_down(slot)) continue;
        var p = rw.get_position(slot);
        if (p == null) continue;
        rw.move_billboard(marshal, p[0] + 4, 0, p[2] + 4);
        rw.color_billboard(marshal, 1, 0.85, 0.2, 1);
        marshal_at = slot;
        return;
    }
    if (marshal_at >= 0) {
        rw.move_billboard(marshal, 0, 0, 0);
        rw.color_billboard(marshal, 1, 1, 1, 1);
        marshal_at = -1;
    }
}

rw.tic_handler = function (seconds) {
    var tick = Math.round(seconds * rw.tics_per_second);
    if (tick % 64 == 0) lap_counter();
    if (tick % 32 == 16) course_marshal();
};

rw.script_message_handler = function (msg) {
    if (msg == "ping") rw.broadcast_script_message("pong " + rw.get_player_slot());
};
)js";

// Only a folder named exactly "backyard", case included, gets a script; any other name gets the
// empty string. folder must not be null, since strcmp reads it.
std::string track_script_text(const char* folder) { return strcmp(folder, "backyard") == 0 ? BACKYARD_SCRIPT : ""; }
