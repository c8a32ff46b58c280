// fuzz_seeds <target> <folder>: writes the seed corpus of one fuzz target into
// <folder>. Seeds are well-formed files made by the program's own writers
// (archives, PNG, terrain, setups, packed states) plus hand-made edge cases.
// Nothing is read from outside, so the corpus is always reproducible.
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/data_file.h"
#include "base/saf_archive.h"
#include "app/settings.h"
#include "fuzz_support.h"
#include "net/demo_file.h"
#include "sim/packed_state.h"
#include "net/wire.h"
#include "sim/robot_lines.h"
#include "base/image.h"
#include "sim/setup.h"
#include "track/erode.h"
#include "track/terrain.h"
#include "tools/content/assets.h"
#include "tools/content/track_files.h"
#include "script/script_host.h"

namespace {

using Seeds = std::vector<std::string>;

// Copies every byte of the vector, zeros included, into a string that can be written out as a
// seed.
std::string bytes(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }
// Takes an explicit length so that literals holding zero bytes keep them; a plain literal would
// end at its first zero.
std::string text(const char* s, size_t n) { return std::string(s, n); }

// Returns the whole file as raw bytes and is used to pick up what the program's own writers just
// saved; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path)
{
    // Binary mode keeps line endings and other bytes exactly as written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Compresses the text into one gzip member whose header also carries a name, an extra field and a
// header CRC, so the seeds reach the optional header parts as well as the deflate data. It returns
// an empty string only if zlib cannot start.
std::string gzip(const std::string& plain)
{
    z_stream z = {};
    // A window size of 15 + 16 makes zlib write a gzip wrapper rather than a zlib one, here at
    // level 9 with the default memory level.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    gz_header header = {};
    header.name = (Bytef*)"member";
    // The extra field holds a zero byte, so its length is set by hand instead of being found from
    // the string.
    header.extra = (Bytef*)"xy\2\0ab";
    header.extra_len = 6;
    // Asks zlib to write a CRC of the header after it.
    header.hcrc = 1;
    // zlib takes a gzip header only between deflateInit2 and the first deflate call, so this must
    // come before the compression below.
    deflateSetHeader(&z, &header);
    // deflateBound gives the largest possible output for this input; the 64 spare bytes leave room
    // for the header fields, so one call can finish the stream.
    std::vector<unsigned char> out(deflateBound(&z, plain.size()) + 64);
    z.next_in = (Bytef*)plain.data();
    z.avail_in = (uInt)plain.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    // A single Z_FINISH call with enough output space completes the stream, and total_out then
    // counts the bytes produced.
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return bytes(out);
}

// Archive headers written by hand: names that climb out with "..", absolute names, doubled
// slashes, sizes past 32 bits, negative or missing sizes, an empty name, a 1100-digit size, a
// missing body and two sizes at the int limit.
Seeds saf_header()
{
    // In "5 a\n-\nhello" the 5 matches the five body bytes after the "-" line; the other seeds
    // break that match one way at a time.
    Seeds s = {"5 a\n-\nhello", "3 ../x\n-\nabc", "-\n", "99999999999 big\n-\n", "4 /abs\n-\nabcd",
               "4 a//b\n3 c\n-\nabcdxyz", "2 a\n-", "x a\n-\n", "-1 neg\n-\n", "0 \n-\n",
               std::string(1100, '7') + " long\n-\n", "2147483647 a\n2147483647 b\n-\n"};
    // A real archive made by the packer.
    std::string folder = fuzz_home() + "/pack";
    // A tiny folder tree is made under the fuzz home for the packer to turn into a real archive.
    std::filesystem::create_directories(folder + "/tracks/x");
    fuzz_write_file(folder + "/tracks/x/tileinfo", std::string("texture sand.png\naddtile\n"));
    fuzz_write_file(folder + "/bikes.txt", std::string("crf250\n"));
    // The packed archive joins the seeds only if the packer reports success; the hand-made cases
    // are returned either way.
    if (saf_pack(folder.c_str(), (fuzz_home() + "/packed.saf").c_str()))
        s.push_back(read_file(fuzz_home() + "/packed.saf"));
    return s;
}

// Each seed is one leading byte (0, 1 or 2 for the full and cut streams) and then gzip bytes,
// plain text or a header with every flag set.
Seeds gzip_seeds()
{
    std::string lines = "# comment\nline one\nline two with more text\n";
    std::string big(70000, 'a');
    std::string zipped = gzip(lines);
    Seeds s;
    for (char how : {'\0', '\1', '\2'}) {
        // The char is added to the front of the string, so each seed is the leading byte followed
        // by the whole stream.
        s.push_back(how + zipped);
        // Half of the member, which ends inside the deflate data or the header.
        s.push_back(how + zipped.substr(0, zipped.size() / 2));  // cut short
    }
    // An empty input still makes a complete member with a header and trailer.
    s.push_back('\0' + gzip(""));
    // 70000 repeated bytes compress to far fewer, so the reader must inflate well past the size of
    // its input.
    s.push_back('\0' + gzip(big));
    s.push_back(std::string("\1") + "\x1f\x8b\x08\xff" + std::string(20, '\xff'));  // every flag set
    // std::string("\0", 1) is needed because a plain "\0" would give an empty string and drop the
    // leading byte.
    s.push_back(std::string("\0", 1) + "plain text, not compressed\n");
    return s;
}

// Four bytes of read order, then the text.
std::string reads(const char (&order)[5], const std::string& body) { return std::string(order, 4) + body; }

// Numbers, bracketed vectors, comments, out-of-range integers, non-finite floats, mixed line
// endings and a 3000-character token, each behind its own four read-order bytes.
Seeds data_stream()
{
    return {reads("\0\0\0\0", "4 2.0 -10 100 :"),
            reads("\1\1\1\1", "[ 1 2 ] 0.5 3 1 @decal.png\n[ 4 5 ] 1 1 1 x.png\n"),
            reads("\2\4\6\7", "# comment\n  key value\n\n#\nnumber 12\n"),
            reads("\3\3\7\7", "0x1F 12 -2147483649 99999999999999999999"),
            reads("\0\1\2\3", "nan inf 1e999 -1e999 0x 1e"),
            reads("\5\5\5\5", "a\nb\r\nc"),
            reads("\4\4\4\4", std::string(3000, 'x') + "\n")};
}

// Each seed is a list of arguments joined by zero bytes, including empty values, bad numbers,
// repeated options and a "--" separator.
Seeds command_line()
{
    // Every argument is followed by a zero byte and the last one is then removed, so three
    // arguments give "a\0b\0c".
    auto args = [](std::initializer_list<const char*> list) {
        std::string s;
        for (const char* a : list) s += std::string(a) + '\0';
        // Only the trailing separator is dropped; both an empty list and a single empty argument
        // give an empty string.
        if (!s.empty()) s.pop_back();
        return s;
    };
    return {args({"--debug", "--width", "800", "--height=600", "demo.dem"}),
            args({"--lod-scale", "abc", "--erode", "nan", "--fake-lag", "1e308"}),
            args({"--connect", "rutwise:host:1234", "--password", ""}),
            args({"--chase-center", "1,2,3", "--chase-center", "x"}),
            args({"--bikes", "4", "--", "--weird-file", "second"}),
            args({"--texture-detail=-9", "--roostfrequency", "99999999999", "--lock-fps", "-inf"}),
            args({"--track"}), args({""})};
}

// Key names as text, hex codes on both sides of 0x200, joystick names beyond any likely device, an
// empty and a 300-character name, and four raw bytes that keep their zeros.
Seeds key_names()
{
    return {"Left Ctrl", "0x1ff", "0x200", "Up", "Num 5", "Mouse Left", "joystick 1 button 3",
            "Joystick 99 axis 7+", "a", "", std::string(300, 'k'), text("\x1d\x11\0\0", 4),
            text("\xff\xff\xff\x7f", 4), text("\x01\x20\0\0", 4)};
}

// Hand-made setups with huge and non-finite numbers, lines without "=", empty keys, an overlong
// name and a path-like texture, plus the default setup as the program writes it.
Seeds setup_file()
{
    Seeds s = {"bike=crf250\nname=Ace\nnumber=1234\nfork_preload_adjustment=1e30\n",
               "stability=nan\nstability=-inf\nstability=3.5\nfront_brake=antilock\n",
               "no equals sign\n=value\nkey=\nname=" + std::string(3000, 'n') + "\nnumber=7\n",
               "rider_texture=@../../etc/passwd\r\nbike=yz250f\r\n"};
    // The default setup as the program writes it.
    RiderSetup defaults;
    // The defaults are filled first so the written file holds every key the writer knows.
    setup_init_defaults(&defaults);
    std::string path = fuzz_home() + "/default_setup";
    if (DataStream* out = open_data_file(path.c_str(), "w")) {
        bool ok = setup_write(&defaults, out);
        // The stream is closed before read_file so all written data is in the file when it is read
        // back.
        close_data_file(out);
        // The default file is added only if the writer succeeded; the hand-made seeds are returned
        // either way.
        if (ok) s.push_back(read_file(path));
    }
    return s;
}

// The default settings file as the program writes it, and copies with every
// value replaced by a hostile one.
Seeds settings_file()
{
    // Two hand-made files: a negative size, a NaN, an unknown key, an empty pair and an overlong
    // name.
    Seeds s = {"xres=-5\nmap_scale=nan\nunknown=1\n=\n\n", "bike=crf250\nname=" + std::string(2000, 'x') + "\n"};
    Settings* defaults = new Settings;
    settings_set_defaults(defaults);
    std::string path = fuzz_home() + "/default_config";
    DataStream* out = open_data_file(path.c_str(), "w");
    // The short-circuit skips the writer when the file could not be opened.
    bool ok = out && settings_write_stream(defaults, out);
    close_data_file(out);
    delete defaults;
    // Without a written default file there is nothing to alter, so only the hand-made seeds are
    // returned.
    if (!ok) return s;
    std::string file = read_file(path);
    s.push_back(file);
    // Each hostile value gives one more seed in which it replaces the value of every line.
    for (const char* value : {"nan", "-99999999999", "", "1e40", "\x01\xff"}) {
        std::string changed;
        std::istringstream lines(file);
        for (std::string line; std::getline(lines, line);)
            changed += line.substr(0, line.find('=') + 1) + value + "\n";
        s.push_back(changed);
    }
    return s;
}

// Encodes one state with the given ranges and returns exactly PACKED_STATE_SIZE bytes, so states
// can be chained back to back.
std::string packed(const rider_state_values& v, const packed_state_ranges& r)
{
    PackedRiderState p = packed_state_encode(&v, &r, nullptr);
    return std::string((const char*)p.bytes, PACKED_STATE_SIZE);
}

// A state at the given spot with both quaternions at identity (first component 1, rest 0), a fixed
// rider offset, fixed controls and 5000 rpm; the callers vary only the position or the controls.
rider_state_values upright(double x, double y, double z)
{
    rider_state_values v = {};
    v.frame_position[0] = x, v.frame_position[1] = y, v.frame_position[2] = z;
    v.frame_quaternion[0] = 1;
    v.rider_offset[1] = 2.52f, v.rider_offset[2] = 0.52f;
    v.rider_quaternion[0] = 1;
    v.controls = packed_controls_encode(1, 0, 0.5f, 0);
    v.engine_rpm = 5000;
    return v;
}

// One encoded state and two blocks of the same size filled with all-zero and all-one bytes.
Seeds packed_state()
{
    const packed_state_ranges r = {256, 0, 0.53f, 1.0f};
    return {packed(upright(100, 10, 100), r), std::string(PACKED_STATE_SIZE, '\0'),
            std::string(PACKED_STATE_SIZE, '\xff')};
}

// Each seed is three packed states followed by three more bytes, mixing real states with all-zero
// and all-one blocks.
Seeds replay()
{
    const packed_state_ranges r = {2048, -64, 0.5303f, 1.0f};
    // a and b differ by one unit in x, so reading them in order sees a small step.
    std::string a = packed(upright(500, -60, 700), r), b = packed(upright(501, -60, 700), r);
    rider_state_values crashed = upright(500, -62, 700);
    // The crashed state differs from the others only in its height and its controls.
    crashed.controls = packed_controls_encode(0, 0, 0, 90);
    std::string c = packed(crashed, r), zero(PACKED_STATE_SIZE, '\0'), ones(PACKED_STATE_SIZE, '\xff');
    return {a + a + b + text("\xff\0\1", 3), a + a + b + text("\x10\2\4", 3), c + a + c + text("\0\4\0", 3),
            zero + zero + zero + text("\xff\0\0", 3), ones + ones + ones + text("\xff\1\x80", 3),
            a + zero + ones + text("\x80\3\xff", 3)};
}

// Demo files of 1 and 17 riders with every record type, a version-5 body,
// and the same files cut inside their last records.
std::string demo_file(int riders, bool with_others)
{
    // Builds a demo with a header line, the track name, one description line per rider and records
    // at ticks 0 to 64.
    const packed_state_ranges r = {512, -8, 0.5303f, 1.0f};
    std::string file = demo_header_line(riders, 0, 1, 1800) + "backyard\n";
    for (int k = 0; k < riders; k++)
        file += demo_rider_lines({k % 2 ? "kx250f" : "crf250(2008)", "", "", "", "", std::to_string(k), "R"}) + "\n";
    // Each record stores its payload length XORed with the length of the record before it; the
    // first record XORs with 0.
    uint32_t previous = 0;
    // A record head is 9 bytes: the masked length and the tick, each little-endian in 4 bytes,
    // then the type byte. Payloads of 10 and then 7 bytes store 10 and 7 ^ 10 = 13.
    auto record = [&](int type, int32_t tick, const std::string& payload) {
        char head[9];
        const uint32_t masked = (uint32_t)payload.size() ^ previous;
        for (int i = 0; i < 4; i++) head[i] = (char)(masked >> (8 * i)), head[4 + i] = (char)((uint32_t)tick >> (8 * i));
        head[8] = (char)type;
        file += std::string(head, 9) + payload;
        previous = (uint32_t)payload.size();
    };
    // State records come at ticks 0, 16, 32, 48 and 64, five in all.
    for (int32_t tick = 0; tick <= 64; tick += 16) {
        std::string entries;
        for (int k = 0; k < riders; k++)
            for (int32_t t = tick == 0 ? 0 : tick - 12; t <= tick; t += 4) {
                // Each entry head is 5 bytes: the rider index, the low and high bytes of t, and
                // two zero bytes.
                char head[5] = {(char)k, (char)t, (char)(t >> 8), 0, 0};
                entries += std::string(head, 5) + packed(upright(100 + t, -4, 100 + 3 * k), r);
            }
        record(DEMO_RECORD_STATES, tick, entries);
        // The other record kinds come only once, right after the states at tick 16, and include
        // one with the literal type 9.
        if (with_others && tick == 16) {
            record(DEMO_RECORD_MESSAGE, tick, "Ann: hello");
            record(DEMO_RECORD_ERODE_LEVEL, tick, "erode 512");
            // The explicit length keeps the zero bytes of the deformation payload.
            record(DEMO_RECORD_DEFORMATION, tick, std::string("\x01\x00\x10\x00\x20\x00\x05", 7));
            record(DEMO_RECORD_SCRIPT, tick, "lap 1");
            record(9, tick, "unknown");
        }
    }
    return file;
}

Seeds demo()
{
    const packed_state_ranges r = {512, -8, 0.5303f, 1.0f};
    // The version-5 body is the header text followed by 20 pairs of packed states, with no record
    // framing.
    std::string five = "RW05 2 0 1\nbackyard\ncrf250\n1\nyz250f|a|b|c|d\n2\n";
    for (int t = 0; t < 20; t++) five += packed(upright(100 + t, -4, 100), r) + packed(upright(100, -4, 100 + t), r);
    const std::string one = demo_file(1, true), many = demo_file(17, true);
    // The cut copies drop the last 30 or 500 bytes so they end inside a record, and the short text
    // seeds carry wrong versions or a climbing track name.
    return {one, many, demo_file(3, false), five, one.substr(0, one.size() - 30), many.substr(0, many.size() - 500),
            "RW04 1 0 1 100\nbackyard\nx\n1\n", "RW06 0 0 1\n../up\n", five.substr(0, 70)};
}

// Each seed is one leading byte followed by surface text: a full list with roost, friction and
// erosion keys, 260 tiles, a short older list and lines with bad or non-finite numbers.
Seeds tileinfo()
{
    // The repeated friction and roll_resist lines, the bad "count=x" value, the CRLF line and the
    // NaN friction all sit in one file.
    std::string full =
        "name sand\ntexture @tracks/x/sand.png\nfriction 1.0 2\nfriction 0.5 4\nslip_function 1\n"
        "roll_resist 2 4 10\nroll_resist 6 12 20\n"
        "roost count=2 slow_angle=1 fast_angle=0.5 size=0.2 grow=1 colour=200,180,120,255 fade_a=-512\n"
        "roost splash=1 count=x\n"
        "erode_depth 2\nerode_lower 40\nerode_limit 0.5 0.1 0.2\nerode_limit 1 0.9 0.8\nerode_front_scale 3\n"
        "addtile\ntexture grass.png\r\nfriction nan 3\nfriction -1 2000000\naddtile\n";
    std::string many;
    // 260 texture-and-addtile pairs build a long tile list.
    for (int i = 0; i < 260; i++) many += "texture t" + std::to_string(i) + ".png\naddtile\n";
    return {'\0' + full, '\2' + full, '\0' + many, '\1' + std::string("sand.png\n0.5 3 9 grass.png\nnan 1 1 x\n"),
            '\3' + std::string("1e40 -1e40 1 huge.png\n\n\t\n"), '\0' + std::string("bogus 1 2\nerode_limit 1 2\n")};
}

// Terrain seeds are several files joined by "\n==\n" in a fixed order: heights, shading, shadows,
// tile info, tile map, decals, image, then optional extra parts.
Seeds terrain()
{
    const std::string marker = "\n==\n";
    Seeds s;
    // A small generated ground, saved by the program's own writer.
    Terrain* t = terrain_create(2, 2.0f, 5.0f);
    // If no ground can be made, the list stays empty and main reports that the target has no
    // seeds.
    if (!t) return s;
    // One raised height and one decal make sure the saved files carry values other than the
    // defaults.
    terrain_set_height(t, 2, 2, 9.0f);
    Decal d{};
    d.x = 3, d.z = 4, d.size = 2, d.aspect = 1, d.texture_name = "decal.png";
    t->decals.push_back(d);
    std::string folder = fuzz_home() + "/ground";
    std::filesystem::create_directories(folder);
    bool saved = save_terrain(t, folder.c_str());
    // The terrain is freed before the save result is checked, so a failed save does not keep it.
    terrain_free(t);
    if (!saved) return s;
    auto file = [&](const char* name) { return read_file(folder + "/" + name); };
    std::string tileinfo_text = "texture sand.png\naddtile\ntexture grass.png\naddtile\n";
    std::string hf = file("terrain.hf"), shading = file("shadingx2.ppm"), tilemap = file("tilemap"),
                decals = file("decals"), png = file("terrain.png");
    // A 5 x 5 plain-text greymap used as the shadow part.
    std::string shadows = "P2 5 5 255\n" + std::string("0 64 128 192 255\n") + "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n9 9 9 9 9\n";
    s.push_back(hf + marker + shading + marker + shadows + marker + tileinfo_text + marker + tilemap + marker +
                decals + marker + png);
    // The heights from terrain.png instead of after ":".
    std::string header = hf.substr(0, hf.find(':'));
    // An empty part between two markers leaves that file out, and the seed ends with one extra
    // part, "normal".
    s.push_back(header + marker + shading + marker + marker + tileinfo_text + marker + tilemap + marker + decals +
                marker + png + marker + marker + "normal");
    // The older surface list, no decals, short tile map.
    s.push_back(hf + marker + shading + marker + marker + marker + tilemap.substr(0, 3) + marker + marker + marker +
                "sand.png\n0.5 3 9 grass.png\n");
    // Header-only heights with a NaN, with values of ±1e30 and with a negative first number, each
    // with few or no other parts.
    s.push_back("2 nan 0 1 :" + marker + shading);
    s.push_back("7 1e30 -1e30 1e30 :" + marker);
    s.push_back("-3 1 0 1 :" + marker);
    return s;
}

// PNGs from the program's encoder and netpbm or predictive texts with odd maximum values, zero
// sizes and huge sizes.
Seeds image()
{
    Seeds s;
    // The same 12 bytes serve each call: 2 x 2 x 3, 3 x 1 x 4 and 4 x 3 x 1 all need 12 bytes.
    std::vector<unsigned char> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, out;
    if (encode_png(rgb.data(), 2, 2, 3, false, &out)) s.push_back(bytes(out));
    if (encode_png(rgb.data(), 3, 1, 4, false, &out)) s.push_back(bytes(out));
    if (encode_png(rgb.data(), 4, 3, 1, true, &out)) s.push_back(bytes(out));
    std::vector<uint16_t> grey = {0, 1000, 65535, 300};
    // A 2 x 2 image with 16-bit grey values up to 65535.
    if (encode_png_grey16(grey.data(), 2, 2, &out)) s.push_back(bytes(out));
    s.push_back("P6 2 1 255\n" + std::string("\xff\0\0\0\xff\0", 6));
    s.push_back("P3\n# comment\n2 1\n65535\n65535 0 0 0 0 65535\n");
    s.push_back("P5 2 2 15\n" + std::string("\0\5\12\17", 4));
    s.push_back("P2 1 1 0\n0\n");
    // A header that claims 16384 x 16384 pixels and then has no pixel data.
    s.push_back("P6 16384 16384 255\n");
    // Predictive images: every byte is the difference from its prediction.
    s.push_back("J6 2 2\n" + std::string("\x10\x20\x30\x01\x01\x01\x02\x02\x02\x00\x00\x00", 12));
    s.push_back("J7\n# comment\n1 2\n" + std::string("\xff\x00\x00\x80\x01\x01\x01\x01", 8));
    s.push_back("J7 0 0\n");
    s.push_back("J6 99999 99999\n");
    return s;
}

// Model texts with one triangle: bare, in two parts under a JM1 header, with two extra values per
// vertex, and with five extra values per vertex; others have a NaN coordinate, a face index of 7
// past the vertices, zero counts and huge counts.
Seeds model()
{
    std::string triangle = "3 1\n0 0 0  0 0 1  0 0\n1 0 0  0 0 1  1 0\n0 1 0  0 0 1  0 1\n0 1 2\n";
    return {triangle,
            "JM1\n16 1 0.5 0.5 0.5 " + triangle + "-1 1 1 1 1 " + triangle,
            "JM2 2 pair\n16 1 1 1 1 3 1\n1 0 0  1 0 0  0 0  1 0\n2 0 0  1 0 0  1 0  1 1\n1 1 0  1 0 0  0 1  0 1\n0 1 2\n",
            "JM2 5 skeleton\n16 1 1 1 1 4 2\n0 0 0 0 0 1 0 0  1 2 3 4 5\n1 0 0 0 0 1 1 0  5 4 3 2 1\n"
            "0 1 0 0 0 1 0 1  0 0 0 0 0\n1 1 1 0 0 1 0 1  3e38 3e38 0 0 0\n0 1 2\n0 0 3\n",
            "JM1\n16 1 1 1 1 3 2\n0 0 0 0 0 1 0 0\n0 0 0 0 0 1 0 0\n1 1 1 nan 0 1 0 0\n0 1 2\n0 1 7\n",
            "JM2 33 x\n16 1 1 1 1 0 0\n", "JM1\n16 1 1 1 1 99999999 99999999\n"};
}

// Shape texts whose first number is the record count; seeds give fewer numbers than needed, a
// negative or huge count, 1e38 values and a negative fourth field.
Seeds shape()
{
    return {"2\n0 3 4 1\n0.8 500 20\n-1 0 0 0.5\n1.2 900 30\n", "1\n", "1\n0 0 0 1\n0.8 500\n",
            "2\n0 0 0 1 0.8 500 20\n", "-1\n", "1\n1e38 1e38 1e38 1e38 1 1 1\n", "1\n0 0 0 -1 1 1 1\n",
            "999999999\n0 0 0 1 1 1 1\n"};
}

// Texture files: "tex1" loaded, "tex2" and "tex3" for links to name.
Seeds texture()
{
    // Files are joined by "\n==\n" in the order tex1, tex2, tex3.
    const std::string marker = "\n==\n";
    std::vector<unsigned char> rgb(4 * 4 * 3, 90), png;
    Seeds s;
    if (!encode_png(rgb.data(), 4, 4, 3, false, &png)) return s;
    // The J7 body is 16 bytes, which equals 2 x 2 x 4.
    std::string j7 = "J7 2 2\n" + std::string("\x0a\x00\x00\xff", 4) + std::string(12, '\0') + "\n";
    s.push_back(bytes(png));
    // tex1 links to tex2, which holds the PNG.
    s.push_back("LINK @tex2" + marker + bytes(png));
    // tex1 to tex2 to tex3 and back to tex1 forms a loop of links.
    s.push_back("LINK @tex2" + marker + "LINK @tex3" + marker + "LINK @tex1");
    s.push_back("LINK @tex1");
    s.push_back("LINK   \n");
    // Animation headers with three, one and zero frame bodies after them, a GIF body and a header
    // with a huge size.
    s.push_back("ANIM1\n3 3 2 0\n0 1 2\n" + j7 + j7 + j7);
    s.push_back("ANIM1 3 4 2 1 2 1 0 1\n" + j7 + j7 + j7);
    s.push_back("ANIM1 2 2 1 1 0 1\n" + j7);
    s.push_back("ANIM1 1 1 1 1 0\nGIF x\n");
    s.push_back("ANIM1 99999 99999 1 1 0\n");
    s.push_back("P3 1 1 255\n1 2 3\n");
    return s;
}

// Four checkpoints used by two lap lists; the other seeds use indexes far past the checkpoints,
// negative indexes, repeated zeros and an infinite gate coordinate.
Seeds timing_gates()
{
    const std::string gates =
        "checkpoints:\n5 [10 0 0] [1 0 0]\n5 [20 0 0] [1 0 0]\n5 [30 0 0] [1 0 0]\n5 [40 0 0] [1 0 0]\n"
        "firstlap:\n0 1 2 3\nnormallap:\n0 1 2 3\n";
    return {
        "startinggate:\n[100 5 200] 0\n[110 5 200] 0.5 @gate.jm\n[120 5 200] 7 @gate.jm @gate.png @gate.shp\n" + gates,
        gates,
        "checkpoints:\n5 [10 0 0] [1 0 0]\nfirstlap:\n-4 1 9 100001 100009 2\nnormallap:\n0 100000 0 0\n",
        "checkpoints:\n5 [10 0 0] [1 0 0]\nfirstlap:\n0 0 0\nnormallap:\n0 0\n",
        "startinggate:\n[1 2 inf] 0\n",
    };
}

// A small database filled by hand and saved by the program's writer, a copy cut in half, and
// hand-made texts with an infinite value, a count of 46 and a header only.
Seeds lines()
{
    LineDatabase db;
    lines_init(&db, 2, 3);
    for (int row = 0; row < 5; row++)
        for (int k = 0; k < 2; k++) {
            // Five rows of two candidates each, every one holding six points.
            LineCandidate& c = db.rows[row].candidate[k];
            for (int i = 0; i < 6; i++)
                c.points.push_back(LinePoint{10.0f * (float)(i + 5 * row), 1, 4.0f * (float)k, i == 3 ? -30.0f : 30.0f, 0.1f});
            // Candidate 0 has zero samples and zero totals, so both empty and filled statistics
            // are written.
            c.time_middle = 300, c.time_end = 600, c.samples = 5 * k, c.total_middle = 1500 * k, c.total_end = 3000 * k;
        }
    const std::string written = lines_write(&db);
    return {
        written,
        written.substr(0, written.size() / 2),
        "ct03 5\n1\n2 1 2 0 0 0 0 0 0 [ 1 2 3 ] 4 5 [ inf 2 3 ] 4 5\n",
        "ct03 5\n46\n1 1 2 0 0 0 0 0 0 [ 1 2 3 ] 4 5\n",
        "ct03 2\n",
    };
}

// Thousands of records, shaped and not, spread over and beyond the grid.
std::string many_statues()
{
    // 3000 statue lines spread over a grid with x from -10 to 86 and z from -3 to 27.
    std::string out;
    char line[128];
    for (int i = 0; i < 3000; i++) {
        // i = 100 gives "[-7 0 -2] -7 ... @objects/haybale.shp"; every i divisible by 3 gets
        // "null" in place of the shape file.
        snprintf(line, sizeof line, "[%d 0 %d] %d @objects/haybale.jm @objects/haybale.ppm %s\n", i % 97 - 10,
                 i / 97 - 3, i % 9 - 8, i % 3 ? "@objects/haybale.shp" : "null");
        out += line;
    }
    return out;
}

// Statues with a missing texture, a missing shape file, repeated spots, ±1e30 positions, bare
// names without "@", a NaN coordinate and the 3000-line set.
Seeds statues()
{
    return {
        "[1 0 2] 0 @a.jm @a.ppm @a.shp\n[3 0.5 4] 1.5 @b.jm null @xmissing.shp\n[7 0 8] 4 @d.jm @d.ppm @d.shp\n",
        "[10 0 10] -7 null null @s.shp\n[10 0 10] 0.3 null null @s.shp\n[1e30 0 -1e30] 0 a b c\n",
        "[5 0 nan] 0 @c.jm @c.ppm @c.shp\n",
        many_statues(),
    };
}

// Thousands of records.
std::string many_billboards()
{
    std::string out;
    char line[96];
    for (int i = 0; i < 3000; i++) {
        // The colour is i * 4099 taken modulo 2^24 and written as six hex digits, so i = 1 gives
        // "#001003"; the largest product, 2999 * 4099, still fits in an int.
        snprintf(line, sizeof line, "[%d 0 %d] %d 0.5 #%06x#@objects/bush.png\n", i % 97, i / 97, 1 + i % 40, i * 4099 % 0x1000000);
        out += line;
    }
    return out;
}

// Billboards with bad hex colours, a colour with nothing after it, names of 1023 and 1100
// characters, a NaN position and huge or infinite sizes.
Seeds billboards()
{
    return {
        "[10 -0.3 20] 30 0.5 #e0ecd0#@objects/tree-oak.png\n[11 0.5 21] 3 4 @objects/banner.png\n",
        "[1 0 1] 2 1 #zz0000#@a.png\n[2 0 2] 2 1 #ff0000#\n[3 0 3] 2 1 #12345#x\n",
        "[1 0 1] 2 1 " + std::string(1023, 'n') + "\n[2 0 2] 2 1 " + std::string(1100, 'm') + "\n",
        "[nan 0 1] 2 1 @a.png\n",
        "[1e30 0 -1e30] 1e30 1e30 @a.png\n[1 0 1] inf 1 @b.png\n",
        many_billboards(),
    };
}

// Flagger records with five, four and two texture names, followed by NaN, negative and
// out-of-range numbers, too few names and ±1e30 positions.
Seeds flaggers()
{
    return {
        "[10 0 20] [30 0 20] 6 0.5 4\n@s1.png @s2.png @s3.png @s4.png @s5.png\n"
        "[40 0 40] 6.5 0.5\n@l1.png @l2.png @l3.png @l4.png\n"
        "[50 0 50] 6 0.5 3 4 5 4\n@f1.png @f2.png\n",
        "[10 0 20] [30 0 20] 6 0.5 nan\n@s1.png @s2.png @s3.png @s4.png @s5.png\n",
        "[10 0 20] [30 0 20] 6 0.5 -4\n@s1.png @s2.png @s3.png @s4.png @s5.png\n[1 0 1] 6 1\na b c d\n"
        "[50 0 50] 6 0.5 -300 256 99999 -2147483648\n@f1.png @f2.png\n",
        "[1e30 0 1e30] [-1e30 0 -1e30] 1e30 1e30 1e30\na b c d e\n",
    };
}

// Camera lists with gates and fov changes between cameras, negative, zero and infinite fov, NaN
// and huge positions, gate numbers past 255, and unknown or malformed keys.
Seeds cameras()
{
    return {
        "# cameras\ngate 0 1 2\nfov 60\nautofovsize 40\naddcamera 100 14 200\ngate 3 4 5\naddcamera 300 14 200\n",
        "fov -45\naddcamera 1 2 3\nautofovsize nan\nfov inf\naddcamera nan 1 1\naddcamera 1e30 1e30 1e30\n",
        "gate 0 255 256 3\ngate -1 4\ngate 7x 8\ngateway 9\n\taddcamera 1 1 1\n",
        "fov 0\nautofovsize 1e30\naddcamera 0 0 0\n",
    };
}

// A full lighting file, a far plane nearer than the near plane with a zero sun vector, an unknown
// key and a fog value out of range, and the broken inputs described below.
Seeds lighting()
{
    return {
        "sun_vector [ 0.3 0.8 0.2 ]\nsun_color [ 1 0.95 0.9 ]\nambient [ 0.4 0.4 0.45 ]\n"
        "global_ambient [ 0.25 0.25 0.28 ]\nsky_n @sky-n.ppm\nfog [ 0.74 0.80 0.88 ] 0.00028\n"
        "near_plane 0.25\nfar_plane 6000\ndynamic_lighting 0\n"
        "flare_element [ 1 0 ] [ 1 0.95 0.8 ] 0.35 @flare/glow.png\nflare_vector [ 0.3 0.8 0.2 ]\n",
        "far_plane 1\nnear_plane 2\nsun_vector [ 0 0 0 ]\n",
        "ambient [ 0.1 0.1 0.1 ]\nsunshine 7\nfog [ 1 1 1 ] 0.5\n",
        // Missing brackets, non-finite numbers, a NaN near plane.
        "sun_vector 0.3 0.8 0.2\nsun_color [ nan 1 1 ]\nfog [ 1 1 1 0.5\nnear_plane nan\nfar_plane inf\n",
        // Nine flare elements before their flare point.
        [] {
            std::string text;
            for (int i = 0; i < 9; i++) text += "flare_element [ 0.5 0.1 ] [ 1 1 1 ] 0.2 @flare/ring.png\n";
            return text + "flare_point [ 100 200 300 ]\n";
        }(),
        // Overlong names and an overlong unknown key.
        "sky_u " + std::string(3000, 'u') + "\nflare_element [ 1 0 ] [ 1 1 1 ] 1 " + std::string(2000, 'f') +
            "\nflare_vector [ 0 1 0 ]\n" + std::string(2000, 'k') + " 1\n",
    };
}

// Records made by the packer on the 64 ft ground the target digs into, plus
// cut, retyped and over-long ones.
Seeds erode_record()
{
    // Packs the points for a 64-unit ground into a buffer of the record's largest size and keeps
    // only the bytes the packer reports.
    auto pack = [](const std::vector<ErodePoint>& points) {
        uint8_t out[ERODE_RECORD_MAX];
        const int bytes = erode_pack(points.data(), (int)points.size(), 64.0f, out);
        return std::string((const char*)out, (size_t)bytes);
    };
    std::vector<ErodePoint> line, edge;
    // ERODE_PATH_POINTS points on a slanted line, the last field cycling from 1 to 15.
    for (int i = 0; i < ERODE_PATH_POINTS; i++) line.push_back({10 + 0.7f * i, 30 + 0.2f * i, 0.8f, -0.3f, 1 + i % 15});
    // x runs from -3 to 4 and z from 63.5 to 67, so the points cross the edge of the 64-unit
    // ground.
    for (int i = 0; i < 8; i++) edge.push_back({-3.0f + i, 63.5f + 0.5f * i, 0, 0, 15});
    const std::string one = pack({{32, 32, 0.9f, 0, 4}}), full = pack(line);
    std::string retyped = one;
    // The same record with its first byte changed to 2.
    retyped[0] = 2;
    // Packed records as they are, a full record with two extra bytes, a record cut to 16 bytes and
    // 17 bytes of 0xff.
    return {one, full, pack(edge), full + "\x01\x02", one.substr(0, 16), retyped, std::string(17, '\xff')};
}

// The generated engine sounds: each definition alone, and the four-stroke one
// with its table and recordings; then broken tables.
Seeds engine_sound()
{
    // The generated content set is searched by name, and a missing name gives an empty string.
    ContentFiles files;
    add_engine_sounds(&files);
    auto find = [&](const std::string& name) {
        for (const ContentFile& f : files)
            if (f.name == name) return f.bytes;
        return std::string();
    };
    const std::string marker = "\n==\n";
    Seeds s;
    // Every generated file whose name ends in ".braap" becomes a seed on its own.
    for (const ContentFile& f : files)
        if (f.name.size() > 6 && f.name.compare(f.name.size() - 6, 6, ".braap") == 0) s.push_back(f.bytes);
    // The generated table, renamed into the in-memory set, with two of its recordings.
    const std::string r0 = find("sounds/fourstroke-2000-0.raw"), r1 = find("sounds/fourstroke-2000-1.raw");
    // A table of one row with two recordings, which the seeds below join to definitions under the
    // name "@t.table".
    std::string small = "SOUNDTABLE 1 2\n2000\n0 1\n0 2 1 3 -1\n4 @r0.raw\n3 -7 -1\n4 @r1.raw\n";
    // Definition, table and two recordings joined by "\n==\n", in that order.
    s.push_back("pipe 4.2 0.8 -0.82 0 15\nbias 0 25 -20\nsoundtable @t.table\n" + marker + small + marker + r0 + marker + r1);
    // Tables with mismatched counts, a non-numeric field, a three-byte recording, huge or NaN
    // definition values and a very small recording field.
    s.push_back("soundtable @t.table\n" + marker + "SOUNDTABLE 2 1\n9000 10\n0\n-1\n1 @r0.raw\n1 x -1\n1 @r0.raw\n" +
                marker + r0);
    s.push_back("soundtable @t.table\n" + marker + "SOUNDTABLE 1 1\n0\n0\n-1\n1 @r0.raw\n" + marker +
                std::string("\x01\x02\x03", 3));
    s.push_back("pipe 1e30 nan\nminrpm -1e30\nscale 0 0\nlowtorque 5\nhightorque 5\n");
    s.push_back("scale 1e38 -1e38\nbias -3e38 3e38\nsoundtable @t.table\n" + marker + small + marker + r0 + marker + r1);
    s.push_back("minrpm 20000\nsoundtable @t.table\n" + marker + "SOUNDTABLE 1 1\n0\n0\n-1\n0.001 @r0.raw\n" + marker +
                std::string("\x00\x40\x00\xc0", 4));
    return s;
}

// Font sheets after a text of 64 bytes: a two-cell sheet, a 1 x 1 image, a
// sheet without separators.
Seeds font()
{
    Seeds s;
    // Colour escapes, a tab, a newline and an unfinished escape run, cut to exactly 64 bytes by
    // the resize.
    std::string text = "\033[1;31mAB\033[0m\tC\nD \033[" + std::string(64, ';');
    text.resize(64, ' ');
    std::vector<unsigned char> rgba(16 * 8 * 4, 255), out;
    // The first pixel of the top row at x 0 and at x 8 gets a green value of 0; every other pixel
    // stays white.
    for (int x : {0, 8}) rgba[x * 4 + 1] = 0;
    if (encode_png(rgba.data(), 16, 8, 4, false, &out)) s.push_back(text + bytes(out));
    if (encode_png(rgba.data(), 1, 1, 4, false, &out)) s.push_back(text + bytes(out));
    std::vector<unsigned char> grey(8 * 8, 100);
    // 64 tabs stand in for the text, ahead of an 8 x 8 one-channel image.
    if (encode_png(grey.data(), 8, 8, 1, false, &out)) s.push_back(std::string(64, '\t') + bytes(out));
    return s;
}

// Camera key lines with nine numbers, one line with eight, a NaN, blank lines and last values at
// both int limits.
Seeds camera_keys()
{
    return {"1 2 3 0 0 0 1 90 10\n4 5 6 0.5 0.5 0.5 0.5 80 5\n", "1 2 3 0 0 0 1 90\n", "nan 0 0 0 0 0 1 90 1\n",
            "\n\n  \n", "1 2 3 0 0 0 1 90 2147483647\n1 2 3 0 0 0 1 90 -2147483648\n"};
}

Seeds console_line()
{
    // Console lines with missing spaces, huge or non-finite numbers, climbing paths, bare
    // commands, plain text, a backslash command and a lone "/".
    return {"/fov90", "/fovx 90", "/mapscale 1e39", "/messagelines 99999999999", "/reportstutter -nan",
            "/log e nan", "/sendfile a.b", "/readkeys ../x", "/listfiles ZZ", "/namedemo x", "/camangle 1 2",
            "/bbopt-5", "/fpshist", "/addkey", "/deletekey", "/togglespam", "hello", "\\hfvol", "/"};
}

Seeds series()
{
    std::string zero, moto;
    // 40 values each: zeros, and values that count down from 25 to 6 for the first 20 and then are
    // 0.
    for (int k = 0; k < 40; k++) zero += "0 ", moto += std::to_string(k < 20 ? 25 - k : 0) + " ";
    // Two races in one series: the first has a row of countdown values and a row of zeros, the
    // second two countdown rows.
    const std::string two = "\"Cup\" 3 Amateur 20 21 22 2\n\"Moto 1\" backyard 0 2\n" + moto + "\n" + zero +
                            "\n\"Moto 2\" rabbithill 1 1\n" + moto + "\n" + moto + "\n";
    std::string wide = "Wide 44 Expert";
    // 44 numbers, 20 to 63, after the count of 44.
    for (int i = 0; i < 44; i++) wide += " " + std::to_string(20 + i);
    wide += " 2 A backyard 0 1 " + moto + moto + " B backyard 0 1 " + moto + moto;
    std::string wide_line;
    // 45 numbers from 45 down to 1, written after the "\n====\n" separator.
    for (int i = 0; i <= 44; i++) wide_line += std::to_string(45 - i) + " ";
    // Seeds add result lines after "\n====\n" that are full, short one number or use an
    // out-of-range value; three texts are broken headers.
    return {
        two,
        two + "\n====\n3 1 4 2 \n4 3 2 1 \n",
        two + "\n====\n3 1 4 2 \n4 3 2\n",
        two + "\n====\n3 1 4 9 \n1 2 3 4 \n1 2 3 4 \n",
        wide + "\n====\n" + wide_line + "\n",
        "\"unclosed 0 Novice 0",
        "T -1 Novice 0",
        "T 0 Novice 999999999",
    };
}

// ---- race-server datagrams ----------------------------------------------------

Seeds client_datagrams()
{
    // A states datagram with three entries, the first two from the same first fields.
    ServerDatagram states{};
    states.type = NET_STATES, states.race_id = 1, states.server_tick = 200;
    PackedRiderState p{};
    states.entries = {{5, 3, 104, p}, {5, 3, 108, p}, {0, 0, 108, p}};
    ServerDatagram message{};
    message.type = NET_MESSAGE, message.kind = KIND_COMMAND, message.payload = "knockout 1 2 3";
    ServerDatagram later = message;
    later.sequence = 2, later.kind = KIND_PASSAGES;
    // The explicit length keeps the twenty bytes, zeros included.
    later.payload = std::string("\1\0\0\0\1\0\0\0\5\0\0\0\3\0\0\0\x40\0\0\0", 20);
    ServerDatagram redirect{};
    redirect.type = NET_REDIRECT, redirect.text = "127.0.0.1:1";
    ServerDatagram restart{};
    restart.type = NET_RESTART, restart.race_id = 2;
    // Datagrams inside one seed are joined by "|||", after one leading byte.
    const std::string sep = "|||";
    return {"\5" + bytes(net_encode_server(states)) + sep + bytes(net_encode_server(message)) + sep +
                bytes(net_encode_server(later)),
            "\0" + bytes(net_encode_server(redirect)), "\5" + bytes(net_encode_server(restart)),
            "\3" + bytes(net_encode_server(message)), "\4" + std::string(64, '\x0b'),
            "\2" + bytes(net_encode_server(states)).substr(0, 63)};
}

Seeds server_datagrams()
{
    ClientDatagram state{};
    state.type = NET_STATES, state.tick = 40;
    // The first 9 bytes of the encoded client datagram are dropped before it is used here.
    const std::string s = bytes(net_encode_client(state)).substr(9);
    ClientDatagram chat{};
    chat.type = NET_MESSAGE, chat.kind = KIND_TEXT, chat.payload = "hello\n";
    const std::string sep = "|||";
    // Short hand-made datagrams joined by "|||", a cut state, a chat text with a newline, 40 bytes
    // of 0xff and two zero bytes.
    return {text("\xC0", 1) + sep + text("\xC1\0", 2) + "a||||\n1\nAnn" + sep + text("\xC7\0\1\0\0\0", 6) + sep +
                text("\xC9\0\1\0\0\0", 6) + sep + text("\xCD\0", 2) + s,
            text("\xC0", 1) + sep + text("\xD3\0", 2) + bytes(net_encode_client(chat)).substr(9),
            std::string(40, '\xff'), text("\0\0", 2)};
}

Seeds rider_description()
{
    // The number "123456" is longer than the 3 characters the rider description target allows
    // after parsing; the other seeds have seven fields, empty lines, no line break and 1200 "|"
    // characters.
    return {"crf250(2008)|gear|bike|wheels|helmet\n7\nAnn", "kx250f\n123456\nBo", "a|b|c|d|e|f|g\n\n\n\n",
            "no line break", std::string(1200, '|') + "\nx\ny"};
}

// The generated track script with its handlers' texts, and every native of
// "rw" given odd arguments.
Seeds script()
{
    // The generated track script, then the texts "ping", an empty text and 300 "p", split by the
    // same "\n//--\n" marker the script target uses.
    Seeds out = {track_script_text("backyard") + "\n//--\nping\n//--\n\n//--\n" + std::string(300, 'p')};
    // Three argument lists: non-finite and mixed values, zeros, and paths, arrays and numbers near
    // 160.
    const char* odd[] = {"NaN, -1, 1e308, '..', [], {}, null, undefined, Infinity",
                         "0, 0, 0, 0, 0, 0, 0, 0", "'/etc/passwd', '@../x', -Infinity, [1, 2, 3], 159.5, 160"};
    // Each native is called once with each list, so this adds three seeds per native.
    for (int i = 0; i < script_native_count(); i++)
        for (const char* args : odd)
            out.push_back(std::string("rw.") + script_native_name(i) + "(" + args + ");\n//--\nx");
    // A tick handler that never returns, which only the host's handler budget can stop.
    out.push_back("rw.tic_handler = function () { for (;;) {} };\n//--\nt");
    // Creates a pose sequence, sets one frame and poses statue 0 from it at time 1.5.
    out.push_back("var s = rw.create_pose_sequence(4, 2);\nrw.set_pose_sequence_frame(s, 1, 1, [1, 2, 3], "
                  "[1, 0, 0, 0, 1, 0, 0, 0, 1]);\nrw.pose_statue_from_sequence(0, s, 1.5);\n");
    return out;
}

Seeds edinfo()
{
    // Gradients and points with a point before any gradient, NaN and infinite values, zero-length
    // segments, values near the float limit, long leading runs and an embedded zero byte.
    return {
        "add_gradient 10.000000 20.000000 60.000000 20.000000\nadd_point 0 0.000000 0.000000\n"
        "add_point 1 25.000000 4.500000\nadd_point 0 50.000000 0.000000\n"
        "add_gradient 0.000000 0.000000 0.000000 0.000000\n",
        // A point before any gradient, non-finite numbers, zero-length segments.
        "add_point 1 1 1\nadd_gradient nan 0 1 1\nadd_gradient 1 1 1 1\nadd_point 1 5 inf\n"
        "add_point 1 3 2\nadd_point 1 3 7\nadd_point 0 3 -1\n",
        "  \tadd_gradient 1e30 -1e30 3e38 -3e38\nadd_point 1 -3e38 3e38\nadd_point 1 3e38 -3e38\n",
        std::string(1500, ' ') + "add_gradient 0 0 1 1\n" + std::string(999, 'x') + "add_point 0 1 1",
        std::string("add_gradient 1 2 3 4") + '\0' + "add_point 0 1 1\n",
    };
}

// Maps a name given on the command line to the function that builds that target's seeds.
struct Target {
    const char* name;
    Seeds (*seeds)();
};

// main scans this list in order and uses the first entry whose name matches.
const Target TARGETS[] = {
    {"saf_header", saf_header}, {"gzip", gzip_seeds},       {"data_stream", data_stream},
    {"command_line", command_line}, {"settings_file", settings_file}, {"key_names", key_names}, {"setup_file", setup_file},
    {"replay", replay},         {"packed_state", packed_state}, {"tileinfo", tileinfo},
    {"terrain", terrain},       {"image", image}, {"texture", texture}, {"model", model}, {"shape", shape},
    {"timing_gates", timing_gates}, {"lines", lines}, {"statues", statues}, {"lighting", lighting},
    {"billboards", billboards}, {"flaggers", flaggers}, {"cameras", cameras}, {"edinfo", edinfo},
    {"erode_record", erode_record}, {"demo", demo}, {"engine_sound", engine_sound},
    {"font", font}, {"camera_keys", camera_keys}, {"console_line", console_line}, {"series", series},
    {"client_datagrams", client_datagrams}, {"server_datagrams", server_datagrams},
    {"rider_description", rider_description}, {"script", script},
};

}  // namespace

int main(int argc, char** argv)
{
    // Exactly a target name and a folder are needed; anything else exits with code 2.
    if (argc != 3) {
        fprintf(stderr, "usage: fuzz_seeds <target> <folder>\n");
        return 2;
    }
    for (const Target& t : TARGETS) {
        if (strcmp(t.name, argv[1]) != 0) continue;
        // The folder is made only after the name is found, so an unknown target creates nothing.
        std::filesystem::create_directories(argv[2]);
        Seeds seeds = t.seeds();
        for (size_t i = 0; i < seeds.size(); i++) {
            char name[32];
            // Files are named with at least two digits: index 7 gives "/seed07" and index 123
            // gives "/seed123".
            snprintf(name, sizeof name, "/seed%02zu", i);
            // The first file that cannot be written ends the run with code 1.
            if (!fuzz_write_file(argv[2] + std::string(name), seeds[i])) {
                fprintf(stderr, "fuzz_seeds: cannot write %s%s\n", argv[2], name);
                return 1;
            }
        }
        // An empty list also exits with code 1, after the folder has been made; this is how a
        // failed generator such as terrain's shows up.
        if (seeds.empty()) {
            fprintf(stderr, "fuzz_seeds: no seeds for %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    // No entry matched the name, so the exit code is 2, the same as for bad usage.
    fprintf(stderr, "fuzz_seeds: unknown target '%s'\n", argv[1]);
    return 2;
}
