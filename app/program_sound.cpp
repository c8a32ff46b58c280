/*
 * Opens at most one audio device per session (a readback device whose mix is written to a
 * recording file, the sound card, or none) and drives the sound system from the rider slots. Each
 * frame, and each race step while recording, update_all rebuilds every slot's engine input from
 * its bike's physics, places the listener and hands both to update_sounds. The tick path then
 * pulls one mixed block from the readback device and appends it to the file. The device and
 * recording pointers are the state every entry point checks before doing any work.
 */
#include "app/program_sound.h"

#include <ode/ode.h>

#include "app/settings.h"
#include "app/startup.h"
#include "base/data_file.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "render/world_draw.h"
#include "sim/engine.h"
#include "sim/slots.h"

// Every field is cleared first so close is valid after any outcome. A recording file that cannot
// be opened leaves the device null, so the session runs silent instead of falling back to the
// sound card; sound_system_init runs in every case, even with no device.
bool program_sound_open(ProgramSound* p, const std::string& record_audio, bool no_sound) {
    p->device = nullptr;
    p->recording = nullptr;
    p->factor = 0;
    p->has_write_failed = false;
    if (!record_audio.empty()) {
        p->recording = open_data_file(record_audio.c_str(), "wb");
        if (!p->recording) log("Can't open '%s' to record audio\n", record_audio.c_str());
        else p->device = open_readback_audio(READBACK_RATE, READBACK_FRAMES_PER_TICK);
    } else if (!no_sound) {
        p->device = open_audio();
    }
    sound_system_init(&p->sounds, p->device);
    return p->device != nullptr;
}

void program_sound_release(ProgramSound* p) { sound_system_release_voices(&p->sounds); }

// Voices go before the device closes, and both device pointers are nulled so nothing later reaches
// the closed device.
void program_sound_close(ProgramSound* p) {
    sound_system_release_voices(&p->sounds);
    if (p->device) close_audio(p->device);
    p->device = nullptr;
    p->sounds.device = nullptr;
    if (p->recording) {
        // A failed flush or stream error is logged only if the tick path has not already logged a
        // write failure, so one recording yields at most one such line.
        if ((!data_flush(p->recording) || data_error(p->recording)) && !p->has_write_failed)
            log("Can't write the audio recording\n");
        close_data_file(p->recording);
    }
    p->recording = nullptr;
    sound_system_free(&p->sounds);
}

// Pause and the editor win over the menu test: paused with a menu shown gives 0; a menu over a
// robot's bike gives 0.25.
float sound_volume_factor(bool paused, bool editor_view, bool menu_shown, bool viewed_bike_local) {
    if (paused || editor_view) return 0;
    if (!menu_shown) return 1;
    return viewed_bike_local ? 0 : 0.25f;
}

// ---- the frame's inputs ------------------------------------------------------------

static void bike_input(const Rider* r, bool is_viewed, EngineSoundInput* in) {
    in->is_hidden = false;  // SEAM (demos): the race hides riders whose states have ended
    in->is_viewed = is_viewed;
    // The rpm computed here, not the raw rad/s, is what the torque lookup receives.
    in->rpm = r->engine_speed * RPM_PER_RAD_S;
    in->throttle = r->controls.throttle;
    in->torque = engine_torque(r->bike.info, in->rpm, in->throttle);
    const dReal* at = dBodyGetPosition(r->bike.body[BODY_FRAME]);
    const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
    for (int i = 0; i < 3; i++) {
        in->position[i] = (float)at[i];
        in->velocity[i] = (float)v[i];
    }
}

// The listener is the camera of the last world frame (its right axis, the
// velocity of the camera's rider); without one it rides on the viewed bike,
// its right axis the frame's side axis.
static void ride_along(SoundListener* l, const Rider* r) {
    const WorldView& view = world_view();
    if (view.is_set) {
        const float* m = view.camera.matrix;
        for (int i = 0; i < 3; i++) {
            l->position[i] = view.camera.position[i];
            l->velocity[i] = view.velocity[i];
            l->right[i] = m[3 * i];
        }
        return;
    }
    const dReal* at = dBodyGetPosition(r->bike.body[BODY_FRAME]);
    const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
    const dReal* m = dBodyGetRotation(r->bike.body[BODY_FRAME]);
    for (int i = 0; i < 3; i++) {
        l->position[i] = (float)at[i];
        l->velocity[i] = (float)v[i];
        // ODE's rotation is stored as three rows of four, so m[4*i] walks column 0, the frame's x
        // axis in world coordinates.
        l->right[i] = (float)m[4 * i];
    }
}

static void update_all(ProgramSound* p, const rider_slots* slots, int viewed_slot) {
    // The static array is reused across calls; each entry is reset to a default input so a slot
    // without a rider passes zeroes. Volumes are reread from the settings on every call, so a
    // changed setting is heard on the next frame.
    static EngineSoundInput inputs[SOUND_SLOTS];
    const Settings& s = settings();
    p->sounds.volume = (float)s.volume.value;
    p->sounds.competitor_volume = (float)s.comp_volume.value;
    for (int k = 0; k < SOUND_SLOTS; k++) {
        inputs[k] = EngineSoundInput{};
        const Rider* r = slots ? slots->slot[k].rider : nullptr;
        if (r) bike_input(r, k == viewed_slot, &inputs[k]);
        else free_engine_voice(&p->sounds, k);  // a slot emptied without its sound
    }
    // A viewed slot of -1 or out of range leaves the listener where it was last placed.
    const Rider* viewed = slots && viewed_slot >= 0 && viewed_slot < SOUND_SLOTS ? slots->slot[viewed_slot].rider : nullptr;
    if (viewed) ride_along(&p->sounds.listener, viewed);
    // The factor is the one stored by the last frame, so recorded ticks reuse it.
    update_sounds(&p->sounds, p->factor, inputs);
}

void program_sound_frame(ProgramSound* p, float factor, const rider_slots* slots, int viewed_slot) {
    // Without a device the factor is not stored either.
    if (!p->device) return;
    p->factor = factor;
    update_all(p, slots, viewed_slot);
    audio_update(p->device);
}

void program_sound_tick(ProgramSound* p, const rider_slots* slots, int viewed_slot) {
    if (!p->device || !p->recording) return;
    // A long frame must not outrun the synthesis lead: it catches up first.
    update_all(p, slots, viewed_slot);
    int bytes = 0;
    const uint8_t* mix = readback_step(p->device, &bytes);
    // A null mix writes nothing; a short write is logged once and latches has_write_failed.
    if (mix && data_write(p->recording, mix, bytes) != bytes && !p->has_write_failed) {
        log("Can't write the audio recording\n");
        p->has_write_failed = true;
    }
}

void program_sound_load_engine(ProgramSound* p, int slot, const Rider* r, const char* bike_texture) {
    // With no device or no rider nothing is loaded, and the slot keeps whatever voice it had.
    if (!p->device || !r) return;
    load_engine_sound(&p->sounds, slot, r->bike.info, bike_texture);
}

void program_sound_free_engine(ProgramSound* p, int slot) { free_engine_voice(&p->sounds, slot); }
