// Collision spheres: sphere pairs, the explicit penalty mode, spheres on the
// ground, the tire seen as a sphere, rider pairs with their collision
// timers, and the crash triggers.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include "crf250_fixture.h"
#include "sim/collide.h"
#include "sim/tire.h"
#include "track/terrain.h"

namespace {

// A sphere centred on its body's origin, with fields in ShapeSphere order: radius, friction,
// stiffness, damping.
ShapeSphere sphere(float radius, float friction, float stiffness, float damping)
{
    return {{0, 0, 0}, radius, friction, stiffness, damping};
}

// A free body of total mass 1, spread as a sphere of radius 0.5, at (x, y, z); the caller destroys
// it.
dBodyID free_body(physics_world* w, double x, double y, double z)
{
    dBodyID b = dBodyCreate(w->world);
    dMass m;
    dMassSetSphereTotal(&m, 1, 0.5);
    dBodySetMass(b, &m);
    dBodySetPosition(b, x, y, z);
    return b;
}

}  // namespace

TEST(CollideSpheres, DepthStiffnessAndContactPoint)
{
    struct {
        const char* name;
        double c2[3];
        ShapeSphere s1, s2;
        bool touching, has_normal;
        double depth, k, c, mu, point_x;
    } cases[] = {
        {"stiff spheres 0.5 deep use 2500 / 0.5", {1.5, 0, 0}, sphere(1, 0.8f, 25000, 900), sphere(1, 0.5f, 30000, 700),
         true, true, 0.5, 5000, 700, 0.5, 0.75},
        {"soft spheres keep their stiffness", {1.9, 0, 0}, sphere(1, 1, 2000, 100), sphere(1, 1, 3000, 100), true, true,
         0.1, 2000, 100, 1, 0.95},
        {"just apart", {2.0, 0, 0}, sphere(1, 1, 2000, 100), sphere(1, 1, 2000, 100), false, false, 0, 0, 0, 0, 0},
        {"centres on top of each other", {0.01, 0, 0}, sphere(1, 1, 2000, 100), sphere(1, 1, 2000, 100), true, false,
         1.99, 2500 / 1.99, 100, 1, 0},
    };
    const double c1[3] = {0, 0, 0};
    // The expectations fit k as the smaller of the two stiffnesses and 2500 / depth, and damping
    // and friction as the smaller of each pair. Stiff spheres 0.5 deep give min(25000, 5000) =
    // 5000; soft ones 0.1 deep keep 2000; centres 0.01 apart (depth 1.99) give 2500 / 1.99. The
    // point lies midway through the overlap: (0.5 + 1) / 2 = 0.75 for centres 1.5 apart, with the
    // normal along +x toward the second sphere. Centres exactly 2 apart do not touch, and
    // near-coincident centres give no normal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sphere_contact out;
        ASSERT_EQ(collide_spheres(c1, &c.s1, c.c2, &c.s2, &out), c.touching);
        if (!c.touching) continue;
        EXPECT_EQ(out.has_normal, c.has_normal);
        EXPECT_NEAR(out.depth, c.depth, 1e-9);
        EXPECT_NEAR(out.k, c.k, 1e-6);
        EXPECT_NEAR(out.c, c.c, 1e-9);
        EXPECT_NEAR(out.mu, c.mu, 1e-6);
        if (c.has_normal) {
            EXPECT_NEAR(out.point[0], c.point_x, 1e-9);
            EXPECT_NEAR(out.normal[0], 1, 1e-9);
        }
    }
}

TEST(CollideSpheres, ExplicitPenaltyPushesApartWithinItsLimit)
{
    TestWorld tw;
    ASSERT_TRUE(tw.ok);
    dBodyID a = free_body(&tw.w, 0, 0, 0), b = free_body(&tw.w, 1.9, 0, 0);
    const double c1[3] = {0, 0, 0}, c2[3] = {1.9, 0, 0};
    ShapeSphere s = sphere(1, 1, 2000, 100);
    sphere_contact c;
    ASSERT_TRUE(collide_spheres(c1, &s, c2, &s, &c));
    dBodySetLinearVel(a, 2, 0, 0);  // closing at 2 ft/s
    // Depth 0.1 at a closing speed of 2 gives 2000 * 0.1 + 100 * 2 = 400 on b along +x, and the
    // opposite on a.
    collide_apply(&tw.w, a, b, &c, COLLIDE_EXPLICIT);
    const dReal* fa = dBodyGetForce(a);
    const dReal* fb = dBodyGetForce(b);
    EXPECT_NEAR(fb[0], 2000 * 0.1 + 100 * 2, 1e-6);
    EXPECT_NEAR(fa[0], -fb[0], 1e-9);

    // A body's force adds up until a step, so both are cleared before the second check.
    dBodySetForce(a, 0, 0, 0), dBodySetForce(b, 0, 0, 0);
    // At 50 ft/s the sum would be 200 + 5000; the force is held at 1000, and with a disabled only
    // b receives it.
    dBodySetLinearVel(a, 50, 0, 0);  // far more than the limit
    dBodyDisable(a);                 // a disabled body takes nothing
    collide_apply(&tw.w, a, b, &c, COLLIDE_EXPLICIT);
    EXPECT_NEAR(dBodyGetForce(b)[0], 1000, 1e-9);
    EXPECT_EQ(dBodyGetForce(a)[0], 0);
    dBodyDestroy(a);
    dBodyDestroy(b);
}

TEST(CollideSpheres, JointModesPushBothBodiesApartAlike)
{
    // Two equal bodies 0.1 ft into each other, the first closing at 2 ft/s:
    // both the shared joint and the pair of one-sided joints part them and
    // keep the momentum; the one-sided pair, each side taking the other as
    // unmoving for the step, pushes somewhat harder.
    double parted[2][2];
    const int modes[2] = {COLLIDE_JOINT, COLLIDE_ONE_SIDED};
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(m);
        TestWorld tw;
        ASSERT_TRUE(tw.ok);
        dWorldSetGravity(tw.w.world, 0, 0, 0);
        dBodyID a = free_body(&tw.w, 0, 0, 0), b = free_body(&tw.w, 1.9, 0, 0);
        dBodySetLinearVel(a, 2, 0, 0);
        const double c1[3] = {0, 0, 0}, c2[3] = {1.9, 0, 0};
        ShapeSphere s = sphere(1, 1, 2000, 100);
        sphere_contact c;
        ASSERT_TRUE(collide_spheres(c1, &s, c2, &s, &c));
        // Each mode runs in a fresh world without gravity, so the single step changes only what
        // the contact does.
        collide_apply(&tw.w, a, b, &c, modes[m]);
        physics_world_step(&tw.w);
        parted[m][0] = dBodyGetLinearVel(a)[0], parted[m][1] = dBodyGetLinearVel(b)[0];
        EXPECT_GT(parted[m][1], 0);
        EXPECT_LT(parted[m][0], 2);
        EXPECT_NEAR(parted[m][0] + parted[m][1], 2, 0.05);  // momentum kept
        dBodyDestroy(a);
        dBodyDestroy(b);
    }
    // The one-sided pair must push b at least as hard as the shared joint, but less than twice as
    // hard.
    EXPECT_GE(parted[1][1], parted[0][1]);
    EXPECT_LT(parted[1][1], 2 * parted[0][1]);
}

TEST(CollideSpheres, SphereOnTheGround)
{
    Terrain* t = terrain_create(3, 1.0f, 1.0f);
    ASSERT_NE(t, nullptr);
    struct {
        const char* name;
        double centre[3];
        bool touching;
        double depth;
    } cases[] = {
        {"resting 0.1 deep", {5.3, 1.4, 5.7}, true, 0.1},
        {"centre under the ground", {5.3, 0.8, 5.7}, true, 0.7},
        {"above", {5.3, 1.6, 5.7}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double depth, point[3], normal[3];
        // The ground here is flat at height 1, as the expectations show. A 0.5 sphere at 1.4 is
        // 0.1 deep; one at 0.8 is 1 - 0.8 + 0.5 = 0.7 deep, with its centre below the surface; one
        // at 1.6 misses. The point is on the surface and the normal points straight up.
        ASSERT_EQ(collide_sphere_ground(t, c.centre, 0.5, &depth, point, normal), c.touching);
        if (!c.touching) continue;
        EXPECT_NEAR(depth, c.depth, 1e-9);
        EXPECT_NEAR(normal[1], 1, 1e-9);
        EXPECT_NEAR(point[1], 1, 1e-9);
    }
    terrain_free(t);
}

// A sphere above every corner of the cells around it is not tested against
// their triangles: the corners that count include the far ones of each cell
// and, off the grid, the edge vertices whose heights those cells take.
TEST(CollideSpheres, SpheresNearAPeakAndBeyondTheEdge)
{
    Terrain* t = terrain_create(3, 1.0f, 1.0f);
    ASSERT_NE(t, nullptr);
    const int last = t->dim - 1;
    // Heights are stored at x + dim * z, so this raises vertex (8, 8) to 3.
    t->heights[8 + t->dim * 8] = 3;     // a peak at (8, 8)
    t->heights[last + t->dim * 4] = 3;  // a raised edge vertex at (last, 4)
    const double edge = last;
    struct {
        const char* name;
        double centre[3], radius;
        bool touching;
    } cases[] = {
        {"just into the tip", {8, 3.49, 8}, 0.5, true},
        {"just over the tip", {8, 3.51, 8}, 0.5, false},
        // Its cell's far corner is the peak; its near corners are all at 1.
        {"on the flank, below the peak", {7.6, 2.3, 7.6}, 0.3, true},
        {"over the flank, above the peak", {7.6, 3.4, 7.6}, 0.3, false},
        {"beyond the edge, into the ridge", {edge + 4, 3.3, 4}, 0.5, true},
        {"beyond the edge, over the ridge", {edge + 4, 3.6, 4}, 0.5, false},
    };
    // With radius 0.5 the tip at 3 is reached from 3.49 and missed from 3.51. On the flank a 0.3
    // sphere at 2.3 reaches down to 2.0, below the slope, but at 3.4 stays above 3. Beyond the
    // edge at z = 4, the ridge of height 3 is reached from 3.3 and missed from 3.6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double depth, point[3], normal[3];
        EXPECT_EQ(collide_sphere_ground(t, c.centre, c.radius, &depth, point, normal), c.touching);
    }
    terrain_free(t);
}

TEST(CollideSpheres, TireMeetsASphereAtItsNearestCirclePoint)
{
    TestWorld tw;
    ASSERT_TRUE(tw.ok);
    wheel_record w = {};
    w.body = free_body(&tw.w, 0, 1, 0);
    w.axle[0] = 1;
    w.major_radius = 0.8f;
    w.tube_radius = 0.3f;
    const double other[3] = {0.2, 1, -3};  // ahead of the wheel
    double centre[3];
    // The wheel at (0, 1, 0) turns about x. The other point's offset (0.2, 0, -3) loses its axle
    // part, leaving -z, so the nearest point on the 0.8 circle is (0, 1, -0.8). The sphere there
    // takes the tube radius, with friction, stiffness and damping set to fixed values.
    ShapeSphere s = collide_tire_sphere(&w, other, centre);
    EXPECT_NEAR(centre[0], 0, 1e-9);
    EXPECT_NEAR(centre[1], 1, 1e-9);
    EXPECT_NEAR(centre[2], -0.8, 1e-6);
    EXPECT_FLOAT_EQ(s.radius, 0.3f);
    EXPECT_FLOAT_EQ(s.friction, 1);
    EXPECT_FLOAT_EQ(s.stiffness, 25000);
    EXPECT_FLOAT_EQ(s.damping, 2500);
    dBodyDestroy(w.body);
}

namespace {

// Two crf250 bikes on a flat terrain, with a rider sphere each.
struct TwoRiders {
    TestWorld tw;
    BikeInfo info = crf250_2008();
    rider_slots* slots = rider_slots_create();
    // The ground is flat at -0.1; the crash test's rider at 0.8 above it with a 0.9 sphere relies
    // on this.
    Terrain* ground = terrain_create(5, 1.0f, -0.1f);
    contact_scene scene;
    int crashed[RIDER_SLOTS] = {};
    collide_statue statue = {};
    const collide_statue* statue_list[1] = {&statue};
    bool with_statue = false;
    Rider* r[2] = {};

    explicit TwoRiders(int second_status = RIDER_ROBOT)
    {
        collide_ops ops = {};
        // crash counts each call per slot. statues_near hands out the one statue only while
        // with_statue is set, whatever position it is asked about.
        ops.crash = [](void* self, Rider* who) { ((TwoRiders*)self)->crashed[who->slot]++; };
        ops.statues_near = [](void* self, double, double, const collide_statue* const** out) {
            TwoRiders* t = (TwoRiders*)self;
            *out = t->statue_list;
            return t->with_statue ? 1 : 0;
        };
        ops.self = this;
        contact_scene_init(&scene, ground, &ops);
        // Each rider gets one sphere of radius 0.9, which is also its bounding radius.
        Shape rider_shape = {{{{0, 0, 0}, 0.9f, 0.8f, 2500, 250}}, 0.9f};
        for (int k = 0; k < 2; k++) {
            r[k] = rider_create(slots, k, k == 0 ? RIDER_ROBOT : second_status, &tw.w, &info, nullptr, k == 0, nullptr);
            contact_set_shape(&scene, k, SHAPED_RIDER, &rider_shape);
        }
    }
    ~TwoRiders()
    {
        contact_scene_free(&scene);
        rider_slots_free(slots);
        terrain_free(ground);
        physics_world_destroy_contacts(&tw.w);
    }
    // Resets rider k, moves its bike by (x, 0, z) and gives every body the same velocity vz along
    // z.
    void place(int k, double x, double z, double vz)
    {
        rider_reset(r[k]);
        const double offset[3] = {x, 0, z};
        bike_body_move(&r[k]->bike, offset);
        for (dBodyID b : r[k]->bike.body) dBodySetLinearVel(b, 0, 0, vz);
    }
    // Returned as a reference, so tests can set the starting timer and read back the result.
    int& timer(int k) { return scene.rider[k].collision_timer; }
};

}  // namespace

TEST(CollideRiders, TimersFromWhoseFrontWasInvolved)
{
    // Bike 1 stands behind bike 0 (its front tire 0.2 ft into the rear tire
    // of 0) or faces it (front tires 0.2 ft into each other).
    struct {
        const char* name;
        bool head_on;
        double v0, v1;  // ft/s along -z
        int start0, start1, want0, want1;
    } cases[] = {
        {"rear-ended at speed: the struck rider gets 128", false, 12, 12, 0, 0, 128, 0},
        {"striker with a negative timer goes to -640", false, 12, 12, 0, -5, 128, -640},
        {"slow struck rider gets nothing", false, 4, 12, 0, 0, 0, 0},
        {"slow striker changes nothing", false, 12, 3, 0, 0, 0, 0},
        {"head on, both fast: 64 each", true, 12, -12, 0, 0, 64, 64},
        {"head on keeps a longer timer", true, 12, -12, 100, 0, 100, 64},
    };
    // In the rear-end cases both riders move at 12 ft/s, so there is no closing speed; the timers
    // follow each rider's own speed, and 4 or 3 ft/s is too slow. A striker whose timer was
    // negative gets -640. Head on, each fast rider gets 64 unless it already holds a longer timer,
    // as 100 is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoRiders t;
        ASSERT_TRUE(t.tw.ok && t.r[0] && t.r[1] && t.ground);
        t.place(0, 30, 20, -c.v0);
        if (c.head_on) {
            // Bike 1 turned round; front wheel centres 2 (R + r) - 0.2 apart.
            rider_reset(t.r[1]);
            const double up[3] = {0, 1, 0}, offset[3] = {30, 0, 20 + 1.11 + 1.11 - (2 * 1.16666 - 0.2)};
            bike_body_turn(&t.r[1]->bike, up, M_PI);
            bike_body_move(&t.r[1]->bike, offset);
            for (dBodyID b : t.r[1]->bike.body) dBodySetLinearVel(b, 0, 0, -c.v1);
        } else {
            t.place(1, 30, 20 + 6.0 + (0.75 + 0.83333 + 2 * 0.33333 - 0.2) - 1.11, -c.v1);
        }
        t.timer(0) = c.start0, t.timer(1) = c.start1;
        // One contact pass with no world step; the timers are read straight after it.
        contact_make(&t.scene, t.slots, &t.tw.w, 0);
        EXPECT_EQ(t.timer(0), c.want0);
        EXPECT_EQ(t.timer(1), c.want1);
    }
}

TEST(CollideRiders, BumpedShownRiderBecomesPresent)
{
    struct {
        const char* name;
        float presence, want;
    } cases[] = {{"played back: simulated again", 0, 1}, {"fading out: held at 0.25", 0.2f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoRiders t(RIDER_SHOWN);
        ASSERT_TRUE(t.tw.ok && t.r[0] && t.r[1]);
        // Shown rider 1 ahead; the local rider's front tire 0.2 ft into its rear tire.
        t.place(1, 30, 20, 0);
        t.place(0, 30, 20 + 6.0 + (0.75 + 0.83333 + 2 * 0.33333 - 0.2) - 1.11, -12);
        // Presence 0 becomes 1 and presence 0.2 becomes 0.25 once the local rider bumps the shown
        // one.
        bike_body_set_presence(&t.r[1]->bike, c.presence);
        contact_make(&t.scene, t.slots, &t.tw.w, 0);
        EXPECT_FLOAT_EQ(t.r[1]->bike.presence, c.want);
    }
}

TEST(CollideRiders, FarApartMakeNoContactJoints)
{
    TwoRiders t;
    ASSERT_TRUE(t.tw.ok && t.r[0] && t.r[1]);
    // The bikes are 30 ft apart along x, far beyond both riders' spheres, so neither timer moves.
    t.place(0, 10, 20, 0);
    t.place(1, 40, 20, 0);
    contact_make(&t.scene, t.slots, &t.tw.w, 0);
    EXPECT_EQ(t.timer(0), 0);
    EXPECT_EQ(t.timer(1), 0);
}

TEST(CollideRiders, CrashTriggers)
{
    struct {
        const char* name;
        bool upside_down, statue;
        double speed;
        int timer;
        int crashes;
    } cases[] = {
        {"upside down on the ground, fast", true, false, 8, 0, 1},
        {"upside down but slow", true, false, 4, 0, 0},
        {"upside down, fast, with a negative collision timer", true, false, 8, -3, 0},
        {"rider against an object above 20 ft/s", false, true, 25, 0, 1},
        {"rider against an object at 15 ft/s", false, true, 15, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoRiders t;
        ASSERT_TRUE(t.tw.ok && t.r[0] && t.r[1]);
        // Slot 1 is removed so only rider 0 can meet the ground or the statue.
        rider_destroy(t.slots, 1);
        t.place(0, 30, 20, 0);
        dBodyID rider = t.r[0]->bike.body[BODY_RIDER];
        const dReal* p = dBodyGetPosition(rider);
        if (c.upside_down) {
            dMatrix3 flip;
            // Half a turn about z turns the rider over; its 0.9 sphere, centred at 0.7, reaches
            // 0.1 below the ground at -0.1.
            dRFromAxisAndAngle(flip, 0, 0, 1, M_PI);
            dBodySetRotation(rider, flip);
            dBodySetPosition(rider, p[0], -0.1 + 0.8, p[2]);  // sphere 0.1 into the ground
        }
        // The post's 0.5 sphere sits 1.3 ahead along -z, 0.1 into the rider's 0.9 sphere, and the
        // rider moves toward it.
        if (c.statue) {
            static const Shape post = {{{{0, 0, 0}, 0.5f, 1, 25000, 2500}}, 0.5f};
            t.with_statue = true;
            t.statue.shape = &post;
            t.statue.position[0] = p[0], t.statue.position[1] = p[1], t.statue.position[2] = p[2] - 1.3;
            dRSetIdentity(t.statue.rotation);
        }
        // Upside down, 8 ft/s crashes, 4 does not, and a negative timer holds the crash off.
        // Against the post, 25 ft/s crashes and 15 does not.
        dBodySetLinearVel(rider, 0, 0, -c.speed);
        t.timer(0) = c.timer;
        contact_make(&t.scene, t.slots, &t.tw.w, 0);
        EXPECT_EQ(t.crashed[0], c.crashes);
    }
}

namespace {

// FNV-1a over bytes.
struct Bytes {
    uint64_t h = 1469598103934665603ull;
    // Hashes raw bytes, so two runs match only when every bit of what was added matches.
    void add(const void* data, size_t size)
    {
        const unsigned char* p = (const unsigned char*)data;
        for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ull;
    }
};

// What the contact pass left on a bike's bodies: joints, force and torque.
uint64_t contact_marks(const Rider* r)
{
    Bytes b;
    // Taken after contact_make and before the step, so it shows only what the contact pass
    // attached and applied.
    for (dBodyID body : r->bike.body) {
        int joints = dBodyGetNumJoints(body);
        b.add(&joints, sizeof joints);
        b.add(dBodyGetForce(body), 3 * sizeof(dReal));
        b.add(dBodyGetTorque(body), 3 * sizeof(dReal));
    }
    return b.h;
}

// Every body's place and motion, and the collision timer.
uint64_t bike_state(const Rider* r, int timer)
{
    Bytes b;
    for (dBodyID body : r->bike.body) {
        b.add(dBodyGetPosition(body), 3 * sizeof(dReal));
        b.add(dBodyGetQuaternion(body), 4 * sizeof(dReal));
        b.add(dBodyGetLinearVel(body), 3 * sizeof(dReal));
        b.add(dBodyGetAngularVel(body), 3 * sizeof(dReal));
    }
    b.add(&timer, sizeof timer);
    return b.h;
}

struct Placement {
    const char* name;
    int second_status;
    double dx, dz, turn;  // bike 1 from bike 0: offset (ft) and turn about up (rad)
    double v0, v1;        // ft/s along -z
    bool touching;
};

struct PairResult {
    uint64_t marks[2], state[2];
};

// Bike 0 at (30, 20); bike 1 placed from it. Both carry a frame of several
// spheres and a rider sphere, so parts meet in every combination.
PairResult run_pair(const Placement& c, bool every_pair, bool second_far)
{
    TwoRiders t(c.second_status);
    PairResult out = {};
    if (!t.tw.ok || !t.r[0] || !t.r[1]) {
        ADD_FAILURE() << "fixture";
        return out;
    }
    // Five spheres: one in the middle, one ahead, one behind and one on each side. bounding_radius
    // starts at 0 and is set below.
    Shape frame = {{{{0, 0, 0}, 0.4f, 0.5f, 10000, 250},
                    {{0, 0.3f, 1.0f}, 0.3f, 0.5f, 10000, 250},
                    {{0, 0.3f, -1.0f}, 0.3f, 0.5f, 10000, 250},
                    {{0.35f, 0.5f, 0}, 0.25f, 0.5f, 10000, 250},
                    {{-0.35f, 0.5f, 0}, 0.25f, 0.5f, 10000, 250}},
                   0};
    for (const ShapeSphere& s : frame.spheres) {
        // The bounding radius is the farthest sphere surface from the origin. The spheres ahead
        // and behind give sqrt(0.09 + 1) + 0.3, about 1.344, the largest.
        float l = sqrtf(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] + s.centre[2] * s.centre[2]) + s.radius;
        if (l > frame.bounding_radius) frame.bounding_radius = l;
    }
    for (int k = 0; k < 2; k++) contact_set_shape(&t.scene, k, SHAPED_FRAME, &frame);
    // every_pair is the only difference between the two runs compared in the test below.
    t.scene.every_pair = every_pair;
    t.place(0, 30, 20, -c.v0);
    rider_reset(t.r[1]);
    // second_far moves bike 1 a further 200 ft along x, giving a run where the bikes do not meet,
    // to compare against.
    const double up[3] = {0, 1, 0}, offset[3] = {30 + c.dx + (second_far ? 200 : 0), 0, 20 + c.dz};
    if (c.turn != 0) bike_body_turn(&t.r[1]->bike, up, c.turn);
    bike_body_move(&t.r[1]->bike, offset);
    for (dBodyID b : t.r[1]->bike.body) dBodySetLinearVel(b, 0, 0, -c.v1);
    contact_make(&t.scene, t.slots, &t.tw.w, 0);
    for (int k = 0; k < 2; k++) out.marks[k] = contact_marks(t.r[k]);
    physics_world_step(&t.tw.w);
    for (int k = 0; k < 2; k++) out.state[k] = bike_state(t.r[k], t.timer(k));
    return out;
}

}  // namespace

TEST(CollideRiders, SkippingFarPartsChangesNoContact)
{
    const double nose_to_tail = 6.0 + (0.75 + 0.83333 + 2 * 0.33333 - 0.2) - 1.11;
    const Placement cases[] = {
        {"front tire into the rear tire", RIDER_ROBOT, 0, nose_to_tail, 0, 12, 12, true},
        {"side by side, frames and riders touching", RIDER_ROBOT, 1.3, 0, 0, 10, 12, true},
        {"side by side, a little back", RIDER_ROBOT, 0.7, 1.0, 0, 10, 12, true},
        {"front tire into the other's frame at right angles", RIDER_ROBOT, -0.3, 3.6, M_PI / 2, 8, 0, true},
        {"head on, front tires a little off line", RIDER_ROBOT, 0.3, 0.1, M_PI, 12, -12, true},
        {"deeply overlapping", RIDER_ROBOT, 0.4, 0.6, 0.3, 0, 0, true},
        {"a shown rider alongside (penalty forces)", RIDER_SHOWN, 1.3, 0.5, 0, 10, 12, true},
        {"close but apart", RIDER_ROBOT, 3.5, 0, 0, 10, 12, false},
        {"far apart", RIDER_ROBOT, 40, 0, 0, 10, 12, false},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipping far parts must leave the contact marks and the stepped state bit-for-bit the
        // same as testing every pair.
        const PairResult skipping = run_pair(c, false, false), every = run_pair(c, true, false);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(skipping.marks[k], every.marks[k]) << "bike " << k;
            EXPECT_EQ(skipping.state[k], every.state[k]) << "bike " << k;
        }
        // The placement really is (or is not) a meeting of the two bikes.
        const PairResult alone = run_pair(c, true, true);
        // A placement counts as touching when bike 0's marks differ from the run with bike 1 moved
        // 200 ft away.
        EXPECT_EQ(c.touching, every.marks[0] != alone.marks[0]);
    }
}
