/*
 * Connects the track-script host to the program's race. real_ops takes the race's own game ops and
 * adds the server, texture and effect-sound entries, and init hands that table to the host and
 * fills the reset's script entries. Hook then routes the race tick and server messages to the
 * script. All callbacks share the ScriptRaceGame inside AppRace and reach the AppRace either
 * through its app field or through `self`. Init must run before the session is built from `ops`,
 * and hook only once the session exists.
 */
#include "app/track_script.h"

#include <string.h>

#include "app/engine_sound.h"
#include "app/program_sound.h"
#include "app/race_session.h"
#include "net/race_client.h"
#include "net/wire.h"
#include "render/texture.h"

// `self` in the game ops is the ScriptRaceGame, whose app field init points back at the owning
// AppRace.
static AppRace* A(void* self) { return (AppRace*)((ScriptRaceGame*)self)->app; }

// The race's entries and the program's own: the server, textures and effect sounds.
static script_game_ops real_ops(AppRace* a) {
    script_game_ops o = script_race_game_ops(&a->script_game);
    o.is_connected = [](void* self) { return race_client_online(&A(self)->online.client); };
    o.race_id = [](void* self) { return (int)A(self)->online.client.race_id; };
    o.send_script_message = [](void* self, const char* text) {
        race_client_send_message(&A(self)->online.client, KIND_SCRIPT, text);
    };
    o.read_texture = [](void*, const char* name) {
        const int tid = load_texture(name);
        // Any id of zero or below from load_texture reaches the script as 0, a single failure
        // value.
        return tid > 0 ? tid : 0;
    };
    o.begin_custom_frame = [](void*, int tid) { return begin_custom_frame(tid); };
    o.end_custom_frame = [](void*, int tid) { return end_custom_frame(tid); };
    o.paste_custom_frame = [](void*, int tid, int frame, const double r[6]) {
        return paste_custom_frame(tid, frame, (float)r[0], (float)r[1], (float)r[2], (float)r[3], (float)r[4],
                                  (float)r[5]);
    };
    o.load_sound = [](void* self, const char* name) {
        AppRace* app = A(self);
        // With no sound system the script gets -1 instead of an index.
        return app->sound ? load_effect_sound(&app->sound->sounds, name) : -1;
    };
    o.update_sound = [](void* self, int index, const ScriptSound* s) {
        AppRace* app = A(self);
        if (!app->sound) return;
        SoundSystem* sounds = &app->sound->sounds;
        EffectSound* e = effect_sound(sounds, index);
        if (!e) return;
        // sizeof on the destination arrays bounds both copies to EffectSound's own field sizes.
        memcpy(e->position, s->position, sizeof e->position);
        memcpy(e->velocity, s->velocity, sizeof e->velocity);
        e->volume = s->volume;
        effect_sound_set_loop(sounds, index, s->is_looping);
        effect_sound_set_frequency(sounds, index, s->frequency);
        // Play or stop is chosen from the script's flag on every update, not only when it changes.
        if (s->is_playing)
            effect_sound_play(sounds, index);
        else
            effect_sound_stop(sounds, index);
    };
    return o;
}

void track_script_init(AppRace* a, race_reset_ops* ops) {
    // Value-initialising first means no field from an earlier race survives into this one.
    a->script_game = ScriptRaceGame{};
    a->script_game.session = &a->session;
    a->script_game.host = &a->script;
    a->script_game.app = a;
    a->script_game.statue_base = -1;
    a->script_game.sprite_base = -1;
    // The ops are built after app is set, since their lambdas reach the program through it.
    const script_game_ops game = real_ops(a);
    script_host_init(&a->script, &game);
    ops->clear_script = [](void* self) {
        AppRace* app = (AppRace*)self;
        script_race_clear(&app->script_game);
        // The script's sounds go with it; each load adds its own again.
        if (app->sound) effect_sounds_free(&app->sound->sounds);
    };
    ops->load_script = [](void* self, const char* folder) { script_race_load(&((AppRace*)self)->script_game, folder); };
    ops->script_message = [](void* self, const char* text) {
        script_race_message(&((AppRace*)self)->script_game, text);
    };
}

void track_script_hook(AppRace* a) {
    a->session.race.hooks.script_tick = [](void* self, int now) {
        script_race_tick(&((AppRace*)self)->script_game, now);
    };
    a->online.script_message = [](void* self, const char* text) {
        script_race_message(&((AppRace*)self)->script_game, text);
    };
    a->online.parts_self = a;
}

void track_script_free(AppRace* a) { script_host_free(&a->script); }

void track_script_frame(AppRace* a, const float position[3], const float rotation[9]) {
    // The camera holds 12 values: the position in 0..2, then the row-major rotation in 3..11.
    for (int i = 0; i < 3; i++) a->script_game.camera[i] = position[i];
    for (int i = 0; i < 9; i++) a->script_game.camera[3 + i] = rotation[i];
    a->script_game.has_camera = true;
    script_host_frame(&a->script, script_race_display_tick(&a->script_game));
}
