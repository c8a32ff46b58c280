// An online race: the race client (net/race_client.h) on a real UDP socket,
// joined to the race session it drives. The server's join resets the race
// with its line-up (the own rider and the remote ones, the track reloaded
// and locked, the server's gate drop); relayed states go into the slots'
// histories; remote passages into their timing; the own rider's state and
// passages go out. Owned by the program (or a test); main thread only.
#pragma once
#include <string>

#include "net/race_client.h"
#include "race/reset.h"

struct TrackList;

struct OnlineRace {
    RaceClient client;
    const TrackList* tracks;       // borrowed: the server's track must be one of them; null: any track folder
    UdpSocket socket;
    RaceSession* session;          // borrowed
    double (*clock)(void* self);   // seconds; null: the platform clock
    void* clock_self;
    void (*show_message)(void* self, const char* text);  // null: the message sink
    void* message_self;
    // The reset from the server's list; null: `race_reset` itself. The program
    // wraps it in its texture generations and viewed bike.
    bool (*reset)(void* self, const RaceRequest& q);
    void (*after_setup)(void* self);  // after each reset from the server (may be null)
    void* setup_self;                 // for both
    bool is_arcade_allowed;
    // What the server sends for other parts of the program; null: dropped.
    // SEAM (demos): records 2 (text), 3 ("erode %d"), 5 (terrain block), 6 (script text).
    // SEAM (deformation): the erosion level and terrain blocks. SEAM (track scripts): script messages.
    void (*demo_record)(void* self, int type, const uint8_t* bytes, int size);
    void (*set_erosion)(void* self, int level);
    void (*terrain_block)(void* self, const uint8_t* bytes, int size);
    void (*script_message)(void* self, const char* text);
    void* parts_self;
};

// Sets the client up on the session (nothing is sent yet).
void online_race_init(OnlineRace* o, RaceSession* session);
void online_race_free(OnlineRace* o);
// One network tick, before the race tick. A changed own description goes
// out while racing.
void online_race_tick(OnlineRace* o);
// Sends the disconnect at once and closes (program exit).
void online_race_leave(OnlineRace* o);
// False while the race must wait for the server's first time.
bool online_race_may_step(const OnlineRace* o);
// The results do not wait for a remote rider not heard from for 1 s.
bool online_race_is_stale(const OnlineRace* o, int slot);
