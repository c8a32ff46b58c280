/*
 * Mixes 8-bit voices by keeping each playing voice in one list per channel, indexed by its level
 * 0..31. mixer_mix walks those lists from the loudest level down and stops adding entries once the
 * budget is spent. The volume and pan setters recompute the levels and move the voice between
 * lists, and play and stop list and unlist it. Each mix reads every heard entry from the voice's
 * fragment-start position, then advances every playing voice once by the fragment length, so quiet
 * or over-budget voices keep their timing while unheard. A sample is shared by its clones and
 * counted.
 */
#include "platform/mixer.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

// Positions carry a 31-bit fraction, so one whole sample is 2^31 and a fraction always fits in
// uint32_t with room for one carry bit.
static constexpr uint32_t FRACTION_ONE = 1u << 31;

// ---- level tables ---------------------------------------------------------------

struct level_tables {
    int8_t table[MIXER_LEVELS][256];
};

// Level L walks from -128 L / 32 upwards by L / 32 per byte; the numerator
// carries the remainder, offset by half a step so that each entry is the
// exact value rounded to the nearest.
static level_tables build_level_tables() {
    level_tables t;
    for (int level = 0; level < MIXER_LEVELS; level++) {
        // Worked example for level 31: at s = 0 the numerator is -3952 and -3952 >> 5 = -124
        // (exact -124). At s = 255 it is 3953, giving 123 (exact 123.03).
        int numerator = -128 * level + 16;
        for (int s = 0; s < 256; s++) {
            t.table[level][s] = (int8_t)(numerator >> 5);  // floor division by 32
            numerator += level;
        }
    }
    return t;
}

const int8_t* mixer_level_table(int level) {
    static const level_tables tables = build_level_tables();
    // Out-of-range levels are clamped rather than rejected, so a caller can never index past the
    // 32 tables.
    return tables.table[std::clamp(level, 0, MIXER_LEVELS - 1)];
}

// The shifts by 26 map the 30-bit product of volume and pan weight onto 0..31. Full volume centred
// gives 32767 * 32767 >> 26 = 15 on each side. On a mono mixer the pan is forced to -32768, giving
// left 65535 * 32767 >> 26 = 31 and right 0, so everything lands on channel 0.
void mixer_levels(int volume, int pan, bool is_mono, int* left, int* right) {
    const int64_t v = std::clamp(volume, 0, 32767);
    const int64_t p = is_mono ? -32768 : std::clamp(pan, -32768, 32767);
    *left = (int)std::clamp<int64_t>(((32767 - p) * v) >> 26, 0, 31);
    *right = (int)std::clamp<int64_t>((v * (p + 32768)) >> 26, 0, 31);
}

// Fragments are milliseconds * 64 / 1000. For example, 100 ms gives 6400 / 1000 = 6, 15 ms or less
// gives 1, and 516 ms or more is capped at 32.
int mixer_mixahead_fragments(int milliseconds) {
    const int64_t product = (int64_t)milliseconds * 64;
    if (product <= 960) return 1;
    if (product > 32960) return 32;
    return (int)(product / 1000);
}

// ---- mixer ----------------------------------------------------------------------

mixer* mixer_create(int rate, int channels, int budget, int max_samples) {
    mixer* m = (mixer*)calloc(1, sizeof(mixer));
    if (!m) return nullptr;
    m->rate = std::clamp(rate, MIXER_MIN_RATE, MIXER_MAX_RATE);
    m->channels = std::clamp(channels, 1, 2);
    m->budget = std::max(budget, 0);
    m->max_samples = std::max(max_samples, 1);
    // The accumulator is sized once for the largest fragment, so mixer_mix clamps n to max_samples
    // instead of reallocating.
    m->accumulator = (int32_t*)calloc((size_t)m->channels * m->max_samples, sizeof(int32_t));
    if (!m->accumulator) {
        free(m);
        return nullptr;
    }
    return m;
}

static void release_sample(mixer_sample* s) {
    // The sample's bytes are freed only when the last voice or clone holding it lets go.
    if (!s || --s->references > 0) return;
    free(s->bytes);
    free(s);
}

void mixer_destroy(mixer* m) {
    if (!m) return;
    while (m->voices) mixer_voice_free(m, m->voices);
    free(m->accumulator);
    free(m);
}

// ---- level lists ----------------------------------------------------------------

static void unlist(mixer* m, mixer_voice* v, int c) {
    // A listed_level of -1 marks a voice with no entry on this channel, which makes unlisting
    // twice harmless.
    const int level = v->listed_level[c];
    if (level < 0) return;
    if (v->previous[c]) v->previous[c]->next[c] = v->next[c];
    else m->lists[c][level] = v->next[c];
    if (v->next[c]) v->next[c]->previous[c] = v->previous[c];
    v->next[c] = v->previous[c] = nullptr;
    v->listed_level[c] = -1;
}

// Appends, so that equal voices keep the order they started in.
static void list_at(mixer* m, mixer_voice* v, int c, int level) {
    // Unlisting first keeps a voice in at most one list per channel. The walk to the tail costs
    // the list's length on each call.
    unlist(m, v, c);
    mixer_voice** link = &m->lists[c][level];
    mixer_voice* last = nullptr;
    while (*link) {
        last = *link;
        link = &(*link)->next[c];
    }
    *link = v;
    v->previous[c] = last;
    v->next[c] = nullptr;
    v->listed_level[c] = level;
}

static void relist(mixer* m, mixer_voice* v) {
    // Levels are recomputed even for a stopped voice, so a later play lists it at the current
    // volume and pan.
    mixer_levels(v->volume, v->pan, m->channels == 1, &v->level[0], &v->level[1]);
    if (!v->is_playing) return;
    for (int c = 0; c < m->channels; c++)
        if (v->listed_level[c] != v->level[c]) list_at(m, v, c, v->level[c]);
}

// ---- voices ---------------------------------------------------------------------

static mixer_voice* new_voice(mixer* m, mixer_sample* sample) {
    mixer_voice* v = (mixer_voice*)calloc(1, sizeof(mixer_voice));
    if (!v) return nullptr;
    v->sample = sample;
    sample->references++;
    v->base_rate = v->frequency = m->rate;
    // A mono mixer pins the pan hard left so that mixer_levels puts the whole level on channel 0.
    v->pan = m->channels == 1 ? -32768 : 0;
    v->listed_level[0] = v->listed_level[1] = -1;
    v->next_voice = m->voices;
    m->voices = v;
    return v;
}

mixer_voice* mixer_voice_create(mixer* m, int length, const unsigned char* bytes, int rate) {
    if (!m || length <= 0 || !bytes || rate < 0) return nullptr;
    // For example, 100 bytes at 22050 Hz on a 44100 Hz mixer convert to 200 bytes. The upper bound
    // keeps the length within int and within the allocation.
    const int64_t converted = rate == 0 ? length : (int64_t)length * m->rate / rate;
    if (converted <= 0 || converted > (1 << 30)) return nullptr;
    mixer_sample* s = (mixer_sample*)calloc(1, sizeof(mixer_sample));
    if (!s) return nullptr;
    s->length = (int)converted;
    s->bytes = (unsigned char*)malloc((size_t)s->length);
    if (!s->bytes) {
        free(s);
        return nullptr;
    }
    if (rate == 0) {
        memcpy(s->bytes, bytes, (size_t)length);
    } else {
        // Each output byte takes the nearest earlier input byte: the input
        // index advances by rate / mixer rate, carried as a remainder.
        int64_t in = 0, remainder = 0;
        for (int i = 0; i < s->length; i++) {
            s->bytes[i] = bytes[std::min<int64_t>(in, length - 1)];
            remainder += rate;
            in += remainder / m->rate;
            remainder %= m->rate;
        }
    }
    mixer_voice* v = new_voice(m, s);
    // The sample is freed here directly, as new_voice only takes a reference after its own
    // allocation succeeds.
    if (!v) {
        free(s->bytes);
        free(s);
    }
    return v;
}

mixer_voice* mixer_voice_clone(mixer* m, const mixer_voice* original) {
    if (!m || !original) return nullptr;
    return new_voice(m, original->sample);
}

void mixer_voice_free(mixer* m, mixer_voice* v) {
    if (!m || !v) return;
    unlist(m, v, 0);
    unlist(m, v, 1);
    for (mixer_voice** link = &m->voices; *link; link = &(*link)->next_voice) {
        if (*link == v) {
            *link = v->next_voice;
            break;
        }
    }
    release_sample(v->sample);
    free(v);
}

void mixer_voice_play(mixer* m, mixer_voice* v) {
    if (!v) return;
    v->position = 0;
    v->fraction = 0;
    v->is_playing = true;
    v->is_finished = false;
    // Unlisting before relisting sends a restarted voice to the tail of its lists, in start order.
    // Without it, relist would see an unchanged level and leave the old entry where it was.
    for (int c = 0; c < 2; c++) unlist(m, v, c);
    relist(m, v);
}

void mixer_voice_stop(mixer* m, mixer_voice* v) {
    if (!v) return;
    v->is_playing = false;
    unlist(m, v, 0);
    unlist(m, v, 1);
}

void mixer_voice_set_frequency(mixer_voice* v, int hz) {
    if (v) v->frequency = std::max(hz, 1);
}

void mixer_voice_set_volume(mixer* m, mixer_voice* v, int volume) {
    if (!v) return;
    v->volume = std::clamp(volume, 0, 32767);
    relist(m, v);
}

void mixer_voice_set_pan(mixer* m, mixer_voice* v, int pan) {
    if (!v) return;
    v->pan = m->channels == 1 ? -32768 : std::clamp(pan, -32768, 32767);
    relist(m, v);
}

void mixer_voice_set_loop(mixer_voice* v, bool is_looping) {
    if (v) v->is_looping = is_looping;
}

int mixer_voice_position(const mixer_voice* v) { return v && v->is_playing ? v->position : 0; }

void mixer_voice_write(mixer_voice* v, int length, const unsigned char* bytes, int offset) {
    if (!v || length <= 0 || !bytes) return;
    const int size = v->sample->length;
    if (length > size) {
        bytes += length - size;
        // For example, with a size of 100, a length of 150 and an offset of 10, the first 50 bytes
        // are skipped and the offset becomes 60. The write then fills 60..99 and wraps to 0..59.
        offset = (int)(((int64_t)offset + (length - size)) % size);
        length = size;
    }
    // The double modulo turns a negative offset into a position inside the sample.
    int at = (int)(((int64_t)offset % size + size) % size);
    const int first = std::min(length, size - at);
    memcpy(v->sample->bytes + at, bytes, (size_t)first);
    memcpy(v->sample->bytes, bytes + first, (size_t)(length - first));
}

// ---- mixing ---------------------------------------------------------------------

struct voice_step {
    int64_t whole;      // samples per output sample
    uint32_t fraction;  // and the 31-bit fraction
};

static voice_step step_of(const mixer_voice* v) {
    const int64_t f = v->frequency, base = std::max(v->base_rate, 1);
    // For example, 22050 Hz played from a 44100 Hz sample gives a whole of 0 and a fraction of
    // 2^30, so the position moves on once every two output samples.
    return {f / base, (uint32_t)(((f % base) << 31) / base)};
}

// Adds n samples of the voice from its fragment-start position through
// `table`; stops at the end of a voice that does not loop.
static void add_voice(const mixer_voice* v, const int8_t* table, int32_t* out, int n, int stride) {
    const voice_step step = step_of(v);
    const unsigned char* bytes = v->sample->bytes;
    const int64_t length = v->sample->length;
    // The walk works on local copies, so both channel entries of one voice read from the same
    // fragment start; only advance_voice moves the voice.
    int64_t position = v->position;
    uint32_t fraction = v->fraction;
    for (int i = 0; i < n; i++) {
        out[i * stride] += table[bytes[position]];
        fraction += step.fraction;
        position += step.whole + (fraction >> 31);
        fraction &= FRACTION_ONE - 1;
        if (position >= length) {
            if (!v->is_looping) return;
            position %= length;
        }
    }
}

// Moves the voice on by n output samples, once per fragment.
static void advance_voice(mixer_voice* v, int n) {
    const voice_step step = step_of(v);
    const int64_t length = v->sample->length;
    // All n fractional steps are summed in 64 bits so the carry into whole samples is exact for
    // any fragment length.
    const uint64_t fractions = (uint64_t)v->fraction + (uint64_t)step.fraction * (uint64_t)n;
    int64_t position = v->position + step.whole * n + (int64_t)(fractions >> 31);
    v->fraction = (uint32_t)(fractions & (FRACTION_ONE - 1));
    if (position >= length) {
        if (v->is_looping) {
            position %= length;
        } else {
            // A voice that does not loop goes back to the start and is marked finished; mixer_mix
            // then stops it after the advance.
            position = 0;
            v->fraction = 0;
            v->is_finished = true;
        }
    }
    v->position = (int)position;
}

int mixer_mix(mixer* m, int n, uint8_t* out8, int16_t* out16) {
    n = std::clamp(n, 0, m->max_samples);
    const int channels = m->channels;
    memset(m->accumulator, 0, sizeof(int32_t) * (size_t)channels * (size_t)n);
    int budget = m->budget, heard = 0;
    // The budget counts list entries, not voices, so a stereo voice heard on both channels spends
    // two.
    for (int level = MIXER_LEVELS - 1; level >= 0; level--) {
        for (int c = 0; c < channels; c++) {
            for (mixer_voice* v = m->lists[c][level]; v; v = v->next[c]) {
                // Entries past the budget and level-0 entries add nothing but are still walked;
                // their voices advance in the loop below like the rest.
                if (budget <= 0 || level == 0) continue;  // advanced silently below
                add_voice(v, mixer_level_table(level), m->accumulator + c, n, channels);
                budget--;
                heard++;
            }
        }
    }
    // Every playing voice advances once, whatever its number of entries.
    for (mixer_voice* v = m->voices; v; v = v->next_voice) {
        if (!v->is_playing) continue;
        advance_voice(v, n);
        if (v->is_finished) mixer_voice_stop(m, v);
    }
    const int total = n * channels;
    for (int i = 0; i < total; i++) {
        const int32_t a = m->accumulator[i];
        // 8-bit output clamps to the signed byte range and offsets to unsigned, with 0 becoming
        // 128, the silence value.
        if (out8) out8[i] = (uint8_t)(std::clamp(a, -128, 127) + 128);
        // 16-bit output scales the same clamped value by 256, so both outputs carry the same
        // resolution.
        if (out16) out16[i] = (int16_t)(std::clamp(a, -127, 127) * 256);
    }
    return heard;
}
