// Acceptance of online races, on 127.0.0.1 only: the real `rutwise-server`
// process runs a one-lap race on the generated compact track; two headless
// game clients (each its own physics scene, race session and race client on
// a real UDP socket, riding scripted on the course's line) connect, load the
// server's track, race, see each other through their state histories, chat,
// and end with the same results; a third arrives late and watches them.
// Client B runs behind a bad network (20 % loss, 150 ms lag), and 10,000
// malformed datagrams a second hit the server for 3 s meanwhile: its
// counters rise, the race goes on, its memory stays flat.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/messages.h"
#include "net/socket.h"
#include "race/online_race.h"
#include "sim/scene.h"
#include "sim/setup.h"
#include "support/course_driver.h"
#include "support/data_home.h"
#include "tools/content/track.h"
#include "track/track_digest.h"

namespace {

double wall() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The server as a child process; its standard output is read line by line.
struct ServerProcess {
    pid_t pid = -1;
    FILE* out = nullptr;
    std::string log;
    int port = 0;

    bool start(const std::vector<std::string>& args) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test
            dup2(pipe_fds[1], 1);
            close(pipe_fds[0]);
            close(pipe_fds[1]);
            std::vector<char*> argv;
            argv.push_back((char*)RW_SERVER);
            for (const std::string& a : args) argv.push_back((char*)a.c_str());
            argv.push_back(nullptr);
            execv(RW_SERVER, argv.data());
            _exit(127);
        }
        close(pipe_fds[1]);
        out = fdopen(pipe_fds[0], "r");
        char line[512];
        while (fgets(line, sizeof line, out)) {
            log += line;
            if (sscanf(line, "Listening on 127.0.0.1:%d", &port) == 1) return true;
        }
        return false;
    }
    // Stops it (SIGTERM) and reads the rest of its log.
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        char line[512];
        while (out && fgets(line, sizeof line, out)) log += line;
        int status;
        waitpid(pid, &status, 0);
        if (out) fclose(out);
        out = nullptr;
        pid = -1;
    }
    long rss_kb() const {
        FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
        long kb = -1;
        char line[256];
        while (f && fgets(line, sizeof line, f))
            if (sscanf(line, "VmRSS: %ld", &kb) == 1) break;
        if (f) fclose(f);
        return kb;
    }
    ~ServerProcess() { stop(); }
};

// One game client: its own scene, race session and online race.
struct Racer {
    physics_scene* scene = nullptr;
    RaceSession session;
    OnlineRace online;
    CourseFollower follow;
    double fastest;
    float lateral;
    std::vector<std::string> messages;
    rider_input_settings input = {false, false};
    int set_ups = 0;

    Racer(const Course* course, double fastest_ft_s, float lateral_ft, const char* name, const char* number)
        : follow{course}, fastest(fastest_ft_s), lateral(lateral_ft) {
        scene = scene_create(nullptr);
        race_session_init(&session, scene, nullptr);
        online_race_init(&online, &session);
        online.show_message = [](void* self, const char* text) { ((Racer*)self)->messages.push_back(text); };
        online.message_self = this;
        online.after_setup = [](void* self) {
            Racer* r = (Racer*)self;
            r->set_ups++;
            r->session.race.hooks.is_stale = [](void* s, int slot) {
                return online_race_is_stale(&((Racer*)s)->online, slot);
            };
            r->session.race.hooks.self = r;
        };
        online.setup_self = this;
        online.client.own = {player_setup()->bike, "", "", "", "", number, name};
        check_fixed_files(&online.client);
    }
    ~Racer() {
        online_race_free(&online);
        race_session_free(&session);
        scene_destroy(scene);
    }
    Race& race() { return session.race; }
    bool is_racing() const { return online.client.state == CLIENT_RACING; }

    void tick() {
        online_race_tick(&online);
        if (set_ups == 0 || !track_is_loaded(&session.track) || !online_race_may_step(&online)) return;
        const int local = race().local_slot;
        if (local != NO_LOCAL_RIDER) {
            Rider* r = scene->slots->slot[local].rider;
            float channels[CHANNEL_COUNT];
            course_channels(r, &follow, fastest, lateral, channels);
            if (race().now <= race().gate_drop_tick) {
                channels[CHANNEL_STEER] = channels[CHANNEL_THROTTLE] = 0;
                channels[CHANNEL_FRONT_BRAKE] = channels[CHANNEL_REAR_BRAKE] = 1;
            }
            (void)scene_apply_channels(scene, local, channels, &input);
            race_apply_local_controls(&race(), r);
        }
        race_tick(&race());
    }
    bool said(const std::string& text) const {
        for (const std::string& m : messages)
            if (m == text) return true;
        return false;
    }
    // Entries of `slot`'s history after `tick`.
    int history_after(int slot, int tick) const {
        int n = 0;
        for (const state_history_entry& e : scene->slots->history[slot].entry) n += e.tick > tick;
        return n;
    }
};

}  // namespace

TEST(OnlineRaceAcceptance, TwoClientsRaceOneLapOnTheServer) {
    TestDataHome home{RW_BINARY_DIR};
    file_list();
    ServerProcess server;
    ASSERT_TRUE(server.start({"--bind", "127.0.0.1", "--port", "0", "--track", "backyard", "--laps", "1", "--lobby",
                              "2", "--gate-delay", "4", "--races", "1"}))
        << server.log;
    const Course course = course_build(compact_design().course);
    Racer a(&course, 44, 2, "Ann", "11"), b(&course, 40, -2, "Bo", "22");
    Racer watcher(&course, 0, 0, "Cy", "33");  // arrives once the race runs: it watches
    b.online.client.fake_loss = 20;
    b.online.client.fake_lag = 0.15;
    const std::string address = "127.0.0.1:" + std::to_string(server.port);
    race_client_connect(&a.online.client, "rutwise:" + address);
    race_client_connect(&b.online.client, address);

    // A flood of junk from a third socket, 3 s once both race.
    UdpSocket flood;
    ASSERT_TRUE(udp_open(&flood, 0x7F000001, 0));
    const NetAddress server_address = {0x7F000001, (uint16_t)server.port};
    double flood_start = -1;
    int flooded = 0;
    long rss_before = -1, rss_after = -1;
    bool chatted = false;

    const double start = wall();
    double next = start;
    for (;;) {
        const double t = wall();
        if (t - start > 240) break;  // bounded whatever happens
        if (t < next) {
            usleep((useconds_t)((next - t) * 1e6));
            continue;
        }
        next += 1.0 / 128;
        a.tick();
        b.tick();
        watcher.tick();
        if (a.is_racing() && b.is_racing() && !chatted) {
            race_client_connect(&watcher.online.client, address);
            race_client_chat(&a.online.client, "hi from Ann");
            chatted = true;
        }
        if (a.is_racing() && b.is_racing() && flood_start < 0 && a.race().now > a.race().gate_drop_tick) {
            flood_start = t;
            rss_before = server.rss_kb();
        }
        if (flood_start >= 0 && t - flood_start < 3) {
            // 10,000 malformed datagrams a second of wall time, however fast the ticks run.
            const int due = (int)((t - flood_start) * 10000);
            for (; flooded < due; flooded++) {
                uint8_t junk[40];
                for (int k = 0; k < 40; k++) junk[k] = (uint8_t)(flooded * 31 + k * 7);
                junk[0] = (uint8_t)(flooded % 2 ? 11 : 200);
                (void)udp_send(&flood, server_address, junk, 5 + flooded % 30);
            }
        } else if (flood_start >= 0 && rss_after < 0) {
            rss_after = server.rss_kb();
        }
        if (a.race().is_results_final && b.race().is_results_final) break;
    }
    udp_close(&flood);

    ASSERT_EQ(a.set_ups, 1) << ::testing::PrintToString(a.messages);
    ASSERT_EQ(b.set_ups, 1) << ::testing::PrintToString(b.messages);
    const int sa = a.race().local_slot, sb = b.race().local_slot;
    ASSERT_NE(sa, NO_LOCAL_RIDER);
    ASSERT_NE(sb, NO_LOCAL_RIDER);
    EXPECT_NE(sa, sb);
    // The server's digest is the one each client's reset computed.
    std::vector<std::string> gate_shapes(a.session.track.gates.slots.size(), "@startgate.shp");
    uint8_t digest[TRACK_FILES_DIGEST_BYTES];
    track_files_digest("backyard", gate_shapes, digest);
    EXPECT_EQ(memcmp(digest, a.session.track.digest, sizeof digest), 0);
    EXPECT_TRUE(a.session.track.terrain->is_locked);

    // The late arrival watched: no rider of its own, the drop 127 ticks later
    // for it, both riders in its histories.
    ASSERT_EQ(watcher.set_ups, 1) << ::testing::PrintToString(watcher.messages);
    EXPECT_EQ(watcher.race().local_slot, NO_LOCAL_RIDER);
    EXPECT_EQ(watcher.race().drop_offset, 127);
    EXPECT_GT(watcher.history_after(sa, watcher.race().gate_drop_tick), 10);
    EXPECT_GT(watcher.history_after(sb, watcher.race().gate_drop_tick), 10);

    // Each saw the other through its history, during the race.
    EXPECT_GT(a.history_after(sb, a.race().gate_drop_tick), 10);
    EXPECT_GT(b.history_after(sa, b.race().gate_drop_tick), 10);
    EXPECT_EQ(a.scene->slots->slot[sb].status, RIDER_SHOWN);
    EXPECT_TRUE(b.said("Ann: hi from Ann\n")) << ::testing::PrintToString(b.messages);

    // Both finished and both have the same results.
    ASSERT_TRUE(a.race().is_results_final);
    ASSERT_TRUE(b.race().is_results_final);
    EXPECT_TRUE(race_is_finished(&a.race(), sa));
    EXPECT_TRUE(race_is_finished(&a.race(), sb));
    EXPECT_EQ(race_results_text(&a.race(), 0), race_results_text(&b.race(), 0));
    EXPECT_EQ(a.race().results.size(), 2u);

    // The flood only raised counters; the server's memory stayed flat.
    EXPECT_GT(flooded, 25000);
    EXPECT_GT(rss_before, 0);
    EXPECT_LT(rss_after - rss_before, 2048) << rss_before << " kB before, " << rss_after << " kB after";

    // Both leave; the server has ended the race once both finished.
    race_client_disconnect(&a.online.client);
    race_client_disconnect(&b.online.client);
    race_client_disconnect(&watcher.online.client);
    for (int i = 0; i < 300 && (race_client_online(&a.online.client) || race_client_online(&b.online.client) ||
                                race_client_online(&watcher.online.client));
         i++) {
        a.tick();
        b.tick();
        watcher.tick();
        usleep(5000);
    }
    server.stop();
    EXPECT_NE(server.log.find("joined race 1 as rider 0"), std::string::npos) << server.log;
    EXPECT_NE(server.log.find("Client 2 joined race 1 as watcher"), std::string::npos) << server.log;
    EXPECT_NE(server.log.find("Race 1 is over: 2 of 2 riders finished"), std::string::npos) << server.log;
    unsigned malformed = 0, unknown = 0;
    const size_t at = server.log.rfind("Ignored datagrams: ");
    ASSERT_NE(at, std::string::npos) << server.log;
    ASSERT_EQ(sscanf(server.log.c_str() + at, "Ignored datagrams: %u malformed, %u", &malformed, &unknown), 2);
    EXPECT_GT(malformed + unknown, 20000u) << server.log;
}
