/*
 * Renders the rabbithill ground with each terrain rendering method into an 800 x 600 offscreen
 * target and checks the picture, the loader's progress steps and the options passed to the level
 * of detail. The fixture opens a GL context and saves the render options in SetUp; TearDown frees
 * the terrain and restores the options. Each test loads or creates a terrain into t, then draws
 * frames with fixed-function matrices built here. check_scene reads back colour and depth and uses
 * project and plain_surface to test that sampled dirt and grass points show their colours. Tests
 * that make several terrains free each one and reset t, so TearDown frees nothing twice.
 */
#include "render/terrain_render.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/render_options.h"
#include "render/gl_ext.h"
#include "render/shader.h"
#include "render/texture.h"
#include "support/data_home.h"
#include "support/gl_context.h"
#include "support/lit_scene.h"
#include "track/terrain_lod.h"

namespace {

// Size of the framebuffer object the frames are drawn into. The same numbers set the viewport, the
// projection's aspect and the size of every pixel read-back, so they must all agree.
const int WIDTH = 800, HEIGHT = 600;

// Column-major 4 x 4 matrices.
struct Mat {
    // Element (row r, column c) is m[4 * c + r], the layout glLoadMatrixf expects, so loading a
    // matrix needs only a conversion to float.
    double m[16];
};

// The usual OpenGL perspective matrix built from half the vertical field of view. f = 1 /
// tan(half_fov_y) scales y and f / aspect scales x, m[11] = -1 moves the eye's -z into w, and the
// depth terms map z = -near to -1 and z = -far to +1. For the fixture's 30 degrees and 800 / 600,
// f is about 1.732 and m[0] about 1.299.
Mat perspective(double half_fov_y, double aspect, double near_ft, double far_ft) {
    Mat p{};
    const double f = 1 / tan(half_fov_y);
    p.m[0] = f / aspect, p.m[5] = f;
    p.m[10] = (far_ft + near_ft) / (near_ft - far_ft), p.m[11] = -1;
    p.m[14] = 2 * far_ft * near_ft / (near_ft - far_ft);
    return p;
}

// A view matrix for an eye looking along dir with world +y as up. Its rows are the side axis s = f
// x up, the true up u = s x f and -f, and its last column is -R * eye. dir must not be parallel to
// +y, or s has zero length and the division fills the matrix with NaN.
Mat look_along(const double eye[3], const double dir[3]) {
    double f[3] = {dir[0], dir[1], dir[2]};
    double len = sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= len;
    const double up[3] = {0, 1, 0};
    double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    len = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s) v /= len;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    Mat v{};
    // Writing to m[4 * i + row] puts s, u and -f into rows 0 to 2 of the column-major matrix.
    for (int i = 0; i < 3; i++) v.m[4 * i + 0] = s[i], v.m[4 * i + 1] = u[i], v.m[4 * i + 2] = -f[i];
    v.m[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
    v.m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
    // Positive because row 2 holds -f, so its translation is -(-f . eye).
    v.m[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
    v.m[15] = 1;
    return v;
}

// Multiplies the column-major matrix a by the column vector in. in and out must be different
// arrays, since out is written while in is still being read.
void transform(const Mat& a, const double in[4], double out[4]) {
    for (int r = 0; r < 4; r++) out[r] = a.m[r] * in[0] + a.m[4 + r] * in[1] + a.m[8 + r] * in[2] + a.m[12 + r] * in[3];
}

// Leaves mode as the current matrix mode, so later GL matrix calls act on it.
void load_matrix(GLenum mode, const Mat& a) {
    float f[16];
    for (int i = 0; i < 16; i++) f[i] = (float)a.m[i];
    glMatrixMode(mode);
    glLoadMatrixf(f);
}

// The camera by the start: the first gate slot of rabbithill, 5 ft up,
// looking down the start straight.
const double EYE[3] = {1547.2, 27.43 + 5, 2539.0};
// Not normalised: look_along normalises its own copy, and terrain_set_view receives these
// components as they are.
const double DIR[3] = {1, -0.12, -0.02};

// Holds the text of every progress step the loader reports, in order, so run_method can look for
// the texture steps by name.
struct Steps {
    std::vector<std::string> shown;
};
// Progress callback; self is the Steps passed as the last member of progress.
void record_step(void* self, const char* m) { ((Steps*)self)->shown.push_back(m); }

class TerrainRenderTest : public ::testing::Test {
protected:
    TestDataHome home{RW_BINARY_DIR};
    RenderOptions saved;
    Terrain* t = nullptr;
    Steps steps;
    // Only the first callback is set, so progress steps arrive through record_step with &steps as
    // self.
    TerrainProgressOps progress{record_step, nullptr, nullptr, &steps};
    // A 60 degree vertical view (30 degrees each way) from 1 ft to 6000 ft, with the camera at EYE
    // looking along DIR. project uses these same two matrices, so they must match what frame
    // loads.
    Mat projection = perspective(30 * M_PI / 180, (double)WIDTH / HEIGHT, 1, 6000);
    Mat view = look_along(EYE, DIR);

    // The context and the offscreen target must exist before file_list indexes the data. The
    // render options are saved because tests write render_options_for_startup, and TearDown writes
    // them back.
    void SetUp() override {
        ASSERT_TRUE(lit_scene_open()) << "no OpenGL context (run under xvfb-run)";
        // The frame is drawn into an 800 x 600 framebuffer object: the
        // tests' hidden window is smaller.
        ASSERT_TRUE(test_gl_target(WIDTH, HEIGHT));
        file_list();
        saved = render_options();
    }
    void TearDown() override {
        // Frees the terrain while the context is still open. t can be null here after a failed
        // load, or after a test that freed its own terrain and reset t.
        terrain_free(t);
        test_gl_target_release();
        render_options_for_startup() = saved;
        delete_unused_textures(true);
        lit_scene_close();
    }
    // Loads rabbithill with the method of a "Terrain Rendering Method" setting.
    void load(int setting, int expected_method) {
        // The second argument is false here, as in OptionsReachTheGround. The method is asserted
        // so that a wrong mapping stops the test before any loading.
        const TerrainRenderChoice choice = terrain_render_choose(setting, false);
        ASSERT_EQ(choice.method, expected_method);
        TerrainLoadParams params = terrain_render_load_params(choice);
        // Hooking progress here lets run_method check which texture steps the load reported.
        params.progress = &progress;
        t = terrain_load(RW_BINARY_DIR "/rabbithill", params);
        ASSERT_TRUE(t);
        // frame cannot draw a loaded terrain that has no level of detail.
        ASSERT_TRUE(t->lod);
    }
    // Frames as the frame renderer will run them: view, textures, clear, ground.
    std::vector<unsigned char> frame(int frames) {
        const float eye[3] = {(float)EYE[0], (float)EYE[1], (float)EYE[2]};
        const float dir[3] = {(float)DIR[0], (float)DIR[1], (float)DIR[2]};
        for (int i = 0; i < frames; i++) {
            glViewport(0, 0, WIDTH, HEIGHT);
            terrain_set_view(t, eye, dir);
            terrain_update_textures(t);
            glViewport(0, 0, WIDTH, HEIGHT);
            glClearColor(1, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            load_matrix(GL_PROJECTION, projection);
            load_matrix(GL_MODELVIEW, view);
            glDisable(GL_LIGHTING);
            glDisable(GL_FOG);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_CULL_FACE);
            terrain_draw(t);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
        return lit_scene_pixels(0, 0, WIDTH, HEIGHT);
    }
    // The whole ground seen from straight above its centre.
    std::vector<unsigned char> frame_looking_down(int frames) {
        // The eye hangs size above the highest point, over the centre. With a 30 degree half view
        // it sees tan(30 degrees) * size, about 0.58 * size, to each side, which is more than the
        // size / 2 out to the ground's edges. The matrix direction has a z of 0.001 because
        // look_along needs a direction off the +y axis; the terrain still gets the exact downward
        // direction.
        const float eye[3] = {t->size / 2, t->max_height + t->size, t->size / 2}, dir[3] = {0, -1, 0};
        const double e[3] = {eye[0], eye[1], eye[2]}, d[3] = {0, -1, 0.001};
        for (int i = 0; i < frames; i++) {
            glViewport(0, 0, WIDTH, HEIGHT);
            terrain_set_view(t, eye, dir);
            terrain_update_textures(t);
            glViewport(0, 0, WIDTH, HEIGHT);
            glClearColor(1, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            load_matrix(GL_PROJECTION, perspective(30 * M_PI / 180, (double)WIDTH / HEIGHT, 1, 4 * t->size + 100));
            load_matrix(GL_MODELVIEW, look_along(e, d));
            glEnable(GL_DEPTH_TEST);
            terrain_draw(t);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
        return lit_scene_pixels(0, 0, WIDTH, HEIGHT);
    }
    // Window pixel of a world point, false when off screen or hidden.
    bool project(double x, double y, double z, const std::vector<float>& depth, int* px, int* py) const {
        const double p[4] = {x, y, z, 1};
        double e[4], c[4];
        transform(view, p, e);
        transform(projection, e, c);
        // w is the distance in front of the eye. At 1 ft or less the point is behind the eye or
        // nearer than the near plane.
        if (c[3] <= 1) return false;
        const double nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
        *px = (int)((nx + 1) / 2 * WIDTH), *py = (int)((ny + 1) / 2 * HEIGHT);
        // A 2 pixel margin keeps the point away from the frame's edges.
        if (*px < 2 || *py < 2 || *px >= WIDTH - 2 || *py >= HEIGHT - 2) return false;
        const float d = depth[*px + (size_t)WIDTH * *py];
        // Window depth is (nz + 1) / 2 under the default depth range; the 2e-4 tolerance allows
        // for rounding.
        return fabs(d - (nz + 1) / 2) < 2e-4;  // the ground point itself is what shows there
    }
    // The surface of the tile under (x, z) when its 5 x 5 neighbourhood agrees, else -1.
    int plain_surface(double x, double z) const {
        const int tx = (int)(x / t->tile_size), tz = (int)(z / t->tile_size);
        const int s = t->tile_map[tx + t->tiles * tz];
        for (int dz = -2; dz <= 2; dz++)
            for (int dx = -2; dx <= 2; dx++)
                if (t->tile_map[(tx + dx) + t->tiles * (tz + dz)] != s) return -1;
        return s;
    }

    // Checks a frame drawn by frame(): first the bottom half of the picture, then sampled ground
    // points against the tile map.
    void check_scene(const std::vector<unsigned char>& rgb) {
        // Textured ground fills the lower half with many colours, no background.
        std::set<int> colours;
        int background = 0;
        // Rows 0 to 299 of the read-back are the lower half of the picture, because rows run
        // bottom-up.
        for (int y = 0; y < HEIGHT / 2; y++)
            for (int x = 0; x < WIDTH; x++) {
                const unsigned char* p = &rgb[3 * (x + (size_t)WIDTH * y)];
                if (p[0] == 255 && p[1] == 0 && p[2] == 255) background++;
                // Quantises each channel to 32 levels and packs them as r * 1024 + g * 32 + b.
                // Magenta (255, 0, 255) becomes 31 * 1024 + 31 = 31775. More than 100 distinct
                // keys means textured ground rather than a flat fill.
                colours.insert(p[0] / 8 * 1024 + p[1] / 8 * 32 + p[2] / 8);
            }
        EXPECT_EQ(background, 0);
        EXPECT_GT(colours.size(), 100u);
        // Points on dirt and on grass, from the tile map, show their colours.
        std::vector<float> depth((size_t)WIDTH * HEIGHT);
        // Depth read back as floats in 0..1, row-major from the bottom, which is the layout
        // project indexes.
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        // Surface numbers as the tile map stores them; only these two surfaces are counted.
        const int DIRT = 0, GRASS = 3;
        int seen[2] = {0, 0}, right[2] = {0, 0};
        // A grid of points every 3 ft, from 15 ft to 297 ft along +x (DIR's main component) and
        // 120 ft to either side in z. Each point's height comes from terrain_height, so the
        // projected point lies on the drawn ground.
        for (double ahead = 15; ahead < 300; ahead += 3)
            for (double side = -120; side <= 120; side += 3) {
                const double x = EYE[0] + ahead, z = EYE[2] + side;
                const int s = plain_surface(x, z);
                if (s != DIRT && s != GRASS) continue;
                int px, py;
                if (!project(x, terrain_height(t, (float)x, (float)z), z, depth, &px, &py)) continue;
                const unsigned char* p = &rgb[3 * (px + (size_t)WIDTH * py)];
                // Index 0 counts dirt and index 1 counts grass. A grass pixel is right when green
                // beats red; a dirt pixel is right when red beats green.
                const int k = s == GRASS;
                seen[k]++;
                right[k] += k ? p[1] > p[0] : p[0] > p[1];
            }
        EXPECT_GE(seen[0], 20) << "dirt points in view";
        EXPECT_GE(seen[1], 20) << "grass points in view";
        // Integer arithmetic: with 25 dirt points seen, 25 * 9 / 10 = 22 must be right.
        EXPECT_GE(right[0], seen[0] * 9 / 10) << "dirt shows dirt colours";
        EXPECT_GE(right[1], seen[1] * 9 / 10) << "grass shows grass colours";
    }

    // Loads with the given setting and method and checks the loader's progress steps. Then it
    // draws 20 frames with vertex arrays and checks the scene, and finally draws one frame vertex
    // by vertex, which must match the first picture byte for byte.
    void run_method(int setting, int method) {
        load(setting, method);
        // A fatal ASSERT inside load only leaves load, so the test stops here.
        if (HasFatalFailure()) return;
        const bool low_detail = std::find(steps.shown.begin(), steps.shown.end(), "Creating low detail textures") !=
                                steps.shown.end();
        // Only methods 2 and 3 create low detail textures; every method creates LOD textures.
        EXPECT_EQ(low_detail, method >= 2);
        EXPECT_NE(std::find(steps.shown.begin(), steps.shown.end(), "Creating LOD textures"), steps.shown.end());
        // The same terrain is drawn again after this flag changes, so the flag is read at draw
        // time.
        render_options_for_startup().no_vertex_arrays = false;
        // Every level's 16 slots are built by the 16th frame.
        const std::vector<unsigned char> arrays = frame(20);
        // When RW_GROUND_PICTURE names a prefix, the picture is written to prefix + method + .ppm.
        // P6 lists rows top-down, so rows are written starting from the last one read back.
        if (const char* picture = getenv("RW_GROUND_PICTURE")) {  // rows bottom-up, as read back
            FILE* f = fopen((std::string(picture) + std::to_string(method) + ".ppm").c_str(), "wb");
            if (f) {
                fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
                for (int y = HEIGHT - 1; y >= 0; y--) fwrite(&arrays[3 * (size_t)WIDTH * y], 1, 3 * WIDTH, f);
                fclose(f);
            }
        }
        check_scene(arrays);
        EXPECT_GT(terrain_statistics(t).polygons, 1000);
        render_options_for_startup().no_vertex_arrays = true;
        const std::vector<unsigned char> immediate = frame(1);
        // Compares the whole buffers, so any single pixel that differs between the array path and
        // immediate mode fails the test.
        EXPECT_TRUE(immediate == arrays) << "vertex by vertex draws the same picture";
    }
};

// Settings 0, 1 and 2 select methods 1, 2 and 3.
TEST_F(TerrainRenderTest, RabbitHillByTheStartInMemory) { run_method(0, 1); }
TEST_F(TerrainRenderTest, RabbitHillByTheStartCopied) { run_method(1, 2); }
TEST_F(TerrainRenderTest, RabbitHillByTheStartDirect) { run_method(2, 3); }

// Normal mapping stays off with the second argument false, with method 1, and with the copy choice
// here too, because this test builds no shader programs.
TEST_F(TerrainRenderTest, ShadersSettingsUseTheirMethodsAndMapNormalsOnlyWithLightingAndPrograms) {
    const TerrainRenderChoice copy = terrain_render_choose(3, true);
    EXPECT_EQ(copy.method, 2);
    const TerrainRenderChoice direct = terrain_render_choose(4, false);
    EXPECT_EQ(direct.method, 3);
    EXPECT_FALSE(direct.normal_mapping) << "no dynamic lighting";
    EXPECT_FALSE(terrain_render_choose(0, true).normal_mapping) << "method 1 never maps normals";
    EXPECT_FALSE(copy.normal_mapping) << "no shader programs built";
}

// A 512 setting gives 256 with methods 1 and 2 and 512 with method 3; the
// geometric detail and the finest level reach the level of detail.
TEST_F(TerrainRenderTest, OptionsReachTheGround) {
    // These options are written before any terrain is attached, and the attach reads them.
    render_options_for_startup().ground_texture_size = 512;
    render_options_for_startup().terrain_detail = 0.25f;
    render_options_for_startup().ground_texture_skip = 3;
    // Each setting gets a new terrain from terrain_create, attached without a load, so only the
    // renderer's reading of the options is tested.
    for (int setting = 0; setting < 3; setting++) {
        SCOPED_TRACE(setting);
        t = terrain_create(6, 2, 0);
        const TerrainRenderChoice choice = terrain_render_choose(setting, false);
        const TerrainLoadParams params = terrain_render_load_params(choice);
        // The method is set on the terrain before attach. From the same 512 option, settings 0 and
        // 1 expect a 256 texture side and setting 2 expects 512.
        t->method = choice.method;
        ASSERT_TRUE(params.renderer->attach(params.renderer->self, t, nullptr));
        EXPECT_EQ(terrain_texture_side(t), setting == 2 ? 512 : 256);
        EXPECT_EQ(t->lod->params.method, setting + 1);
        // first_level equals the ground_texture_skip of 3, and detail equals the terrain_detail of
        // 0.25.
        EXPECT_EQ(t->lod->params.first_level, 3);
        EXPECT_EQ(t->lod->params.detail, 0.25f);
        // Freed and reset each round, so the next terrain_create and TearDown see no stale
        // pointer.
        terrain_free(t);
        t = nullptr;
    }
}

// With shader programs and dynamic lighting the Shaders settings build a
// normal map (the packed vertex normals, shadow in green) and a specular
// texture (no shine without decals) beside every colour texture, and draw
// the ground with the "terrain" program.
TEST_F(TerrainRenderTest, ShadersSettingsBuildNormalAndSpecularTextures) {
    // Normal mapping needs built programs; without them choice.normal_mapping would be false.
    ASSERT_TRUE(build_shaders(true));
    for (int setting : {3, 4}) {
        SCOPED_TRACE(setting);
        const TerrainRenderChoice choice = terrain_render_choose(setting, true);
        ASSERT_TRUE(choice.normal_mapping);
        TerrainLoadParams params = terrain_render_load_params(choice);
        params.progress = &progress;
        t = terrain_load(RW_BINARY_DIR "/rabbithill", params);
        ASSERT_TRUE(t && t->normal_map);
        // Four frames are drawn, and the lower half must still show no background.
        const std::vector<unsigned char> rgb = frame(4);
        int background = 0;
        for (int y = 0; y < HEIGHT / 2; y++)
            for (int x = 0; x < WIDTH; x++) {
                const unsigned char* p = &rgb[3 * (x + (size_t)WIDTH * y)];
                background += p[0] == 255 && p[1] == 0 && p[2] == 255;
            }
        EXPECT_EQ(background, 0);
        // Block 0 (tiles 0..63): its normal map against the packed normals under it.
        const int side = terrain_texture_side(t);
        std::vector<unsigned char> normal(3 * side * side), specular(3 * side * side);
        // At LOD_CLIP_LEVELS, layer 1 of block 0 is the normal map and layer 2 is the specular
        // texture.
        ASSERT_NE(terrain_ground_texture(t, LOD_CLIP_LEVELS, 0, 1), 0u);
        glBindTexture(GL_TEXTURE_2D, terrain_ground_texture(t, LOD_CLIP_LEVELS, 0, 1));
        // Packs rows of 3 * side bytes with no padding, so they fit the vectors' size.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, normal.data());
        glBindTexture(GL_TEXTURE_2D, terrain_ground_texture(t, LOD_CLIP_LEVELS, 0, 2));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, specular.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        int far = 0;
        // An 8 x 8 grid of texels starting at 4, with a step of side / 8. With side 256, the first
        // texel (i = 4) lies over vertex (int)(128 * 4.5 / 256) = 2.
        for (int j = 4; j < side; j += side / 8)
            for (int i = 4; i < side; i += side / 8) {
                // Texel (i, j) lies at vertex 128 * (i + 0.5) / side.
                const int vx = (int)(128 * (i + 0.5) / side), vz = (int)(128 * (j + 0.5) / side);
                // The packed vertex normals have t->dim vertices to a row and 3 bytes per vertex.
                const unsigned char* want = t->normal_map + 3 * (vx + (size_t)t->dim * vz);
                const unsigned char* got = &normal[3 * (i + (size_t)side * j)];
                // Counts channels that are off by more than 12 levels; there may be none.
                for (int c = 0; c < 3; c++) far += abs(want[c] - got[c]) > 12;
                // Every sampled specular texel has red 0 and green 255.
                EXPECT_EQ(specular[3 * (i + (size_t)side * j)], 0);
                EXPECT_EQ(specular[3 * (i + (size_t)side * j) + 1], 255);
            }
        EXPECT_EQ(far, 0);
        terrain_free(t);
        t = nullptr;
    }
}

// Every grid the loader allows is drawn by every method: small grids as one
// block, surfaces without images, decals of size 0 and 10000.
TEST_F(TerrainRenderTest, SmallGridsOddDecalsAndMissingImagesDrawByEveryMethod) {
    // A 4 x 4 RGBA texture shared by every decal. Its min filter is GL_NEAREST because it has no
    // mipmaps; OpenGL's default min filter needs mipmaps and would leave the texture incomplete.
    GLuint red = 0;
    const unsigned char px[4 * 4 * 4] = {255, 0, 0, 128};
    glGenTextures(1, &red);
    glBindTexture(GL_TEXTURE_2D, red);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    for (int setting = 0; setting < 3; setting++)
        for (int n : {0, 1, 3, 5, 6, 7}) {
            SCOPED_TRACE(testing::Message() << "setting " << setting << ", n " << n);
            t = terrain_create(n, 2, 10);
            ASSERT_TRUE(t);
            // Three decals centred on the grid: one of zero size, one far larger than any grid,
            // and one of ordinary size.
            for (float size : {0.0f, 10000.0f, 300.0f}) {
                Decal d{};
                d.x = d.z = t->size / 2, d.size = size, d.aspect = 1, d.cos_angle = 1, d.texture = red;
                t->decals.push_back(d);
            }
            // The decal grid is rebuilt after the decals are added and before the renderer
            // attaches.
            terrain_rebuild_decal_grid(t);
            const TerrainRenderChoice choice = terrain_render_choose(setting, false);
            const TerrainLoadParams params = terrain_render_load_params(choice);
            t->method = choice.method;
            ASSERT_TRUE(params.renderer->attach(params.renderer->self, t, &progress));
            terrain_mark_region(t, 0, 0, t->dim, t->dim);
            terrain_mark_decal(t, 1);
            terrain_tick(t, 0);
            const std::vector<unsigned char> rgb = frame_looking_down(3);
            // Untextured or black tiles under white light: grey or black, never the background.
            const unsigned char* centre = &rgb[3 * (WIDTH / 2 + (size_t)WIDTH * (HEIGHT / 2))];
            // Only the centre pixel is tested: for every method, grid size and decal set, the
            // ground must cover it.
            EXPECT_FALSE(centre[0] == 255 && centre[1] == 0 && centre[2] == 255);
            terrain_free(t);
            t = nullptr;
        }
    glDeleteTextures(1, &red);
}

}  // namespace
