/*
 * Synthesises each bike's engine note into a looping 8-bit voice and places engine and effect
 * voices for the listener. Each frame, update_sounds runs engine_synthesise per slot. That call
 * tops up a float history ring until it runs SOUND_LEAD samples ahead of the voice's play
 * position, and the new bytes are written at the old write position. A 24-bit firing phase
 * accumulator decides when fire() runs. fire() picks the rpm, the next firing rate and four
 * oscillators weighted bilinearly from the definition's sound table, while pipe_echoes mixes
 * delayed copies of earlier history back in. place_engine and place_effect then set pitch, volume
 * and pan from the shared listener; effect voices are only placed, never synthesised.
 */
#include "app/engine_sound.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "base/alloc.h"
#include "base/data_file.h"
#include "platform/audio.h"

// The ring indices are wrapped with & HISTORY_MASK, which only works while SOUND_HISTORY is a
// power of two; for example, (5 - 10) & HISTORY_MASK gives SOUND_HISTORY - 5.
static constexpr int HISTORY_MASK = SOUND_HISTORY - 1;
// One firing cycle is 2^24 phase units, so the per-sample increment is 2^24 × f / 44100; at f = 50
// Hz that is about 19022.
static constexpr uint32_t FIRING_ONE = 1u << 24;
// 22050 Hz is half of SOUND_RATE, so the increment never exceeds 2^23 and a firing never comes
// more often than every second sample.
static constexpr double MIN_FIRING_HZ = 5, MAX_FIRING_HZ = 22050;
static constexpr double MIN_DOPPLER = 0.0022675737, MAX_DOPPLER = 22.675737;  // 100 Hz, 1 MHz
static constexpr float AT_LISTENER = 1.0f / 1024;  // ft^2: closer is at the listener
static constexpr float DEFAULT_EFFECT_HZ = 22050;  // the effect files' rate

// Frees any earlier voices and tables first, so calling it again releases them. The right axis +x
// lets sound_pan work before the listener is set. The fixed seed gives the same sequence of
// random-flag draws on every run.
void sound_system_init(SoundSystem* s, audio_device* device) {
    sound_system_free(s);
    s->device = device;
    s->volume = 10;
    s->competitor_volume = 8;
    s->listener = SoundListener{};
    s->listener.right[0] = 1;
    s->random.seed(0);
}

// Resets each used entry and the count, so the next load_effect_sound returns index 0.
void effect_sounds_free(SoundSystem* s) {
    for (int i = 0; i < s->effect_count; i++) {
        voice_free(s->device, s->effect[i].voice);
        s->effect[i] = EffectSound{};
    }
    s->effect_count = 0;
}

void sound_system_release_voices(SoundSystem* s) {
    for (int k = 0; k < SOUND_SLOTS; k++) free_engine_voice(s, k);
    effect_sounds_free(s);
}

void sound_system_free(SoundSystem* s) {
    sound_system_release_voices(s);
    sound_library_free(&s->library);
}

// ---- engine voices --------------------------------------------------------------

void create_engine_voice(SoundSystem* s, int slot, const EngineSoundDef* def) {
    // Does nothing without a device or for a slot outside 0..SOUND_SLOTS-1. Any voice already in
    // the slot is freed first, so this replaces it.
    if (!s->device || slot < 0 || slot >= SOUND_SLOTS) return;
    free_engine_voice(s, slot);
    EngineVoice* e = new (std::nothrow) EngineVoice{};
    if (!e) return;
    // 128 is the middle of unsigned 8-bit audio; the buffer is static and is refilled on every
    // call.
    static unsigned char silence[SOUND_HISTORY];
    memset(silence, 128, sizeof silence);
    e->voice = voice_create(s->device, SOUND_HISTORY, silence, 0);
    if (!e->voice) {
        delete e;
        return;
    }
    voice_set_loop(s->device, e->voice, true);
    // The voice is silent until the next update_sounds calls place_engine.
    voice_set_volume(s->device, e->voice, 0);
    voice_play(s->device, e->voice);
    e->def = *def;
    // A zero increment would never fire: the first firing comes with the
    // first sample, at the minimum rpm.
    e->firing_increment = (uint32_t)llround(FIRING_ONE * firing_frequency(def, def->min_rpm) / SOUND_RATE);
    // For example, with an increment of 19022 the phase starts 19022 short of FIRING_ONE, so the
    // first sample's step reaches it and fire() runs at sample 0.
    e->firing_phase = FIRING_ONE - e->firing_increment;
    e->last_rpm = def->min_rpm;
    s->engine[slot] = e;
}

void free_engine_voice(SoundSystem* s, int slot) {
    // Ignores out-of-range and empty slots; the pointer is nulled, so freeing the same slot twice
    // is harmless.
    if (slot < 0 || slot >= SOUND_SLOTS || !s->engine[slot]) return;
    voice_free(s->device, s->engine[slot]->voice);
    delete s->engine[slot];
    s->engine[slot] = nullptr;
}

void load_engine_sound(SoundSystem* s, int slot, const BikeInfo* info, const char* base_name) {
    if (!s->device || !info) return;
    EngineSoundDef def;
    (void)sound_def_load(&s->library, &def, info, base_name);
    create_engine_voice(s, slot, &def);
}

// ---- synthesis -------------------------------------------------------------------

double firing_frequency(const EngineSoundDef* def, double rpm) {
    // Firings per revolution × revolutions per second; for example, a factor of 0.5 at 6000 rpm
    // gives 50 Hz.
    const double f = def->firing_factor * rpm / 60;
    if (!(f >= MIN_FIRING_HZ)) return MIN_FIRING_HZ;  // NaN too
    return std::min(f, MAX_FIRING_HZ);
}

// The two keys bracketing x and the weight of the second: the largest key
// at most x and the smallest at least x, whatever the keys' order.
static void bracket(const std::vector<float>& keys, double x, int* low, int* high, float* t) {
    // Example: keys {1000, 3000, 5000} and x = 4000 give lo = 1, hi = 2, t = 0.5. When x is below
    // every key, both become the smallest key; when x is above every key, both become the largest.
    // In either case t is 0.
    int lo = -1, hi = -1;
    for (int i = 0; i < (int)keys.size(); i++) {
        if (keys[i] <= x && (lo < 0 || keys[i] > keys[lo])) lo = i;
        if (keys[i] >= x && (hi < 0 || keys[i] < keys[hi])) hi = i;
    }
    if (lo < 0) lo = hi;
    if (hi < 0) hi = lo;
    if (lo < 0) lo = hi = 0;  // x is NaN
    *low = lo;
    *high = hi;
    const double span = (double)keys[hi] - keys[lo];
    // When lo equals hi the span is 0 and t stays 0, so that key alone is used.
    const double along = span > 0 ? (x - keys[lo]) / span : 0.0;
    *t = along > 0 ? (float)std::min(along, 1.0) : 0.0f;  // NaN too
}

// Runs at the sample where the firing phase overflows: j is that sample's index within the
// n-sample block. The rpm is taken linearly between last_rpm and rpm_now at j/n, then shifted by
// the bias and multiplied by the scale, both cycled by the firing count. For example, 3000 to 4000
// rpm at j = 4409 of n = 8820 gives about 3500.
static void fire(EngineVoice* e, int j, int n, float rpm_now, float load, std::mt19937* random) {
    const EngineSoundDef& d = e->def;
    e->firing_count++;
    const float bias = d.bias_count > 0 ? d.bias[e->firing_count % (uint32_t)d.bias_count] : 0.0f;
    const float scale = d.scale_count > 0 ? d.scale[e->firing_count % (uint32_t)d.scale_count] : 1.0f;
    double rpm = (e->last_rpm + bias + (double)j / n * (rpm_now - e->last_rpm)) * scale;
    if (!(rpm >= d.min_rpm)) rpm = d.min_rpm;  // NaN too
    const double f = firing_frequency(&d, rpm);
    // The new rate is set before the table check, so without a table the pitch of later firings
    // still follows the rpm.
    e->firing_increment = (uint32_t)llround(FIRING_ONE * f / SOUND_RATE);

    const SoundTable* t = d.table;
    if (!t || t->cells.empty()) return;
    int r0, r1, c0, c1;
    float tr, tc;
    bracket(t->row_keys, rpm, &r0, &r1, &tr);
    bracket(t->column_keys, load, &c0, &c1, &tc);
    // The four weights sum to 1; for example, tr = 0.25 and tc = 0.5 give 0.375, 0.375, 0.125 and
    // 0.125.
    const struct { int row, column; float weight; } corner[4] = {
        {r0, c0, (1 - tr) * (1 - tc)}, {r0, c1, (1 - tr) * tc}, {r1, c0, tr * (1 - tc)}, {r1, c1, tr * tc}};
    for (int k = 0; k < 4; k++) {
        SoundOscillator& o = e->oscillator[k];
        // Cells are stored row by row: row × columns + column.
        o.cell = &t->cells[(size_t)corner[k].row * t->columns + corner[k].column];
        o.weight = corner[k].weight;
        const double length = (double)o.cell->recording->samples.size();
        const double period = length / o.cell->cycles;  // samples of one recorded cycle
        const std::vector<int>& remap = o.cell->remap;
        const double cycle = remap.empty() ? e->firing_count : remap[e->firing_count % remap.size()];
        // The start phase is the chosen cycle's first sample, in 10-bit fixed point. For example,
        // 4000 samples holding 4 cycles give a period of 1000, and firing 6 with no remap starts
        // at fmod(6, 4) × 1000 = sample 2000.
        o.phase = (int64_t)(fmod(cycle, o.cell->cycles) * period * 1024);
        // A recording of less than a cycle (Z < 1) can step past its whole
        // length in one sample: the step is kept within it.
        o.increment = (int64_t)(period * f / SOUND_RATE * 1024) % ((int64_t)length << 10);
    }
    e->random_flag = std::uniform_real_distribution<float>(0, 1)(*random) > load;
}

// y (+)= the sum of gain x tap over `count` samples, for up to four taps
// at once (the pipe: contiguous reads, vectorised). Missing taps have gain
// 0 and read the first.
template <bool IS_FIRST>
static void add_taps(float* __restrict y, int count, const float* __restrict x0, const float* __restrict x1,
                     const float* __restrict x2, const float* __restrict x3, const float* g) {
    const float g0 = g[0], g1 = g[1], g2 = g[2], g3 = g[3];
    for (int i = 0; i < count; i++) {
        const float sum = g0 * x0[i] + g1 * x1[i] + g2 * x2[i] + g3 * x3[i];
        y[i] = IS_FIRST ? sum : y[i] + sum;
    }
}

// The chunk's pipe echoes: y = the sum over the taps of gain x history.
static void pipe_echoes(const EngineVoice* e, int w0, float* y, int count) {
    const float* tap[SOUND_PIPE_TAPS];
    float gain[SOUND_PIPE_TAPS];
    int k = 0;
    for (const PipeTap& p : e->def.pipe) {
        if (p.gain == 0) continue;
        tap[k] = e->history + ((w0 + p.position) & HISTORY_MASK);
        gain[k++] = p.gain;
    }
    if (k == 0) std::fill(y, y + count, 0.0f);
    for (int t = 0; t < k; t += 4) {
        const float* x[4];
        float g[4];
        for (int i = 0; i < 4; i++) {
            x[i] = t + i < k ? tap[t + i] : tap[t];
            g[i] = t + i < k ? gain[t + i] : 0.0f;
        }
        if (t == 0) add_taps<true>(y, count, x[0], x[1], x[2], x[3], g);
        else add_taps<false>(y, count, x[0], x[1], x[2], x[3], g);
    }
}

// The sounding oscillators' recordings at their phases over `count`
// samples, summed in one pass (K of them, 1..4).
template <int K>
static void add_oscillators(float* __restrict y, int count, SoundOscillator* const* active) {
    const float* s[K];
    int64_t wrap[K], phase[K], increment[K];  // increments stay below one recording's length
    float weight[K];
    for (int a = 0; a < K; a++) {
        const std::vector<float>& samples = active[a]->cell->recording->samples;
        s[a] = samples.data();
        wrap[a] = (int64_t)samples.size() << 10;
        phase[a] = active[a]->phase;
        increment[a] = active[a]->increment;
        weight[a] = active[a]->weight;
    }
    for (int i = 0; i < count; i++) {
        float sum = 0;
#pragma GCC unroll 4
        for (int a = 0; a < K; a++) {
            sum += weight[a] * s[a][phase[a] >> 10];
            phase[a] += increment[a];
            phase[a] -= phase[a] >= wrap[a] ? wrap[a] : 0;
        }
        y[i] += sum;
    }
    for (int a = 0; a < K; a++) active[a]->phase = phase[a];
}

// Before the first firing every cell is null. With no active oscillator y is left holding only the
// pipe echoes.
static void add_oscillators(float* y, int count, EngineVoice* e) {
    SoundOscillator* active[4];
    int k = 0;
    for (SoundOscillator& o : e->oscillator)
        if (o.cell && o.weight != 0) active[k++] = &o;
    switch (k) {
    case 1: add_oscillators<1>(y, count, active); break;
    case 2: add_oscillators<2>(y, count, active); break;
    case 3: add_oscillators<3>(y, count, active); break;
    case 4: add_oscillators<4>(y, count, active); break;
    default: break;
    }
}

// History values as the voice's bytes: round((y + 1) x 127) within 0..255
// (y is already within -16..16).
static void to_bytes(const float* __restrict h, int count, unsigned char* __restrict out) {
    for (int j = 0; j < count; j++) {
        // Since y is within -16..16, h × 127 + 127.5 is at least -1904.5, so adding 2048 keeps it
        // positive. Truncation then floors: y = 0 gives 2175.5, which becomes 2175 - 2048 = 127,
        // and y = -1 gives 0.
        const int v = (int)(h[j] * 127.0f + 127.5f + 2048.0f) - 2048;  // floor: positive before truncation
        out[j] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// Stores y within -16..16 (a NaN as -16: nothing not finite reaches the ring).
static void clamp_into(const float* __restrict y, int count, float* __restrict h) {
    for (int j = 0; j < count; j++) {
        const float v = y[j] > -16.0f ? y[j] : -16.0f;
        h[j] = v < 16.0f ? v : 16.0f;
    }
}

// Example: play position 1000 and write position 3000 give n = 1000 + 4410 - 3000 = 2410 samples,
// capped at SOUND_BLOCK_MAX.
int engine_synthesise(EngineVoice* e, int play_position, float rpm, float load, std::mt19937* random,
                      unsigned char* out) {
    int n = (play_position + SOUND_LEAD - e->write_position) & HISTORY_MASK;
    // A masked lag of half the ring or more means the write position is already past play + lead.
    if (n == 0 || n >= SOUND_HISTORY / 2) return 0;  // already ahead by the lead, or more
    n = std::min(n, SOUND_BLOCK_MAX);
    // An rpm of 0 is later raised to min_rpm in fire().
    if (!isfinite(rpm)) rpm = 0;  // the low end: the minimum rpm
    if (!isfinite(load)) load = 0;
    const int start = e->write_position;
    // Samples closer together than the shortest pipe delay do not hear each
    // other: such a chunk takes its pipe echoes from history written before
    // it, tap by tap, and only then is stored.
    int chunk_max = SOUND_HISTORY;
    for (const PipeTap& p : e->def.pipe)
        if (p.gain != 0 && p.position < SOUND_HISTORY) chunk_max = std::min(chunk_max, SOUND_HISTORY - p.position);
    // The static buffer holds the whole block, so chunks are addressed by c0; it is shared by
    // every voice and call.
    static float y[SOUND_BLOCK_MAX];
    for (int c0 = 0; c0 < n;) {
        const int length = std::min(chunk_max, n - c0);
        const int w0 = (start + c0) & HISTORY_MASK;
        float* chunk = y + c0;
        pipe_echoes(e, w0, chunk, length);
        // The oscillators in runs from firing to firing.
        for (int j = c0; j < c0 + length;) {
            // This is a ceiling division. Example: 50000 units short of FIRING_ONE with an
            // increment of 19022 gives 69021 / 19022 = 3 samples. After 2 samples the phase is
            // still short; after 3 it is past FIRING_ONE.
            const uint64_t due = e->firing_increment
                                     ? (FIRING_ONE - e->firing_phase + e->firing_increment - 1) / e->firing_increment
                                     : UINT64_MAX;  // samples up to and including the firing one
            const int run = (int)std::min<uint64_t>(due, (uint64_t)(c0 + length - j));
            add_oscillators(y + j, run, e);
            // run never exceeds due, so the phase stays below FIRING_ONE + increment and cannot
            // overflow 32 bits.
            e->firing_phase += e->firing_increment * (uint32_t)run;
            j += run;
            if (e->firing_phase > FIRING_ONE - 1) {
                e->firing_phase -= FIRING_ONE;
                // j - 1 is the sample on which the phase overflowed. fire() changes the increment,
                // so the next run uses the new rate.
                fire(e, j - 1, n, rpm, load, random);
            }
        }
        // The chunk is stored in two parts when it crosses the end of the ring.
        const int first = std::min(length, SOUND_HISTORY - w0);
        clamp_into(chunk, first, e->history + w0);
        clamp_into(chunk + first, length - first, e->history);
        // The repeated start of the ring follows what was written there.
        if (w0 < SOUND_BLOCK_MAX) {
            const int end = std::min(first, SOUND_BLOCK_MAX - w0);
            std::copy(e->history + w0, e->history + w0 + end, e->history + SOUND_HISTORY + w0);
        }
        if (length > first) {
            const int end = std::min(length - first, SOUND_BLOCK_MAX);
            std::copy(e->history, e->history + end, e->history + SOUND_HISTORY);
        }
        c0 += length;
    }
    e->write_position = (start + n) & HISTORY_MASK;
    // The next block interpolates its firings' rpm starting from this value.
    e->last_rpm = rpm;
    // out receives the n bytes in ring order from start, which update_sounds writes to the voice
    // at start.
    const int first = std::min(n, SOUND_HISTORY - start);
    to_bytes(e->history + start, first, out);
    to_bytes(e->history, n - first, out + first);
    return n;
}

// ---- placing voices --------------------------------------------------------------

static bool finite3(const float v[3]) { return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]); }

// u points from the source to the listener, and velocities along it are taken as speeds towards
// the listener. Example: a still listener and a source approaching at 114.06 ft/s (a tenth of the
// speed of sound) give 1 / 0.9 ≈ 1.11. A source within 1/32 ft of the listener gives 1.
float doppler_ratio(const SoundListener* l, const float position[3], const float velocity[3]) {
    double u[3], d2 = 0;
    for (int i = 0; i < 3; i++) {
        u[i] = (double)l->position[i] - position[i];
        d2 += u[i] * u[i];
    }
    if (d2 < AT_LISTENER) return 1;
    const double d = sqrt(d2);
    double listener_along = 0, source_along = 0;
    for (int i = 0; i < 3; i++) {
        listener_along += l->velocity[i] * u[i] / d;
        source_along += velocity[i] * u[i] / d;
    }
    const double f = 1 - SPEED_OF_SOUND_RECIPROCAL * listener_along;
    const double c = 1 - SPEED_OF_SOUND_RECIPROCAL * source_along;
    // At or above the speed of sound towards the listener the ratio would
    // pass through infinity: such sources, like every f > 8c, get 1/8.
    if (!(c > 0) || f > 8 * c) return 0.125f;
    return (float)(f / c);
}

// Because u points from the source to the listener, a source lying along the listener's right axis
// gives along = -1 and a pan of +32767.
int sound_pan(const SoundListener* l, const float position[3]) {
    double u[3], d2 = 0, along = 0;
    for (int i = 0; i < 3; i++) {
        u[i] = (double)l->position[i] - position[i];
        d2 += u[i] * u[i];
    }
    if (!(d2 >= AT_LISTENER)) return 0;  // NaN too
    const double d = sqrt(d2);
    for (int i = 0; i < 3; i++) along += l->right[i] * u[i] / d;
    return (int)std::clamp(-32767 * along, -32767.0, 32767.0);
}

static double distance_to(const SoundListener* l, const float position[3]) {
    double d2 = 0;
    for (int i = 0; i < 3; i++) d2 += ((double)l->position[i] - position[i]) * ((double)l->position[i] - position[i]);
    return sqrt(d2);
}

// The gain is 1 up to 1 ft, then falls: 1/2 at 49 ft and 1/3 at 97 ft.
static double distance_gain(double d) { return 1 / std::max(1.0, (d - 1) / 48 + 1); }

static int volume_of(double v) {
    if (!(v > 0)) return 0;  // NaN too
    // Loudness above 1 is clipped to full volume, 32767.
    return (int)(std::min(v, 1.0) * 32767);
}

static bool listener_valid(const SoundListener* l) {
    return finite3(l->position) && finite3(l->right) && finite3(l->velocity);
}

static void place_engine(SoundSystem* s, EngineVoice* e, const EngineSoundInput& in, float factor) {
    const bool valid = listener_valid(&s->listener) && finite3(in.position) && finite3(in.velocity);
    double loudness = 0;
    if (!in.is_hidden) {
        // Example: Volume 10 at factor 1 gives 1. A bike that is not viewed is multiplied by 0.8
        // at Competitor Volume 8.
        loudness = 0.1 * s->volume * factor;
        if (!in.is_viewed) loudness *= 0.1 * s->competitor_volume;
    }
    const float throttle = isfinite(in.throttle) ? std::clamp(in.throttle, 0.0f, 1.0f) : 0.0f;
    const double engine_volume = e->def.closed_volume + (e->def.full_volume - e->def.closed_volume) * throttle;
    // Anything not finite reaches the voice as its low end: lowest pitch, silent, centred.
    double ratio = valid ? doppler_ratio(&s->listener, in.position, in.velocity) : 0;
    // The Doppler ratio sets the voice's playback rate around 44100 Hz. An invalid input gives
    // ratio 0 and so 100 Hz.
    double hz = ratio < MIN_DOPPLER ? 100 : ratio > MAX_DOPPLER ? 1000000 : ratio * SOUND_RATE;
    const double d = valid ? distance_to(&s->listener, in.position) : 0;
    const int volume = valid ? volume_of(loudness * engine_volume * distance_gain(d)) : 0;
    voice_set_frequency(s->device, e->voice, (int)hz);
    voice_set_volume(s->device, e->voice, volume);
    voice_set_pan(s->device, e->voice, valid ? sound_pan(&s->listener, in.position) : 0);
}

// Effects are always scaled by Competitor Volume. The near gain is clamped to 0..1 before factor
// is applied, and invalid input gives 100 Hz, volume 0 and centre pan.
static void place_effect(SoundSystem* s, EffectSound* x, float factor) {
    const bool valid = listener_valid(&s->listener) && finite3(x->position) && finite3(x->velocity) &&
                       isfinite(x->base_frequency) && isfinite(x->volume);
    const double ratio = valid ? doppler_ratio(&s->listener, x->position, x->velocity) : 0;
    const double hz = std::clamp(x->base_frequency * ratio, 100.0, 1000000.0);
    const double d = valid ? distance_to(&s->listener, x->position) : 0;
    const double near = std::clamp(x->volume * distance_gain(d), 0.0, 1.0);
    const int volume = valid ? volume_of(near * factor * 0.1 * s->competitor_volume) : 0;
    voice_set_frequency(s->device, x->voice, (int)hz);
    voice_set_volume(s->device, x->voice, volume);
    voice_set_pan(s->device, x->voice, valid ? sound_pan(&s->listener, x->position) : 0);
}

// inputs must hold SOUND_SLOTS entries. Effect sounds only have their pitch, volume and pan set
// here.
void update_sounds(SoundSystem* s, float factor, const EngineSoundInput* inputs) {
    if (!s->device) return;
    static unsigned char block[SOUND_BLOCK_MAX];
    for (int k = 0; k < SOUND_SLOTS; k++) {
        EngineVoice* e = s->engine[k];
        if (!e) continue;
        const EngineSoundInput& in = inputs[k];
        const float load = sound_load(&e->def, in.torque);
        // The write position is read before engine_synthesise advances it, so the bytes go where
        // they were synthesised.
        const int start = e->write_position;
        const int n = engine_synthesise(e, voice_position(s->device, e->voice), in.rpm, load, &s->random, block);
        if (n > 0) voice_write(s->device, e->voice, n, block, start);
        place_engine(s, e, in, factor);
    }
    for (int i = 0; i < s->effect_count; i++)
        if (s->effect[i].voice) place_effect(s, &s->effect[i], factor);
}

// ---- effect sounds ------------------------------------------------------------------

int load_effect_sound(SoundSystem* s, const char* name) {
    // Returns -1 without a device or when all 256 entries are used.
    if (!s->device || s->effect_count >= EFFECT_SOUNDS) return -1;
    mixer_voice* voice = nullptr;
    for (int i = 0; i < s->effect_count && !voice; i++)
        if (s->effect[i].voice && s->effect[i].name == name) voice = voice_clone(s->device, s->effect[i].voice);
    if (!voice) {
        size_t size = 0;
        char* data = file_to_buffer(name, &size);
        if (data && size >= 2) {
            // 16-bit signed little-endian samples: the high byte, made unsigned.
            const int n = (int)std::min<size_t>(size / 2, 1u << 30);
            unsigned char* bytes = (unsigned char*)mem_alloc((size_t)n);
            if (bytes) {
                // Example: the sample 0xFF80 (-128) has high byte 0xFF, which becomes 0x7F (127).
                // An odd trailing byte is ignored.
                for (int i = 0; i < n; i++) bytes[i] = (unsigned char)data[2 * i + 1] ^ 0x80;
                voice = voice_create(s->device, n, bytes, 0);
                mem_free(bytes);
            }
        }
        if (data) mem_free(data);
    }
    if (!voice) return -1;
    EffectSound& x = s->effect[s->effect_count];
    x = EffectSound{};
    x.voice = voice;
    x.name = name;
    x.base_frequency = DEFAULT_EFFECT_HZ;
    x.volume = 1;
    // A new effect starts at the listener with zero velocity, so it plays centred until its
    // position is set.
    x.position[0] = s->listener.position[0];
    x.position[1] = s->listener.position[1];
    x.position[2] = s->listener.position[2];
    return s->effect_count++;
}

EffectSound* effect_sound(SoundSystem* s, int index) {
    // Null for indices outside the used entries and for an entry without a voice; every
    // effect_sound_* call does nothing then.
    if (index < 0 || index >= s->effect_count || !s->effect[index].voice) return nullptr;
    return &s->effect[index];
}

void effect_sound_play(SoundSystem* s, int index) {
    if (EffectSound* x = effect_sound(s, index)) voice_play(s->device, x->voice);
}

void effect_sound_stop(SoundSystem* s, int index) {
    if (EffectSound* x = effect_sound(s, index)) voice_stop(s->device, x->voice);
}

void effect_sound_set_frequency(SoundSystem* s, int index, float factor) {
    if (EffectSound* x = effect_sound(s, index))
        x->base_frequency = DEFAULT_EFFECT_HZ * (isfinite(factor) && factor > 0 ? factor : 1.0f);
}

void effect_sound_set_loop(SoundSystem* s, int index, bool is_looping) {
    if (EffectSound* x = effect_sound(s, index)) voice_set_loop(s->device, x->voice, is_looping);
}
